#pragma once
// This process's threads of one name that are still running: a sanitizer or a library may start
// threads of its own at any time, so only a name says which are ours.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace corvane::test {

// A joined thread can stay listed for a moment while the kernel takes it down; by then it is
// marked as exiting, and is not counted.
inline int liveThreadsNamed(const std::string& name)
{
    constexpr unsigned long exiting = 0x4;  // the kernel's PF_EXITING
    int n = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::string comm, stat;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        std::getline(std::ifstream(task.path() / "stat"), stat);
        // After the name in parentheses: state, parent, group, session, terminal, its group, flags.
        std::istringstream fields(stat.substr(std::min(stat.size(), stat.rfind(')') + 1)));
        std::string skip;
        unsigned long flags = 0;
        for (int i = 0; i < 6; ++i)
            fields >> skip;
        fields >> flags;
        n += comm == name && fields && !(flags & exiting);
    }
    return n;
}

} // namespace corvane::test
