/*
 * Checks which rows the menu has for each kind of target and which folders it may offer to move an
 * app into. Each test builds its rows through the library's rows, folders or Row factories and
 * compares them with a literal list. Comparison is either by Row equality, which covers kind and
 * payload, or through the helpers below, which turn rows into plain values. The tests share no
 * state, so they can run in any order.
 */
#include "WayIn/ViewMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace corvane::ViewMenu;
using K = Row::Kind;

// What a person sees of a row: its title, check, key, identifier and whether it can be chosen.
struct Shown {
    std::string title;
    // Empty for a row that has no check at all, which is not the same as false, an unchecked row.
    std::optional<bool> state;
    std::string key;
    std::string identifier;
    bool enabled;
    // Defaulted equality compares the members one by one, so whole lists of rows can go into a
    // single EXPECT_EQ.
    friend bool operator==(const Shown&, const Shown&) = default;
};

// Switches are passed in because isEnabled depends on them; the other four values come from the
// row alone.
std::vector<Shown> shown(const std::vector<Row>& rows, const Switches& switches) {
    std::vector<Shown> out;
    for (const auto& r : rows) out.push_back({r.title(), r.state(), r.keyEquivalent(), r.identifier(), r.isEnabled(switches)});
    return out;
}

std::vector<std::string> titles(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.title());
    return out;
}

// The order of rows, the place of separators and the payload of each row all count here, as the
// lists are compared by Row equality.
TEST(ViewMenu, EachTargetGetsItsRowsInOrder) {
    // A folder is written as its id, then its name.
    const std::vector<Folder> two{{"f1", "Games"}, {"f2", "Work"}};
    struct Case {
        const char* what;
        Target target;
        std::vector<Folder> folders;
        std::vector<Row> rows;
    };
    // Target::app takes whether the app is in a folder. The group of Move to and Remove from
    // Folder brings its own separator, so the first case, which has neither row, expects one
    // separator and not two in a row. The folder and background targets are given two folders as
    // well, yet expect no Move to row.
    const std::vector<Case> cases = {
        {"app outside folders, nothing to offer", Target::app(false), {},
         {Row::plain(K::open), Row::separator(), Row::plain(K::getInfo), Row::plain(K::revealInFinder)}},
        {"app inside the only folder", Target::app(true), {},
         {Row::plain(K::open), Row::separator(), Row::plain(K::removeFromFolder), Row::separator(),
          Row::plain(K::getInfo), Row::plain(K::revealInFinder)}},
        {"app outside folders with folders to offer", Target::app(false), two,
         {Row::plain(K::open), Row::separator(), Row::moveTo(two), Row::separator(), Row::plain(K::getInfo),
          Row::plain(K::revealInFinder)}},
        {"app in a folder with others to offer", Target::app(true), two,
         {Row::plain(K::open), Row::separator(), Row::moveTo(two), Row::plain(K::removeFromFolder), Row::separator(),
          Row::plain(K::getInfo), Row::plain(K::revealInFinder)}},
        {"folder", Target::folder(), two,
         {Row::plain(K::open), Row::plain(K::rename), Row::separator(), Row::plain(K::ungroup)}},
        {"background", Target::background(), two,
         {Row::plain(K::editPages), Row::separator(), Row::showAppNames(true), Row::showLiveIcons(false),
          Row::dimBackground(true), Row::separator(), Row::plain(K::settings)}},
    };
    // The background case reads its checks from here: largeIcons false gives showAppNames(true),
    // liveIcons false gives showLiveIcons(false) and dimsBackground true gives
    // dimBackground(true).
    const Switches switches{.largeIcons = false, .liveIcons = false, .dimsBackground = true, .liveIconsPaused = false};
    for (const auto& c : cases) EXPECT_EQ(rows(c.target, switches, c.folders), c.rows) << c.what;
}

TEST(ViewMenu, BackgroundRowsShowTitlesStatesKeysAndIdentifiers) {
    // The three settings behind the checks are the reverse of those in the test above, so both
    // values of each check are covered.
    const Switches switches{.largeIcons = true, .liveIcons = true, .dimsBackground = false, .liveIconsPaused = true};
    const std::vector<Shown> expected = {
        {"Edit Pages", std::nullopt, "", "editpages", true},
        {"-", std::nullopt, "", "-", true},
        // Larger icons hide the names, so the row is unchecked.
        {"Show App Names", false, "", "showappnames", true},
        // Paused live icons: the row keeps its check but cannot be chosen.
        {"Show Live Icons", true, "", "showliveicons", false},
        {"Dim Background", false, "", "dimbackground", true},
        {"-", std::nullopt, "", "-", true},
        {"Launchpad Settings…", std::nullopt, ",", "launchpadsettings", true},
    };
    // The switches go in twice: once to build the rows with their checks, once to ask each row
    // whether it can be chosen.
    EXPECT_EQ(shown(rows(Target::background(), switches, {}), switches), expected);

    // Live icons are still on but no longer paused, which is what makes the row available again.
    const Switches running{.largeIcons = false, .liveIcons = true, .dimsBackground = true, .liveIconsPaused = false};
    EXPECT_TRUE(Row::showLiveIcons(true).isEnabled(running));
    // Index 2 is the names row, after Edit Pages and the separator.
    EXPECT_EQ(rows(Target::background(), running, {})[2], Row::showAppNames(true));
}

