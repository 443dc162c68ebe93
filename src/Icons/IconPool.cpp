// Pixel pools over unlinked temporary files (or anonymous memory).

#include "Icons/IconPool.h"

#include "Foundation/FileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace corvane {

// One backing file or block of anonymous memory of 128 slots.
class IconPool::File final {
public:
    File(void* base, std::size_t length, int fd) : base(base), length(length), fd(fd) {}
    ~File()
    {
        ::munmap(base, length);
        if (fd >= 0)
            ::close(fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    void* const base;
    const std::size_t length;
    const int fd; // read-write descriptor of the file; -1 for anonymous memory
    // Guarded by the pool's lock.
    std::vector<bool> held = std::vector<bool>(slotsPerFile, false);
    std::size_t count = 0;
};

// The owner of one handed-out slot. It keeps its file mapped and its pool alive, so a picture
// outlives a pool its owner has dropped.
class IconPool::Slot final {
public:
    Slot(std::shared_ptr<IconPool> pool, std::shared_ptr<File> file, std::size_t index)
        : pool(std::move(pool)), file(std::move(file)), index(index)
    {
    }
    ~Slot() { pool->freeSlot(file, index); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    const std::shared_ptr<IconPool> pool;
    const std::shared_ptr<File> file;
    const std::size_t index;
};

std::size_t IconPool::wholePages(std::size_t bytes)
{
    static const std::size_t page = [] {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
    }();
    return (bytes + page - 1) / page * page;
}

IconPool::IconPool(std::string label, std::size_t slotLength)
    : slotLength_(slotLength), label_(std::move(label))
{
}

std::shared_ptr<IconPool> IconPool::make(std::string label, std::size_t bytes)
{
    return std::make_shared<IconPool>(std::move(label), wholePages(std::max<std::size_t>(bytes, 1)));
}

std::shared_ptr<cg::DataProvider> IconPool::provider(const void* bytes, std::size_t length)
{
    if (!bytes || length == 0 || length > slotLength_)
        return nullptr;
    Taken taken;
    {
        std::lock_guard guard(lock_);
        taken = takeSlot();
    }
    if (!taken.file)
        return nullptr;

    // The slot is ours alone until the provider exists, so the copy runs unlocked.
    const std::size_t offset = slotLength_ * taken.index;
    auto* const base = static_cast<std::uint8_t*>(taken.file->base);
    if (taken.file->fd < 0) {
        std::memcpy(base + offset, bytes, length);
    } else {
        // The mapping is read-only; the pixels reach it through the file.
        const auto* from = static_cast<const std::uint8_t*>(bytes);
        std::size_t written = 0;
        while (written < length) {
            const ssize_t n = ::pwrite(taken.file->fd, from + written, length - written,
                                       static_cast<off_t>(offset + written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                freeSlot(taken.file, taken.index);
                return nullptr;
            }
            written += static_cast<std::size_t>(n);
        }
    }

    auto slot = std::make_shared<Slot>(shared_from_this(), taken.file, taken.index);
    // The provider holds the slot; its release (at the last holder) frees it.
    return cg::DataProvider::make(base + offset, length, [slot]() mutable { slot.reset(); });
}

IconPool::Taken IconPool::takeSlot()
{
    for (const auto& file : files_) {
        if (file->count >= slotsPerFile)
            continue;
        const auto it = std::find(file->held.begin(), file->held.end(), false);
        const auto index = static_cast<std::size_t>(it - file->held.begin());
        file->held[index] = true;
        file->count += 1;
        return {file, index};
    }
    auto file = makeFile();
    if (!file)
        return {};
    files_.push_back(file);
    file->held[0] = true;
    file->count = 1;
    return {file, 0};
}

std::shared_ptr<IconPool::File> IconPool::makeFile() const
{
    const std::size_t length = slotLength_ * slotsPerFile;

    std::string directory = ns::temporaryDirectoryPath();
    if (directory.empty())
        directory = "/tmp/";
    std::string path = directory;
    if (path.back() != '/')
        path += '/';
    path += label_ + ".XXXXXX";

    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) {
        void* base = MAP_FAILED;
        if (::ftruncate(fd, static_cast<off_t>(length)) == 0) {
            const int readOnly = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (readOnly >= 0) {
                base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, readOnly, 0);
                ::close(readOnly);
            }
        }
        ::unlink(path.c_str());
        if (base != MAP_FAILED && base != nullptr)
            return std::make_shared<File>(base, length, fd);
        ::close(fd);
    }

    void* anon = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_ANONYMOUS | MAP_PRIVATE, -1, 0);
    if (anon == MAP_FAILED || anon == nullptr)
        return nullptr;
    return std::make_shared<File>(anon, length, -1);
}

void IconPool::freeSlot(const std::shared_ptr<File>& file, std::size_t index)
{
    std::lock_guard guard(lock_);
    if (index < file->held.size() && file->held[index]) {
        file->held[index] = false;
        file->count -= 1;
        if (file->count > 0)
            return;
    } else if (file->count > 0) {
        return;
    }
    // The file itself goes with its last reference, normally the freeing slot.
    std::erase(files_, file);
}

IconPool::Stats IconPool::stats() const
{
    std::lock_guard guard(lock_);
    Stats s;
    s.files = files_.size();
    for (const auto& file : files_) {
        s.held += file->count;
        s.mapped += file->length;
        if (file->fd < 0)
            s.anonymous += file->length;
    }
    return s;
}

} // namespace corvane
