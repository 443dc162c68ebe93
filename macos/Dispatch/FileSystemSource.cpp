/*
 * Turns inotify events into event handler calls on a queue. resume registers a source with the
 * process-wide Watcher, whose thread reads events, finds the sources by watch number and calls
 * deliver on each. deliver translates the inotify bits to FileEvent bits, and post filters them by
 * the source's mask and merges them until one queued block hands them to the handler. The
 * Watcher's mutex guards the table of sources, each source's own mutex guards its state, and
 * handlers run with neither held.
 */
#include "FileSystemSource.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace dispatch {

namespace {

// Adding a watch for an inode already watched replaces its mask, so all sources use this one and
// filter later in post. IN_CLOSE_WRITE yields no event by itself; it only prompts another look at
// the size.
constexpr std::uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_CREATE | IN_DELETE |
                                     IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE;

// One inotify descriptor and one reading thread for the process. inotify gives one watch per
// inode, so several sources on the same file share a watch number.
class Watcher {
public:
    static Watcher& shared()
    {
        static Watcher* const w = [] {
            alignas(Watcher) static unsigned char storage[sizeof(Watcher)];
            return ::new (storage) Watcher();
        }();
        return *w;
    }

    // Returns the watch number, or -1 when inotify could not be set up or refuses the watch; such
    // a source hears nothing.
    int add(int descriptor, const std::shared_ptr<FileSystemSource>& source)
    {
        if (fd_ < 0)
            return -1;
        // inotify takes a path, and this one leads to the file the descriptor has open, even if it
        // has been renamed since.
        const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
        std::lock_guard lock(mutex_);
        // Adding the watch and listing the source happen under one lock, so the reading thread
        // cannot look up an early event before its source is in the table.
        const int wd = inotify_add_watch(fd_, path.c_str(), kWatchMask);
        if (wd < 0)
            return -1;
        sources_[wd].push_back(source);
        return wd;
    }

    void remove(int wd, const FileSystemSource* source)
    {
        std::lock_guard lock(mutex_);
        auto it = sources_.find(wd);
        if (it == sources_.end())
            return;
        // Expired entries must go too: when the destructor calls this, the source's weak_ptr can
        // no longer be locked, so comparing pointers would not find it.
        std::erase_if(it->second, [&](const std::weak_ptr<FileSystemSource>& w) {
            auto s = w.lock();
            return !s || s.get() == source;
        });
        // The kernel watch goes only with its last source: of two sources on one file, cancelling
        // the first leaves a list of one and the watch in place.
        if (it->second.empty()) {
            sources_.erase(it);
            inotify_rm_watch(fd_, wd);
        }
    }

private:
    Watcher() : fd_(inotify_init1(IN_CLOEXEC))
    {
        if (fd_ >= 0)
            std::thread([this] { run(); }).detach();
    }

    void run()
    {
        // Aligned because the bytes are read in place as inotify_event, and large enough for 16
        // events with names of the greatest length.
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events vary in size: each header is followed by `len` bytes of name, padding
                // included, so the next event starts after both.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                // Declared outside the locked block, so delivery and the release of these
                // references happen unlocked. If one turns out to be the last, the source's
                // destructor calls remove, which takes the same mutex.
                std::vector<std::shared_ptr<FileSystemSource>> targets;
                {
                    std::lock_guard lock(mutex_);
                    if (auto it = sources_.find(event->wd); it != sources_.end())
                        for (auto& w : it->second)
                            if (auto s = w.lock())
                                targets.push_back(std::move(s));
                    // The kernel has ended this watch, for instance because the inode is gone, so
                    // its number will bring no more events.
                    if (event->mask & IN_IGNORED)
                        sources_.erase(event->wd);
                }
                // A named event is about an entry of a watched folder, not the folder itself.
                const bool aboutEntry = event->len > 0;
                for (auto& s : targets)
                    s->deliver(event->mask, aboutEntry);
            }
        }
    }

    const int fd_;
    std::mutex mutex_;
    std::map<int, std::vector<std::weak_ptr<FileSystemSource>>> sources_;
};

