/*
 * Tests the messages that carry one settings change as a dictionary, in both directions. A table
 * of raw dictionaries fixes what the decoder accepts, and a bad entry discards the whole message
 * rather than part of it. A second list holds valid changes, which must come back equal directly
 * and after binary and XML property lists. Exact comparisons of encoded dictionaries cover what a
 * round trip cannot show, such as needless entries. Encoding does not check values, so the last
 * test sends some that the decoder alters or refuses.
 */
#include "SettingsLink/SettingsChange.h"

#include "PlistBytes.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvane {
namespace {

using ns::Value;
using Dict = Value::Dictionary;
using C = SettingsChange;

// One raw message and its outcome. An expected value of nullopt means that the message must be
// refused, which is different from a change whose own optional is empty, such as closesAfter
// without seconds.
struct DecodeCase {
    const char* name;
    Dict input;
    std::optional<SettingsChange> expected;
};

std::vector<DecodeCase> decodeCases()
{
    // Complete display entry for the openOn case that must succeed. The failing cases leave it out
    // or give an empty uuid.
    const Dict display{{"uuid", "U-1"}, {"name", "Studio"}};
    // Names and keys are case sensitive, and Booleans and numbers never stand in for each other. A
    // missing entry can have a meaning: closesAfter without seconds is never, and hotCorner
    // without corner is off, yet a corner that is present but unknown is refused. Seconds may be
    // integer or real from 5 to 3600, while key codes must be integers from -1 to 127. Modifiers
    // are checked before they are cleared, so 0x80001 is refused for its lowest bit even with key
    // code -1. The largest display number is 4294967295, the top of 32 unsigned bits.
    return {
        {"no change key", {{"key", "dims"}, {"on", true}}, std::nullopt},
        {"change not a string", {{"change", 1}}, std::nullopt},
        {"change capitalised", {{"change", "Open"}}, std::nullopt},
        {"change unknown", {{"change", "reboot"}}, std::nullopt},

        {"toggle", {{"change", "toggle"}, {"key", "showsDock"}, {"on", true}}, C(C::Toggle{SettingsSwitch::showsDock, true})},
        {"toggle off", {{"change", "toggle"}, {"key", "launchesAtLogin"}, {"on", false}},
         C(C::Toggle{SettingsSwitch::launchesAtLogin, false})},
        {"toggle with integer on", {{"change", "toggle"}, {"key", "showsDock"}, {"on", 1}}, std::nullopt},
        {"toggle with real on", {{"change", "toggle"}, {"key", "showsDock"}, {"on", 1.0}}, std::nullopt},
        {"toggle without on", {{"change", "toggle"}, {"key", "showsDock"}}, std::nullopt},
        {"toggle capitalised key", {{"change", "toggle"}, {"key", "ShowsDock"}, {"on", true}}, std::nullopt},
        {"toggle unknown key", {{"change", "toggle"}, {"key", "dockIcon"}, {"on", true}}, std::nullopt},
        {"toggle numeric key", {{"change", "toggle"}, {"key", 5}, {"on", true}}, std::nullopt},

        {"dock icon", {{"change", "dockIcon"}, {"icon", "native"}}, C(C::DockIcon{"native"})},
        {"dock icon unknown", {{"change", "dockIcon"}, {"icon", "Native"}}, std::nullopt},
        {"dock icon missing", {{"change", "dockIcon"}}, std::nullopt},

        {"closes after never", {{"change", "closesAfter"}}, C(C::ClosesAfter{std::nullopt})},
        {"closes after 5 real", {{"change", "closesAfter"}, {"seconds", 5.0}}, C(C::ClosesAfter{5.0})},
        {"closes after 3600 integer", {{"change", "closesAfter"}, {"seconds", 3600}}, C(C::ClosesAfter{3600.0})},
        {"closes after 0", {{"change", "closesAfter"}, {"seconds", 0.0}}, std::nullopt},
        {"closes after 4", {{"change", "closesAfter"}, {"seconds", 4}}, std::nullopt},
        {"closes after 3600.5", {{"change", "closesAfter"}, {"seconds", 3600.5}}, std::nullopt},
        {"closes after Boolean", {{"change", "closesAfter"}, {"seconds", true}}, std::nullopt},
        {"closes after string", {{"change", "closesAfter"}, {"seconds", "60"}}, std::nullopt},
        {"closes after infinity", {{"change", "closesAfter"}, {"seconds", std::numeric_limits<double>::infinity()}},
         std::nullopt},

        {"shortcut", {{"change", "shortcut"}, {"keyCode", 49}, {"modifiers", 0x180000}}, C(C::Shortcut{49, 0x180000})},
        {"shortcut none clears modifiers", {{"change", "shortcut"}, {"keyCode", -1}, {"modifiers", 0x100000}},
         C(C::Shortcut{-1, 0})},
        {"shortcut key code 127", {{"change", "shortcut"}, {"keyCode", 127}, {"modifiers", 0}}, C(C::Shortcut{127, 0})},
        {"shortcut key code 128", {{"change", "shortcut"}, {"keyCode", 128}, {"modifiers", 0}}, std::nullopt},
        {"shortcut key code -2", {{"change", "shortcut"}, {"keyCode", -2}, {"modifiers", 0}}, std::nullopt},
        {"shortcut key code real", {{"change", "shortcut"}, {"keyCode", 49.0}, {"modifiers", 0}}, std::nullopt},
        {"shortcut stray modifier bit", {{"change", "shortcut"}, {"keyCode", 49}, {"modifiers", 0x80001}}, std::nullopt},
        {"shortcut stray bit even without a key", {{"change", "shortcut"}, {"keyCode", -1}, {"modifiers", 0x80001}},
         std::nullopt},
        {"shortcut negative modifiers", {{"change", "shortcut"}, {"keyCode", 49}, {"modifiers", -1}}, std::nullopt},
        {"shortcut modifiers Boolean", {{"change", "shortcut"}, {"keyCode", 49}, {"modifiers", false}}, std::nullopt},
        {"shortcut without modifiers", {{"change", "shortcut"}, {"keyCode", 49}}, std::nullopt},
        {"shortcut without key code", {{"change", "shortcut"}, {"modifiers", 0}}, std::nullopt},

        {"hot corner", {{"change", "hotCorner"}, {"corner", "topLeft"}}, C(C::HotCorner{"topLeft"})},
        {"hot corner off", {{"change", "hotCorner"}}, C(C::HotCorner{std::nullopt})},
        {"hot corner unknown", {{"change", "hotCorner"}, {"corner", "centre"}}, std::nullopt},
        {"hot corner numeric", {{"change", "hotCorner"}, {"corner", 0}}, std::nullopt},

        {"open on main ignores display", {{"change", "openOn"}, {"on", "main"}, {"display", 7}}, C(C::OpenOn{SettingsOpenOn::main()})},
        {"open on pointer", {{"change", "openOn"}, {"on", "pointer"}}, C(C::OpenOn{SettingsOpenOn::pointer()})},
        {"open on display", {{"change", "openOn"}, {"on", "display"}, {"display", display}},
         C(C::OpenOn{SettingsOpenOn::display("U-1", "Studio")})},
        {"open on display without display", {{"change", "openOn"}, {"on", "display"}}, std::nullopt},
        {"open on display with empty uuid", {{"change", "openOn"}, {"on", "display"}, {"display", Dict{{"uuid", ""}}}},
         std::nullopt},
        {"open on without on", {{"change", "openOn"}}, std::nullopt},
        {"open on numeric on", {{"change", "openOn"}, {"on", 1}}, std::nullopt},
        {"open on capitalised", {{"change", "openOn"}, {"on", "Main"}}, std::nullopt},

        {"recording", {{"change", "recording"}, {"on", true}}, C(C::Recording{true})},
        {"recording integer", {{"change", "recording"}, {"on", 0}}, std::nullopt},
        {"recording missing", {{"change", "recording"}}, std::nullopt},

        {"welcome shown 1", {{"change", "welcomeShown"}, {"display", 1}}, C(C::WelcomeShown{1})},
        {"welcome shown largest", {{"change", "welcomeShown"}, {"display", 4294967295LL}}, C(C::WelcomeShown{4294967295LL})},
        {"welcome shown 0", {{"change", "welcomeShown"}, {"display", 0}}, std::nullopt},
        {"welcome shown beyond 32 bits", {{"change", "welcomeShown"}, {"display", 4294967296LL}}, std::nullopt},
        {"welcome shown real", {{"change", "welcomeShown"}, {"display", 1.0}}, std::nullopt},

        {"reset layout", {{"change", "resetLayout"}}, C(C::ResetLayout{})},
        {"welcome completed", {{"change", "welcomeCompleted"}, {"on", 5}}, C(C::WelcomeCompleted{})},
        {"open with extra entries", {{"change", "open"}, {"key", "dims"}, {"seconds", "x"}}, C(C::Open{})},
    };
}

TEST(SettingsChange, DecodesByItsCaseRulesAndDropsBadMessagesWhole)
{
    // The input is printed with the case name, so a failure shows the message that caused it.
    for (const auto& c : decodeCases())
        EXPECT_EQ(SettingsChange::fromDictionary(c.input), c.expected) << c.name << ": " << Value(c.input).description();
}

// Only changes that decode to exactly themselves belong here. A value that the decoder tidies up,
// such as modifiers without a key, would fail the round trip though nothing is broken.
std::vector<SettingsChange> validChanges()
{
    std::vector<SettingsChange> all;
    // Walks the shared list of switches, so a switch added there is covered here in both states
    // without a new line.
    for (const SettingsSwitch key : allSettingsSwitches) {
        all.push_back(C::Toggle{key, true});
        all.push_back(C::Toggle{key, false});
    }
    for (const char* icon : {"corvane", "traditional", "native"})
        all.push_back(C::DockIcon{icon});
    // Covers never, both limits and a fraction. Each element is spelled out as an optional because
    // a braced list in a range-for needs one common type, which nullopt mixed with plain doubles
    // would not give.
    for (const std::optional<double> s : {std::optional<double>(), std::optional<double>(5.0),
                                          std::optional<double>(61.5), std::optional<double>(3600.0)})
        all.push_back(C::ClosesAfter{s});
    // The smallest key code, -1, means no key and so goes with modifiers 0. Key code 0 is a real
    // key and may have modifiers; 0x1e0000 sets four neighbouring bits at once, from 0x20000 to
    // 0x100000.
    all.push_back(C::Shortcut{-1, 0});
    all.push_back(C::Shortcut{0, 0x1e0000});
    all.push_back(C::Shortcut{127, 0x20000});
    all.push_back(C::HotCorner{std::nullopt});
    for (const char* corner : {"topLeft", "topRight", "bottomLeft", "bottomRight"})
        all.push_back(C::HotCorner{corner});
    all.push_back(C::OpenOn{SettingsOpenOn::pointer()});
    all.push_back(C::OpenOn{SettingsOpenOn::dock()});
    all.push_back(C::OpenOn{SettingsOpenOn::main()});
    // An empty name is allowed, unlike an empty uuid, which the decoder refuses.
    all.push_back(C::OpenOn{SettingsOpenOn::display("U", "")});
    all.push_back(C::OpenOn{SettingsOpenOn::display("37D8832A", "Display \u00e9")});
    all.push_back(C::Recording{true});
    all.push_back(C::Recording{false});
    // The two ends of the accepted range. The upper one does not fit a signed 32-bit integer, so
    // it would come back changed if it were narrowed on the way.
    all.push_back(C::WelcomeShown{1});
    all.push_back(C::WelcomeShown{4294967295LL});
    all.push_back(C::ResetLayout{});
    all.push_back(C::WelcomeCompleted{});
    all.push_back(C::Open{});
    return all;
}

TEST(SettingsChange, ValidMessagesRoundTripThroughPlistBytes)
{
    for (const auto& change : validChanges()) {
        const Dict encoded = change.dictionary();
        // Decoded once without any bytes, so that a failure here points to the encoder or decoder
        // and not to the property list.
        EXPECT_EQ(SettingsChange::fromDictionary(encoded), change) << Value(encoded).description();
        for (const auto format : test::bothFormats) {
            const auto through = test::throughPlist(encoded, format);
            // An assertion and not an expectation, because the lines below dereference the result.
            ASSERT_TRUE(through) << test::formatName(format);
            // Stricter than comparing the decoded changes. The decoder also takes whole seconds as
            // an integer and ignores some extra entries, so it could hide a difference that the
            // raw dictionaries show.
            EXPECT_EQ(*through, encoded) << test::formatName(format);
            EXPECT_EQ(SettingsChange::fromDictionary(*through), change)
                << test::formatName(format) << ": " << Value(encoded).description();
        }
    }
}

// Whole dictionaries are compared, so an unexpected entry fails as surely as a missing one.
TEST(SettingsChange, EncodingWritesExactlyTheCaseEntries)
{
    EXPECT_EQ(C(C::Toggle{SettingsSwitch::dims, true}).dictionary(),
              (Dict{{"change", "toggle"}, {"key", "dims"}, {"on", true}}));
    // Never is written by leaving seconds out. Writing 0 in its place would not do, since the
    // decoder refuses 0.
    EXPECT_EQ(C(C::ClosesAfter{std::nullopt}).dictionary(), (Dict{{"change", "closesAfter"}}));
    EXPECT_EQ(C(C::ClosesAfter{60.0}).dictionary(), (Dict{{"change", "closesAfter"}, {"seconds", 60.0}}));
    // Asks for the stored type directly, because the decoder reads 60 and 60.0 as the same change
    // and a round trip would not notice.
    EXPECT_TRUE(C(C::ClosesAfter{60.0}).dictionary().at("seconds").isReal());
    EXPECT_EQ(C(C::Shortcut{49, 0x100000}).dictionary(), (Dict{{"change", "shortcut"}, {"keyCode", 49}, {"modifiers", 0x100000}}));
    EXPECT_EQ(C(C::HotCorner{std::nullopt}).dictionary(), (Dict{{"change", "hotCorner"}}));
    EXPECT_EQ(C(C::OpenOn{SettingsOpenOn::dock()}).dictionary(), (Dict{{"change", "openOn"}, {"on", "dock"}}));
    // Only the display choice nests a dictionary; dock above needs nothing but its name under on.
    EXPECT_EQ(C(C::OpenOn{SettingsOpenOn::display("U", "N")}).dictionary(),
              (Dict{{"change", "openOn"}, {"on", "display"}, {"display", Dict{{"uuid", "U"}, {"name", "N"}}}}));
    EXPECT_EQ(C(C::WelcomeShown{3}).dictionary(), (Dict{{"change", "welcomeShown"}, {"display", 3}}));
    // A change without values is just its name, with no placeholder entries.
    EXPECT_EQ(C(C::Open{}).dictionary(), (Dict{{"change", "open"}}));
}

TEST(SettingsChange, ShortcutWithoutAKeyComesBackWithoutModifiers)
{
    // The encoder does not validate; the decoder clears modifiers that mean nothing.
    const C sent(C::Shortcut{-1, 0x180000});
    // The encoder writes 0x180000 as given, and the bytes carry it unchanged. It turns to 0 only
    // on decoding, so what comes back differs from what was sent, by design of the rule for key
    // code -1.
    for (const auto format : test::bothFormats) {
        const auto through = test::throughPlist(sent.dictionary(), format);
        ASSERT_TRUE(through);
        EXPECT_EQ(SettingsChange::fromDictionary(*through), C(C::Shortcut{-1, 0})) << test::formatName(format);
    }
    // Values the decoder refuses do not come back at all.
    EXPECT_EQ(SettingsChange::fromDictionary(C(C::ClosesAfter{2.0}).dictionary()), std::nullopt);
    // Encoding an unknown icon name works, and the refusal comes from the reading side. A sender
    // therefore learns nothing from dictionary() about whether its change will be accepted.
    EXPECT_EQ(SettingsChange::fromDictionary(C(C::DockIcon{"sparkly"}).dictionary()), std::nullopt);
}

} // namespace
} // namespace corvane
