/*
 * Turns raw file-system events into one callback per real change of a file. Events from the folder
 * and from the file both lead to a check that compares the file's present stamp with the last one,
 * re-opens the file's source when the path leads to another inode, and reports only a difference.
 * Everything is delivered on the main queue, and the handlers hold the watch weakly, so its owner
 * alone keeps it alive.
 */
#include "Backdrop/FileWatch.h"

#include "Dispatch/Dispatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

using dispatch::FileEvent::attrib;
using dispatch::FileEvent::delete_;
using dispatch::FileEvent::extend;
using dispatch::FileEvent::rename;
using dispatch::FileEvent::write;

} // namespace

std::optional<FileWatch::Stamp> FileWatch::Stamp::of(const ns::URL& file)
{
    struct stat st {};
    if (::stat(file.path().c_str(), &st) != 0)
        return std::nullopt;
    return Stamp{static_cast<std::uint64_t>(st.st_ino), static_cast<long>(st.st_mtim.tv_sec),
                 static_cast<long>(st.st_mtim.tv_nsec), static_cast<std::int64_t>(st.st_size)};
}

std::optional<std::pair<std::shared_ptr<dispatch::FileSystemSource>, std::uint64_t>> FileWatch::source(
    const std::string& path, unsigned events)
{
    // O_PATH is the event-only open: no read access is needed to be told about the file.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    // Nothing at the path, or a folder on the way that may not be searched, ends here with no
    // source.
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // From here the descriptor belongs to the source and is closed by its cancel handler. Closing
    // it elsewhere could hit an unrelated file that has been given the same number.
    auto source = dispatch::FileSystemSource::make(fd, events, dispatch::main());
    source->setCancelHandler([fd] { ::close(fd); });
    // The inode comes from the open descriptor and not from the path, so it names the file really
    // being watched even if the path was replaced in between.
    return std::make_pair(std::move(source), static_cast<std::uint64_t>(st.st_ino));
}

FileWatch::FileWatch(ns::URL file, std::function<void()> changed) : file_(std::move(file)), changed_(std::move(changed)) {}

std::shared_ptr<FileWatch> FileWatch::make(ns::URL file, std::function<void()> changed)
{
    dispatch::assertMain();
    auto watch = std::make_shared<FileWatch>(std::move(file), std::move(changed));
    auto folder = source(watch->file_.deletingLastPathComponent().path(), write | delete_ | rename);
    if (!folder)
        return nullptr;
    std::weak_ptr<FileWatch> weak = watch;
    folder->first->setEventHandler([weak] {
        // The locked pointer keeps the watch alive through the callback, even if the callback
        // drops the owner's last reference.
        if (auto w = weak.lock())
            w->folderChanged();
    });
    folder->first->resume();
    watch->folder_ = std::move(folder->first);
    watch->isWatching_ = true;
    // Taken once the folder's source is running, so a file created or replaced after this moment
    // brings an event and compares as different.
    watch->stamp_ = Stamp::of(watch->file_);
    watch->watchFile();
    return watch;
}

FileWatch::~FileWatch()
{
    // A source left running would keep its descriptor open and deliver to nobody.
    stop();
}

void FileWatch::watchFile()
{
    if (own_)
        own_->cancel();
    own_.reset();
    watched_.reset();
    auto own = source(file_.path(), write | extend | attrib | delete_ | rename);
    if (!own)
        return;  // missing: the folder's source notices when it comes back
    std::weak_ptr<FileWatch> weak = weak_from_this();
    own->first->setEventHandler([weak] {
        if (auto w = weak.lock())
            w->check();
    });
    own->first->resume();
    own_ = std::move(own->first);
    watched_ = own->second;
}

void FileWatch::folderChanged()
{
    if (!folder_)
        return;
    if (folder_->data() & (delete_ | rename)) {
        // Stopped before the callback, so that the owner finds isWatching false there and can tell
        // that it needs a new watch.
        stop();
        stamp_.reset();
        if (changed_)
            changed_();
        return;
    }
    check();
}

void FileWatch::check()
{
    if (!isWatching_)
        return;
    const auto now = Stamp::of(file_);
    if (!now) {
        // The open descriptor still refers to the removed file. Opening the path again fails and
        // leaves no file source, or catches a file that has just come back.
        if (watched_)
            watchFile();
        // An absence is reported once; further folder events while the file is missing stay
        // silent.
        if (!stamp_)
            return;
        stamp_.reset();
        if (changed_)
            changed_();
        return;
    }
    // After an atomic save the old source follows the replaced inode: if 10 is watched and the
    // path now gives 11, it is re-opened before the stamps are compared.
    if (!watched_ || *watched_ != now->file)
        watchFile();
    if (stamp_ && *stamp_ == *now)
        return;
    stamp_ = now;
    if (changed_)
        changed_();
}

void FileWatch::stop()
{
    // Cleared first, so a check that still arrives does nothing and cannot open a new source.
    // Calling stop again is harmless, as the pointers are then empty.
    isWatching_ = false;
    if (folder_)
        folder_->cancel();
    folder_.reset();
    if (own_)
        own_->cancel();
    own_.reset();
    watched_.reset();
}

} // namespace corvane
