#pragma once
// One HTTP(S) GET with libcurl, run on the calling (background) thread: HTTPS only except
// plain HTTP to loopback hosts, redirects followed by hand so each target passes the same rule
// and none leaves HTTPS, a size cap, connect and stall time-outs, an overall deadline and a
// minimum rate, and curl's results as URL-loading error codes.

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
    // The whole transfer, every redirect included, ends as timed out after this many seconds;
    // 0 for no deadline.
    double deadline = 0;
    // Fewer body bytes than this per second, averaged over each `rateWindow` seconds from the
    // start, end the transfer as timed out: a server trickling a byte at a time is no better
    // than one that stalls. 0 for no minimum.
    double minimumRate = 0;
    double rateWindow = 60;
    // Plain HTTP to a loopback host; even then only for a transfer that starts on it, never
    // after a redirect from HTTPS.
    bool allowsPlainLoopback = true;
};

struct TransferEvents {
    // A 2xx response's announced length, 0 when it announces none; once per transfer.
    std::function<void(std::uint64_t)> expectedLength;
    // The body's bytes; false stops the transfer as a write failure.
    std::function<bool(const char*, std::size_t)> write;
    std::function<bool()> cancelled;
};

// The address's scheme and host allow it: "https", or (when `allowsPlainLoopback`) "http" to
// localhost, 127/8 or ::1. Otherwise the URL error that refuses it.
std::optional<ns::Error> checkURL(const std::string& url, bool allowsPlainLoopback = true);

// The address is plain HTTP to a loopback host (and passes checkURL).
bool isPlainLoopback(const std::string& url);

// None on a complete 2xx body; else an error of the URL-loading domain. Leaves SIGPIPE blocked
// on the calling thread.
std::optional<ns::Error> fetch(const std::string& url, const TransferLimits& limits, const TransferEvents& events);

} // namespace upd
