/*
 * Checks the mapping from a key code, modifier flags and layout direction to an optional command.
 * One table drives the overload that takes all three directly, and the fixture then sends key
 * events through the overload that takes its direction from the shared application. The last test
 * covers the conversion between commands and their texts. The application's direction is the one
 * piece of state that outlasts a test, so the fixture resets it.
 */
#include "Stage/KeyCommand.h"

#include "AppKit/Application.h"
#include "AppKit/Event.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using corvane::KeyCommand;
using corvane::keyCommand;
namespace mf = ns::modifierflag;

// caps, fn and pad can join other flags without changing the command: opt | caps still gives
// activateHidingFront. help isn't in that group, since opt | help gives nothing.
constexpr std::uint64_t cmd = mf::command, shift = mf::shift, opt = mf::option, ctrl = mf::control,
                        caps = mf::capsLock, fn = mf::function, pad = mf::numericPad, help = mf::help;
// These codes name keys, not characters. Return and keypad enter have different codes, so each
// needs rows of its own.
constexpr std::uint16_t left = 123, right = 124, down = 125, up = 126, ret = 36, enter = 76, space = 49, keyR = 15;
using C = std::optional<KeyCommand>;

struct Case {
    const char* what;
    std::uint16_t key;
    std::uint64_t modifiers;
    // Swaps the two page commands on command-left and command-right.
    bool rightToLeft;
    // Empty means that the key press must give no command.
    C command;
};

// Once the ignored bits are gone, the modifiers must fit a rule exactly: option or option with
// command works on Return, but command alone or shift with option gives nothing. An undefined bit
// such as 0x1000000 next to command blocks the match too. Under right to left, command-right
// becomes previousPage and command-left nextPage.
const std::vector<Case> cases = {
    // Plain keys; arrows carry the function and numeric-pad bits, caps lock changes nothing.
    {"left", left, fn | pad, false, KeyCommand::left},
    {"right", right, fn | pad, false, KeyCommand::right},
    {"up", up, fn | pad, false, KeyCommand::up},
    {"down", down, fn | pad, false, KeyCommand::down},
    {"bare arrow bits", left, 0, false, KeyCommand::left},
    {"caps lock arrow", down, caps | fn | pad, false, KeyCommand::down},
    {"return", ret, 0, false, KeyCommand::activate},
    {"keypad enter", enter, pad, false, KeyCommand::activate},
    {"caps lock return", ret, caps, false, KeyCommand::activate},
    {"other key", space, 0, false, std::nullopt},
    {"R alone", keyR, 0, false, std::nullopt},
    // Return with modifiers.
    {"shift return", ret, shift, false, std::nullopt},
    {"control return", ret, ctrl, false, std::nullopt},
    {"option return", ret, opt, false, KeyCommand::activateHidingFront},
    {"option enter", enter, opt | pad, false, KeyCommand::activateHidingFront},
    {"option return, caps lock", ret, opt | caps, false, KeyCommand::activateHidingFront},
    {"option command return", ret, opt | cmd, false, KeyCommand::activateHidingOthers},
    {"option command enter", enter, opt | cmd | pad, false, KeyCommand::activateHidingOthers},
    {"command return", ret, cmd, false, std::nullopt},
    {"shift option return", ret, shift | opt, false, std::nullopt},
    {"option return with help", ret, opt | help, false, std::nullopt},
    // Command arrows.
    {"command right, left to right", right, cmd | fn | pad, false, KeyCommand::nextPage},
    {"command left, left to right", left, cmd | fn | pad, false, KeyCommand::previousPage},
    {"command right, right to left", right, cmd | fn | pad, true, KeyCommand::previousPage},
    {"command left, right to left", left, cmd | fn | pad, true, KeyCommand::nextPage},
    {"command down", down, cmd | fn | pad, false, KeyCommand::open},
    {"command down, caps lock", down, cmd | caps | fn | pad, false, KeyCommand::open},
    {"command up", up, cmd | fn | pad, false, std::nullopt},
    {"command R is the panel's own", keyR, cmd, false, std::nullopt},
    {"command help arrow", right, cmd | help | fn | pad, false, std::nullopt},
    {"command with an undefined high bit", right, cmd | 0x1000000, false, std::nullopt},
    {"command down, undefined high bit", down, cmd | 0x80000000, false, std::nullopt},
    {"shift command right", right, shift | cmd, false, std::nullopt},
    {"option arrow", left, opt, false, std::nullopt},
    {"control arrow", up, ctrl, false, std::nullopt},
    // Bits outside the set are ignored: device-dependent low bits and bits above 32.
    {"device-dependent bits", right, cmd | 0x8 | 0x10, false, KeyCommand::nextPage},
    {"bits above 32", down, 0x100000000ull, false, KeyCommand::down},
    // Plain arrows are never mirrored.
    {"right, right to left", right, fn | pad, true, KeyCommand::right},
    {"left, right to left", left, fn | pad, true, KeyCommand::left},
    // Help and the high bits alone block nothing.
    {"help arrow", up, help | fn | pad, false, KeyCommand::up},
};

