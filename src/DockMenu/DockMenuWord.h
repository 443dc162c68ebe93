#pragma once
// The names of the Dock menu's notifications to the launcher.

#include <string>
#include <string_view>

namespace corvane::DockMenuWord {

// "<launcher identifier>.dockmenu.opened", posted with the chosen app's identifier as object.
inline std::string opened(std::string_view launcherID) { return std::string(launcherID) + ".dockmenu.opened"; }

} // namespace corvane::DockMenuWord
