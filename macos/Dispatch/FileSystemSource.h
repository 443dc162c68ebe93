#pragma once
// A kernel file-system event source on an open file or folder (the platform's vnode source):
// tells its handler, on its queue, that the object was written, extended, had its attributes
// or link count changed, was renamed or deleted. Built on inotify, which follows the inode the
// descriptor was opened on, so a source keeps watching a file after it is renamed.

#include "Queue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace dispatch {

// The platform's event bits, so masks and data read the same.
namespace FileEvent {
constexpr unsigned delete_ = 0x1;
constexpr unsigned write = 0x2;  // contents changed (for a folder: an entry was added, removed or renamed)
constexpr unsigned extend = 0x4; // size grew
constexpr unsigned attrib = 0x8;
constexpr unsigned link = 0x10;
constexpr unsigned rename = 0x20;
constexpr unsigned revoke = 0x40;
} // namespace FileEvent

class FileSystemSource final : public std::enable_shared_from_this<FileSystemSource> {
public:
    // Watches the object open on `descriptor` for the events in `mask`. The source does not own
    // the descriptor: close it in the cancel handler. Starts suspended.
    static std::shared_ptr<FileSystemSource> make(int descriptor, unsigned mask, Queue& queue);

    void setEventHandler(std::function<void()> handler);
    void setCancelHandler(std::function<void()> handler);
    void resume();
    // Stops delivery for good; the cancel handler then runs on the source's queue.
    void cancel();
    bool isCancelled() const;

    int handle() const { return descriptor_; }
    unsigned mask() const { return mask_; }
    // The events gathered for the handler that is running now (coalesced since the last one).
    unsigned data() const;

    FileSystemSource(int descriptor, unsigned mask, Queue queue);
    ~FileSystemSource();

    // Internal: called by the watcher thread with inotify's bits for this source's inode;
    // `aboutEntry` when they concern an entry of the watched folder rather than the object.
    void deliver(std::uint32_t inotifyMask, bool aboutEntry);

private:
    void post(unsigned events);

    const int descriptor_;
    const unsigned mask_;
    Queue queue_;
    mutable std::mutex mutex_;
    std::function<void()> handler_;
    std::function<void()> cancelHandler_;
    int watch_ = -1;
    bool resumed_ = false;
    bool cancelled_ = false;
    bool posted_ = false;
    unsigned pending_ = 0;
    unsigned data_ = 0;
    long long lastSize_ = 0;
};

} // namespace dispatch
