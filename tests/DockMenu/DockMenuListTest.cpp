// The Dock menu's list file: the size limit to the byte, refusing what is no regular file, skipping
// bad entries, normalisation, the installed filter, the tile look-ups and the writer.

#include "DockMenu/DockMenuList.h"

#include "Foundation/Value.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

using App = DockMenuList::App;
using Folder = DockMenuList::Folder;
using Dict = ns::Value::Dictionary;
using Array = ns::Value::Array;

// The plist form of an app row, with its arguments in the order of App's constructor, so an input
// and the row expected from it read alike. Nothing is checked here: tests pass an empty name or a
// relative path on purpose.
ns::Value app(const std::string& id, const std::string& name, const std::string& path)
{
    return ns::Value(Dict{{"id", ns::Value(id)}, {"name", ns::Value(name)}, {"path", ns::Value(path)}});
}

ns::Data bytes(const Array& rows) { return *ns::plist::write(ns::Value(rows), ns::plist::Format::binary); }

// Each test gets its own temporary folder, and put() and readRows() use the same file in it, so
// each call replaces what the one before it wrote.
class DockMenuListTest : public ::testing::Test {
protected:
    ns::URL put(const ns::Data& data)
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the URL reaches a reader. Opening it truncates the file, so a shorter list leaves no
        // tail of a longer one.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return ns::URL::fileURL(file);
    }
    std::optional<DockMenuList> readRows(const Array& rows) { return DockMenuList::read(put(bytes(rows))); }

    test::TempDir dir;
    // Must stay below dir: members are initialised in the order they are declared, and this one
    // calls dir.
    std::string file = dir.file("DockMenu.plist");
};

TEST_F(DockMenuListTest, AListOfExactlyOneMebibyteIsReadAndOneByteMoreIsNot)
{
    // A long string pads a valid list to any size; its length is tuned until the list lands on
    // the size wanted (the overhead grows by a byte or two as offsets widen).
    const auto sized = [](std::size_t total) {
        // Starting with as much padding as the whole file should have makes the first list too
        // long by exactly its overhead, which the correction below then takes off.
        std::size_t padding = total;
        for (int tries = 0; tries < 8; ++tries) {
            // The padding string is neither an app nor a folder, so reading skips it and Alpha is
            // the only row expected.
            const ns::Data list = bytes({app("a", "Alpha", "/Apps/Alpha.app"), ns::Value(std::string(padding, 'x'))});
            if (list.size() == total)
                return list;
            // Adds before subtracting, so the unsigned sum does not wrap on the way. For a total
            // of 1000 and a first list of 1100 bytes, the padding goes from 1000 to 900; another
            // round is needed only if the overhead changed with the length.
            padding = padding + total - list.size();
        }
        // Reached when eight tries miss the size; the size assertions after each call then fail,
        // so no test goes on with a list of the wrong length.
        return ns::Data{};
    };
    const ns::Data exact = sized(DockMenuList::largestFile);
    ASSERT_EQ(exact.size(), DockMenuList::largestFile);
    const auto read = DockMenuList::read(put(exact));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->rows, (std::vector<DockMenuList::Row>{App("a", "Alpha", "/Apps/Alpha.app")}));

    const ns::Data over = sized(DockMenuList::largestFile + 1);
    ASSERT_EQ(over.size(), DockMenuList::largestFile + 1);
    // Shows that the extra byte alone causes the refusal below, since the same bytes parse as a
    // property list.
    ASSERT_TRUE(ns::plist::read(over)) << "the oversized list is itself valid";
    EXPECT_FALSE(DockMenuList::read(put(over)));
}

TEST_F(DockMenuListTest, FilesThatAreNoListGiveNone)
{
    EXPECT_FALSE(DockMenuList::read(ns::URL::fileURL(dir.file("absent.plist"))));
    EXPECT_FALSE(DockMenuList::read(put({}))) << "empty";
    const std::string text = "not a property list";
    EXPECT_FALSE(DockMenuList::read(put(ns::Data(text.begin(), text.end()))));
    EXPECT_FALSE(DockMenuList::read(put(*ns::plist::write(ns::Value(Dict{{"rows", ns::Value(Array{})}})))))
        << "a dictionary root";
    EXPECT_FALSE(DockMenuList::read(ns::URL::fileURL(dir.path(), true))) << "a folder";
    // An array of nothing usable is an empty list, not none.
    const auto empty = readRows({app("a", "", "/Apps/A.app")});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->rows.empty());
}

// The list is read on the Dock's main thread: a FIFO, a folder, a link to /dev/zero or a huge
// sparse file in its place gives no list at once.
TEST_F(DockMenuListTest, WhatIsNoRegularFileGivesNoneWithoutBlocking)
{
    for (const auto& hostile : test::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        // Clears what the previous round put there, which may be a folder. On the first round
        // nothing exists, which remove_all does not treat as an error.
        std::filesystem::remove_all(file);
        ASSERT_TRUE(hostile.make(file));
        // The callback turns its result into the exit code: 1 if a list was read, 0 if none. Both
        // checks below are needed, as a read that blocks must not pass for one that gave no list.
        const auto run = test::runBounded([&] { return DockMenuList::read(ns::URL::fileURL(file)) ? 1 : 0; });
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
    }
}