long long sizeOf(int descriptor)
{
    struct stat st {};
    return fstat(descriptor, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

} // namespace

std::shared_ptr<FileSystemSource> FileSystemSource::make(int descriptor, unsigned mask, Queue& queue)
{
    return std::make_shared<FileSystemSource>(descriptor, mask, queue);
}

// The size is taken at creation, so growth between creation and the first event after resume still
// counts as extend.
FileSystemSource::FileSystemSource(int descriptor, unsigned mask, Queue queue)
    : descriptor_(descriptor), mask_(mask), queue_(std::move(queue)), lastSize_(sizeOf(descriptor))
{
}

FileSystemSource::~FileSystemSource()
{
    if (watch_ >= 0)
        Watcher::shared().remove(watch_, this);
}

// The queued block reads the handler when it runs, so a replacement also applies to events already
// on their way. After cancel the new handler is ignored.
void FileSystemSource::setEventHandler(std::function<void()> handler)
{
    std::lock_guard lock(mutex_);
    if (!cancelled_)
        handler_ = std::move(handler);
}

void FileSystemSource::setCancelHandler(std::function<void()> handler)
{
    std::lock_guard lock(mutex_);
    if (!cancelled_)
        cancelHandler_ = std::move(handler);
}

void FileSystemSource::resume()
{
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || resumed_)
            return;
        // Set before the watch is added, because events can arrive at once and post discards them
        // while the source is not resumed.
        resumed_ = true;
    }
    const int wd = Watcher::shared().add(descriptor_, shared_from_this());
    std::lock_guard lock(mutex_);
    watch_ = wd;
}

// Takes effect once. A block already queued finds cancelled_ set and skips the handler, but a
// handler that is already running is not interrupted.
void FileSystemSource::cancel()
{
    std::function<void()> handler, cancelHandler;
    int wd;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return;
        cancelled_ = true;
        // Moved to locals so that the handler's captures are destroyed on return, outside the
        // lock.
        handler = std::move(handler_);
        cancelHandler = std::move(cancelHandler_);
        handler_ = nullptr;
        cancelHandler_ = nullptr;
        wd = watch_;
        watch_ = -1;
    }
    // The watch goes before the cancel handler can close the descriptor.
    if (wd >= 0)
        Watcher::shared().remove(wd, this);
    if (cancelHandler)
        queue_.async(std::move(cancelHandler));
}

bool FileSystemSource::isCancelled() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// The events of the batch last handed over, meant to be read from within the handler; the next
// batch overwrites them.
unsigned FileSystemSource::data() const
{
    std::lock_guard lock(mutex_);
    return data_;
}

// Runs on the Watcher's reading thread, so it only gathers bits and leaves the handler to the
// queue.
void FileSystemSource::deliver(std::uint32_t inotifyMask, bool aboutEntry)
{
    if (aboutEntry) {
        // A folder's source hears only that its entries changed (a name added, removed or
        // renamed); writes to and attribute changes of the files inside are theirs alone.
        if (inotifyMask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
            post(FileEvent::write);
        return;
    }
    unsigned events = 0;
    if (inotifyMask & IN_MODIFY)
        events |= FileEvent::write;
    if (inotifyMask & IN_MOVE_SELF)
        events |= FileEvent::rename;
    if (inotifyMask & IN_DELETE_SELF)
        events |= FileEvent::delete_;
    if (inotifyMask & IN_ATTRIB) {
        // inotify tells an unlink as an attribute (link count) change; the inode itself lives
        // on while our descriptor is open, so its removal is read from the link count.
        struct stat st {};
        events |= FileEvent::attrib;
        if (fstat(descriptor_, &st) == 0) {
            // Removing the last name of an open file therefore reports attrib, link and delete_
            // together.
            events |= FileEvent::link;
            if (st.st_nlink == 0)
                events |= FileEvent::delete_;
        }
    }
    // Appending 10 bytes to a 100-byte file gives write and extend and stores 110; the later close
    // finds 110 again and adds nothing. Truncation lowers the stored size, so growth after it
    // counts again.
    if (inotifyMask & (IN_MODIFY | IN_CLOSE_WRITE)) {
        const long long size = sizeOf(descriptor_);
        std::lock_guard lock(mutex_);
        if (size > lastSize_)
            events |= FileEvent::extend;
        lastSize_ = size;
    }
    post(events);
}

void FileSystemSource::post(unsigned events)
{
    std::lock_guard lock(mutex_);
    // Bits the source did not ask for are dropped first, so they neither queue a block nor show up
    // in data().
    events &= mask_;
    if (!events || cancelled_ || !resumed_)
        return;
    pending_ |= events;
    if (posted_)
        return; // coalesced into the block already on its way
    posted_ = true;
    // The block owns a reference, so the source outlives its last outside handle until the block
    // has run.
    queue_.async([self = shared_from_this()] {
        std::function<void()> handler;
        {
            std::lock_guard lock(self->mutex_);
            // Cleared in the same locked step that takes pending_, so an event arriving while the
            // handler runs queues a new block instead of being lost.
            self->posted_ = false;
            self->data_ = self->pending_;
            self->pending_ = 0;
            if (self->cancelled_)
                return;
            // Copied so that it can run unlocked, which lets the handler call data(), cancel() or
            // setEventHandler() on its own source.
            handler = self->handler_;
        }
        if (handler)
            handler();
    });
}

} // namespace dispatch
