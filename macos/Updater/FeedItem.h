#pragma once
// One update offered by the feed, as the user driver and the delegate read it.

#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/Value.h"

namespace upd {

struct FeedItem {
    std::string title;
    std::string versionString;         // the build, compared against CFBundleVersion
    std::string displayVersionString;  // the short version people see; the build when absent
    std::optional<ns::Date> date;
    std::optional<std::string> itemDescription;
    std::optional<std::string> itemDescriptionFormat;  // "html", "plain-text", "markdown"...
    std::optional<std::string> minimumSystemVersion;
    // An item that only tells about a release: it has nothing to download.
    bool informationOnly = false;
    // The enclosure; empty for an information-only item.
    std::string fileURL;
    std::uint64_t contentLength = 0;
    std::string sha256;       // lower-case hex
    std::string edSignature;  // Base64 Ed25519 signature over the archive's SHA-256 digest
};

} // namespace upd
