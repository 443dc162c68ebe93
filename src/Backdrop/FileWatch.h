#pragma once
// Tells its owner, on the main thread, when one file changes: written, replaced (an atomic
// save renames a new file into its place), removed, created again, or its folder goes away.
// Two file-system event sources watch: one on the folder, which keeps working while the file
// is deleted and recreated, and one on the file, re-opened whenever the file's identity
// changes. A change is a difference in the file's stamp, so bursts of events that leave the
// file as it was report nothing. Main thread only.
//
// Once its folder is deleted or renamed the watch ends for good; the owner makes a new one.

#include "Dispatch/FileSystemSource.h"
#include "Foundation/URL.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace corvane {

class FileWatch final : public std::enable_shared_from_this<FileWatch> {
public:
    struct Stamp {
        std::uint64_t file = 0;  // inode
        long seconds = 0;
        long nanoseconds = 0;
        std::int64_t length = 0;

        // The file's status, following links; absent when it cannot be had.
        static std::optional<Stamp> of(const ns::URL& file);
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

    // Null when the file's folder cannot be opened.
    static std::shared_ptr<FileWatch> make(ns::URL file, std::function<void()> changed);
    ~FileWatch();

    // Opens the path for events only and makes a source on the main queue for it (not yet
    // resumed; cancelling it closes the descriptor), with the file number it was opened on.
    static std::optional<std::pair<std::shared_ptr<dispatch::FileSystemSource>, std::uint64_t>> source(
        const std::string& path, unsigned events);

    void stop();
    bool isWatching() const { return isWatching_; }
    const ns::URL& file() const { return file_; }
    // The file number (inode) the file's own source is open on; none while it has none.
    std::optional<std::uint64_t> watchedFile() const { return watched_; }

    FileWatch(ns::URL file, std::function<void()> changed);

private:
    void watchFile();
    void folderChanged();
    void check();

    const ns::URL file_;
    const std::function<void()> changed_;
    std::shared_ptr<dispatch::FileSystemSource> folder_;
    std::shared_ptr<dispatch::FileSystemSource> own_;
    std::optional<std::uint64_t> watched_;
    std::optional<Stamp> stamp_;
    bool isWatching_ = false;
};

} // namespace corvane
