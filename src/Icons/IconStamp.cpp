// Bundle stamps from stat: the directory's inode and the Info.plist's st_mtim.

#include "Icons/IconStamp.h"

#include <sys/stat.h>

namespace corvane {

IconStamp IconStamp::of(const ns::URL& bundle)
{
    IconStamp stamp;
    struct stat st {};
    const std::string path = bundle.path();
    if (::stat(path.c_str(), &st) == 0)
        stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    const std::string plist = bundle.appendingPathComponent("Contents").appendingPathComponent("Info.plist").path();
    if (::stat(plist.c_str(), &st) == 0)
        stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return stamp;
}

} // namespace corvane
