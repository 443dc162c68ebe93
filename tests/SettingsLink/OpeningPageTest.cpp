/*
 * Pins down two separate pieces: the decoder that turns a dictionary into an OpeningPage, and
 * pageWindow, which cuts one page out of a longer list. The decoder is all or nothing, so the
 * tests start from a valid page and spoil one thing at a time. Small builders make those valid
 * dictionaries, and pages are also sent through binary and XML property lists to show that types
 * and empty places survive. pageWindow is tested on plain optional strings, where nullopt is an
 * empty place, with its limits pushed to the ends of the 64-bit range.
 */
#include "SettingsLink/OpeningPage.h"
#include "SettingsLink/PageWindow.h"

#include "PlistBytes.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvane {
namespace {

using ns::Value;
using Dict = Value::Dictionary;
using Array = Value::Array;

// A complete, valid app entry. Only the path varies, so a case that passes a bad path fails for
// that reason alone.
Dict app(std::string path = "/Applications/Mail.app") { return {{"app", path}, {"name", "Mail"}, {"isNew", false}}; }
Dict folder(Array apps = {Value("/Applications/A.app")}) { return {{"folder", "F"}, {"name", "Work"}, {"apps", apps}}; }
// page and count are Values rather than integers so that a case can pass a real or a Boolean in
// their place. The defaults, page 0 of 2, are valid, which leaves the slots as the only thing
// under test.
Dict pageWith(Array slots, Value page = 0, Value count = 2)
{
    return {{"page", page}, {"count", count}, {"slots", Value(std::move(slots))}};
}

TEST(OpeningPage, DecodesAppsFoldersAndEmptyPlaces)
{
    // An empty dictionary is an empty place and takes up a slot: the folder stays at index 2 and
    // does not move up to 1.
    const auto page = OpeningPage::fromDictionary(pageWith({app(), Dict{}, folder()}, 1, 2));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->page, 1);
    EXPECT_EQ(page->count, 2);
    ASSERT_EQ(page->slots.size(), 3u);
    EXPECT_EQ(page->slots[0], OpeningPage::Slot(OpeningPage::App{"/Applications/Mail.app", "Mail", false}));
    EXPECT_EQ(page->slots[1], std::nullopt);
    EXPECT_EQ(page->slots[2], OpeningPage::Slot(OpeningPage::Folder{"F", "Work", {"/Applications/A.app"}}));
}