TEST_F(DockMenuListTest, BadEntriesAreSkippedOneByOne)
{
    // One array element and the rows it should leave. Empty rows mean that the element is skipped
    // while the list around it is still read.
    struct Case {
        const char* name;
        ns::Value element;
        std::vector<DockMenuList::Row> rows;
    };
    // The same app as a row and as a plist value, so that folder cases can nest the one and expect
    // the other.
    const App good("g", "Good", "/Apps/Good.app");
    const ns::Value goodValue = app("g", "Good", "/Apps/Good.app");
    // The rules differ by kind: an app needs a string id, a name that is not empty and an absolute
    // path, while a folder may have an empty name but needs at least one valid app. A bad tile
    // costs a folder only its tile.
    const std::vector<Case> cases{
        {"an app without the leading slash", app("r", "Relative", "Apps/Relative.app"), {}},
        {"an app with an empty name", app("e", "", "/Apps/E.app"), {}},
        {"an app without a name", ns::Value(Dict{{"id", ns::Value("n")}, {"path", ns::Value("/Apps/N.app")}}), {}},
        {"an app whose id is a number", ns::Value(Dict{{"id", ns::Value(3)}, {"name", ns::Value("N")}, {"path", ns::Value("/N.app")}}), {}},
        {"an empty id is an id", app("", "Nameless", "/Apps/X.app"), {App("", "Nameless", "/Apps/X.app")}},
        {"an app that also has apps and a tile is an app",
         ns::Value(Dict{{"id", ns::Value("i")}, {"name", ns::Value("Both")}, {"path", ns::Value("/Apps/Both.app")},
                        {"apps", ns::Value(Array{goodValue})}, {"tile", ns::Value("/t")}}),
         {App("i", "Both", "/Apps/Both.app")}},
        {"a folder without apps is dropped even with a tile",
         ns::Value(Dict{{"name", ns::Value("Empty")}, {"apps", ns::Value(Array{})}, {"tile", ns::Value("/tiles/e")}}), {}},
        {"a folder whose only app is invalid is dropped",
         ns::Value(Dict{{"name", ns::Value("Bad")}, {"apps", ns::Value(Array{app("x", "X", "x.app")})}}), {}},
        {"a folder whose apps is no array is skipped", ns::Value(Dict{{"name", ns::Value("F")}, {"apps", goodValue}}), {}},
        {"a folder without a name is skipped", ns::Value(Dict{{"apps", ns::Value(Array{goodValue})}}), {}},
        {"a folder keeps its valid apps", ns::Value(Dict{{"name", ns::Value("Mixed")}, {"apps", ns::Value(Array{app("x", "X", "x.app"), goodValue, ns::Value(7)})}}),
         {Folder{"Mixed", {good}, std::nullopt}}},
        {"a relative tile keeps the folder, without a tile",
         ns::Value(Dict{{"name", ns::Value("T")}, {"apps", ns::Value(Array{goodValue})}, {"tile", ns::Value("tiles/t")}}),
         {Folder{"T", {good}, std::nullopt}}},
        {"a number as tile keeps the folder, without a tile",
         ns::Value(Dict{{"name", ns::Value("T")}, {"apps", ns::Value(Array{goodValue})}, {"tile", ns::Value(12)}}),
         {Folder{"T", {good}, std::nullopt}}},
        {"an absolute tile is kept",
         ns::Value(Dict{{"name", ns::Value("")}, {"apps", ns::Value(Array{goodValue})}, {"tile", ns::Value("/tiles/t")}}),
         {Folder{"", {good}, "/tiles/t"}}},
        {"neither an app nor a folder", ns::Value("text"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readRows({c.element});
        ASSERT_TRUE(read);
        EXPECT_EQ(read->rows, c.rows);
    }
}

TEST_F(DockMenuListTest, RowsComeOutInFindersOrderWithFoldersAmongApps)
{
    // Plain byte order would put a10 before a9; here digits compare as numbers. The folder A is
    // sorted among the apps by its name, and its own apps are sorted too, so z and Y come out as
    // Y, z.
    const auto read = readRows({app("1", "b", "/b.app"), ns::Value(Dict{{"name", ns::Value("A")},
                                                                           {"apps", ns::Value(Array{app("3", "z", "/z.app"), app("4", "Y", "/y.app")})}}),
                                app("5", "a10", "/a10.app"), app("6", "a9", "/a9.app")});
    ASSERT_TRUE(read);
    std::vector<std::string> names;
    for (const auto& row : read->rows)
        names.push_back(DockMenuList::name(row));
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a9", "a10", "b"}));
    EXPECT_EQ(std::get<Folder>(read->rows[0]).apps, (std::vector<App>{App("4", "Y", "/y.app"), App("3", "z", "/z.app")}));
}

TEST_F(DockMenuListTest, EqualNamesKeepTheirOrder)
{
    // The constructor sorts, so no file is needed. Same and same compare as equal despite their
    // case and keep the order 1, 2, 3, while Earlier moves to the front.
    const DockMenuList list({App("1", "Same", "/1.app"), App("2", "same", "/2.app"), App("0", "Earlier", "/0.app"), App("3", "Same", "/3.app")});
    std::vector<std::string> ids;
    for (const auto& row : list.rows)
        ids.push_back(std::get<App>(row).id);
    EXPECT_EQ(ids, (std::vector<std::string>{"0", "1", "2", "3"}));
}

TEST_F(DockMenuListTest, TheInstalledFilterDropsWhatIsGoneAndKeepsTheOrder)
{
    // The filter tests apps and tiles alike. Tools loses one app and stays, Gone loses its only
    // app and goes, and Lost tile keeps its app but not its tile.
    const DockMenuList list({App("z", "Zed", "/gone/Zed.app"), App("b", "Bee", "/Bee.app"),
                             Folder{"Tools", {App("x", "X", "/X.app"), App("y", "Y", "/gone/Y.app")}, "/tiles/kept"},
                             Folder{"Gone", {App("g", "G", "/gone/G.app")}, "/tiles/g"},
                             Folder{"Lost tile", {App("x", "X", "/X.app")}, "/gone/tile"}});
    // Takes the place of the file system, so none of these paths has to exist.
    const auto exists = [](const std::string& path) { return !path.starts_with("/gone/"); };
    const DockMenuList kept = list.installed(exists);
    EXPECT_EQ(kept.rows, (std::vector<DockMenuList::Row>{App("b", "Bee", "/Bee.app"), Folder{"Lost tile", {App("x", "X", "/X.app")}, std::nullopt},
                                                         Folder{"Tools", {App("x", "X", "/X.app")}, "/tiles/kept"}}));
    EXPECT_TRUE(list.installed([](const std::string&) { return false; }).rows.empty());
}

TEST_F(DockMenuListTest, AFolderTileIsFoundByNameAndTheSetOfItsApps)
{
    const App x("x", "X", "/X.app"), y("y", "Y", "/Y.app");
    // Two folders share a name, so only their apps tell them apart. The second lists y twice and
    // in another order, yet matches {x, y}, because the apps are compared as a set.
    const DockMenuList list({Folder{"Tools", {x}, "/tiles/only-x"}, Folder{"Tools", {y, x, y}, "/tiles/x-and-y"},
                             Folder{"Plain", {x, y}, std::nullopt}});
    EXPECT_EQ(list.tile("Tools", {x, y}), "/tiles/x-and-y");
    EXPECT_EQ(list.tile("Tools", {x}), "/tiles/only-x");
    EXPECT_EQ(list.tile("Plain", {x, y}), std::nullopt) << "no tile";
    EXPECT_EQ(list.tile("tools", {x, y}), std::nullopt) << "names match exactly";
    EXPECT_EQ(list.tiles(), (std::set<std::string>{"/tiles/only-x", "/tiles/x-and-y"}));
}

TEST_F(DockMenuListTest, WritingAndReadingBackGivesTheNormalisedList)
{
    // Made before the list's place is asked for, because that path lies under the home folder.
    test::TempHome home;
    const auto place = DockMenuList::file("gg.velk.corvane");
    ASSERT_TRUE(place);
    EXPECT_EQ(place->path(), home.path() + "/Library/Application Support/gg.velk.corvane/DockMenu.plist");
    // The rows are assigned directly because the constructor would normalise them; write() thus
    // gets an unsorted list with an empty folder in it.
    DockMenuList raw;
    raw.rows = {App("b", "b", "/b.app"), Folder{"Empty", {}, "/tiles/e"}, Folder{"Tools", {App("y", "Y", "/Y.app"), App("x", "X", "/X.app")}, "/tiles/t"},
                App("", "a", "/a.app")};
    ASSERT_TRUE(raw.write(*place));
    const auto back = DockMenuList::read(*place);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, DockMenuList(raw.rows));
    // Four rows went in and the folder without apps is gone. The app with the empty id stays.
    EXPECT_EQ(back->rows.size(), 3u);
    // Only the keys of the format, "tile" only where there is one.
    const auto root = ns::plist::readFile(place->path());
    ASSERT_TRUE(root && root->isArray());
    // An app has just id, name and path. Element 0 is an app and element 2 is Tools both in the
    // raw order and in the sorted one, so these checks don't depend on which of them was written.
    EXPECT_EQ(root->arrayValue()->at(0).dictionaryValue()->size(), 3u);
    EXPECT_EQ(root->arrayValue()->at(2).find("tile")->stringValue() ? *root->arrayValue()->at(2).find("tile")->stringValue() : "", "/tiles/t");
}

TEST_F(DockMenuListTest, APlainFileWhereTheFolderShouldBeFailsTheWrite)
{
    std::ofstream(dir.file("plain")) << "x";
    // The parent of this path is a regular file, so no folder can be made there and the list
    // cannot be created.
    const auto written = DockMenuList({App("a", "A", "/A.app")}).write(ns::URL::fileURL(dir.file("plain/DockMenu.plist")));
    // Stops the test if the write succeeded, since there would be no error to look at below.
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().domain, ns::POSIXErrorDomain);
}

} // namespace
} // namespace corvane
