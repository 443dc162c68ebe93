/*
 * Downloads a URL with libcurl on the calling thread and passes the body on piece by piece through
 * the caller's events. `fetch` follows redirects itself, so that every hop passes `checkURL`
 * before a request is sent. During a hop the three curl callbacks share one `State`: they enforce
 * the limits, note in a flag why they stop, and make curl abort. `mapResult` then reads those
 * flags ahead of curl's own code to build the error. The deadline spans all hops, while byte
 * counts and timers start afresh with each.
 */
#include "Updater/Transfer.h"

#include <arpa/inet.h>
#include <csignal>
#include <pthread.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "Updater/UpdaterError.h"

namespace upd {

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the URL that failed, which after a redirect is the current hop's and not the one first
// asked for.
ns::Error urlError(std::int64_t code, std::string description, const std::string& url)
{
    ns::Error e(ns::URLErrorDomain, code, std::move(description));
    e.userInfo["NSErrorFailingURLStringKey"] = url;
    return e;
}

bool isLoopback(std::string host)
{
    // An IPv6 host in a URL is written "[::1]", and `inet_pton` doesn't accept the brackets.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // The one name accepted; other names are not resolved, even if they would lead to this
    // machine.
    if (host == "localhost")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Lives for one hop. It refers to the caller's events and limits without copying them, so both
// have to outlive the transfer.
struct State {
    const TransferEvents& events;
    const TransferLimits& limits;
    Clock::time_point deadline;  // max() for none
    long status = 0;
    bool success = false;  // the current response is 2xx: its body is ours
    std::uint64_t written = 0;
    // Set just before a callback aborts. Curl's own code then says merely that a callback or write
    // failed, so without these the reason would be lost.
    bool tooLarge = false, stalled = false, slow = false, late = false, cancelled = false, writeRefused = false;
    // No real byte count is -1, so the first progress call counts as movement and starts the stall
    // timer.
    curl_off_t lastNow = -1;
    Clock::time_point lastMove = Clock::now();
    Clock::time_point windowStart = Clock::now();
    std::uint64_t windowBytes = 0;  // `written` when the current rate window began
    // Filled in after construction; `onHeader` needs it to ask for the status and length.
    CURL* curl = nullptr;
};

std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user)
{
    auto& s = *static_cast<State*>(user);
    const std::size_t len = size * n;
    // Curl calls this once per header line. A line that is just "\r\n" or "\n" closes the block,
    // and by then the status and length are known.
    if (len <= 2 && (len == 0 || data[0] == '\r' || data[0] == '\n')) {
        curl_easy_getinfo(s.curl, CURLINFO_RESPONSE_CODE, &s.status);
        if (s.status >= 200 && s.status < 300) {
            s.success = true;
            curl_off_t length = -1;
            curl_easy_getinfo(s.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            // Refuses a declared size before any of the body is passed on. The length is -1 when
            // the server gives none, so it is tested for being positive before the cast to
            // unsigned.
            if (length > 0 && static_cast<std::uint64_t>(length) > s.limits.maxBytes) {
                s.tooLarge = true;
                // Returning anything but `len` makes curl end the transfer with an error;
                // `onWrite` relies on the same rule.
                return 0;
            }
            // An unknown length is reported as 0, so receivers can't take 0 as proof of an empty
            // body.
            if (s.events.expectedLength)
                s.events.expectedLength(length > 0 ? static_cast<std::uint64_t>(length) : 0);
        }
    }
    return len;
}

std::size_t onWrite(char* data, std::size_t size, std::size_t n, void* user)
{
    auto& s = *static_cast<State*>(user);
    const std::size_t len = size * n;
    if (!s.success)
        return len;  // a redirect's or an error page's body
    // Covers bodies with no declared length. With a limit of 100 and 90 written, a piece of 20 is
    // refused whole, so the receiver doesn't get the 10 that would still fit.
    if (s.written + len > s.limits.maxBytes) {
        s.tooLarge = true;
        return 0;
    }
    s.written += len;
    if (s.events.write && !s.events.write(data, len)) {
        s.writeRefused = true;
        return 0;
    }
    return len;
}

// Curl calls this often while data moves and about once a second when idle, so the limits work on
// a silent connection too. Any result but 0 aborts the transfer. Cancellation is asked about
// first, so it wins over a limit reached at the same moment.
int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto& s = *static_cast<State*>(user);
    if (s.events.cancelled && s.events.cancelled()) {
        s.cancelled = true;
        return 1;
    }
    const auto now = Clock::now();
    auto since = [&](Clock::time_point t) { return std::chrono::duration<double>(now - t).count(); };
    if (now >= s.deadline) {
        s.late = true;
        return 1;
    }
    // Bytes in either direction count as movement. While a connection is being set up the sum
    // stays the same, so the stall limit applies to that phase as well.
    if (dlnow + ulnow != s.lastNow) {
        s.lastNow = dlnow + ulnow;
        s.lastMove = now;
    } else if (since(s.lastMove) >= s.limits.stallTimeout) {
        s.stalled = true;
        return 1;
    }
    // Measured on what reached us, headers and redirects' bodies included in the time.
    if (s.limits.minimumRate > 0 && since(s.windowStart) >= s.limits.rateWindow) {
        // Averaged over the window: 24,000 bytes in 30 seconds is 800 a second, too slow for a
        // minimum of 1,000. A minimum of 0 turns the check off.
        const double rate = static_cast<double>(s.written - s.windowBytes) / since(s.windowStart);
        if (rate < s.limits.minimumRate) {
            s.slow = true;
            return 1;
        }
        // Starts a new window, so that a fast beginning can't make up for a server that later
        // slows to a trickle.
        s.windowStart = now;
        s.windowBytes = s.written;
    }
    return 0;
}

// The flags go before the switch because the codes of aborted transfers are too general to tell a
// cancellation from a limit.
ns::Error mapResult(CURLcode code, const State& s, const std::string& url, const char* detail)
{
    // Curl's detailed message if it wrote one, otherwise the standard text for the code.
    const std::string why = detail && *detail ? detail : curl_easy_strerror(code);
    if (s.cancelled)
        return urlError(ns::URLError::cancelled, "cancelled", url);
    if (s.stalled || s.late || (code == CURLE_OPERATION_TIMEDOUT && Clock::now() >= s.deadline))
        return urlError(ns::URLError::timedOut, "The request timed out.", url);
    if (s.slow)
        return urlError(ns::URLError::timedOut, "The request timed out: the server sends too slowly.", url);
    if (s.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return urlError(urlcode::dataLengthExceedsMaximum, "The resource exceeds the maximum size.", url);
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return urlError(ns::URLError::cannotConnectToHost, "Could not connect to the server. (" + why + ")", url);
    case CURLE_COULDNT_RESOLVE_HOST:
        return urlError(ns::URLError::cannotFindHost, "A server with the specified hostname could not be found.", url);
    case CURLE_OPERATION_TIMEDOUT:
        return urlError(ns::URLError::timedOut, "The request timed out.", url);
    case CURLE_PEER_FAILED_VERIFICATION:
        return urlError(urlcode::serverCertificateUntrusted, "The certificate for this server is invalid. (" + why + ")", url);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return urlError(ns::URLError::secureConnectionFailed, "A TLS error occurred. (" + why + ")", url);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return urlError(ns::URLError::networkConnectionLost, "The network connection was lost. (" + why + ")", url);
    case CURLE_UNSUPPORTED_PROTOCOL:
        return urlError(ns::URLError::unsupportedURL, "unsupported URL", url);
    case CURLE_URL_MALFORMAT:
        return urlError(ns::URLError::badURL, "bad URL", url);
    // A write that the receiver refused ends here too, as curl's write error with its text.
    default:
        return urlError(ns::URLError::unknown, why, url);
    }
}

struct Address {
    std::string scheme, host;
    bool valid = false;
};

// Uses curl's own parser, so that the scheme and host being judged are the ones curl will act on.
// With no flags set, text without a scheme is invalid instead of being completed by a guess.
Address split(const std::string& url)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    char* scheme = nullptr;
    char* host = nullptr;
    curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0);
    // Copies both parts before they are freed. A part the URL lacks leaves its pointer null and
    // becomes an empty string.
    Address out{scheme ? scheme : "", host ? host : "", true};
    curl_free(scheme);
    curl_free(host);
    return out;
}

} // namespace

