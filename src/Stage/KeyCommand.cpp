/*
 * Translates key presses into launcher commands, and commands to and from their names. The event
 * overload only gathers the key code, flags and layout direction; the overload taking those three
 * decides. It strips irrelevant flags, tries the exact modifier combinations first, then refuses
 * any remaining shift, control, option or command, and last matches the plain keys.
 */
#include "Stage/KeyCommand.h"

#include "AppKit/Application.h"
#include "AppKit/Event.h"

#include <array>
#include <utility>

namespace corvane {

namespace {

namespace mf = ns::modifierflag;

// Shift, control, option, command, help and the undefined high device-independent bits.
// Caps lock, numeric pad and function are left out: arrow keys carry the last two.
constexpr std::uint64_t heldMask = mf::shift | mf::control | mf::option | mf::command | mf::help | 0xFF000000;
// Narrower than heldMask: help or a high bit spoils an exact combination but does not stop a plain
// key. Help with the left arrow still moves left, while help with command and an arrow gives
// nothing.
constexpr std::uint64_t blocking = mf::shift | mf::control | mf::option | mf::command;

constexpr std::uint16_t leftArrow = 123, rightArrow = 124, downArrow = 125, upArrow = 126, returnKey = 36,
                        enterKey = 76;

// Both name lookups read this table, so a command without a row has neither a name nor a way to be
// found by one.
constexpr std::array<std::pair<KeyCommand, std::string_view>, 11> names{{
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
}};

} // namespace

std::optional<KeyCommand> keyCommand(std::uint16_t keyCode, std::uint64_t modifiers, bool rightToLeft) {
    // A plain arrow that carries the numeric pad and function flags comes out as 0 here and counts
    // as unmodified.
    const std::uint64_t m = modifiers & heldMask;
    const bool isReturn = keyCode == returnKey || keyCode == enterKey;
    // Equality means command alone, so shift-command-right is no page turn. In a right-to-left
    // layout the right arrow compares true with true and gives previousPage; the left arrow gives
    // nextPage.
    if (m == mf::command) {
        // Pages follow the reading direction; plain arrows do not.
        if (keyCode == leftArrow || keyCode == rightArrow)
            return (keyCode == rightArrow) != rightToLeft ? KeyCommand::nextPage : KeyCommand::previousPage;
        if (keyCode == downArrow) return KeyCommand::open;
    } else if (isReturn) {
        if (m == mf::option) return KeyCommand::activateHidingFront;
        if (m == (mf::option | mf::command)) return KeyCommand::activateHidingOthers;
    }
    // Also catches what the branches above let through, such as command-return, which would
    // otherwise activate as a plain return.
    if (m & blocking) return std::nullopt;
    if (isReturn) return KeyCommand::activate;
    switch (keyCode) {
    case leftArrow: return KeyCommand::left;
    case rightArrow: return KeyCommand::right;
    case upArrow: return KeyCommand::up;
    case downArrow: return KeyCommand::down;
    default: return std::nullopt;
    }
}

std::optional<KeyCommand> keyCommand(const ns::Event& event) {
    const bool rightToLeft =
        ns::Application::shared()->userInterfaceLayoutDirection() == ns::UserInterfaceLayoutDirection::rightToLeft;
    return keyCommand(event.keyCode(), event.modifierFlags(), rightToLeft);
}

std::optional<KeyCommand> keyCommand(std::string_view raw) {
    for (const auto& [command, name] : names)
        if (name == raw) return command;
    return std::nullopt;
}

std::string_view rawValue(KeyCommand command) {
    for (const auto& [c, name] : names)
        if (c == command) return name;
    // Empty text for a value that is not in the table.
    return {};
}

} // namespace corvane
