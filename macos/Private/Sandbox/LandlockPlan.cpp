#include "LandlockPlan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>

namespace sandbox {

namespace {

bool strictlyBeneath(const std::string& path, const std::string& folder) {
    if (folder == "/") return path.size() > 1 && path[0] == '/';
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> out;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return out;  // unreadable: nothing inside it is granted, which only limits more
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") out.push_back(name);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// The shortest folder on the way to `path` (or `path` itself) that a pattern matches.
std::optional<std::string> firstMatch(const std::string& path, const std::vector<std::shared_ptr<const std::regex>>& patterns) {
    std::string prefix;
    std::size_t i = 1;
    while (i <= path.size()) {
        const std::size_t slash = path.find('/', i);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        prefix = path.substr(0, end);
        for (const auto& p : patterns)
            if (std::regex_search(prefix, *p)) return prefix;
        if (slash == std::string::npos) break;
        i = slash + 1;
    }
    return std::nullopt;
}

bool isFolder(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Planner {
public:
    Planner(const Profile& profile, std::vector<std::string> limited) : profile_(profile), limited_(std::move(limited)) {}

    void visit(const std::string& folder, std::vector<Grant>& out) {
        std::vector<const std::string*> below;
        for (const auto& l : limited_)
            if (strictlyBeneath(l, folder)) below.push_back(&l);
        const std::uint64_t own = profile_.accessFor(folder);
        if (below.empty()) {
            if (own) out.push_back({folder, own, true});
            return;
        }
        // What holds everywhere below; the rest of this folder's own access (making and removing
        // entries right here, above all) would reach into the limited folders, so it is lost.
        std::uint64_t common = own;
        for (const auto* l : below) common &= profile_.accessFor(*l);
        if (common) out.push_back({folder, common, true});
        for (const auto& name : entries(folder)) {
            const std::string child = join(folder, name);
            struct stat st{};
            if (::lstat(child.c_str(), &st) != 0) continue;
            // A symbolic link needs nothing: access is judged where it leads.
            if (S_ISLNK(st.st_mode)) continue;
            if (S_ISDIR(st.st_mode)) {
                visit(child, out);
            } else {
                const std::uint64_t a = profile_.accessFor(child) & access::onFiles;
                if (a) out.push_back({child, a, false});
            }
        }
    }

private:
    const Profile& profile_;
    std::vector<std::string> limited_;
};

} // namespace

LandlockPlan LandlockPlan::make(const Profile& profile, const std::vector<std::string>& places) {
    std::set<std::string> limited;
    for (const auto& s : profile.subpaths()) {
        if (s != "/") limited.insert(s);
    }
    const auto patterns = profile.patterns();
    if (!patterns.empty()) {
        for (const auto& place : places) {
            const std::string p = resolvedPath(place);
            if (auto m = firstMatch(p, patterns); m && isFolder(*m)) limited.insert(*m);
            if (!isFolder(p)) continue;
            for (const auto& name : entries(p)) {
                const std::string child = join(p, name);
                if (auto m = firstMatch(child, patterns); m && isFolder(*m)) limited.insert(*m);
            }
        }
    }
    LandlockPlan plan;
    plan.limitedFolders.assign(limited.begin(), limited.end());
    // A limited folder that does not exist still keeps its nearest existing folder from granting
    // the making of entries, so it cannot be made and filled later.
    Planner(profile, plan.limitedFolders).visit("/", plan.grants);
    return plan;
}

std::uint64_t LandlockPlan::effectiveAccess(const std::string& path) const {
    std::uint64_t a = 0;
    for (const auto& g : grants)
        if (g.path == path || (g.isFolder && strictlyBeneath(path, g.path))) a |= g.access;
    return a;
}

} // namespace sandbox
