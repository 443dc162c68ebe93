#pragma once
// Which generation of the system glass look the glass recipes imitate.

namespace corvane {

enum class GlassRelease { macOS26, macOS27 };

// macOS27 on system version 27.0.0 or later, else macOS26; asked anew on every call.
GlassRelease currentGlassRelease();

} // namespace corvane
