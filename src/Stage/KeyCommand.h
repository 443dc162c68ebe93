#pragma once
// The keyboard commands the launcher understands while its stage is up, made from a key code,
// the modifier flags (the platform's raw bits) and the interface's direction. The stage panel
// decides when to ask and hands the command on; `reveal` has no key here (the panel makes it
// for ⌘R).
//
// `init(keyCode:modifiers:rightToLeft:)`, `init(event:)` and `init(rawValue:)` are the
// `keyCommand` overloads.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ns {
class Event;
}

namespace corvane {

enum class KeyCommand {
    left, right, up, down, activate, previousPage, nextPage, open, reveal, activateHidingFront, activateHidingOthers,
};

std::optional<KeyCommand> keyCommand(std::uint16_t keyCode, std::uint64_t modifiers, bool rightToLeft);
// The event's key code and flags; right to left when the shared application lays out so.
std::optional<KeyCommand> keyCommand(const ns::Event& event);
// The case whose raw value (its name) matches exactly.
std::optional<KeyCommand> keyCommand(std::string_view rawValue);
std::string_view rawValue(KeyCommand command);

} // namespace corvane
