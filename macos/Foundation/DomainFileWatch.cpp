#include "DomainFileWatch.h"

#include "Dispatch/Queue.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace ns::detail {

struct DomainFileWatch::Entry {
    std::string name;  // the file's name in its folder
    std::function<void()> changed;
    std::atomic<bool> gone{false};
    int watch = -1;  // the folder's inotify watch; guarded by the watcher's lock
};

namespace {

// The file replaced by rename (how every defaults writer saves), written in place by another
// program, or removed. IN_CLOSE_WRITE rather than IN_MODIFY: a file half written is not read.
constexpr std::uint32_t folderEvents = IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR;

class Watcher final {
public:
    using Entry = DomainFileWatch::Entry;

    static Watcher& shared()
    {
        // Never destroyed: a store may stop its watch while the process exits.
        static Watcher* const w = [] {
            alignas(Watcher) static unsigned char storage[sizeof(Watcher)];
            return ::new (storage) Watcher();
        }();
        return *w;
    }

    bool add(const std::string& folder, const std::shared_ptr<Entry>& entry)
    {
        Stopped stopped;  // declared first: it waits for the thread after the lock is let go
        std::lock_guard guard(lock_);
        if (inotify_ < 0 && !startLocked())
            return false;
        const int wd = ::inotify_add_watch(inotify_, folder.c_str(), folderEvents);
        if (wd < 0) {
            if (entries_ == 0)
                stopped = stopLocked();
            return false;
        }
        entry->watch = wd;
        folders_[wd].push_back(entry);
        ++entries_;
        return true;
    }

    void remove(const std::shared_ptr<Entry>& entry)
    {
        Stopped stopped;
        std::lock_guard guard(lock_);
        if (auto it = folders_.find(entry->watch); it != folders_.end()) {
            std::erase(it->second, entry);
            if (it->second.empty()) {
                ::inotify_rm_watch(inotify_, it->first);
                folders_.erase(it);
            }
        }
        if (--entries_ == 0)
            stopped = stopLocked();
    }

private:
    // A reading thread told to end: joined, and its descriptors closed, when this goes.
    struct Stopped {
        std::thread thread;
        int inotify = -1, wake = -1;
        Stopped() = default;
        Stopped(Stopped&& other) noexcept
            : thread(std::move(other.thread)), inotify(std::exchange(other.inotify, -1)), wake(std::exchange(other.wake, -1))
        {
        }
        Stopped& operator=(Stopped&& other) noexcept
        {
            std::swap(thread, other.thread);
            std::swap(inotify, other.inotify);
            std::swap(wake, other.wake);
            return *this;
        }
        ~Stopped()
        {
            if (wake >= 0) {
                const std::uint64_t one = 1;
                [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
            }
            if (thread.joinable())
                thread.join();
            if (inotify >= 0)
                ::close(inotify);
            if (wake >= 0)
                ::close(wake);
        }
    };

    bool startLocked()
    {
        const int in = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (in < 0 || wake < 0) {
            if (in >= 0)
                ::close(in);
            if (wake >= 0)
                ::close(wake);
            return false;
        }
        inotify_ = in;
        wake_ = wake;
        thread_ = std::thread([this, in, wake] { run(in, wake); });
        // Named by its maker, so the name is there as soon as the first observer is.
        ::pthread_setname_np(thread_.native_handle(), "defaults.watch");
        return true;
    }

    Stopped stopLocked()
    {
        Stopped s;
        s.thread = std::move(thread_);
        s.inotify = std::exchange(inotify_, -1);
        s.wake = std::exchange(wake_, -1);
        folders_.clear();
        return s;
    }

    // The thread's own descriptors, so that one told to end never reads a newer thread's.
    void run(int in, int wake)
    {
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            pollfd fds[2] = {{in, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents != 0)
                return;
            std::vector<std::shared_ptr<Entry>> touched;
            ssize_t n;
            while ((n = ::read(in, buffer, sizeof buffer)) > 0) {
                std::lock_guard guard(lock_);
                // Told to end while a newer thread serves new watches: their numbers start
                // again at 1, and ours would be taken for theirs.
                if (in != inotify_)
                    return;
                for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    collectLocked(*event, touched);
                }
            }
            // Several events about one file in one read make one notice.
            for (auto& e : touched)
                dispatch::main().async([e] {
                    if (!e->gone.load())
                        e->changed();
                });
        }
    }

    void collectLocked(const inotify_event& event, std::vector<std::shared_ptr<Entry>>& touched)
    {
        const auto touch = [&](const std::shared_ptr<Entry>& e) {
            if (std::find(touched.begin(), touched.end(), e) == touched.end())
                touched.push_back(e);
        };
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost: any file may have changed.
            for (auto& [wd, entries] : folders_)
                for (auto& e : entries)
                    touch(e);
            return;
        }
        auto it = folders_.find(event.wd);
        if (it == folders_.end())
            return;
        if (event.mask & IN_IGNORED) {
            // The folder went (its files' removals came first); the kernel dropped the watch.
            for (auto& e : it->second)
                e->watch = -1;
            folders_.erase(it);
            return;
        }
        if (event.len == 0)
            return;
        const std::string name(event.name);  // NUL-padded
        for (auto& e : it->second)
            if (e->name == name)
                touch(e);
    }

    std::mutex lock_;
    int inotify_ = -1;     // guarded by lock_
    int wake_ = -1;        // guarded by lock_
    std::thread thread_;   // guarded by lock_
    std::size_t entries_ = 0;                                   // guarded by lock_
    std::map<int, std::vector<std::shared_ptr<Entry>>> folders_;  // guarded by lock_: by watch
};

} // namespace

DomainFileWatch::DomainFileWatch(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}

std::unique_ptr<DomainFileWatch> DomainFileWatch::make(const std::string& path, std::function<void()> changed)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return nullptr;
    auto entry = std::make_shared<Entry>();
    entry->name = path.substr(slash + 1);
    entry->changed = std::move(changed);
    if (!Watcher::shared().add(slash == 0 ? "/" : path.substr(0, slash), entry))
        return nullptr;
    return std::make_unique<DomainFileWatch>(std::move(entry));
}

DomainFileWatch::~DomainFileWatch()
{
    entry_->gone.store(true);
    Watcher::shared().remove(entry_);
}

} // namespace ns::detail
