#pragma once
// What a process holds of inotify, as the kernel lists it under /proc/self: its descriptors, and
// the watches they hold.

#include <filesystem>
#include <fstream>
#include <string>

namespace corvane::test {

inline int inotifyDescriptors()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec).string() == "anon_inode:inotify")
            ++count;
    }
    return count;
}

// The watches of all the process's inotify descriptors (the kernel lists one line for each).
inline int inotifyWatches()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec).string() != "anon_inode:inotify")
            continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        for (std::string line; std::getline(info, line);)
            count += line.starts_with("inotify wd:") ? 1 : 0;
    }
    return count;
}

} // namespace corvane::test
