#pragma once
// What a copy of the launcher does when other copies of it are running: the installed copy
// wins over the others.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::OnlyCopy {

enum class Verdict : std::uint8_t { alone, replaceOthers, quit };

// Installed: under "/Applications/" or under the home folder's "Applications/" (by prefix, so
// subfolders count). One trailing "/" of the home path is ignored.
bool isInstalled(std::string_view path, std::string_view home);

Verdict verdict(std::string_view own, const std::vector<std::string>& others, std::string_view home);

} // namespace corvane::OnlyCopy
