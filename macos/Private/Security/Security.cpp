/*
 * Hands out static code objects as raw handles and answers validity questions about them through
 * the CodeSignature module. Creating one checks that the path exists and files a record under its
 * own address in a mutex-guarded registry. Checking looks the handle up, copies its path and maps
 * the verdict to a status code; releasing drops the record. The user-interaction flag is separate:
 * an atomic that is only stored and read back here.
 */
#include "Security.h"

#include "CodeSignature.h"

#include <sys/stat.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

struct StaticCode {
    std::string path;
};

// Code objects live here until released; a pointer we never handed out is not ours to free.
struct Registry {
    std::mutex mutex;
    std::map<const void*, std::unique_ptr<StaticCode>> codes;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::atomic<bool> gInteractionAllowed{true};

} // namespace

extern "C" OSStatus SecStaticCodeCreateWithPath(const char* path, std::uint32_t, SecStaticCodeRef* staticCode) {
    if (!path || !staticCode) return errSecParam;
    *staticCode = nullptr;
    struct stat st{};
    if (::stat(path, &st) != 0) return errSecCSStaticCodeNotFound;
    auto code = std::make_unique<StaticCode>(StaticCode{path});
    // The address is taken before the move into the map, since code is null afterwards; it serves
    // as both key and handle.
    void* handle = code.get();
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.codes.emplace(handle, std::move(code));
    *staticCode = handle;
    return errSecSuccess;
}

// Every check is strict (nested code and every file), so the flags change nothing.
extern "C" OSStatus SecStaticCodeCheckValidity(SecStaticCodeRef staticCode, std::uint32_t, const void* requirement) {
    if (requirement) return errSecParam;  // requirements are not modelled; never pass one unchecked
    std::string path;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.codes.find(staticCode);
        if (it == r.codes.end()) return errSecParam;
        // Copied so that verification runs without the registry lock, and a CFRelease meanwhile
        // cannot take the string away.
        path = it->second->path;
    }
    using sec::CodeSignature::Verdict;
    switch (sec::CodeSignature::verify(path).verdict) {
    case Verdict::valid: return errSecSuccess;
    case Verdict::unsigned_: return errSecCSUnsigned;
    case Verdict::badSignature: return errSecCSSignatureFailed;
    case Verdict::badResource: return errSecCSBadResource;
    case Verdict::notFound: return errSecCSStaticCodeNotFound;
    }
    return errSecCSSignatureFailed;
}

extern "C" OSStatus SecKeychainSetUserInteractionAllowed(unsigned char state) {
    gInteractionAllowed.store(state != 0);
    return errSecSuccess;
}

extern "C" OSStatus SecKeychainGetUserInteractionAllowed(unsigned char* state) {
    if (!state) return errSecParam;
    *state = gInteractionAllowed.load() ? 1 : 0;
    return errSecSuccess;
}

extern "C" void CFRelease(const void* object) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Erasing by key makes an unknown or null pointer a no-op.
    r.codes.erase(object);
}
