#pragma once
// One HTTP(S) GET with libcurl, run on the calling (background) thread: HTTPS only except
// plain HTTP to loopback hosts, redirects followed by hand so each target passes the same rule,
// a size cap, connect and stall time-outs, and curl's results as URL-loading error codes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Foundation/Error.h"

namespace upd {

struct TransferLimits {
    double connectTimeout = 30;
    double stallTimeout = 60;  // no byte moved for this long ends the transfer as timed out
    std::uint64_t maxBytes = 1 << 20;
    int maxRedirects = 5;
    std::string caFile;  // extra trust anchors (PEM); the system's otherwise
};

struct TransferEvents {
    // A 2xx response's announced length, 0 when it announces none; once per transfer.
    std::function<void(std::uint64_t)> expectedLength;
    // The body's bytes; false stops the transfer as a write failure.
    std::function<bool(const char*, std::size_t)> write;
    std::function<bool()> cancelled;
};

// The address's scheme and host allow it: "https", or "http" to localhost, 127/8 or ::1.
// Otherwise the URL error that refuses it.
std::optional<ns::Error> checkURL(const std::string& url);

// None on a complete 2xx body; else an error of the URL-loading domain. Leaves SIGPIPE blocked
// on the calling thread.
std::optional<ns::Error> fetch(const std::string& url, const TransferLimits& limits, const TransferEvents& events);

} // namespace upd
