#pragma once
// The update feed: RSS 2.0 with our own namespace for builds, hashes and signatures. Read
// from memory with the network, DTDs and entity expansion all off, and capped in size.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/ProcessInfo.h"
#include "Updater/FeedItem.h"

namespace upd::Feed {

inline constexpr const char* namespaceURI = "urn:x-upd:feed:1";
inline constexpr std::size_t defaultMaxBytes = 1 << 20;
// libxml2 checks each new attribute against the element's others, so an element with
// thousands of them takes quadratic time; a feed's busiest element, the enclosure, has six.
inline constexpr std::size_t maxAttributes = 64;

struct Parsed {
    std::vector<FeedItem> items;
    std::string error;  // empty on success
};

// Items that are neither information-only nor downloadable (no enclosure, length, hash) are
// left out; a document with a DTD, with an element of more than `maxAttributes` attributes
// (namespace declarations counted), or that is not RSS, is an error. Runs on any thread.
Parsed parse(std::string_view bytes, std::size_t maxBytes = defaultMaxBytes);

// Dot-separated builds compared part by part, a missing or empty part counting as 0; within a
// part, runs of digits by value at any length, other runs as text, and a number before text
// ("1.1a" < "1.9" < "1.10" < "1.10a"). A strict weak order: negative, zero or positive like
// strcmp.
int compareVersions(std::string_view a, std::string_view b);

// The newest item whose build is newer than `installedBuild` and whose minimum system version
// `system` meets; none when nothing applies.
std::optional<FeedItem> best(const std::vector<FeedItem>& items, std::string_view installedBuild,
                             const ns::OperatingSystemVersion& system);

} // namespace upd::Feed
