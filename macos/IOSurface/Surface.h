#pragma once
// Shared pixel memory (IOSurface): a fixed geometry over a memfd mapping, so the same pixels can
// be shown by a layer, read by an image without a copy, and handed to another process by file
// descriptor. The geometry and the modification seed live in a header page of the mapping, so a
// process that imports the descriptor sees the same surface, seed included.

#include "Foundation/Value.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace io {

using SurfaceID = std::uint32_t;
using Return = int;  // kern_return_t style: 0 is success

inline constexpr Return returnSuccess = 0;
inline constexpr Return returnNotLocked = static_cast<int>(0xE00002CD);
inline constexpr Return returnBadArgument = static_cast<int>(0xE00002C2);

constexpr std::uint32_t fourCC(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

namespace pixelformat {
inline constexpr std::uint32_t bgra = fourCC("BGRA");            // 0x42475241, 8-bit B G R A
inline constexpr std::uint32_t rgbaHalf = fourCC("RGhA");        // 0x52476841, 16-bit float R G B A
inline constexpr std::uint32_t twoComponent8 = fourCC("2C08");   // 0x32433038, grey then alpha
inline constexpr std::uint32_t oneComponent8 = fourCC("L008");   // 0x4C303038, one byte
} // namespace pixelformat

enum LockOptions : std::uint32_t {
    lockReadOnly = 1,
    lockAvoidSync = 2,
};

// Attached-value keys.
inline constexpr std::string_view colorSpaceKey = "IOSurfaceColorSpace";
inline constexpr std::string_view nameKey = "IOSurfaceName";

struct SurfaceProperties {
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t bytesPerElement = 4;
    std::size_t bytesPerRow = 0;      // 0: width × bytesPerElement rounded up to 64
    std::uint32_t pixelFormat = 0;
    std::size_t allocSize = 0;        // 0: bytesPerRow × height rounded up to 16 KiB
};

class Surface final : public std::enable_shared_from_this<Surface> {
public:
    // IOSurfaceCreate. Null for zero sizes, a row shorter than width × bytesPerElement, an
    // allocation smaller than the rows, or when memory cannot be had (or creation is made to
    // fail for a test). Memory starts zeroed.
    static std::shared_ptr<Surface> make(const SurfaceProperties& properties);
    // A surface over a descriptor another process exported. The descriptor is duplicated;
    // the caller keeps its own. Null when it is not a surface's memory.
    static std::shared_ptr<Surface> importFd(int fd);
    // IOSurfaceLookup: a live surface of this process by id; null when gone.
    static std::shared_ptr<Surface> lookup(SurfaceID id);
    static void setCreationFailsForTesting(bool fails);
    // New surfaces hold this byte everywhere instead of zeros, as recycled memory would; the
    // platform never promises that a new surface is clear. No byte gives zeros again.
    static void setFreshFillForTesting(std::optional<std::uint8_t> fill);

    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    SurfaceID id() const { return id_; }
    std::size_t width() const;
    std::size_t height() const;
    std::size_t bytesPerElement() const;
    std::size_t bytesPerRow() const;
    std::uint32_t pixelFormat() const;
    std::size_t allocSize() const;
    void* baseAddress() const { return pixels_; }

    // Locks nest; a write lock's unlock counts one modification (the seed grows). The seed
    // out-parameters receive the seed after the call. Unlock without a lock: returnNotLocked.
    Return lock(std::uint32_t options = 0, std::uint32_t* seed = nullptr);
    Return unlock(std::uint32_t options = 0, std::uint32_t* seed = nullptr);
    bool isLocked() const;
    int lockCount() const;
    std::uint32_t seed() const;

    // Attached values (in this process).
    void setValue(std::string_view key, ns::Value value);
    std::optional<ns::Value> value(std::string_view key) const;
    void removeValue(std::string_view key);

    // A new descriptor of the memory for another process (the caller closes it); -1 when it has
    // none (made while the process was out of descriptors) or on failure.
    int exportFd() const;

    struct Header;
    Surface(int fd, void* mapping, std::size_t mappingLength);

private:
    int fd_;
    void* mapping_;
    std::size_t mappingLength_;
    Header* header_;
    std::uint8_t* pixels_;
    SurfaceID id_;
    mutable std::mutex lock_;  // guards locks_ and values_
    int locks_ = 0;
    std::map<std::string, ns::Value, std::less<>> values_;
};

} // namespace io
