#pragma once
// The poster (FOUNDATION_POSTER_PATH) as a process of its own: started, then waited for (its exit
// status, or -1 when it could not run or did not exit); runPoster does both.

#include <spawn.h>
#include <unistd.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace corvane::test {

// Starts the poster without waiting; `standardInput` (when not -1) becomes its standard input.
// The process id, or -1.
inline pid_t startPoster(std::vector<std::string> arguments, int standardInput = -1)
{
    arguments.insert(arguments.begin(), FOUNDATION_POSTER_PATH);
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (standardInput >= 0)
        ::posix_spawn_file_actions_adddup2(&actions, standardInput, 0);
    pid_t pid = 0;
    const int r = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    return r == 0 ? pid : -1;
}

// The exit status of a started poster, or -1.
inline int waitForPoster(pid_t pid)
{
    if (pid < 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int runPoster(std::vector<std::string> arguments) { return waitForPoster(startPoster(std::move(arguments))); }

} // namespace corvane::test
