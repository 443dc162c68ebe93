/*
 * Signs single files and whole bundle folders with Ed25519 and later checks that their contents
 * still match. Both cases use one text format: a header, a line with a SHA-256 hash for each
 * entry, the public key and the signature. A folder keeps this text in a file at resourcesPath, a
 * single file in an extended attribute. Signing hashes the contents, lays out the text and signs
 * it with a key made for that one call, so signing again replaces the text whole. Checking runs
 * the other way: the text is parsed, its signature tested, the contents hashed afresh and the two
 * sets of entries compared.
 */
#include "CodeSignature.h"

#include "Foundation/RegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace sec::CodeSignature {

namespace {

constexpr const char* header = "CodeResources 1\n";
// Raw sizes in bytes; in the text each takes twice as many hex digits, 64 for the key and 128 for
// the signature.
constexpr std::size_t keySize = 32, signatureSize = 64;

std::string hex(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Takes only what hex writes, pairs of lower-case digits with the high half first: 4f gives 4 * 16
// + 15 = 79. An empty text gives an empty list, which parse turns down by its size.
std::optional<std::vector<unsigned char>> unhex(const std::string& text) {
    if (text.size() % 2) return std::nullopt;
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = text[i + k];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0) return std::nullopt;
            v = v * 16 + d;
        }
        out.push_back(static_cast<unsigned char>(v));
    }
    return out;
}

// Names may hold any byte but '/': blanks, controls and '%' are written as %XX.
std::string escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        // c is unsigned because UTF-8 bytes held as negative chars would pass the <= test. A raw
        // newline would break the lines that parse splits. Escaping % keeps names apart: "a b"
        // becomes a%20b, while a file really named a%20b becomes a%2520b.
        if (c <= 0x20 || c == '%' || c == 0x7f) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

struct Digest {
    std::optional<std::string> hex;
    std::string error;
};

Digest sha256OfBytes(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr) != 1) return {std::nullopt, "SHA-256 failed"};
    return {hex(md, n), {}};
}

// A file of a bundle, or a signed file, larger than this is refused rather than hashed for
// seconds on end (a sparse file of gigabytes would be).
constexpr std::size_t maxFileBytes = std::size_t{1} << 30;
// A bundle's CodeResources: about a hundred bytes a file.
constexpr std::size_t maxResourcesBytes = std::size_t{16} << 20;

// The path itself, never a link it names (a bundle's links are sealed by their text), and only
// a regular file: the open does not wait for a FIFO's writer.
ns::Result<int> openFileItself(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return ns::Error::posix(errno);
    struct stat st{};
    int error = 0;
    // Asked of the descriptor and not of the path, so the checks hold for the very file that will
    // be read. On success the caller owns the descriptor and has to close it.
    if (::fstat(fd, &st) != 0) error = errno;
    else if (S_ISDIR(st.st_mode)) error = EISDIR;
    else if (!S_ISREG(st.st_mode)) error = EINVAL;
    else if (static_cast<std::uint64_t>(st.st_size) > maxFileBytes) error = EFBIG;
    if (error != 0) {
        ::close(fd);
        return ns::Error::posix(error);
    }
    return fd;
}

Digest sha256OfFile(const std::string& path) {
    const auto opened = openFileItself(path);
    if (!opened) return {std::nullopt, "cannot read " + path + ": " + std::strerror(static_cast<int>(opened.error().code))};
    const int fd = *opened;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // When no context could be made, ok is false and the && below keeps the null pointer away from
    // OpenSSL. The loop is left by break, not return, so that the descriptor is closed after it.
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    std::vector<char> buf(65536);
    std::size_t total = 0;
    for (;;) {
        const ssize_t r = ::read(fd, buf.data(), buf.size());
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) { ok = false; break; }
        if (r == 0) break;
        // One that grows past the limit while it is read fails too.
        total += static_cast<std::size_t>(r);
        if (total > maxFileBytes) { ok = false; break; }
        ok = ok && EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(r)) == 1;
    }
    ::close(fd);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), md, &n) != 1) return {std::nullopt, "cannot read " + path};
    return {hex(md, n), {}};
}

