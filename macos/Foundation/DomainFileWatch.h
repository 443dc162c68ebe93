#pragma once
// A watch on one defaults domain's file that says, on the main queue, when the file was
// replaced, written or removed: how an observer hears another process's write without reading.
// The file's folder is watched, not the file: each write replaces the file by rename. One
// inotify descriptor and one thread serve every watch of the process; they start with the
// first watch and stop with the last.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ns::detail {

class DomainFileWatch final {
public:
    // `changed` runs on the main queue, once for each batch of events about the file. Null when
    // the file's folder cannot be watched (it is not there, or inotify refuses).
    static std::unique_ptr<DomainFileWatch> make(const std::string& path, std::function<void()> changed);
    // A notice already on its way to the main queue then finds the watch gone and does nothing.
    ~DomainFileWatch();
    DomainFileWatch(const DomainFileWatch&) = delete;
    DomainFileWatch& operator=(const DomainFileWatch&) = delete;

    struct Entry;
    explicit DomainFileWatch(std::shared_ptr<Entry> entry);

private:
    std::shared_ptr<Entry> entry_;
};

} // namespace ns::detail
