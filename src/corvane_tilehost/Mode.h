#pragma once
// The host's mode, fixed by the command line at start: normal (no arguments) or extra
// ("--extra" and a path), in which it confines itself and plug-ins may wait for their view.

#include <optional>
#include <string>
#include <vector>

namespace corvane::Mode {

// The command line after the program name: nothing for a line that is neither empty nor
// "--extra" and one path; else the extra path (empty optional inside for normal mode).
std::optional<std::optional<std::string>> parse(const std::vector<std::string>& arguments);

// Process-wide, set once by start-up before anything reads it.
void setExtraPath(std::optional<std::string> path);
const std::optional<std::string>& extraPath();
bool isExtra();

// "Corvane Extra", or "Corvane Extra (" + the extra path's last component + ")".
std::string displayName(const std::optional<std::string>& extraPath);

} // namespace corvane::Mode