bool isPlainLoopback(const std::string& url)
{
    const Address a = split(url);
    return a.valid && a.scheme == "http" && isLoopback(a.host);
}

// None means the URL may be fetched. Plain HTTP gets an error of its own, so that a feed with an
// "http" link is told apart from one with a scheme that isn't handled.
std::optional<ns::Error> checkURL(const std::string& url, bool allowsPlainLoopback)
{
    const Address a = split(url);
    if (!a.valid)
        return urlError(ns::URLError::badURL, "bad URL", url);
    const std::string& s = a.scheme;
    const std::string& h = a.host;
    if (s == "https" && !h.empty())
        return std::nullopt;
    if (s == "http" && allowsPlainLoopback && isLoopback(h))
        return std::nullopt;
    if (s == "http")
        return urlError(urlcode::secureConnectionRequired, "Updates are only fetched over HTTPS.", url);
    return urlError(ns::URLError::unsupportedURL, "unsupported URL", url);
}

std::optional<ns::Error> fetch(const std::string& firstURL, const TransferLimits& limits, const TransferEvents& events)
{
    static std::once_flag once;
    // Global setup has to happen once before curl is used, and `call_once` makes transfers started
    // together on several threads wait for it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // With CURLOPT_NOSIGNAL (needed off the main thread) curl no longer ignores SIGPIPE for
    // us; a TLS write to a server that hung up must fail with EPIPE, not end the application.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // Changes the mask of the calling thread alone, and it stays in place after the return.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    std::string url = firstURL;
    // Plain loopback HTTP is for a transfer that starts there (a test server, a local mirror);
    // a redirect from HTTPS to it would hand the bytes to whoever listens on that port.
    const bool plainAllowed = limits.allowsPlainLoopback && isPlainLoopback(firstURL);
    // Fixed once, so redirects can't extend it: with 60 seconds allowed and 20 spent on the first
    // hop, the second gets 40. `max()` stands for no deadline.
    const auto deadline = limits.deadline > 0 ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                              std::chrono::duration<double>(limits.deadline))
                                              : Clock::time_point::max();
    // `hop` is the number of redirects followed so far. A `maxRedirects` of 5 allows six requests,
    // and the redirect in the sixth answer is refused.
    for (int hop = 0;; ++hop) {
        if (auto refused = checkURL(url, plainAllowed))
            return refused;
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl)
            return urlError(ns::URLError::unknown, "cannot start a transfer", url);
        State s{events, limits, deadline};
        s.curl = curl.get();
        char detail[CURL_ERROR_SIZE] = {};
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        // Curl would follow redirects without calling `checkURL`, so the loop does it.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
        curl_easy_setopt(c, CURLOPT_USERAGENT, "UPDUpdater/1");
        // Limits are in seconds and curl wants whole milliseconds: 0.5 becomes 500.
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout * 1000));
        if (deadline != Clock::time_point::max()) {
            // curl's own timer ends a hop that the progress callback is not called for in time.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Has to return here, because curl takes a timeout of 0 as no timeout at all.
            if (left <= 0)
                return urlError(ns::URLError::timedOut, "The request timed out.", url);
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
        }
        // Lets curl refuse a size it knows beforehand; `onWrite` does the counting for the rest.
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &s);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onWrite);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &s);
        // Progress calls are off by default in curl, and without them cancellation, stalls and
        // slow servers would go unnoticed.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &s);
        // The first checks the certificate chain, the second that the certificate names this host;
        // a valid certificate for another host passes the first alone.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!limits.caFile.empty())
            curl_easy_setopt(c, CURLOPT_CAINFO, limits.caFile.c_str());
        const CURLcode code = curl_easy_perform(c);
        if (code != CURLE_OK)
            return mapResult(code, s, url, detail);
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300 && status < 400) {
            char* next = nullptr;
            // Curl gives the target as a full URL, with a relative `Location` already resolved.
            // The text belongs to the handle, so it is copied into `url` before this round ends
            // and frees it.
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next);
            if (!next)
                return urlError(urlcode::badServerResponse, "a redirect without a target", url);
            if (hop >= limits.maxRedirects)
                return urlError(urlcode::httpTooManyRedirects, "too many HTTP redirects", url);
            url = next;
            continue;
        }
        // Curl counts an error page as a completed transfer, so the status is judged here.
        // `onWrite` has already kept that page's body from the receiver.
        if (status < 200 || status >= 300) {
            ns::Error e = urlError(urlcode::badServerResponse, "The server answered with HTTP status " + std::to_string(status) + ".", url);
            e.userInfo["HTTPStatusCode"] = static_cast<std::int64_t>(status);
            return e;
        }
        return std::nullopt;
    }
}

} // namespace upd