// The bundle's entries: escaped relative path -> "file <hash>" or "link <hash>". The signature
// file itself is left out.
std::optional<std::string> listFolder(const std::string& root, const std::string& relative,
                                      std::map<std::string, std::string>& out) {
    const std::string folder = relative.empty() ? root : root + "/" + relative;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return "cannot list " + folder + ": " + std::strerror(errno);
    std::vector<std::string> names;
    // Names are gathered and the folder closed before going down, so that a deep tree does not
    // hold a descriptor open for each level.
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        const std::string rel = relative.empty() ? n : relative + "/" + n;
        // The signature file cannot hold its own hash, and verify would otherwise report it as
        // added.
        if (rel == resourcesPath) continue;
        const std::string full = root + "/" + rel;
        struct stat st{};
        // With lstat a link to a folder is recorded by its text and not entered. A folder gets no
        // entry of its own; only what it contains does.
        if (::lstat(full.c_str(), &st) != 0) return "cannot read " + full + ": " + std::strerror(errno);
        if (S_ISDIR(st.st_mode)) {
            if (auto e = listFolder(root, rel, out)) return e;
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t len = ::readlink(full.c_str(), target, sizeof target);
            if (len < 0) return "cannot read the link " + full;
            auto dg = sha256OfBytes(std::string(target, static_cast<std::size_t>(len)));
            if (!dg.hex) return dg.error;
            out[escape(rel)] = "link " + *dg.hex;
        } else if (S_ISREG(st.st_mode)) {
            auto dg = sha256OfFile(full);
            if (!dg.hex) return dg.error;
            out[escape(rel)] = "file " + *dg.hex;
        } else {
            return "not a file, folder or link: " + full;
        }
    }
    return std::nullopt;
}

std::string body(const std::map<std::string, std::string>& entries) {
    std::string out = header;
    // The map puts the lines in order of escaped path, so equal entries give equal text. Kind and
    // hash come first, since parse takes everything after the second blank as the path.
    for (const auto& [path, what] : entries) out += what + " " + path + "\n";
    return out;
}

// entries has the form of the map that listFolder fills, so compare can set the two side by side.
// signedBytes runs from the header through the newline after the key line, which is what signText
// signed.
struct Parsed {
    std::map<std::string, std::string> entries;
    std::vector<unsigned char> key, signature;
    std::string signedBytes;
};

std::optional<Parsed> parse(const std::string& text) {
    if (text.compare(0, std::strlen(header), header) != 0) return std::nullopt;
    const auto sigAt = text.rfind("\nsignature ");
    if (sigAt == std::string::npos || text.empty() || text.back() != '\n') return std::nullopt;
    Parsed p;
    p.signedBytes = text.substr(0, sigAt + 1);
    // 11 is the length of the marker with its newline and blank; 12 also takes off the final
    // newline. With sigAt 100 and 128 digits the text has 240 bytes, and 240 - 100 - 12 = 128. The
    // length cannot go below zero: the marker ends in a blank, and the text was found to end in a
    // newline.
    auto sig = unhex(text.substr(sigAt + 11, text.size() - sigAt - 12));
    if (!sig || sig->size() != signatureSize) return std::nullopt;
    p.signature = *sig;
    std::istringstream in(p.signedBytes.substr(std::strlen(header)));
    std::string line;
    bool sawKey = false;
    while (std::getline(in, line)) {
        if (sawKey) return std::nullopt;  // the key is the last signed line
        if (line.compare(0, 4, "key ") == 0) {
            auto key = unhex(line.substr(4));
            if (!key || key->size() != keySize) return std::nullopt;
            p.key = *key;
            sawKey = true;
            continue;
        }
        // In "file ab12 Contents/a" the blanks are at 4 and 9, giving the path Contents/a and the
        // value "file ab12". In a line without a blank, first + 1 wraps to 0 and the second search
        // finds nothing either.
        const auto first = line.find(' '), second = line.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos) return std::nullopt;
        const std::string kind = line.substr(0, first);
        if (kind != "file" && kind != "link") return std::nullopt;
        p.entries[line.substr(second + 1)] = line.substr(0, second);
    }
    if (!sawKey) return std::nullopt;
    return p;
}

bool verifies(const Parsed& p) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, p.key.data(), p.key.size()), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so no digest is named and the whole text goes through the
    // one-shot call. That call can also return a negative value, hence the test for exactly 1.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), p.signature.data(), p.signature.size(),
                            reinterpret_cast<const unsigned char*>(p.signedBytes.data()), p.signedBytes.size()) == 1;
}

std::optional<std::string> signText(std::string& text) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> kctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                     EVP_PKEY_CTX_free);
    EVP_PKEY* raw = nullptr;
    if (!kctx || EVP_PKEY_keygen_init(kctx.get()) != 1 || EVP_PKEY_keygen(kctx.get(), &raw) != 1)
        return std::string("cannot make an Ed25519 key");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, EVP_PKEY_free);
    unsigned char pub[keySize];
    std::size_t pubLen = sizeof pub;
    if (EVP_PKEY_get_raw_public_key(key.get(), pub, &pubLen) != 1 || pubLen != keySize)
        return std::string("cannot read the public key");
    // Added before signing, so that the signature covers the key too; parse relies on the key
    // being the last signed line.
    text += "key " + hex(pub, pubLen) + "\n";
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char sig[signatureSize];
    std::size_t sigLen = sizeof sig;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &sigLen, reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1)
        return std::string("cannot sign");
    text += "signature " + hex(sig, sigLen) + "\n";
    return std::nullopt;
}

