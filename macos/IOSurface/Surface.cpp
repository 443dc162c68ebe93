// Surfaces over memfd mappings.

#include "IOSurface/Surface.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace io {

// The first page of the mapping; the pixels follow on the next page boundary.
struct Surface::Header {
    // This layout is shared between processes: importFd reads these fields from memory another
    // process wrote, so changing their order or width breaks the exchange.
    std::uint64_t magic;
    std::uint64_t width, height, bytesPerElement, bytesPerRow, allocSize;
    std::uint32_t pixelFormat;
    // Atomic because several processes, or several Surface objects over the same memory, may raise
    // it, and each object's own mutex does not cover the others.
    std::atomic<std::uint32_t> seed;
};

namespace {

constexpr std::uint64_t magicValue = 0x43565346'53555246ull;  // "CVSFSURF"
std::atomic<bool> creationFails{false};
// An int and not a byte, so that -1 stays distinct from all fill values 0 to 255.
std::atomic<int> freshFill{-1}; // -1: the zeros a new mapping holds

std::mutex registryMutex;
// Never destroyed: queue threads may still let surfaces go while the process exits.
std::unordered_map<SurfaceID, std::weak_ptr<Surface>>& registry() {
    // Holds weak references, so being listed does not keep a surface alive.
    static auto& map = *new std::unordered_map<SurfaceID, std::weak_ptr<Surface>>;
    return map;
}
std::atomic<SurfaceID> nextID{1};

std::size_t pageSize() { return std::size_t(sysconf(_SC_PAGESIZE)); }

// Every surface keeps its memfd open so it can be exported later; a picture cache holds
// hundreds of surfaces, so the soft descriptor limit is raised to the hard one once.
void raiseDescriptorLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct rlimit lim {};
        // A failure here is ignored; make can still fall back to anonymous memory when descriptors
        // run out.
        if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
            lim.rlim_cur = lim.rlim_max;
            setrlimit(RLIMIT_NOFILE, &lim);
        }
    });
}
// Rounds up to a multiple of `to`, which must not be zero: 400 to 64 gives 463 / 64 = 7, so 448.
std::size_t roundUp(std::size_t v, std::size_t to) { return (v + to - 1) / to * to; }

std::shared_ptr<Surface> enlist(std::shared_ptr<Surface> s) {
    std::lock_guard guard(registryMutex);
    registry()[s->id()] = s;
    return s;
}

} // namespace

// Takes over the descriptor and the mapping, which the destructor releases. The id is new for each
// object, so importing the same memory twice gives two ids.
Surface::Surface(int fd, void* mapping, std::size_t mappingLength)
    : fd_(fd), mapping_(mapping), mappingLength_(mappingLength), header_(static_cast<Header*>(mapping)),
      pixels_(static_cast<std::uint8_t*>(mapping) + pageSize()), id_(nextID.fetch_add(1)) {}

Surface::~Surface() {
    {
        std::lock_guard guard(registryMutex);
        auto it = registry().find(id_);
        // The surface's own weak reference has already expired when its destructor runs. The test
        // leaves the entry alone should it refer to a live surface.
        if (it != registry().end() && it->second.expired()) registry().erase(it);
    }
    munmap(mapping_, mappingLength_);
    if (fd_ >= 0) close(fd_);
}

void Surface::setCreationFailsForTesting(bool fails) { creationFails.store(fails); }

void Surface::setFreshFillForTesting(std::optional<std::uint8_t> fill) { freshFill.store(fill ? int(*fill) : -1); }

std::shared_ptr<Surface> Surface::make(const SurfaceProperties& p) {
    if (creationFails.load()) return nullptr;
    if (p.width == 0 || p.height == 0 || p.bytesPerElement == 0) return nullptr;
    if (p.width > (1u << 16) || p.height > (1u << 16) || p.bytesPerElement > 64) return nullptr;
    // For 100 × 50 at 4 bytes with defaults: minRow is 400, bpr 448, rows 22400 and alloc 32768.
    // With 4096-byte pages, length is 4096 + 32768 = 36864.
    const std::size_t minRow = p.width * p.bytesPerElement;
    const std::size_t bpr = p.bytesPerRow ? p.bytesPerRow : roundUp(minRow, 64);
    if (bpr < minRow) return nullptr;
    const std::size_t rows = bpr * p.height;
    const std::size_t alloc = p.allocSize ? p.allocSize : roundUp(rows, 16384);
    if (alloc < rows) return nullptr;
    const std::size_t length = pageSize() + roundUp(alloc, pageSize());
    raiseDescriptorLimit();
    int fd = memfd_create("IOSurface", MFD_CLOEXEC);
    // A memfd starts with size zero and must be sized before its pages can be used. If that fails,
    // creation fails; the anonymous fallback is only for a missing descriptor.
    if (fd >= 0 && ftruncate(fd, off_t(length)) != 0) {
        close(fd);
        return nullptr;
    }
    // Out of descriptors: still a surface, in anonymous shared memory that cannot be exported.
    void* map = fd >= 0 ? mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                        : mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        if (fd >= 0) close(fd);
        return nullptr;
    }
    // The header is constructed in place at the start of the mapping, and its seed starts at 1.
    auto* h = new (map) Header{};
    h->magic = magicValue;
    h->width = p.width;
    h->height = p.height;
    h->bytesPerElement = p.bytesPerElement;
    h->bytesPerRow = bpr;
    h->allocSize = alloc;
    h->pixelFormat = p.pixelFormat;
    h->seed.store(1);
    // Fills only the pixel area, leaving the header page intact.
    if (const int fill = freshFill.load(); fill >= 0)
        std::memset(static_cast<std::uint8_t*>(map) + pageSize(), fill, alloc);
    return enlist(std::make_shared<Surface>(fd, map, length));
}

