#pragma once
// What the sandbox applied to this process, for tests and diagnostics. Confinement is for the
// life of the process; nothing here can undo it.

#include "LandlockPlan.h"
#include "Profile.h"

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

// Landlock's scopes (ABI 6): what a confined process may no longer reach outside its domain.
namespace scope {
constexpr std::uint64_t abstractUnixSocket = 1ull << 0, signal = 1ull << 1;
} // namespace scope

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
    // The scopes Landlock holds (none before ABI 6: seccomp then lets signals go only to the
    // process itself), and whether Landlock keeps other processes' sockets out (ABI 9; before
    // it seccomp refuses connecting and datagram Unix sockets altogether).
    std::uint64_t scoped = 0;
    bool otherSocketsByLandlock = false;

    // Set once the process is confined.
    static std::optional<Confinement> current();

    // The Landlock ABI this kernel offers, or 0 without Landlock (errno tells why).
    static int kernelABI();
    // The access bits a kernel of that ABI knows.
    static std::uint64_t accessKnownBy(int abi);

    // Applies a profile: 0, or the reason it could not be applied (then nothing was). Tests
    // lower `newestABI` to see what a process gets on an older kernel.
    static std::optional<std::string> apply(const std::string& text,
                                            const std::map<std::string, std::string>& parameters,
                                            int newestABI = INT_MAX);
};

} // namespace sandbox
