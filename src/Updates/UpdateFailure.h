#pragma once
// The one short sentence the About header shows when a check or an update fails: offline, the
// update server unreachable, or anything else, each worded for a check or for an update.

#include <cstdint>
#include <string>
#include <string_view>

#include "Foundation/Error.h"

namespace corvane::UpdateFailure {

inline constexpr std::string_view offline = "You\u2019re not connected to the internet.";
inline constexpr std::string_view serverUnreachable = "Couldn\u2019t connect to the update server.";
inline constexpr std::string_view downloadFailed = "Couldn\u2019t download the update.";
inline constexpr std::string_view checkFailed = "Couldn\u2019t check for updates. Try again later.";
inline constexpr std::string_view installFailed = "Couldn\u2019t install the update. Try again later.";

enum class Cause : std::uint8_t { offline, network, other };

// At most this many errors of the underlying-error chain are examined, the error itself first.
inline constexpr int chainDepth = 8;

// The first URL-loading error of the chain decides: not connected, roaming off and data not
// allowed are offline, any other code is network; no such error is other.
Cause cause(const ns::Error& error);

// `updating`: the About pane was running an update rather than a check.
std::string message(const ns::Error& error, bool updating);

} // namespace corvane::UpdateFailure
