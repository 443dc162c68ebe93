#pragma once
// The updater's own errors. Network failures carry the URL-loading error underneath, so the
// failure texts that look down the chain find their cause.

#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/Error.h"

namespace upd {

inline constexpr const char* ErrorDomain = "UPDUpdaterErrorDomain";

enum class ErrorCode : std::int64_t {
    configuration = 1,  // the host bundle lacks a usable feed address or public key
    feed = 2,           // the feed could not be fetched or read
    download = 3,       // the archive could not be downloaded
    signature = 4,      // length, hash or signature do not match, or the archive is unsigned
    archive = 5,        // the archive holds something we refuse to extract
    bundle = 6,         // not exactly one bundle of this product with a newer build
    install = 7,        // the staged bundle could not take the installed one's place
    noUpdate = 8,       // the feed offers nothing newer (not a failure)
};

// URL-loading codes beyond those Foundation names.
namespace urlcode {
inline constexpr std::int64_t badServerResponse = -1011;
inline constexpr std::int64_t httpTooManyRedirects = -1007;
inline constexpr std::int64_t dataLengthExceedsMaximum = -1103;
inline constexpr std::int64_t serverCertificateUntrusted = -1202;
inline constexpr std::int64_t secureConnectionRequired = -1022;
} // namespace urlcode

inline ns::Error makeError(ErrorCode code, std::string description, std::shared_ptr<const ns::Error> underlying = nullptr)
{
    return ns::Error(ErrorDomain, static_cast<std::int64_t>(code), std::move(description), std::move(underlying));
}

} // namespace upd
