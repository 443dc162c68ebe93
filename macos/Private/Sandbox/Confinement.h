#pragma once
// What the sandbox applied to this process, for tests and diagnostics. Confinement is for the
// life of the process; nothing here can undo it.

#include "LandlockPlan.h"
#include "Profile.h"

#include <optional>
#include <string>
#include <vector>

namespace sandbox {

struct Confinement {
    int landlockABI = 0;
    std::uint64_t handledAccess = 0;
    std::size_t ruleCount = 0;
    std::vector<std::string> limitedFolders;
    // Service look-ups the profile denies; there is nothing to look up here, so they are only
    // recorded.
    std::vector<std::string> deniedServices;
    bool refusesIPNetworking = false;
    bool refusesOpening = false;

    // Set once the process is confined.
    static std::optional<Confinement> current();

    // The Landlock ABI this kernel offers, or 0 without Landlock (errno tells why).
    static int kernelABI();
    // The access bits a kernel of that ABI knows.
    static std::uint64_t accessKnownBy(int abi);

    // Applies a profile: 0, or the reason it could not be applied (then nothing was).
    static std::optional<std::string> apply(const std::string& text,
                                            const std::map<std::string, std::string>& parameters);
};

} // namespace sandbox
