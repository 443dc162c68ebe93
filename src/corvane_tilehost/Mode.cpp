/*
 * Turns the command line into a mode and keeps the extra path that isExtra answers from. parse
 * stores nothing, so its result takes effect only once passed to setExtraPath, and displayName
 * works from its argument alone.
 */
#include "corvane_tilehost/Mode.h"

namespace corvane::Mode {

namespace {
std::optional<std::string> theExtraPath;

// The last path component as the platform gives it: trailing slashes do not count, and the
// root stays "/".
std::string lastPathComponent(const std::string& path) {
    // Stopping at one character keeps the root; "/a/b//" is cut to "/a/b" and yields "b".
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    const std::string trimmed = path.substr(0, end);
    if (trimmed == "/") return trimmed;
    const auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}
} // namespace

std::optional<std::optional<std::string>> parse(const std::vector<std::string>& arguments) {
    // Outer set, inner empty: a valid line meaning normal mode, unlike the nullopt below.
    if (arguments.empty()) return std::optional<std::string>{};
    if (arguments.size() == 2 && arguments[0] == "--extra") return std::optional<std::string>{arguments[1]};
    return std::nullopt;
}

void setExtraPath(std::optional<std::string> path) { theExtraPath = std::move(path); }
const std::optional<std::string>& extraPath() { return theExtraPath; }
bool isExtra() { return theExtraPath.has_value(); }

std::string displayName(const std::optional<std::string>& extra) {
    if (!extra) return "Corvane Extra";
    return "Corvane Extra (" + lastPathComponent(*extra) + ")";
}

} // namespace corvane::Mode
