/*
 * Checks how a stored shortcut is turned into a key code with modifier flags, and how that pair is
 * then shown, registered and judged for conflicts. The tests are mostly tables of cases walked by
 * a loop, so one failing row doesn't hide the others. Rebuilding, equality and Carbon mapping use
 * plain tests. Whatever puts a key into words or a menu character runs on the fixture, because the
 * result depends on a current keyboard layout that outlives a single test.
 */
#include "WayIn/HotKeyCombo.h"

#include "AppKit/Event.h"
#include "Carbon/TextInputSources.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using corvane::HotKeyCombo;
namespace mf = ns::modifierflag;

constexpr std::uint64_t cmd = mf::command, shift = mf::shift, opt = mf::option, ctrl = mf::control;

// Key naming asks the current layout; each test starts on the US layout and puts it back.
struct HotKeyComboOnALayout : ::testing::Test {
    // The fixture has no SetUp, so each test relies on the one before it having restored the
    // layout. Google Test calls TearDown after a failed assertion too, which keeps a test that
    // ended on `none` from changing the names seen by the next.
    void TearDown() override { tis::testing::setCurrent(tis::testing::Current::usANSI); }
};

// An absent key code decides the result by itself: the default comes back even when modifiers were
// given. A key code that is present must lie in 0 to 127, otherwise there is no combo at all.
// Absent modifiers beside a valid key mean none, not the default's option.
TEST(HotKeyCombo, RebuildsFromTheStoredNumbers) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> keyCode, modifiers;
        std::optional<HotKeyCombo> combo;
    };
    // The masked row works out as 0x100000 + 0x80000 + 0x20000 = 0x1a0000, which is command,
    // option and shift. The extra 0x100 lies outside those flags and has to vanish.
    const std::vector<Case> cases = {
        {"both absent", std::nullopt, std::nullopt, HotKeyCombo{49, opt}},
        {"key code absent, command given", std::nullopt, std::int64_t(cmd), HotKeyCombo{49, opt}},
        {"no shortcut stored", -1, std::int64_t(cmd), std::nullopt},
        {"above the key range", 128, 0, std::nullopt},
        {"far below the key range", -200, std::nullopt, std::nullopt},
        {"first key, modifiers absent", 0, std::nullopt, HotKeyCombo{0, 0}},
        {"last key", 127, std::int64_t(ctrl), HotKeyCombo{127, ctrl}},
        {"bits outside the mask dropped", 49, 0x1a0000 | 0x100, HotKeyCombo{49, 0x1a0000}},
        {"caps lock, function, numeric pad dropped", 3, std::int64_t(cmd | mf::capsLock | mf::function | mf::numericPad),
         HotKeyCombo{3, cmd}},
        {"negative modifiers count as none", 49, -5, HotKeyCombo{49, 0}},
        {"zero modifiers", 49, 0, HotKeyCombo{49, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(HotKeyCombo::make(c.keyCode, c.modifiers), c.combo) << c.what;
    // The literal 0x80000 is used here instead of `opt`, so a changed flag constant would fail the
    // test and not silently alter the default.
    EXPECT_EQ(HotKeyCombo::optionSpace, (HotKeyCombo{HotKeyCombo::spaceKeyCode, 0x80000}));
}

// Building a combo directly keeps every bit it is given; the masking happens in make(). The third
// pair therefore differs by caps lock alone, although both sides map to the same Carbon bits.
TEST(HotKeyCombo, EqualityNeedsTheSameKeyAndRawModifiers) {
    EXPECT_EQ((HotKeyCombo{49, opt}), (HotKeyCombo{49, opt}));
    EXPECT_NE((HotKeyCombo{49, opt}), (HotKeyCombo{48, opt}));
    EXPECT_NE((HotKeyCombo{49, opt}), (HotKeyCombo{49, opt | mf::capsLock}));
}

// The four flags map independently and are added up: 0x1000 + 0x800 + 0x200 + 0x100 = 0x1b00.
// Flags without a Carbon counterpart in this mapping contribute nothing, so caps lock alone gives
// 0.
TEST(HotKeyCombo, MapsModifiersToCarbonBits) {
    struct Case {
        std::uint64_t modifiers;
        std::uint32_t carbon;
    };
    const std::vector<Case> cases = {
        {ctrl | opt | shift | cmd, 0x1b00}, {0, 0},          {mf::capsLock, 0},     {cmd, 0x100},
        {shift, 0x200},                     {opt, 0x800},    {ctrl, 0x1000},        {cmd | mf::function | mf::help, 0x100},
    };
    for (const auto& c : cases) EXPECT_EQ((HotKeyCombo{0, c.modifiers}).carbonModifiers(), c.carbon) << c.modifiers;
}

// The codes are listed from F1 (122) to F20 (90) and follow no numeric pattern, so a range check
// could not replace the set.
TEST(HotKeyCombo, FunctionKeysAreTheTwentyCodes) {
    const std::set<std::uint32_t> expected{122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                           103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
    EXPECT_EQ(HotKeyCombo::functionKeyCodes(), expected);
    // Comparing addresses shows that both calls return the same set, not one built anew per call.
    EXPECT_EQ(&HotKeyCombo::functionKeyCodes(), &HotKeyCombo::functionKeyCodes());
}

// The flags are combined in differing orders on purpose: the glyphs must still come out as
// control, option, shift, command.
TEST_F(HotKeyComboOnALayout, DisplayTextPutsGlyphsInFixedOrderBeforeTheKeyName) {
    struct Case {
        std::uint32_t keyCode;
        std::uint64_t modifiers;
        const char* text;
    };
    const std::vector<Case> cases = {
        {49, opt, "⌥Space"},
        {111, cmd | shift | opt | ctrl, "⌃⌥⇧⌘F12"},
        {12, shift | cmd, "⇧⌘Q"},
        {122, cmd | shift, "⇧⌘F1"},
        {90, 0, "F20"},
        {0, ctrl, "⌃A"},
        {50, shift | cmd, "⇧⌘`"},
        {200, 0, "Key 200"},
        {36, mf::capsLock | opt, "⌥↩"},  // bits without a glyph show nothing
    };
    for (const auto& c : cases) EXPECT_EQ(HotKeyCombo::displayText(c.keyCode, c.modifiers), c.text) << c.keyCode;
    EXPECT_EQ(HotKeyCombo::modifierGlyphs(cmd | ctrl | shift | opt), "⌃⌥⇧⌘");
}

// Names from the table stay the same in both columns. Letters, digits and punctuation need a
// layout and fall back to "Key" and the number without one. 0x10000 would become 0, and so "A", if
// it were cut to 16 bits.
TEST_F(HotKeyComboOnALayout, KeyNamesComeFromTheTableThenTheLayout) {
    struct Case {
        std::uint32_t keyCode;
        const char* us;         // on the US layout
        const char* noLayout;   // without an ASCII-capable layout
    };
    const std::vector<Case> cases = {
        {36, "↩", "↩"},   {76, "⌤", "⌤"},   {48, "⇥", "⇥"},   {51, "⌫", "⌫"},   {117, "⌦", "⌦"},
        {53, "⎋", "⎋"},   {123, "←", "←"},  {124, "→", "→"},  {125, "↓", "↓"},  {126, "↑", "↑"},
        {115, "↖", "↖"},  {119, "↘", "↘"},  {116, "⇞", "⇞"},  {121, "⇟", "⇟"},  {49, "Space", "Space"},
        {122, "F1", "F1"}, {120, "F2", "F2"}, {64, "F17", "F17"}, {90, "F20", "F20"},
        {0, "A", "Key 0"}, {12, "Q", "Key 12"}, {29, "0", "Key 29"}, {50, "`", "Key 50"}, {92, "9", "Key 92"},
        {200, "Key 200", "Key 200"}, {0x10000, "Key 65536", "Key 65536"},
    };
    for (const auto& c : cases) EXPECT_EQ(HotKeyCombo::keyName(c.keyCode), c.us) << c.keyCode;
    // Having no input source and having one without layout data are separate failures, and both
    // must reach the same fallback.
    for (auto off : {tis::testing::Current::none, tis::testing::Current::noLayoutData}) {
        tis::testing::setCurrent(off);
        for (const auto& c : cases) EXPECT_EQ(HotKeyCombo::keyName(c.keyCode), c.noLayout) << c.keyCode;
    }
}

// The layout lookup reports failure as an empty optional; the "Key n" text is added by keyName,
// not here.
TEST_F(HotKeyComboOnALayout, LayoutCharacterIsUpperCasedOrNone) {
    EXPECT_EQ(HotKeyCombo::layoutCharacter(0), "A");
    EXPECT_EQ(HotKeyCombo::layoutCharacter(41), ";");
    EXPECT_EQ(HotKeyCombo::layoutCharacter(200), std::nullopt);
    EXPECT_EQ(HotKeyCombo::layoutCharacter(0x10000), std::nullopt);  // would wrap to key 0
    tis::testing::setCurrent(tis::testing::Current::none);
    EXPECT_EQ(HotKeyCombo::layoutCharacter(0), std::nullopt);
}

// Letters are lower case because AppKit reads an upper-case key equivalent as including Shift.
// Function keys count up from U+F704 for F1, so F12 is U+F704 + 11 = U+F70F and F20 is U+F704 + 19
// = U+F717.
TEST_F(HotKeyComboOnALayout, KeyEquivalentsComeFromTheTableThenTheLayoutLowerCased) {
    struct Case {
        std::uint32_t keyCode;
        std::optional<std::string> us;
        std::optional<std::string> noLayout;
    };
    const std::vector<Case> cases = {
        {49, " ", " "},
        {36, "\r", "\r"},
        {76, "\x03", "\x03"},
        {48, "\t", "\t"},
        {51, "\x08", "\x08"},
        {53, "\x1b", "\x1b"},
        {117, "\uF728", "\uF728"},
        {123, "\uF702", "\uF702"},
        {124, "\uF703", "\uF703"},
        {125, "\uF701", "\uF701"},
        {126, "\uF700", "\uF700"},
        {115, "\uF729", "\uF729"},
        {119, "\uF72B", "\uF72B"},
        {116, "\uF72C", "\uF72C"},
        {121, "\uF72D", "\uF72D"},
        {122, "\uF704", "\uF704"},  // F1
        {111, "\uF70F", "\uF70F"},  // F12
        {90, "\uF717", "\uF717"},   // F20
        {0, "a", std::nullopt},
        {50, "`", std::nullopt},
        {200, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(HotKeyCombo::keyEquivalent(c.keyCode), c.us) << c.keyCode;
    // The layout is switched only after the US column has been checked, since both loops call the
    // same function and differ just in this state.
    tis::testing::setCurrent(tis::testing::Current::none);
    for (const auto& c : cases) EXPECT_EQ(HotKeyCombo::keyEquivalent(c.keyCode), c.noLayout) << c.keyCode;
}

// The number opening each rule name groups the combos that must trip it with near misses that must
// not. Modifiers are compared raw, so caps lock beside command already avoids rule 1. Rule 8 is
// looser than its neighbours: it accepts ⇧⌘Q with or without option, but not with control.
TEST_F(HotKeyComboOnALayout, EachConflictRuleTripsOnlyOnItsCombo) {
    constexpr std::uint32_t A = 0, F = 3, H = 4, Z = 6, Q = 12, space = 49, grave = 50, escape = 53, F5 = 96;
    struct Case {
        const char* rule;
        std::uint32_t keyCode;
        std::uint64_t modifiers;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases = {
        {"1 trips", A, cmd, "⌘A is a menu command in most apps. Add ⌃, ⌥ or ⇧."},
        {"1 trips on the grave key", grave, cmd, "⌘` is a menu command in most apps. Add ⌃, ⌥ or ⇧."},
        {"1 trips on a named key", 36, cmd, "⌘↩ is a menu command in most apps. Add ⌃, ⌥ or ⇧."},
        {"1 not with another modifier", A, cmd | opt, std::nullopt},
        {"1 not with caps lock mixed in", A, cmd | mf::capsLock, std::nullopt},
        {"1 not for Space", space, cmd, std::nullopt},
        {"2 function key with command", F5, cmd, std::nullopt},
        {"3 trips", Z, shift | cmd, "⇧⌘Z is Redo in most apps."},
        {"3 not without shift", Z, cmd | opt, std::nullopt},
        {"4 trips", escape, opt | cmd, "⌥⌘Esc is Force Quit."},
        {"4 not with shift too", escape, opt | cmd | shift, std::nullopt},
        {"5 trips", H, opt | cmd, "⌥⌘H is Hide Others in every app."},
        {"5 not with control", H, ctrl | cmd, std::nullopt},
        {"6 any other option-command key", space, opt | cmd, std::nullopt},
        {"6 option-command Q", Q, opt | cmd, std::nullopt},
        {"7 trips", F, ctrl | cmd, "⌃⌘F is Full Screen in most apps."},
        {"7 not with option", F, ctrl | opt | cmd, std::nullopt},
        {"8 trips", Q, shift | cmd, "⇧⌘Q is Log Out."},
        {"8 trips with option", Q, opt | shift | cmd, "⌥⇧⌘Q is Log Out."},
        {"8 not with control too", Q, ctrl | opt | shift | cmd, std::nullopt},
        {"9 trips", Q, ctrl | cmd, "⌃⌘Q is Lock Screen."},
        {"9 not with option", Q, ctrl | opt | cmd, std::nullopt},
        {"10 trips", space, ctrl | cmd, "⌃⌘Space is Emoji & Symbols in every app."},
        {"10 not with shift", space, ctrl | shift | cmd, std::nullopt},
        {"11 trips", grave, shift | cmd, "⇧⌘` moves between an app's windows."},
        {"11 not with option", grave, opt | shift | cmd, std::nullopt},
        {"12 option-space", space, opt, std::nullopt},
        {"12 no modifiers", A, 0, std::nullopt},
        {"12 function key alone", F5, 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(HotKeyCombo::conflictMessage(c.keyCode, c.modifiers), c.message) << c.rule;
}

// Rules match on key codes, so they still trip without a layout. Only the key's name inside the
// message changes, here from ` to "Key 50".
TEST_F(HotKeyComboOnALayout, ConflictTextsNameKeysWithoutALayoutToo) {
    tis::testing::setCurrent(tis::testing::Current::none);
    EXPECT_EQ(HotKeyCombo::conflictMessage(50, shift | cmd), "⇧⌘Key 50 moves between an app's windows.");
    EXPECT_EQ(HotKeyCombo::conflictMessage(0, cmd), "⌘Key 0 is a menu command in most apps. Add ⌃, ⌥ or ⇧.");
}

} // namespace
