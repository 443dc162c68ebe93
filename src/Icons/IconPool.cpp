// Pixel pools over unlinked temporary files (or anonymous memory).

#include "Icons/IconPool.h"

#include "Dispatch/Queue.h"
#include "Foundation/FileManager.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace corvane {

namespace {

// Bytes a file may have queued before callers wait for them to be written: a few batches of large
// icons, so drawing never outruns the writes by more than this much memory.
constexpr std::size_t writeBacklog = 16u << 20;

// Scratch kept for the next pictures, and how long they keep it once copies stop.
constexpr std::size_t spareBytes = 8u << 20;
constexpr double spareSeconds = 1;

// Positional writes until all `length` bytes are in; interrupted calls are repeated.
bool writeAll(int fd, const void* bytes, std::size_t length, std::size_t offset)
{
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    std::size_t written = 0;
    while (written < length) {
        const ssize_t n = ::pwrite(fd, from + written, length - written, static_cast<off_t>(offset + written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

struct IconPool::Writes::State {
    std::mutex lock; // guards pending and failed
    std::condition_variable done;
    std::size_t pending = 0;
    bool failed = false;
};

IconPool::Writes::Writes() : state_(std::make_shared<State>()) {}

IconPool::Writes::~Writes()
{
    if (state_)
        wait();
}

bool IconPool::Writes::wait()
{
    if (!state_)
        return true; // moved from: nothing was handed over with it
    std::unique_lock guard(state_->lock);
    state_->done.wait(guard, [&] { return state_->pending == 0; });
    return !state_->failed;
}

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
    // Queued copies, written one at a time in the order they came by whichever caller found
    // nobody writing this file: many threads writing one file at once wait on each other in
    // the system, and take longer than one; a caller that is already running starts at once,
    // where a writer thread of its own would first have to be woken.
    struct Copy {
        Bytes bytes;
        std::size_t length = 0;
        std::size_t offset = 0;
        std::shared_ptr<Writes::State> writes;
    };
    std::mutex queueLock; // guards queue, writing and backlog
    std::condition_variable caughtUp;
    std::deque<Copy> queue;
    bool writing = false;    // a caller is writing the queue out
    std::size_t backlog = 0; // bytes queued and not yet written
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
    if (!bytes)
        return nullptr;
    const Taken taken = claim(length);
    if (!taken.file)
        return nullptr;

    // The slot is ours alone until the provider exists, so the copy runs unlocked.
    const std::size_t offset = slotLength_ * taken.index;
    if (taken.file->fd < 0) {
        std::memcpy(static_cast<std::uint8_t*>(taken.file->base) + offset, bytes, length);
    } else if (!writeAll(taken.file->fd, bytes, length, offset)) {
        // The mapping is read-only; the pixels reach it through the file.
        freeSlot(taken.file, taken.index);
        return nullptr;
    }
    return handOut(taken, length);
}

std::shared_ptr<cg::DataProvider> IconPool::provider(Bytes bytes, std::size_t length, Writes& writes)
{
    if (!bytes || !writes.state_)
        return nullptr;
    const Taken taken = claim(length);
    if (!taken.file)
        return nullptr;
    const std::size_t offset = slotLength_ * taken.index;
    if (taken.file->fd < 0) {
        std::memcpy(static_cast<std::uint8_t*>(taken.file->base) + offset, bytes.get(), length);
        keepSpare(std::move(bytes));
        return handOut(taken, length);
    }
    // The provider comes first: a slot freed again must have no write still queued to it.
    auto provider = handOut(taken, length);
    if (!provider)
        return nullptr;

    {
        std::lock_guard guard(writes.state_->lock);
        writes.state_->pending += 1;
    }
    File& file = *taken.file;
    {
        std::unique_lock guard(file.queueLock);
        // Someone is writing whenever anything is queued, so this wait ends.
        file.caughtUp.wait(guard, [&] { return file.backlog == 0 || file.backlog + length <= writeBacklog; });
        file.backlog += length;
        file.queue.push_back({std::move(bytes), length, offset, writes.state_});
        if (file.writing)
            return provider;
        file.writing = true;
    }
    writeQueue(file);
    return provider;
}

void IconPool::writeQueue(File& file)
{
    std::unique_lock guard(file.queueLock);
    while (!file.queue.empty()) {
        File::Copy copy = std::move(file.queue.front());
        file.queue.pop_front();
        guard.unlock();

        const bool ok = writeAll(file.fd, copy.bytes.get(), copy.length, copy.offset);
        keepSpare(std::move(copy.bytes));
        {
            std::lock_guard written(copy.writes->lock);
            copy.writes->pending -= 1;
            copy.writes->failed = copy.writes->failed || !ok;
        }
        copy.writes->done.notify_all();

        guard.lock();
        file.backlog -= copy.length;
        file.caughtUp.notify_all();
    }
    file.writing = false;
    guard.unlock();

    // Once copies stop coming for a while, the kept scratch goes back; one timer at a time.
    std::uint64_t given;
    {
        std::lock_guard spares(sparesLock_);
        if (sparesTimed_ || spares_.empty())
            return;
        sparesTimed_ = true;
        given = sparesGiven_;
    }
    dropSparesLater(given);
}

void IconPool::dropSparesLater(std::uint64_t given)
{
    dispatch::global(dispatch::QoS::utility).asyncAfter(spareSeconds, [weak = weak_from_this(), given] {
        if (auto alive = weak.lock())
            alive->dropSparesUnless(given);
    });
}

IconPool::Bytes IconPool::scratch(std::size_t length)
{
    if (length > slotLength_)
        return nullptr;
    Bytes bytes;
    {
        std::lock_guard guard(sparesLock_);
        if (!spares_.empty()) {
            bytes = std::move(spares_.back());
            spares_.pop_back();
        }
    }
    if (bytes) {
        std::memset(bytes.get(), 0, length);
        return bytes;
    }
    return Bytes(std::calloc(1, slotLength_), Free{slotLength_});
}

void IconPool::keepSpare(Bytes bytes)
{
    if (!bytes || bytes.get_deleter().capacity != slotLength_)
        return;
    std::lock_guard guard(sparesLock_);
    sparesGiven_ += 1;
    if (spares_.size() < std::max<std::size_t>(2, spareBytes / slotLength_))
        spares_.push_back(std::move(bytes));
}

void IconPool::dropSparesUnless(std::uint64_t given)
{
    std::vector<Bytes> dropped; // freed after the lock
    std::uint64_t now;
    {
        std::lock_guard guard(sparesLock_);
        now = sparesGiven_;
        if (now == given) {
            dropped.swap(spares_);
            sparesTimed_ = false;
            return;
        }
    }
    // Copies came meanwhile: look again a while after them.
    dropSparesLater(now);
}

std::shared_ptr<cg::DataProvider> IconPool::handOut(const Taken& taken, std::size_t length)
{
    auto* const place = static_cast<std::uint8_t*>(taken.file->base) + slotLength_ * taken.index;
    auto slot = std::make_shared<Slot>(shared_from_this(), taken.file, taken.index);
    // The provider holds the slot; its release (at the last holder) frees it.
    return cg::DataProvider::make(place, length, [slot]() mutable { slot.reset(); });
}

IconPool::Taken IconPool::claim(std::size_t length)
{
    if (length == 0 || length > slotLength_)
        return {};
    std::lock_guard guard(lock_);
    return takeSlot();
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
