/*
 * Decides by path prefix alone whether this copy runs on, replaces the others or quits.
 */
#include "Lifecycle/OnlyCopy.h"

#include <algorithm>

namespace corvane::OnlyCopy {

bool isInstalled(std::string_view path, std::string_view home)
{
    // Without this, a home path ending in a slash would yield a double slash and match nothing.
    if (home.ends_with('/'))
        home.remove_suffix(1);
    if (path.starts_with("/Applications/"))
        return true;
    std::string homeApplications(home);
    homeApplications += "/Applications/";
    return path.starts_with(homeApplications);
}

Verdict verdict(std::string_view own, const std::vector<std::string>& others, std::string_view home)
{
    if (others.empty())
        return Verdict::alone;
    if (!isInstalled(own, home))
        return Verdict::quit;
    // Between two installed copies, the one asking gives way.
    if (std::any_of(others.begin(), others.end(), [&](const std::string& p) { return isInstalled(p, home); }))
        return Verdict::quit;
    return Verdict::replaceOthers;
}

} // namespace corvane::OnlyCopy