bool isFolder(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Through a descriptor: a confined process may not read attributes by path (see the sandbox).
std::optional<std::string> readAttribute(const std::string& path) {
    const auto file = ns::RegularFile::open(path, maxFileBytes);
    if (!file) return std::nullopt;
    // Linux lets an extended attribute hold at most 64 KiB, so one call is enough. A failure to
    // read it gives nullopt, which verify reports as unsigned_.
    std::string buf(65536, '\0');
    const ssize_t n = ::fgetxattr(file->fileDescriptor(), attributeName, buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

std::optional<std::string> readFile(const std::string& path) {
    const auto bytes = ns::readRegularFile(path, maxResourcesBytes);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

Result compare(const std::map<std::string, std::string>& sealed, const std::map<std::string, std::string>& now) {
    // The value holds both kind and hash, so a file replaced by a link counts as changed. Only the
    // first difference is reported, with missing and changed entries ahead of added ones.
    for (const auto& [path, what] : sealed) {
        auto it = now.find(path);
        if (it == now.end()) return {Verdict::badResource, "missing: " + path};
        if (it->second != what) return {Verdict::badResource, "changed: " + path};
    }
    for (const auto& [path, what] : now)
        if (!sealed.count(path)) return {Verdict::badResource, "added: " + path};
    return {Verdict::valid, {}};
}

} // namespace

std::optional<std::string> bundleFor(const std::string& path) {
    // A folder counts as a bundle even without a signature; verify then finds no text and answers
    // unsigned_.
    if (isFolder(path)) return path;
    // ".../X/Contents/MacOS/name": the program of bundle X, when X carries a bundle signature.
    const auto cut = path.rfind("/Contents/MacOS/");
    // 16 is the length of "/Contents/MacOS/". For /A/X/Contents/MacOS/run cut is 4 and the bundle
    // /A/X; a further slash, as in MacOS/lib/run, gives nullopt.
    if (cut == std::string::npos || path.find('/', cut + 16) != std::string::npos) return std::nullopt;
    const std::string bundle = path.substr(0, cut);
    struct stat st{};
    if (::stat((bundle + "/" + resourcesPath).c_str(), &st) == 0) return bundle;
    return std::nullopt;
}

std::optional<std::string> sign(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return "no such file: " + path;
    if (S_ISDIR(st.st_mode)) {
        std::map<std::string, std::string> entries;
        if (auto e = listFolder(path, {}, entries)) return e;
        std::string text = body(entries);
        if (auto e = signText(text)) return e;
        const std::string folder = path + "/Contents/_CodeSignature";
        ::mkdir((path + "/Contents").c_str(), 0755);
        // The folder may be there from an earlier signing. The result of the mkdir before is not
        // looked at, since without Contents this one fails as well.
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return "cannot make " + folder;
        // The text is written beside the target and moved over it, so a reader finds either the
        // old text or the new one. The inner block closes the file before the move.
        const std::string target = path + "/" + resourcesPath, temporary = target + ".new";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << text;
            if (!out.flush()) return "cannot write " + temporary;
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) return "cannot write " + target;
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) return "not a file or folder: " + path;
    auto dg = sha256OfFile(path);
    if (!dg.hex) return dg.error;
    // A single file has one entry, named "." in place of a path. Its attribute is not part of its
    // content, so setting it leaves the hash right.
    std::string text = body({{".", "file " + *dg.hex}});
    if (auto e = signText(text)) return e;
    if (::setxattr(path.c_str(), attributeName, text.data(), text.size(), 0) != 0)
        return "cannot set the signature attribute on " + path + ": " + std::strerror(errno);
    return std::nullopt;
}

Result verify(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return {Verdict::notFound, "no such file: " + path};
    // A program directly in a signed bundle's MacOS folder is checked as the whole bundle, so a
    // change to another file there fails it too.
    if (auto bundle = bundleFor(path)) {
        auto text = readFile(*bundle + "/" + resourcesPath);
        if (!text) return {Verdict::unsigned_, "no " + std::string(resourcesPath)};
        auto parsed = parse(*text);
        if (!parsed) return {Verdict::badSignature, "the signature cannot be read"};
        if (!verifies(*parsed)) return {Verdict::badSignature, "the signature does not verify"};
        std::map<std::string, std::string> now;
        if (auto e = listFolder(*bundle, {}, now)) return {Verdict::badResource, *e};
        return compare(parsed->entries, now);
    }
    if (!S_ISREG(st.st_mode)) return {Verdict::badResource, "not a file or folder: " + path};
    auto text = readAttribute(path);
    if (!text) return {Verdict::unsigned_, "no signature attribute"};
    auto parsed = parse(*text);
    if (!parsed) return {Verdict::badSignature, "the signature cannot be read"};
    if (!verifies(*parsed)) return {Verdict::badSignature, "the signature does not verify"};
    auto dg = sha256OfFile(path);
    if (!dg.hex) return {Verdict::badResource, dg.error};
    // The sealed text must hold the "." entry and nothing else; a text made for a bundle ends here
    // as badResource.
    return compare(parsed->entries, {{".", "file " + *dg.hex}});
}

} // namespace sec::CodeSignature