TEST(KeyCommand, KeysAndModifiersGiveTheirCommands) {
    // EXPECT lets the loop go on after a failing row, and the text in what identifies it.
    for (const auto& c : cases) EXPECT_EQ(keyCommand(c.key, c.modifiers, c.rightToLeft), c.command) << c.what;
}

struct KeyCommandEvents : ::testing::Test {
    // The application object is shared by the whole process, so a direction left at right to left
    // would leak into later tests. TearDown also runs when an expectation has failed.
    void TearDown() override {
        ns::Application::shared()->setUserInterfaceLayoutDirection(ns::UserInterfaceLayoutDirection::leftToRight);
    }
};

TEST_F(KeyCommandEvents, EventsTakeTheApplicationsDirection) {
    // The characters are left empty, so the command has to come from the key code and flags alone.
    auto event = [](std::uint16_t key, std::uint64_t flags) {
        return ns::Event::key(ns::EventType::keyDown, "", key, nullptr, flags);
    };
    EXPECT_EQ(keyCommand(*event(right, cmd | fn | pad)), C(KeyCommand::nextPage));
    EXPECT_EQ(keyCommand(*event(ret, opt | 0x20)), C(KeyCommand::activateHidingFront));  // with a device bit
    // The direction has to be looked up at each call and not remembered: the same key and flags
    // gave nextPage before this change.
    ns::Application::shared()->setUserInterfaceLayoutDirection(ns::UserInterfaceLayoutDirection::rightToLeft);
    EXPECT_EQ(keyCommand(*event(right, cmd | fn | pad)), C(KeyCommand::previousPage));
    EXPECT_EQ(keyCommand(*event(right, fn | pad)), C(KeyCommand::right));
}

TEST(KeyCommand, RawValuesAreTheCaseNamesMatchedExactly) {
    // reveal comes from no row of the key table, so its text is checked here alone.
    const std::vector<std::pair<KeyCommand, const char*>> all = {
        {KeyCommand::left, "left"},
        {KeyCommand::right, "right"},
        {KeyCommand::up, "up"},
        {KeyCommand::down, "down"},
        {KeyCommand::activate, "activate"},
        {KeyCommand::previousPage, "previousPage"},
        {KeyCommand::nextPage, "nextPage"},
        {KeyCommand::open, "open"},
        {KeyCommand::reveal, "reveal"},
        {KeyCommand::activateHidingFront, "activateHidingFront"},
        {KeyCommand::activateHidingOthers, "activateHidingOthers"},
    };
    for (const auto& [command, raw] : all) {
        EXPECT_EQ(corvane::rawValue(command), raw);
        // Converting the text back must give the same command, so each pair is tested in both
        // directions.
        EXPECT_EQ(keyCommand(std::string_view(raw)), C(command));
    }
    // The whole text has to match: a wrong capital, a trailing space or a newline gives nothing
    // instead of the nearest command.
    for (const char* bad : {"Left", "nextpage", "", "left ", "reveal\n"})
        EXPECT_EQ(keyCommand(std::string_view(bad)), std::nullopt) << bad;
}

} // namespace
