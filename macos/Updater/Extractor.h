#pragma once
// Unpacks a verified update archive into a staging folder with libarchive, refusing anything
// that could reach outside it (absolute paths, "..", symbolic links that leave their bundle,
// writing through links) and anything a bundle never holds (hard links, devices, FIFOs,
// sockets), within caps on entries, bytes, depth and path length. Runs on the calling
// (background) thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "Foundation/Error.h"

namespace upd::Extractor {

struct Limits {
    std::uint64_t maxBytes = std::uint64_t{2} << 30;  // unpacked file bytes, all entries together
    std::uint64_t maxEntries = 100000;
    // Far beyond any real bundle (the platform's paths end at 1,024 bytes): deeper trees only
    // make every later entry's checks slower, each walking its whole path.
    std::size_t maxDepth = 128;        // folders on an entry's path, the entry itself included
    std::size_t maxPathBytes = 1024;   // an entry's path inside the archive
};

// `staging` is an existing, empty folder. `progress` gets fractions of the archive read, in
// order, ending with 1.
std::optional<ns::Error> extract(const std::string& archive, const std::string& staging, const Limits& limits,
                                 const std::function<void(double)>& progress);

// The one bundle at the staging folder's top whose identifier is `identifier` and whose build
// is newer than `installedBuild` and is the feed item's `offeredBuild`: its path, or the error
// that refuses the archive.
std::variant<std::string, ns::Error> findBundle(const std::string& staging, const std::string& identifier,
                                                const std::string& installedBuild, const std::string& offeredBuild);

} // namespace upd::Extractor
