/*
 * Hashes a downloaded file and checks an Ed25519 signature over that hash, both through OpenSSL.
 * `sha256File` gives the digest as hex, which `verify` and `sign` turn back into bytes before use.
 * `verify` doesn't touch the file, so its answer says something about a download only when the
 * digest passed in was computed from, or compared with, that file. Failures come back as none or
 * false, without a reason.
 */
#include "Updater/Signature.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <unistd.h>
#include <vector>

#include <openssl/evp.h>

#include "Foundation/DataEncoding.h"
#include "Foundation/RegularFile.h"

namespace upd::Signature {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Takes either case and refuses an odd length or any other character. The empty string decodes to
// empty data, so callers that need a length check it themselves.
std::optional<ns::Data> unhex(std::string_view hex)
{
    if (hex.size() % 2)
        return std::nullopt;
    ns::Data out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // For "a7" the nibbles are 10 and 7, and 10 * 16 + 7 = 167.
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

} // namespace

std::optional<std::string> sha256File(const std::string& path, std::uint64_t maxBytes)
{
    // Only a regular file is read, and never past the limit: a FIFO, a folder or a link to a
    // device in the archive's place fails instead of holding the updater.
    const auto file = ns::RegularFile::open(path, static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes, SIZE_MAX)));
    MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!file || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    // Reading in 64 KiB pieces keeps memory use the same for an archive of any size.
    std::vector<unsigned char> buffer(1 << 16);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(file->fileDescriptor(), buffer.data(), buffer.size());
        // A signal can interrupt a read before any data arrives; that is no failure, so the read
        // is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        // A file that grew past the limit since it was opened is refused as well.
        total += static_cast<std::uint64_t>(n);
        if (total > maxBytes || EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) != 1)
            return std::nullopt;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1)
        return std::nullopt;
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        // High nibble first, the order `unhex` reads: byte 167 gives "a" (167 >> 4 = 10) and "7"
        // (167 & 15 = 7).
        out += digits[md[i] >> 4];
        out += digits[md[i] & 15];
    }
    return out;
}

std::optional<ns::Data> publicKey(std::string_view base64)
{
    auto key = ns::base64Decode(base64);
    // Checks the size here so that a wrong key setting shows up when the key is loaded, not as a
    // signature that fails later.
    if (!key || key->size() != keySize)
        return std::nullopt;
    return key;
}

// The signed message is the 32 raw digest bytes, not their hex text and not the archive. A tool
// that signs either of those makes signatures this refuses.
bool verify(std::string_view sha256Hex, std::string_view signatureBase64, const ns::Data& publicKey)
{
    const auto digest = unhex(sha256Hex);
    const auto signature = ns::base64Decode(signatureBase64);
    if (!digest || digest->size() != 32 || !signature || signature->size() != 64 || publicKey.size() != keySize)
        return false;
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()), EVP_PKEY_free);
    MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // No digest is named, because Ed25519 does its own hashing and OpenSSL refuses one here.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Compared with 1 because OpenSSL reports a mismatch as 0 and other errors possibly as a
    // negative number, which would count as true.
    return EVP_DigestVerify(ctx.get(), signature->data(), signature->size(), digest->data(), digest->size()) == 1;
}

std::optional<KeyPair> makeKeyPair()
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> kctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* raw = nullptr;
    if (!kctx || EVP_PKEY_keygen_init(kctx.get()) != 1 || EVP_PKEY_keygen(kctx.get(), &raw) != 1)
        return std::nullopt;
    // Takes ownership at once, so the returns below free the key.
    Key key(raw, EVP_PKEY_free);
    KeyPair pair{ns::Data(keySize), ns::Data(keySize)};
    // Each length goes in as the room in the buffer and comes back as the bytes written, so the
    // two calls need their own.
    std::size_t a = keySize, b = keySize;
    if (EVP_PKEY_get_raw_private_key(key.get(), pair.privateKey.data(), &a) != 1 ||
        EVP_PKEY_get_raw_public_key(key.get(), pair.publicKey.data(), &b) != 1)
        return std::nullopt;
    return pair;
}

std::optional<std::string> sign(std::string_view sha256Hex, const ns::Data& privateKey)
{
    const auto digest = unhex(sha256Hex);
    if (!digest)
        return std::nullopt;
    // A private key of the wrong length gives a null `key`, caught below with the other failures.
    Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, privateKey.data(), privateKey.size()), EVP_PKEY_free);
    MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char sig[64];
    std::size_t len = sizeof sig;
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &len, digest->data(), digest->size()) != 1)
        return std::nullopt;
    // `len` is now the length written, 64 for Ed25519, which is the size `verify` insists on.
    return ns::base64Encode(ns::Data(sig, sig + len));
}

} // namespace upd::Signature
