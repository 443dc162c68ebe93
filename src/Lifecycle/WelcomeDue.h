#pragma once
// Whether the welcome is due: either of the caller's two reasons stops it.

namespace corvane::WelcomeDue {

constexpr bool isDue(bool first, bool second) { return !first && !second; }

} // namespace corvane::WelcomeDue
