#pragma once
// Whether an Apple event asks the application to quit.

#include <cstdint>
#include <optional>

namespace corvane::QuitAsked {

inline constexpr std::uint32_t eventClass = 0x61657674;  // 'aevt'
inline constexpr std::uint32_t eventID = 0x71756974;     // 'quit'

// True only for a present 'aevt' class and 'quit' identifier, and when the caller does not
// exclude the event (the settings application excludes one that carries a quit reason, as
// logging out, restarting and shutting down do).
bool test(std::optional<std::uint32_t> cls, std::optional<std::uint32_t> id, bool excluded);

} // namespace corvane::QuitAsked