TEST(OpeningPage, EveryBadFieldOrSlotDiscardsThePage)
{
    // Parentheses matter here: they make 256 copies of the empty dictionary, where braces would
    // make a list of two elements, the number and the dictionary.
    Array slots256(256, Value(Dict{}));
    Array slots257(257, Value(Dict{}));
    struct Case {
        const char* name;
        Dict input;
        bool decodes;
    };
    // Both sides of each limit are listed: count runs from 1 to 10000, page from 0 to count - 1,
    // and slots stop at 256. Types are strict, so 2.0 and true are no count, and false is no page
    // although it would convert to 0. Text may be empty where it is a name but not where it is a
    // path, which must start with a slash. Extra keys in an app are ignored, yet a slot with only
    // unknown keys is an error and not an empty place.
    const std::vector<Case> cases{
        {"count 1 page 0", pageWith({}, 0, 1), true},
        {"count 10000 page 9999", pageWith({}, 9999, 10000), true},
        {"count 0", pageWith({}, 0, 0), false},
        {"count 10001", pageWith({}, 0, 10001), false},
        {"count as real", pageWith({}, 0, 2.0), false},
        {"count as Boolean", pageWith({}, 0, true), false},
        {"count missing", {{"page", 0}, {"slots", Value(Array{})}}, false},
        {"page equal to count", pageWith({}, 2, 2), false},
        {"page -1", pageWith({}, -1, 2), false},
        {"page as real", pageWith({}, 0.0, 2), false},
        {"page as Boolean false", pageWith({}, false, 2), false},
        {"page missing", {{"count", 1}, {"slots", Value(Array{})}}, false},
        {"slots missing", {{"page", 0}, {"count", 1}}, false},
        {"slots not a list", {{"page", 0}, {"count", 1}, {"slots", Dict{}}}, false},
        {"256 slots", pageWith(slots256), true},
        {"257 slots", pageWith(slots257), false},
        {"slot not a dictionary", pageWith({app(), Value("x")}), false},
        {"app path without leading slash", pageWith({app("Applications/Mail.app")}), false},
        {"app path empty", pageWith({app("")}), false},
        {"app without isNew", pageWith({Dict{{"app", "/A.app"}, {"name", "A"}}}), false},
        {"app with integer isNew", pageWith({Dict{{"app", "/A.app"}, {"name", "A"}, {"isNew", 1}}}), false},
        {"app without name", pageWith({Dict{{"app", "/A.app"}, {"isNew", true}}}), false},
        {"app with numeric name", pageWith({Dict{{"app", "/A.app"}, {"name", 3}, {"isNew", true}}}), false},
        {"app with empty name", pageWith({Dict{{"app", "/A.app"}, {"name", ""}, {"isNew", true}}}), true},
        {"app with extra keys", pageWith({Dict{{"app", "/A.app"}, {"name", "A"}, {"isNew", true}, {"x", 1}}}), true},
        {"folder with relative app", pageWith({folder({Value("/A.app"), Value("B.app")})}), false},
        {"folder with numeric app", pageWith({folder({Value(1)})}), false},
        {"folder with no apps", pageWith({folder({})}), true},
        {"folder apps not a list", pageWith({Dict{{"folder", "F"}, {"name", "W"}, {"apps", "/A.app"}}}), false},
        {"folder without name", pageWith({Dict{{"folder", "F"}, {"apps", Value(Array{})}}}), false},
        {"folder with numeric id", pageWith({Dict{{"folder", 1}, {"name", "W"}, {"apps", Value(Array{})}}}), false},
        {"unknown non-empty slot", pageWith({Dict{{"other", 1}}}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpeningPage::fromDictionary(c.input).has_value(), c.decodes) << c.name;
}

TEST(OpeningPage, AppRulesFailingFallsThroughToTheFolderRules)
{
    // An element that is not a valid app but is a valid folder is a folder.
    const Dict both{{"app", "relative"}, {"folder", "F"}, {"name", "N"}, {"apps", Value(Array{})}};
    // The relative path rules out an app, but folder, name and apps are all present and well
    // typed. The bad app entry is then just an extra key.
    const auto page = OpeningPage::fromDictionary(pageWith({both}));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->slots[0], OpeningPage::Slot(OpeningPage::Folder{"F", "N", {}}));
}

TEST(OpeningPage, RoundTripsThroughPlistBytes)
{
    // Picks values that are easy to lose: two empty places in a row, an accented id, an empty
    // folder name, and page 0 of 1, the smallest valid count.
    const OpeningPage page{{OpeningPage::App{"/Applications/Mail.app", "Mail", true},
                            std::nullopt,
                            std::nullopt,
                            OpeningPage::Folder{"id \u00e9", "", {"/A.app", "/B.app"}}},
                           0, 1};
    const Dict encoded = page.dictionary();
    // A property list has no null, so an empty place is written as an empty dictionary. Leaving it
    // out would shift the slots after it.
    EXPECT_EQ(encoded.at("slots").arrayValue()->at(1), Value(Dict{}));
    for (const auto format : test::bothFormats) {
        const auto through = test::throughPlist(encoded, format);
        ASSERT_TRUE(through);
        EXPECT_EQ(OpeningPage::fromDictionary(*through), page) << test::formatName(format);
    }
}

using Items = std::vector<std::optional<std::string>>;

// A null pointer in the list stands for an empty place. It must be tested before a string is
// built, since std::string cannot be made from null.
Items items(std::initializer_list<const char*> names)
{
    Items out;
    for (const char* n : names)
        out.push_back(n ? std::optional<std::string>(n) : std::nullopt);
    return out;
}

TEST(PageWindow, DropsAndTopsUpByTheRules)
{
    const auto dropB = [](const std::string& s) { return s == "B"; };
    const auto dropNone = [](const std::string&) { return false; };
    struct Case {
        const char* name;
        Items in;
        std::int64_t start;
        std::int64_t count;
        bool dropsB;
        Items out;
    };
    const std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();
    const std::int64_t minInt = std::numeric_limits<std::int64_t>::min();
    // With A to F, start 0 and count 3, the window is A, B, C; dropping B leaves room for one, and
    // D fills it. No top-up happens if the window holds an empty place or is cut short by the end
    // of the list: start 1 and count 3 over A, B, C gives just C. A negative start becomes 0
    // before the count is applied, so -7 with count 2 gives A, B. Start 1 plus the largest count
    // would overflow if added plainly.
    const std::vector<Case> cases{
        {"top-up from after the window", items({"A", "B", "C", "D", "E", "F"}), 0, 3, true, items({"A", "C", "D"})},
        {"an empty place stops the top-up", items({"A", "B", nullptr, "D", "E"}), 0, 3, true, items({"A", nullptr})},
        {"start beyond the end", items({"A", "B"}), 5, 3, true, items({})},
        {"a short window is not topped up", items({"A", "B", "C"}), 1, 3, true, items({"C"})},
        {"count 0", items({"A", "B"}), 0, 0, false, items({})},
        {"negative count", items({"A", "B"}), 0, -4, false, items({})},
        {"negative start clamps to 0", items({"A", "B", "C"}), -7, 2, false, items({"A", "B"})},
        {"nothing dropped", items({"A", "B", "C", "D"}), 1, 2, false, items({"B", "C"})},
        {"top-up skips empty places and dropped items",
         items({"A", "B", "C", nullptr, "B", "D", "E"}), 0, 3, true, items({"A", "C", "D"})},
        {"top-up runs out", items({"B", "B", "A"}), 0, 2, true, items({"A"})},
        {"empty places in the window stay in place", items({nullptr, "A", nullptr}), 0, 3, false,
         items({nullptr, "A", nullptr})},
        {"end of window saturates at the largest count", items({"A", "B", "C"}), 1, maxInt, false, items({"B", "C"})},
        {"largest start and count", items({"A"}), maxInt, maxInt, false, items({})},
        {"smallest start", items({"A", "B"}), minInt, 1, false, items({"A"})},
    };
    for (const auto& c : cases) {
        // The two lambdas have different types, so the choice is made between two calls and not
        // between two predicates.
        const auto result = c.dropsB ? pageWindow(c.in, c.start, c.count, dropB) : pageWindow(c.in, c.start, c.count, dropNone);
        EXPECT_EQ(result, c.out) << c.name;
    }
}

} // namespace
} // namespace corvane