TEST(ViewMenu, AppAndFolderRowsHaveTheirTitlesAndIdentifiers) {
    const Switches none{};
    // An app in a folder with one folder to offer gets both Move to and Remove from Folder, so one
    // list covers every app row.
    const auto app = rows(Target::app(true), none, {{"x", "Utilities"}});
    const std::vector<Shown> expected = {
        {"Open", std::nullopt, "", "open", true},
        {"-", std::nullopt, "", "-", true},
        {"Move to", std::nullopt, "", "moveto", true},
        {"Remove from Folder", std::nullopt, "", "removefromfolder", true},
        {"-", std::nullopt, "", "-", true},
        {"Get Info", std::nullopt, "", "getinfo", true},
        {"Reveal in Finder", std::nullopt, "", "revealinfinder", true},
    };
    EXPECT_EQ(shown(app, none), expected);
    EXPECT_EQ(titles(rows(Target::folder(), none, {})),
              (std::vector<std::string>{"Open", "Rename", "-", "Ungroup"}));
    // The folder rows above are compared by title alone, so the identifiers of the two that an
    // app's menu lacks are checked here.
    EXPECT_EQ(Row::plain(K::ungroup).identifier(), "ungroup");
    EXPECT_EQ(Row::plain(K::rename).identifier(), "rename");
}

TEST(ViewMenu, MoveToHoldsOneRowPerFolderNamedAfterIt) {
    const auto moveTo = Row::moveTo({{"a", "Dev Tools"}, {"b", "Ünïcode … Stuff"}});
    const auto children = moveTo.children();
    // Asserted, not expected: the optional and its indices are used on the lines below.
    ASSERT_TRUE(children);
    ASSERT_EQ(children->size(), 2u);
    EXPECT_EQ((*children)[0], Row::moveInto({"a", "Dev Tools"}));
    EXPECT_EQ((*children)[0].title(), "Dev Tools");
    EXPECT_EQ((*children)[0].identifier(), "devtools");
    // The identifier is the title in lower case without spaces or the ellipsis. Letters beyond
    // ASCII are kept and lowered too, so Ü becomes ü.
    EXPECT_EQ((*children)[1].identifier(), "ünïcodestuff");
    // This asks whether the optional holds a value, so a row with a check of false would fail.
    EXPECT_FALSE((*children)[0].state());
    EXPECT_FALSE((*children)[0].children());
    EXPECT_FALSE(Row::plain(K::open).children());
    // Move to without folders still has a list of children, an empty one, whereas Open has none.
    EXPECT_EQ(Row::moveTo({}).children(), std::vector<Row>{});
}

TEST(ViewMenu, RowsCompareByCaseAndPayload) {
    EXPECT_EQ(Row::showAppNames(true), Row::showAppNames(true));
    EXPECT_NE(Row::showAppNames(true), Row::showAppNames(false));
    EXPECT_NE(Row::showAppNames(true), Row::showLiveIcons(true));
    // The id and the name both count: the same name under another id is a different row, and so is
    // the same id under another name.
    EXPECT_NE(Row::moveInto({"a", "X"}), Row::moveInto({"b", "X"}));
    EXPECT_NE(Row::moveInto({"a", "X"}), Row::moveInto({"a", "Y"}));
    EXPECT_NE(Row::moveTo({{"a", "X"}}), Row::moveTo({{"a", "X"}, {"b", "Y"}}));
    EXPECT_EQ(Row::moveTo({{"a", "X"}, {"b", "Y"}}), Row::moveTo({{"a", "X"}, {"b", "Y"}}));
}

TEST(ViewMenu, FoldersOfferedInFinderOrderWithoutTheOneTheAppIsIn) {
    struct Case {
        const char* what;
        std::vector<Folder> given;
        std::optional<std::string> excluding;
        std::vector<std::string> ids;
    };
    // In the first case 2 sorts before 10 because the digits compare as numbers; as text, "10"
    // would come first. In the second, the two folders called Games stay in the given order, b
    // before a, and are not sorted by id.
    const std::vector<Case> cases = {
        {"numbers by value, case ignored", {{"10", "Folder 10"}, {"2", "folder 2"}, {"1", "Folder 1"}}, std::nullopt,
         {"1", "2", "10"}},
        {"same names keep their order", {{"b", "Games"}, {"a", "Games"}, {"c", "Apps"}}, std::nullopt,
         {"c", "b", "a"}},
        {"the app's own folder is left out", {{"a", "Work"}, {"b", "Games"}}, std::string("a"), {"b"}},
        {"the only folder is the app's", {{"a", "Work"}}, std::string("a"), {}},
        {"an unknown exclusion drops nothing", {{"a", "Work"}}, std::string("zzz"), {"a"}},
        {"every folder with that id goes", {{"a", "Work"}, {"a", "Play"}, {"b", "Games"}}, std::string("a"), {"b"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> ids;
        // Ids are collected, not names, because equal names could not show which of two folders
        // came first.
        for (const auto& f : folders(c.given, c.excluding)) ids.push_back(f.id);
        EXPECT_EQ(ids, c.ids) << c.what;
    }
}

} // namespace
