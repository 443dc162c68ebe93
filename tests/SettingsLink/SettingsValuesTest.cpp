/*
 * Checks how a settings snapshot turns into a dictionary and back, both directly and through
 * property list bytes. The single-value readers accept a value only when its kind and range fit,
 * and decoding is just as strict, with a default for each refused entry. Encoding writes whatever
 * is stored, so bad values are corrected on the way in, not on the way out. decodeCases and
 * validValues build tables for the loops, which compare whole snapshots so that a change to an
 * unrelated field fails too.
 */
#include "SettingsLink/SettingsReaders.h"
#include "SettingsLink/SettingsValues.h"

#include "PlistBytes.h"

#include "Foundation/DistributedNotificationCenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace corvane {
namespace {

using ns::Value;
using Dict = Value::Dictionary;

const double inf = std::numeric_limits<double>::infinity();
// Comparisons with NaN are false, so a range test written as x < low || x > high would let it
// through.
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(SettingsReaders, TellBooleansIntegersAndRealsApart)
{
    // An optional holding false differs from an empty one, so the second line shows that false was
    // read and not refused. Nothing is coerced: 1 isn't true and 0 isn't false.
    EXPECT_EQ(readFlag(Value(true)), true);
    EXPECT_EQ(readFlag(Value(false)), false);
    EXPECT_EQ(readFlag(Value(1)), std::nullopt);
    EXPECT_EQ(readFlag(Value(0)), std::nullopt);
    EXPECT_EQ(readFlag(Value(1.0)), std::nullopt);
    EXPECT_EQ(readFlag(Value("true")), std::nullopt);
    EXPECT_EQ(readFlag(Value()), std::nullopt);

    // Both bounds belong to the range: 0 and 10 pass, -1 and 11 fail. Kind counts as well as size,
    // so 5.0 and true are refused although they would convert to integers within 0 to 10.
    EXPECT_EQ(readInteger(Value(5), 0, 10), 5);
    EXPECT_EQ(readInteger(Value(0), 0, 10), 0);
    EXPECT_EQ(readInteger(Value(10), 0, 10), 10);
    EXPECT_EQ(readInteger(Value(11), 0, 10), std::nullopt);
    EXPECT_EQ(readInteger(Value(-1), 0, 10), std::nullopt);
    EXPECT_EQ(readInteger(Value(5.0), 0, 10), std::nullopt);
    EXPECT_EQ(readInteger(Value(true), 0, 10), std::nullopt);
    EXPECT_EQ(readInteger(Value("5"), 0, 10), std::nullopt);

    // Seconds may arrive as an integer or a real. A Boolean stays excluded, even though true would
    // count as 1 within 0 to 3600.
    EXPECT_EQ(readSeconds(Value(5), 5, 3600), 5.0);
    EXPECT_EQ(readSeconds(Value(5.0), 5, 3600), 5.0);
    EXPECT_EQ(readSeconds(Value(3600.0), 5, 3600), 3600.0);
    EXPECT_EQ(readSeconds(Value(4.999), 5, 3600), std::nullopt);
    EXPECT_EQ(readSeconds(Value(3600.001), 5, 3600), std::nullopt);
    EXPECT_EQ(readSeconds(Value(true), 0, 3600), std::nullopt);
    // Infinity isn't above an upper bound of infinity, so the range alone can't refuse it; that
    // takes a separate finiteness check.
    EXPECT_EQ(readSeconds(Value(inf), 0, inf), std::nullopt);
    EXPECT_EQ(readSeconds(Value(nan), 0, 3600), std::nullopt);
    EXPECT_EQ(readSeconds(Value("60"), 0, 3600), std::nullopt);
}

TEST(SettingsValues, DefaultsAreTheDocumentedOnes)
{
    // These defaults matter beyond a fresh object, because decoding falls back to them entry by
    // entry. Changing one also changes what a missing or malformed entry means.
    const SettingsValues v;
    EXPECT_EQ(v.launchesAtLogin, LoginItemState::unavailable);
    EXPECT_FALSE(v.hidesMenuBarIcon);
    EXPECT_EQ(v.dockIcon, "corvane");
    EXPECT_FALSE(v.keepsInDock);
    EXPECT_FALSE(v.darkDockIcon);
    EXPECT_FALSE(v.dims);
    EXPECT_TRUE(v.showsDock);
    EXPECT_TRUE(v.showsLiveIcons);
    EXPECT_TRUE(v.showsAppNames);
    EXPECT_TRUE(v.animatesAppsIn);
    EXPECT_EQ(v.openOn, SettingsOpenOn::pointer());
    EXPECT_EQ(v.closesAfter, 60.0);
    // -1 can't be confused with a real key code: those run from 0 to 127, and 0 is a valid one.
    EXPECT_EQ(v.shortcutKeyCode, -1);
    EXPECT_EQ(v.shortcutModifiers, 0);
    EXPECT_FALSE(v.shortcutLive);
    EXPECT_EQ(v.hotCorner, std::nullopt);
    EXPECT_FALSE(v.trackpadPinch);
    EXPECT_TRUE(v.hapticFeedback);
    EXPECT_FALSE(v.welcomeCompleted);
    EXPECT_EQ(v.openingPage, std::nullopt);
    EXPECT_EQ(SettingsValues(Dict{}), v);
}

// One row per entry: the dictionary, and how the decoded values differ from the defaults.
struct DecodeCase {
    const char* name;
    Dict input;
    // Gets a default snapshot and changes just the fields that the input should change.
    std::function<void(SettingsValues&)> expect;
};

// For input that must be refused or ignored. Such a row proves a refusal only if the value, once
// accepted, would differ from the default.
void unchanged(SettingsValues&) {}

// Builds the table in two parts: written rows for entries with rules of their own, then five
// generated rows for each Boolean switch.
std::vector<DecodeCase> decodeCases()
{
    // A minimal valid page: index 0 of 1, with no slots. With a count of 0 no index could be
    // valid, and that row is refused.
    const Dict page{{"page", 0}, {"count", 1}, {"slots", Value(Value::Array{})}};
    // closesAfter 0 means never, 5 to 3600 is kept, and anything else returns to 60, not to the
    // nearest bound: 3 and 3601 both give 60. A modifier mask may hold only bits of 0x1e0000;
    // 0x180100 is refused whole instead of losing its stray 0x100. The row beyond 31 bits is
    // 0x100100000, whose low 32 bits are the valid 0x100000, so narrowing before the check would
    // accept it. A display needs a non-empty text uuid, while a missing or numeric name merely
    // becomes empty.
    std::vector<DecodeCase> cases{
        {"login item on", {{"launchesAtLogin", "on"}}, [](auto& v) { v.launchesAtLogin = LoginItemState::on; }},
        {"login item off", {{"launchesAtLogin", "off"}}, [](auto& v) { v.launchesAtLogin = LoginItemState::off; }},
        {"login item needs approval", {{"launchesAtLogin", "needsApproval"}},
         [](auto& v) { v.launchesAtLogin = LoginItemState::needsApproval; }},
        {"login item capital On", {{"launchesAtLogin", "On"}}, unchanged},
        {"login item as Boolean", {{"launchesAtLogin", true}}, unchanged},
        {"login item unknown text", {{"launchesAtLogin", "maybe"}}, unchanged},

        {"dock icon traditional", {{"dockIcon", "traditional"}}, [](auto& v) { v.dockIcon = "traditional"; }},
        {"dock icon native", {{"dockIcon", "native"}}, [](auto& v) { v.dockIcon = "native"; }},
        {"dock icon capital Native", {{"dockIcon", "Native"}}, unchanged},
        {"dock icon unknown", {{"dockIcon", "glass"}}, unchanged},
        {"dock icon number", {{"dockIcon", 1}}, unchanged},

        {"closes after 0 is never", {{"closesAfter", 0.0}}, [](auto& v) { v.closesAfter = std::nullopt; }},
        {"closes after integer 0 is never", {{"closesAfter", 0}}, [](auto& v) { v.closesAfter = std::nullopt; }},
        {"closes after 3 falls back", {{"closesAfter", 3.0}}, unchanged},
        {"closes after 4.99 falls back", {{"closesAfter", 4.99}}, unchanged},
        {"closes after 5", {{"closesAfter", 5.0}}, [](auto& v) { v.closesAfter = 5.0; }},
        {"closes after integer 90", {{"closesAfter", 90}}, [](auto& v) { v.closesAfter = 90.0; }},
        {"closes after 3600", {{"closesAfter", 3600.0}}, [](auto& v) { v.closesAfter = 3600.0; }},
        {"closes after 3601", {{"closesAfter", 3601.0}}, unchanged},
        {"closes after -1", {{"closesAfter", -1.0}}, unchanged},
        {"closes after Boolean", {{"closesAfter", false}}, unchanged},
        {"closes after string", {{"closesAfter", "60"}}, unchanged},
        {"closes after infinity", {{"closesAfter", inf}}, unchanged},
        {"closes after NaN", {{"closesAfter", nan}}, unchanged},

        {"key code 49", {{"shortcutKeyCode", 49}}, [](auto& v) { v.shortcutKeyCode = 49; }},
        {"key code 0", {{"shortcutKeyCode", 0}}, [](auto& v) { v.shortcutKeyCode = 0; }},
        {"key code 127", {{"shortcutKeyCode", 127}}, [](auto& v) { v.shortcutKeyCode = 127; }},
        {"key code 128", {{"shortcutKeyCode", 128}}, unchanged},
        {"key code -2", {{"shortcutKeyCode", -2}}, unchanged},
        {"key code -1 stays", {{"shortcutKeyCode", -1}}, unchanged},
        {"key code as real", {{"shortcutKeyCode", 49.0}}, unchanged},
        {"key code as Boolean", {{"shortcutKeyCode", true}}, unchanged},

        {"modifiers option command", {{"shortcutModifiers", 0x180000}}, [](auto& v) { v.shortcutModifiers = 0x180000; }},
        {"modifiers all four", {{"shortcutModifiers", 0x1e0000}}, [](auto& v) { v.shortcutModifiers = 0x1e0000; }},
        {"modifiers with a stray bit", {{"shortcutModifiers", 0x180100}}, unchanged},
        {"modifiers caps lock bit", {{"shortcutModifiers", 0x10000}}, unchanged},
        {"modifiers negative", {{"shortcutModifiers", -0x100000}}, unchanged},
        {"modifiers beyond 31 bits", {{"shortcutModifiers", 0x100000000LL | 0x100000}}, unchanged},
        {"modifiers as real", {{"shortcutModifiers", 1048576.0}}, unchanged},

        {"shortcut live", {{"shortcutLive", true}}, [](auto& v) { v.shortcutLive = true; }},
        {"shortcut live integer 1", {{"shortcutLive", 1}}, unchanged},
        {"welcome completed", {{"welcomeCompleted", true}}, [](auto& v) { v.welcomeCompleted = true; }},
        {"welcome completed integer 1", {{"welcomeCompleted", 1}}, unchanged},

        {"hot corner", {{"hotCorner", "bottomRight"}}, [](auto& v) { v.hotCorner = "bottomRight"; }},
        {"hot corner capital", {{"hotCorner", "TopLeft"}}, unchanged},
        {"hot corner number", {{"hotCorner", 2}}, unchanged},

        {"open on dock", {{"openOn", "dock"}}, [](auto& v) { v.openOn = SettingsOpenOn::dock(); }},
        {"open on main ignores display", {{"openOn", "main"}, {"openOnDisplay", 3}},
         [](auto& v) { v.openOn = SettingsOpenOn::main(); }},
        {"open on capital Dock", {{"openOn", "Dock"}}, unchanged},
        {"open on number", {{"openOn", 1}}, unchanged},
        {"open on display", {{"openOn", "display"}, {"openOnDisplay", Dict{{"uuid", "U-1"}, {"name", "Studio"}}}},
         [](auto& v) { v.openOn = SettingsOpenOn::display("U-1", "Studio"); }},
        {"open on display without name", {{"openOn", "display"}, {"openOnDisplay", Dict{{"uuid", "U-1"}}}},
         [](auto& v) { v.openOn = SettingsOpenOn::display("U-1", ""); }},
        {"open on display with a numeric name", {{"openOn", "display"}, {"openOnDisplay", Dict{{"uuid", "U"}, {"name", 7}}}},
         [](auto& v) { v.openOn = SettingsOpenOn::display("U", ""); }},
        {"open on display empty uuid", {{"openOn", "display"}, {"openOnDisplay", Dict{{"uuid", ""}}}}, unchanged},
        {"open on display numeric uuid", {{"openOn", "display"}, {"openOnDisplay", Dict{{"uuid", 5}}}}, unchanged},
        {"open on display without entry", {{"openOn", "display"}}, unchanged},
        {"open on display entry not a dictionary", {{"openOn", "display"}, {"openOnDisplay", "U-1"}}, unchanged},

        {"opening page", {{"openingPage", page}},
         [](auto& v) { v.openingPage = OpeningPage{{}, 0, 1}; }},
        {"opening page not a dictionary", {{"openingPage", Value(Value::Array{})}}, unchanged},
        {"opening page with count 0", {{"openingPage", Dict{{"page", 0}, {"count", 0}, {"slots", Value(Value::Array{})}}}},
         unchanged},

        {"unknown keys are ignored", {{"colour", "blue"}, {"dockicon", "native"}, {"SHOWSDOCK", false}}, unchanged},
    };
    for (const SettingsSwitch key : allSettingsSwitches) {
        // The login item is stored as a state text, so Boolean rows don't fit it; its own rows
        // open the table.
        if (key == SettingsSwitch::launchesAtLogin)
            continue;
        const std::string k(rawValue(key));
        // Asked of a fresh snapshot, so the rows below stay right if a switch gets another
        // default.
        const bool def = SettingsValues().isOn(key);
        // key and def are captured by value because the function runs long after this loop
        // iteration has ended.
        cases.push_back({"switch flipped by a Boolean", {{k, !def}}, [key, def](auto& v) { v.set(key, !def); }});
        cases.push_back({"switch kept by the Boolean default", {{k, def}}, unchanged});
        // The number and the text are chosen to oppose the default: a switch that is off gets 1,
        // 1.0 and "true". Sending the equivalent of the default would pass even if the decoder
        // coerced it.
        cases.push_back({"switch not flipped by integer", {{k, def ? 0 : 1}}, unchanged});
        cases.push_back({"switch not flipped by real", {{k, def ? 0.0 : 1.0}}, unchanged});
        cases.push_back({"switch not flipped by string", {{k, def ? "false" : "true"}}, unchanged});
    }
    return cases;
}

TEST(SettingsValues, EachEntryDecodesByItsRuleOrTakesItsDefault)
{
    for (const auto& c : decodeCases()) {
        SettingsValues expected;
        c.expect(expected);
        const SettingsValues decoded(c.input);
        EXPECT_EQ(decoded, expected) << c.name << ": " << Value(c.input).description();
    }
}

TEST(SettingsValues, OneBadEntryLeavesTheOthersDecoded)
{
    // The integer 1 isn't a Boolean, and page 1 of a count of 1 is out of range because the index
    // must be below the count. Neither may cost the three good entries their values.
    const Dict input{
        {"dockIcon", "native"},
        {"hidesMenuBarIcon", 1},  // bad: an integer
        {"showsDock", false},
        {"openingPage", Dict{{"page", 1}, {"count", 1}, {"slots", Value(Value::Array{})}}},  // bad page
        {"hotCorner", "topLeft"},
    };
    SettingsValues expected;
    expected.dockIcon = "native";
    expected.showsDock = false;
    expected.hotCorner = "topLeft";
    EXPECT_EQ(SettingsValues(input), expected);
}

TEST(SettingsValues, DisplayUUIDAndNameAreCountedInCharacters)
{
    // Returns openOn alone, since that is where a refusal shows: a uuid or name that is too long
    // drops the whole display choice to pointer instead of being cut to length.
    const auto decode = [](std::string uuid, std::string name) {
        return SettingsValues(Dict{{"openOn", "display"}, {"openOnDisplay", Dict{{"uuid", uuid}, {"name", name}}}}).openOn;
    };
    const auto repeat = [](std::string_view s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // A family emoji is many bytes and code points but one character.
    const std::string family = "\U0001F469\u200D\U0001F469\u200D\U0001F467";
    // The limits are 64 characters for the uuid and 256 for the name, both inclusive. One family
    // takes five code points and 18 bytes in UTF-8, so 64 of them fill 1152 bytes and still pass;
    // counting bytes or code points would refuse them.
    EXPECT_EQ(decode(repeat("a", 64), "").kind, SettingsOpenOn::Kind::display);
    EXPECT_EQ(decode(repeat("a", 65), ""), SettingsOpenOn::pointer());
    EXPECT_EQ(decode(repeat(family, 64), "").kind, SettingsOpenOn::Kind::display);
    EXPECT_EQ(decode(repeat(family, 65), ""), SettingsOpenOn::pointer());
    // An e with a combining accent is two code points and three bytes but one character, so 256 of
    // them pass at 768 bytes.
    EXPECT_EQ(decode("U", repeat("e\u0301", 256)).kind, SettingsOpenOn::Kind::display);
    EXPECT_EQ(decode("U", repeat("e\u0301", 257)), SettingsOpenOn::pointer());
    EXPECT_EQ(decode("U", repeat("n", 256)).kind, SettingsOpenOn::Kind::display);
    EXPECT_EQ(decode("U", repeat("n", 257)), SettingsOpenOn::pointer());
}

TEST(SettingsValues, LoginItemSwitchReadsTheStateAndWritesOnOrOff)
{
    SettingsValues v;
    // Four states fold into two switch positions, and needsApproval counts as on.
    const std::vector<std::pair<LoginItemState, bool>> reads{
        {LoginItemState::on, true}, {LoginItemState::needsApproval, true},
        {LoginItemState::off, false}, {LoginItemState::unavailable, false}};
    for (const auto& [state, on] : reads) {
        v.launchesAtLogin = state;
        EXPECT_EQ(v.isOn(SettingsSwitch::launchesAtLogin), on) << rawValue(state);
    }
    // The loop leaves the state at unavailable, so this write has to replace it. set has only a
    // Boolean to go by, which is why on and off are the states it writes.
    v.set(SettingsSwitch::launchesAtLogin, true);
    EXPECT_EQ(v.launchesAtLogin, LoginItemState::on);
    v.set(SettingsSwitch::launchesAtLogin, false);
    EXPECT_EQ(v.launchesAtLogin, LoginItemState::off);

    const auto approval = SettingsValues(Dict{{"launchesAtLogin", "needsApproval"}});
    EXPECT_TRUE(approval.isOn(SettingsSwitch::launchesAtLogin));
}

TEST(SettingsValues, SwitchesReadAndWriteTheirOwnFields)
{
    for (const SettingsSwitch key : allSettingsSwitches) {
        if (key == SettingsSwitch::launchesAtLogin)
            continue;
        SettingsValues v;
        const bool before = v.isOn(key);
        v.set(key, !before);
        EXPECT_EQ(v.isOn(key), !before) << rawValue(key);
        // Only that one field moved.
        SettingsValues back = v;
        // Had set also written a second field, restoring this one would leave that change behind,
        // and the comparison with a fresh snapshot would fail.
        back.set(key, before);
        EXPECT_EQ(back, SettingsValues()) << rawValue(key);
        // The encoder must use the raw value of the switch as the key and a true Boolean as the
        // value, as the decoder refuses 0 and 1.
        EXPECT_EQ(v.dictionary().at(std::string(rawValue(key))), Value(!before)) << rawValue(key);
    }
}

TEST(SettingsValues, NormalizedClosesAfter)
{
    struct Case {
        std::optional<double> in;
        std::optional<double> out;
    };
    // An empty input means that no value was given and becomes 60, whereas an empty output means
    // never. Finite values above 0 are clamped to 5 to 3600, so 3 gives 5 here although decoding
    // turns 3 into 60. Finiteness has to be settled before the sign: -5 means never, but negative
    // infinity gives 60.
    const std::vector<Case> cases{
        {3.0, 5.0}, {0.001, 5.0}, {5.0, 5.0}, {60.0, 60.0}, {3600.0, 3600.0}, {3601.0, 3600.0}, {7200.0, 3600.0},
        {0.0, std::nullopt}, {-5.0, std::nullopt}, {-inf, 60.0}, {std::nullopt, 60.0}, {inf, 60.0}, {nan, 60.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsValues::normalizedClosesAfter(c.in), c.out)
            << (c.in ? std::to_string(*c.in) : std::string("none"));
}

TEST(SettingsValues, EncodingWritesEveryEntryWithItsKind)
{
    SettingsValues v;
    v.closesAfter = std::nullopt;
    const Dict d = v.dictionary();
    // Never is written as the real 0.0 and not left out, because a missing entry would decode to
    // 60.
    EXPECT_EQ(d.at("closesAfter"), Value(0.0));
    EXPECT_TRUE(d.at("closesAfter").isReal());
    EXPECT_EQ(d.at("launchesAtLogin"), Value("unavailable"));
    EXPECT_TRUE(d.at("shortcutKeyCode").isInteger());
    EXPECT_TRUE(d.at("shortcutModifiers").isInteger());
    EXPECT_TRUE(d.at("shortcutLive").isBool());
    EXPECT_TRUE(d.at("welcomeCompleted").isBool());
    EXPECT_EQ(d.at("openOn"), Value("pointer"));
    // Optional entries are absent when they have no value; there is no placeholder for the decoder
    // to interpret.
    EXPECT_EQ(d.count("openOnDisplay"), 0u);
    EXPECT_EQ(d.count("hotCorner"), 0u);
    EXPECT_EQ(d.count("openingPage"), 0u);
    EXPECT_EQ(d.count("launchesAtLogin"), 1u);
    // 7 always-present entries, the ten Boolean switches and closesAfter; the login item has no Boolean.
    EXPECT_EQ(d.size(), 18u);
    EXPECT_EQ(SettingsValues(d), v);

    // Choosing a display adds a second entry beside openOn, with both texts in a nested
    // dictionary.
    v.openOn = SettingsOpenOn::display("U", "N");
    EXPECT_EQ(v.dictionary().at("openOnDisplay"), Value(Dict{{"uuid", "U"}, {"name", "N"}}));
}

TEST(SettingsValues, EncoderDoesNotValidateButTheDecoderNormalises)
{
    // Each value breaks the rule of its own entry: 3 is below 5, 500 is above 127, 0x1 lies
    // outside 0x1e0000, and the two texts are unknown.
    SettingsValues stored;
    stored.closesAfter = 3;
    stored.dockIcon = "sparkly";
    stored.shortcutKeyCode = 500;
    stored.shortcutModifiers = 0x1;
    stored.hotCorner = "middle";
    const Dict d = stored.dictionary();
    EXPECT_EQ(d.at("closesAfter"), Value(3.0));
    EXPECT_EQ(d.at("dockIcon"), Value("sparkly"));
    EXPECT_EQ(d.at("hotCorner"), Value("middle"));

    // The correction happens here, so a snapshot that never passes through a dictionary keeps its
    // bad values.
    const SettingsValues decoded(d);
    EXPECT_EQ(decoded.closesAfter, 60.0);
    EXPECT_EQ(decoded.dockIcon, "corvane");
    EXPECT_EQ(decoded.shortcutKeyCode, -1);
    EXPECT_EQ(decoded.shortcutModifiers, 0);
    EXPECT_EQ(decoded.hotCorner, std::nullopt);
}

// Returns snapshots that must survive encoding unchanged, so each field has to stay within what
// decoding accepts. A closesAfter of 3 would come back as 60 and break the round trip.
std::vector<SettingsValues> validValues()
{
    std::vector<SettingsValues> all{SettingsValues()};
    // Sets every field away from its default, so that one forgotten by the encoder or the decoder
    // shows as an inequality. A new field needs a line here for the same reason.
    SettingsValues a;
    a.launchesAtLogin = LoginItemState::needsApproval;
    a.hidesMenuBarIcon = true;
    a.dockIcon = "traditional";
    a.keepsInDock = true;
    a.darkDockIcon = true;
    a.dims = true;
    a.showsDock = false;
    a.showsLiveIcons = false;
    a.showsAppNames = false;
    a.animatesAppsIn = false;
    a.openOn = SettingsOpenOn::display("37D8832A-2D66-02CA-B9F7-8F30A301B230", "Studio Display \u00e9\U0001F600");
    a.closesAfter = std::nullopt;
    a.shortcutKeyCode = 127;
    a.shortcutModifiers = 0x1e0000;
    a.shortcutLive = true;
    a.hotCorner = "bottomLeft";
    a.trackpadPinch = true;
    a.hapticFeedback = false;
    a.welcomeCompleted = true;
    // The slots mix an app, a slot without a value, a filled folder and a folder without apps, and
    // some texts are empty, since empty values are easily lost in encoding. Index 2 is the last
    // one for a count of 3.
    a.openingPage = OpeningPage{{OpeningPage::App{"/Applications/Mail.app", "Mail", true},
                                 std::nullopt,
                                 OpeningPage::Folder{"F-1", "", {"/Applications/A.app", "/Applications/B.app"}},
                                 OpeningPage::Folder{"", "Empty", {}}},
                                2, 3};
    all.push_back(a);

    // Lower edges: 5 seconds, key code 0 and a single modifier bit. Code 0 must not be taken for a
    // missing key.
    SettingsValues b;
    b.launchesAtLogin = LoginItemState::off;
    b.openOn = SettingsOpenOn::dock();
    b.closesAfter = 5;
    b.shortcutKeyCode = 0;
    b.shortcutModifiers = 0x20000;
    all.push_back(b);

    // The delay sits at its upper bound of 3600, and the page index at one below its count.
    SettingsValues c;
    c.launchesAtLogin = LoginItemState::on;
    c.openOn = SettingsOpenOn::main();
    c.closesAfter = 3600;
    c.dockIcon = "native";
    c.hotCorner = "topRight";
    c.openingPage = OpeningPage{{}, 9999, 10000};
    all.push_back(c);

    // A delay with many decimals has to survive both formats, next to a uuid and a name of the
    // greatest accepted length.
    SettingsValues d;
    d.closesAfter = 123.456789012345;
    d.openOn = SettingsOpenOn::display(std::string(64, 'u'), std::string(256, 'n'));
    all.push_back(d);
    return all;
}

TEST(SettingsValues, ValidValuesRoundTripThroughPlistBytes)
{
    for (const auto& values : validValues()) {
        const Dict encoded = values.dictionary();
        // Tried without bytes first, so a failure here points to the encoder or decoder and not to
        // the property list.
        EXPECT_EQ(SettingsValues(encoded), values);
        for (const auto format : test::bothFormats) {
            const auto through = test::throughPlist(encoded, format);
            // ASSERT, because the next lines dereference the result and it may be empty.
            ASSERT_TRUE(through) << test::formatName(format);
            EXPECT_EQ(*through, encoded) << test::formatName(format);
            EXPECT_EQ(SettingsValues(*through), values) << test::formatName(format);
        }
    }
}

// The values post is the largest message the product sends: a full opening page whose folders
// list thousands of applications by long paths still travels far below the size the
// distributed centre refuses unread.
TEST(SettingsValues, TheLargestValuesPostStaysFarBelowTheDistributedCentresBound)
{
    SettingsValues values;
    OpeningPage page;
    page.page = 9999;
    page.count = 10000;
    int app = 0;
    // app is captured by reference, so each call yields a new number and no path repeats. A writer
    // that stores equal strings once can't shrink them.
    const auto path = [&] {
        return "/Applications/Utilities/An Application With A Rather Long Name Number " + std::to_string(app++) + ".app";
    };
    for (int slot = 0; slot < 256; ++slot) {
        // Even slots hold one app and odd slots a folder of 40, which makes 128 + 128 * 40 = 5248
        // paths. At 75 to 78 characters each, the paths alone come to about 400 KB.
        if (slot % 2 == 0) {
            page.slots.push_back(OpeningPage::App{path(), std::string(64, 'n'), true});
            continue;
        }
        OpeningPage::Folder folder{"folder-" + std::to_string(slot), std::string(64, 'f'), {}};
        for (int i = 0; i < 40; ++i)
            folder.apps.push_back(path());
        page.slots.push_back(folder);
    }
    values.openingPage = page;
    const auto bytes = ns::plist::write(ns::Value(values.dictionary()), ns::plist::Format::binary);
    ASSERT_TRUE(bytes);
    // Guards the test itself: with few paths the size check below would pass without proving much.
    EXPECT_GT(app, 5000);
    // The factor 8 demands that the message take less than an eighth of the limit, not merely fit.
    EXPECT_LT(bytes->size() * 8, ns::DistributedNotificationCenter::maximumUserInfoBytes) << bytes->size();
}

TEST(SettingsValues, StoredNormalisationsHoldThroughPlistBytes)
{
    SettingsValues stored;
    stored.closesAfter = 3;
    stored.dockIcon = "unknown";
    for (const auto format : test::bothFormats) {
        // The bytes carry 3 and "unknown" as stored; the fallback to 60 and "corvane" comes when
        // the result is decoded.
        const auto through = test::throughPlist(stored.dictionary(), format);
        ASSERT_TRUE(through);
        const SettingsValues decoded(*through);
        EXPECT_EQ(decoded.closesAfter, 60.0) << test::formatName(format);
        EXPECT_EQ(decoded.dockIcon, "corvane") << test::formatName(format);
    }
}

TEST(SettingsValues, IntegersAndBooleansKeepTheirKindsThroughPlistBytes)
{
    // A Boolean where an integer goes (and the reverse) must still be refused after the bytes.
    const Dict input{{"shortcutKeyCode", true}, {"hidesMenuBarIcon", 1}, {"shortcutModifiers", 1048576.0},
                     {"showsDock", 0}};
    // Each entry would change a default if it were coerced: true to key code 1, 1 to a hidden menu
    // bar icon, 1048576.0 to the mask 0x100000, and 0 to showsDock off. Equality with the defaults
    // therefore shows that the kinds stayed apart.
    for (const auto format : test::bothFormats) {
        const auto through = test::throughPlist(input, format);
        ASSERT_TRUE(through);
        EXPECT_EQ(SettingsValues(*through), SettingsValues()) << test::formatName(format);
    }
}

} // namespace
} // namespace corvane
