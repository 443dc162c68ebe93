#pragma once
// An error as the platform reports one: a domain, a code and user information carrying the
// localized description and the underlying error (a chain).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Value.h"

namespace ns {

inline constexpr const char* POSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* URLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* CocoaErrorDomain = "NSCocoaErrorDomain";

// NSURLErrorDomain codes the system names.
namespace URLError {
inline constexpr std::int64_t unknown = -1;
inline constexpr std::int64_t cancelled = -999;
inline constexpr std::int64_t badURL = -1000;
inline constexpr std::int64_t timedOut = -1001;
inline constexpr std::int64_t unsupportedURL = -1002;
inline constexpr std::int64_t cannotFindHost = -1003;
inline constexpr std::int64_t cannotConnectToHost = -1004;
inline constexpr std::int64_t networkConnectionLost = -1005;
inline constexpr std::int64_t dnsLookupFailed = -1006;
inline constexpr std::int64_t notConnectedToInternet = -1009;
inline constexpr std::int64_t internationalRoamingOff = -1018;
inline constexpr std::int64_t callIsActive = -1019;
inline constexpr std::int64_t dataNotAllowed = -1020;
inline constexpr std::int64_t secureConnectionFailed = -1200;
} // namespace URLError

struct Error final {
    std::string domain;
    std::int64_t code = 0;
    // Plain user information (string keys, plist values); the description and the underlying
    // error have fields of their own because the chain holds errors, not values.
    Value::Dictionary userInfo;
    std::optional<std::string> localizedDescriptionText;  // NSLocalizedDescriptionKey
    std::shared_ptr<const Error> underlying;               // NSUnderlyingErrorKey

    Error() = default;
    Error(std::string d, std::int64_t c, std::optional<std::string> description = std::nullopt,
          std::shared_ptr<const Error> under = nullptr)
        : domain(std::move(d)), code(c), localizedDescriptionText(std::move(description)),
          underlying(std::move(under)) {}

    // The description when one was given, else the platform's generic text
    // "The operation couldn’t be completed. (<domain> error <code>.)".
    std::string localizedDescription() const;

    // An errno value as a POSIX-domain error; 0 or an unknown value becomes EIO.
    static Error posix(int errnoValue);
};

} // namespace ns