std::shared_ptr<Surface> Surface::importFd(int fd) {
    struct stat st {};
    // The file must reach at least one byte past the header page, so that the header can be read
    // at all.
    if (fd < 0 || fstat(fd, &st) != 0 || std::size_t(st.st_size) < pageSize() + 1) return nullptr;
    // The surface closes its descriptor when it goes, so it needs one of its own.
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return nullptr;
    const std::size_t length = std::size_t(st.st_size);
    void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, own, 0);
    if (map == MAP_FAILED) {
        close(own);
        return nullptr;
    }
    const auto* h = static_cast<const Header*>(map);
    // Everything in the header came from another process: check it against the mapping.
    const bool sane = h->magic == magicValue && h->width > 0 && h->height > 0 && h->bytesPerElement > 0 &&
                      h->width <= (1u << 16) && h->height <= (1u << 16) &&
                      h->bytesPerRow >= h->width * h->bytesPerElement && h->allocSize >= h->bytesPerRow * h->height &&
                      pageSize() + h->allocSize <= length;
    if (!sane) {
        // No Surface owns the mapping and the duplicate yet, so both are released by hand.
        munmap(map, length);
        close(own);
        return nullptr;
    }
    // The seed carries on from its shared value, while the id, lock count and attached values
    // start afresh for this object.
    return enlist(std::make_shared<Surface>(own, map, length));
}

std::shared_ptr<Surface> Surface::lookup(SurfaceID id) {
    std::lock_guard guard(registryMutex);
    auto it = registry().find(id);
    // Gives null for a surface whose last reference is gone, even if its destructor has not yet
    // removed the entry.
    return it == registry().end() ? nullptr : it->second.lock();
}

std::size_t Surface::width() const { return std::size_t(header_->width); }
std::size_t Surface::height() const { return std::size_t(header_->height); }
std::size_t Surface::bytesPerElement() const { return std::size_t(header_->bytesPerElement); }
std::size_t Surface::bytesPerRow() const { return std::size_t(header_->bytesPerRow); }
std::uint32_t Surface::pixelFormat() const { return header_->pixelFormat; }
std::size_t Surface::allocSize() const { return std::size_t(header_->allocSize); }
std::uint32_t Surface::seed() const { return header_->seed.load(); }

// Counts a lock without excluding other holders: the mutex is held only during the call, so a
// second lock returns at once with a count of 2. Unknown option bits are refused before anything
// changes.
Return Surface::lock(std::uint32_t options, std::uint32_t* seed) {
    if (options & ~std::uint32_t(lockReadOnly | lockAvoidSync)) return returnBadArgument;
    std::lock_guard guard(lock_);
    ++locks_;
    if (seed) *seed = header_->seed.load();
    return returnSuccess;
}

Return Surface::unlock(std::uint32_t options, std::uint32_t* seed) {
    std::lock_guard guard(lock_);
    if (locks_ == 0) return returnNotLocked;
    --locks_;
    // The options passed here decide whether the seed grows: from seed 1, a write unlock gives 2
    // and a read-only one leaves 1. This happens before the seed is reported, so the caller sees
    // the new value.
    if (!(options & lockReadOnly)) header_->seed.fetch_add(1);
    if (seed) *seed = header_->seed.load();
    return returnSuccess;
}

bool Surface::isLocked() const {
    std::lock_guard guard(lock_);
    return locks_ > 0;
}

int Surface::lockCount() const {
    std::lock_guard guard(lock_);
    return locks_;
}

void Surface::setValue(std::string_view key, ns::Value value) {
    std::lock_guard guard(lock_);
    values_.insert_or_assign(std::string(key), std::move(value));
}

// Returns the value itself and not a reference into the map, which another thread could replace
// once the mutex is released.
std::optional<ns::Value> Surface::value(std::string_view key) const {
    std::lock_guard guard(lock_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void Surface::removeValue(std::string_view key) {
    std::lock_guard guard(lock_);
    // Finding first lets the string_view key be used without building a string.
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

// The duplicate refers to the same memory, so writes through either mapping are seen by both, and
// it stays valid after this surface is gone.
int Surface::exportFd() const { return fd_ < 0 ? -1 : fcntl(fd_, F_DUPFD_CLOEXEC, 0); }

} // namespace io
