#pragma once
// What a feed offers for one update, for the tests and the update cycle of `./dev run`: a
// bundle folder as the gzipped tar the updater unpacks, and a feed of one item pointing at it.

#include <cstdint>
#include <filesystem>
#include <string>

namespace corvane::peer {

// `root` as a gzipped tar at `out`, its entries under `root`'s own name, with their modes and
// symbolic links. False when anything cannot be read or written.
bool archiveFolder(const std::filesystem::path& root, const std::filesystem::path& out);

struct Offer {
    std::string name;          // the product's name, the feed's title
    std::string build;         // the item's version, the bundle's build
    std::string shortVersion;  // as the user reads it
    std::string notesHTML;     // release notes, escaped into the description here
    std::string url;           // the archive's address
    std::uint64_t length = 0;  // the archive's size
    std::string sha256;        // hex digest of the archive
    std::string signature;     // base64 signature of the digest
};

// A feed with one item: the offer's archive, its version, notes, digest and signature.
std::string feedOf(const Offer& offer);

} // namespace corvane::peer
