#pragma once
// What makes a download trusted: its SHA-256, and an Ed25519 signature over that digest made
// with the publisher's key, whose public half the host bundle's Info.plist carries.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Value.h"

namespace upd::Signature {

inline constexpr std::size_t keySize = 32;

// Lower-case hex of the file's SHA-256; none when it cannot be read, is not a regular file or
// holds more than `maxBytes`.
std::optional<std::string> sha256File(const std::string& path,
                                      std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max());

// A raw Ed25519 public key from its Base64 text; none unless it is exactly 32 bytes.
std::optional<ns::Data> publicKey(std::string_view base64);

// Whether `signatureBase64` is the key's signature over the digest given as hex.
bool verify(std::string_view sha256Hex, std::string_view signatureBase64, const ns::Data& publicKey);

// For release tooling and tests: a fresh key pair (raw 32-byte halves), and a signature's
// Base64 text over a digest given as hex.
struct KeyPair {
    ns::Data privateKey, publicKey;
};
std::optional<KeyPair> makeKeyPair();
std::optional<std::string> sign(std::string_view sha256Hex, const ns::Data& privateKey);

} // namespace upd::Signature
