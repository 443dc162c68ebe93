// DockIcon.plist: the choice's texts, the file's place, reading with its size limit and
// fallbacks, and writing (default deletes, folder chain made, atomic replacement).

#include "TileIcon/TileIconChoice.h"

#include "Foundation/Value.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Choice = TileIconChoice;
using Style = TileIconChoice::Style;

std::string slurp(const std::string& path)
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any earlier content. The temporary stream is closed at the end of the statement, so the
// bytes are on file before the next line reads them.
void spill(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string binary(const ns::Value& v)
{
    // The result is used unchecked, so callers pass only values that a property list can hold.
    const auto data = ns::plist::write(v, ns::plist::Format::binary);
    return std::string(data->begin(), data->end());
}

std::string xml(const ns::Value& v)
{
    const auto data = ns::plist::write(v, ns::plist::Format::xml);
    return std::string(data->begin(), data->end());
}

TEST(TileIconChoice, StylesTravelAsTheirOwnTextsAndOtherTextsMeanTheProductsIcon)
{
    // The order is fixed as well as the contents.
    EXPECT_EQ(Choice::allCases, (std::array<Style, 3>{Style::corvane, Style::traditional, Style::native}));
    for (Style s : Choice::allCases)
        EXPECT_EQ(Choice::styleFromRawValue(Choice::rawValue(s)), s);
    EXPECT_EQ(Choice::rawValue(Style::traditional), "traditional");
    // Matching is exact, capitals included.
    EXPECT_EQ(Choice::styleFromRawValue("Native"), std::nullopt);
    EXPECT_EQ(Choice::styleFromRawValue(""), std::nullopt);

    EXPECT_EQ(Choice("traditional", false), Choice(Style::traditional, false));
    EXPECT_EQ(Choice("native", true), Choice(Style::native, true));
    // An unknown style falls back to corvane but keeps the dark flag it came with.
    EXPECT_EQ(Choice("Native", true), Choice(Style::corvane, true));
    EXPECT_EQ(Choice("corvane", true), Choice("rocket", true));
    EXPECT_EQ(Choice("", false), Choice());
    // The default is corvane and light; the dark flag alone makes a different choice.
    EXPECT_NE(Choice("corvane", true), Choice());
}

TEST(TileIconChoice, TheFileLivesInTheLauncherFolderOfApplicationSupport)
{
    // Has to exist before the path is asked for, so that it resolves inside the temporary home.
    test::TempHome home;
    const auto file = Choice::file("gg.velk.corvane");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path(), home.path() + "/Library/Application Support/gg.velk.corvane/DockIcon.plist");
    EXPECT_FALSE(fs::exists(home.path() + "/Library")) << "naming the place creates nothing";
    EXPECT_EQ(Choice::changed("gg.velk.corvane"), "gg.velk.corvane.dockicon.changed");
}

// One file content and the choice it should read as.
struct ReadCase {
    const char* name;
    std::optional<std::string> bytes;  // none: no file at all
    Choice expected;
};

