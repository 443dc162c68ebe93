#pragma once
// Turns a profile's file rules into Landlock grants. Landlock only ever grants, and a grant on a
// folder reaches everything below it, so "everything but these folders" becomes: along the way
// to each limited folder, every folder gets only what holds for all of its contents, and each
// of its entries off that way gets what the profile gives it, whole.

#include "Profile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sandbox {

struct Grant {
    std::string path;
    std::uint64_t access = 0;
    bool isFolder = false;
};

struct LandlockPlan {
    std::vector<Grant> grants;
    // The folders the rules limit: the profile's subpaths, and the folders found to match its
    // patterns (only those that exist now: Landlock holds inodes, not names).
    std::vector<std::string> limitedFolders;

    // `places` are where pattern matches are looked for: each place, the folders on its way and
    // the entries directly inside it.
    static LandlockPlan make(const Profile& profile, const std::vector<std::string>& places);

    // The access the plan gives a path once Landlock adds up the grants above it (for tests).
    std::uint64_t effectiveAccess(const std::string& path) const;
};

} // namespace sandbox
