#pragma once
// The poster (FOUNDATION_POSTER_PATH) run as a process of its own with `arguments`, waited for:
// its exit status, or -1 when it could not run or did not exit.

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace corvane::test {

inline int runPoster(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), FOUNDATION_POSTER_PATH);
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace corvane::test