TEST(TileIconChoice, ReadingFallsBackToTheDefaultOnEveryProblem)
{
    using D = ns::Value::Dictionary;
    // Each key falls back by itself: a style of 2 with dark set reads as corvane and dark, and a
    // dark value that is the integer 1 instead of a boolean reads as light. Only when the list as
    // a whole cannot be used is everything the default.
    const std::vector<ReadCase> cases{
        {"native, dark", binary(D{{"style", "native"}, {"dark", true}}), {Style::native, true}},
        {"traditional, light", binary(D{{"style", "traditional"}, {"dark", false}}), {Style::traditional, false}},
        {"an XML property list", xml(D{{"style", "traditional"}, {"dark", true}}), {Style::traditional, true}},
        {"native capitalised, dark", binary(D{{"style", "Native"}, {"dark", true}}), {Style::corvane, true}},
        {"native without dark", binary(D{{"style", "native"}}), {Style::native, false}},
        {"dark as text, no style", binary(D{{"dark", "yes"}}), {}},
        {"dark as the integer 1", binary(D{{"style", "native"}, {"dark", std::int64_t{1}}}), {Style::native, false}},
        {"style as a number", binary(D{{"style", std::int64_t{2}}, {"dark", true}}), {Style::corvane, true}},
        {"other keys ignored", binary(D{{"style", "native"}, {"dark", true}, {"size", 3.5}}), {Style::native, true}},
        {"a top-level array", binary(ns::Value(ns::Value::Array{ns::Value("native")})), {}},
        {"an empty file", std::string(), {}},
        {"a text file", std::string("style = native\n"), {}},
        {"a truncated list", binary(D{{"style", "native"}, {"dark", true}}).substr(0, 20), {}},
        {"no file", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so the case without a file cannot find the one before it.
        test::TempDir dir;
        const std::string path = dir.file("DockIcon.plist");
        if (c.bytes)
            spill(path, *c.bytes);
        EXPECT_EQ(Choice::read(ns::URL::fileURL(path)), c.expected);
    }

    // A folder where the file should be reads as the default too.
    test::TempDir dir;
    EXPECT_EQ(Choice::read(ns::URL::fileURL(dir.path(), true)), Choice());
}

// DockIcon.plist is read on the Dock's main thread: a FIFO, a folder, a link to /dev/zero or a
// huge sparse file in its place reads as the default at once.
TEST(TileIconChoice, WhatIsNoRegularFileReadsAsTheDefaultWithoutBlocking)
{
    test::TempDir dir;
    for (const auto& hostile : test::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        const std::string path = dir.file(std::string(hostile.name) + ".plist");
        ASSERT_TRUE(hostile.make(path));
        // The comparison runs inside the bounded call and comes back as an exit code. The two
        // checks below tell a read that hung from one that returned a wrong choice.
        const auto run = test::runBounded([&] { return Choice::read(ns::URL::fileURL(path)) == Choice() ? 0 : 1; });
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
    }
}

TEST(TileIconChoice, AFileOfFourKilobytesIsReadAndOneByteMoreIsNot)
{
    test::TempDir dir;
    const std::string path = dir.file("DockIcon.plist");
    std::string content = xml(ns::Value(ns::Value::Dictionary{{"style", "native"}, {"dark", true}}));
    // Guards the unsigned subtraction below, which would wrap to a huge count if the list were
    // already longer than the limit.
    ASSERT_LT(content.size(), 4096u);
    content.append(4096 - content.size(), '\n');  // white space after the root element
    spill(path, content);
    ASSERT_EQ(fs::file_size(path), 4096u);
    EXPECT_EQ(Choice::read(ns::URL::fileURL(path)), Choice(Style::native, true));

    // One more newline is still valid XML, so only the size can explain the default read below.
    spill(path, content + "\n");
    ASSERT_EQ(fs::file_size(path), 4097u);
    EXPECT_EQ(Choice::read(ns::URL::fileURL(path)), Choice());
}

TEST(TileIconChoice, WritingTheDefaultRemovesTheFileAndCreatesNothing)
{
    test::TempDir dir;
    const std::string folder = dir.file("gg.velk.corvane");
    const auto url = ns::URL::fileURL(folder + "/DockIcon.plist");
    // Succeeds with nothing there to delete: a missing file already means the default.
    ASSERT_TRUE(Choice().write(url));
    EXPECT_FALSE(fs::exists(folder)) << "no folder for the default";

    // Light, but not the default style, so a file is needed.
    ASSERT_TRUE(Choice(Style::native, false).write(url));
    ASSERT_TRUE(fs::exists(url.path()));
    ASSERT_TRUE(Choice().write(url));
    EXPECT_FALSE(fs::exists(url.path()));
    EXPECT_TRUE(fs::exists(folder)) << "the folder stays";
}

TEST(TileIconChoice, WritingMakesTheFolderChainAndABinaryListWithBothKeys)
{
    test::TempDir dir;
    // None of these folders exist yet, so the write has to make all three.
    const auto url = ns::URL::fileURL(dir.file("a/b/gg.velk.corvane/DockIcon.plist"));
    ASSERT_TRUE(Choice(Style::traditional, false).write(url));
    const std::string bytes = slurp(url.path());
    // The signature at the start of a binary property list.
    EXPECT_EQ(bytes.substr(0, 8), "bplist00");
    const auto list = ns::plist::read(ns::Data(bytes.begin(), bytes.end()));
    ASSERT_TRUE(list);
    // The dark key is written even when it is false.
    EXPECT_EQ(*list, ns::Value(ns::Value::Dictionary{{"style", "traditional"}, {"dark", false}}));

    // Every choice reads back as written.
    for (Style s : Choice::allCases)
        for (bool dark : {false, true}) {
            // The loop includes corvane and light, for which the write deletes the file. It still
            // reads back equal, because no file means the default.
            ASSERT_TRUE(Choice(s, dark).write(url));
            EXPECT_EQ(Choice::read(url), Choice(s, dark));
        }
}

TEST(TileIconChoice, WritesReplaceTheFileAtomicallyAndReportTheFirstError)
{
    test::TempDir dir;
    const auto url = ns::URL::fileURL(dir.file("DockIcon.plist"));
    ASSERT_TRUE(Choice(Style::native, true).write(url));
    // A second name for the old file keeps the old bytes: the new ones went to a new file.
    const std::string old = dir.file("old.plist");
    // Both names now refer to the same file on disk. Writing in place would change what the old
    // name reads; replacing the file leaves it alone.
    fs::create_hard_link(url.path(), old);
    ASSERT_TRUE(Choice(Style::traditional, false).write(url));
    EXPECT_EQ(Choice::read(ns::URL::fileURL(old)), Choice(Style::native, true));
    EXPECT_EQ(Choice::read(url), Choice(Style::traditional, false));

    // A file where the folder should be: the folder step fails and nothing is written.
    spill(dir.file("blocker"), "x");
    // A path that runs through a regular file, so the folder cannot be made.
    const auto blocked = ns::URL::fileURL(dir.file("blocker/DockIcon.plist"));
    const auto result = Choice(Style::native, false).write(blocked);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain, ns::POSIXErrorDomain);
    // The file in the way keeps its content.
    EXPECT_EQ(slurp(dir.file("blocker")), "x");
}

} // namespace
} // namespace corvane
