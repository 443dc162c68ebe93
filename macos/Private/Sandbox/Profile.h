#pragma once
// A sandbox profile read from its text (profile language version 1) into what this machine can
// enforce: file rules as Landlock access bits, whether IP networking and starting programs are
// refused, and the service names whose look-up is denied (recorded only).

#include <cstdint>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <variant>
#include <vector>

namespace sandbox {

// Landlock's file-system access bits (ABI 1 to 5, and 9); kernels tell which of them they know.
namespace access {
constexpr std::uint64_t execute = 1ull << 0, writeFile = 1ull << 1, readFile = 1ull << 2, readDir = 1ull << 3,
                        removeDir = 1ull << 4, removeFile = 1ull << 5, makeChar = 1ull << 6, makeDir = 1ull << 7,
                        makeReg = 1ull << 8, makeSock = 1ull << 9, makeFifo = 1ull << 10, makeBlock = 1ull << 11,
                        makeSym = 1ull << 12, refer = 1ull << 13, truncate = 1ull << 14, ioctlDev = 1ull << 15;
constexpr std::uint64_t all = (1ull << 16) - 1;
// Reaching a Unix socket through its file (ABI 9); outside `all`: never part of a file grant.
constexpr std::uint64_t resolveUnix = 1ull << 16;
constexpr std::uint64_t read = execute | readFile | readDir;
constexpr std::uint64_t write = all & ~read;
// Listing a folder; stat is never limited by Landlock, so names and dates stay readable.
constexpr std::uint64_t metadata = readDir;
// The bits that mean anything on a file that is not a folder.
constexpr std::uint64_t onFiles = execute | writeFile | readFile | truncate | ioctlDev;
} // namespace access

// Where the platform's fixed roots live on this machine.
struct Roots {
    std::vector<std::string> volumes;       // for "/Volumes"
    std::vector<std::string> applications;  // for "/Applications"
    // /media, /mnt, /run/media and /Applications, /opt, unless $SANDBOX_VOLUMES or
    // $SANDBOX_APPLICATIONS (colon-separated) say otherwise.
    static Roots fromEnvironment();
};

struct Profile {
    enum class Effect { allow, deny };
    struct FileFilter {
        enum class Kind { everywhere, subpath, regex } kind = Kind::everywhere;
        std::string text;                    // the resolved folder, or the pattern
        std::shared_ptr<const std::regex> pattern;
    };
    struct FileRule {
        Effect effect = Effect::allow;
        std::uint64_t access = 0;
        std::vector<FileFilter> filters;     // any one matching applies the rule
    };

    std::vector<FileRule> fileRules;
    bool refusesIPNetworking = false;
    bool refusesUnixSockets = false;         // a bare "network*" denial
    bool refusesOpening = false;             // "lsopen"
    std::vector<std::string> deniedServices; // names, and "regex:" + pattern
    // Other processes' Unix sockets the profile lets this one reach: "(allow network-outbound
    // (remote unix-socket (path-literal ...)))" names a socket, "(subpath ...)" a folder of them.
    std::vector<std::string> reachableSockets;

    // Whether some rule takes writing, or reading, away from some place.
    bool limitsWriting() const;
    bool limitsReading() const;
    // The access a path gets after every rule, in order (later rules win).
    std::uint64_t accessFor(const std::string& path) const;
    // The folders the subpath rules name, and the patterns of the regex rules.
    std::vector<std::string> subpaths() const;
    std::vector<std::shared_ptr<const std::regex>> patterns() const;

    // The profile, or why it cannot be read or enforced.
    static std::variant<Profile, std::string> read(const std::string& text,
                                                   const std::map<std::string, std::string>& parameters,
                                                   const Roots& roots);
};

// `path` made absolute and clean, with symbolic links resolved as far as the path exists.
std::string resolvedPath(const std::string& path);

} // namespace sandbox
