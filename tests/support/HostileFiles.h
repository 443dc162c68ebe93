#pragma once
// Things a corrupt disk or another user can leave where a reader expects a small file, and a way
// to run the reader so that one which blocks or reads without end fails its test instead of
// hanging it: the read runs in a child process that is killed when it overruns.

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace corvane::test {

struct HostileFile {
    const char* name;
    // Puts the thing at `path`; false when this machine cannot make it.
    std::function<bool(const std::string& path)> make;
};

inline std::vector<HostileFile> hostileFiles()
{
    return {
        {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
        {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }},
        {"link to the zero device", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }},
        {"sparse 3 GiB file",
         [](const std::string& p) {
             const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
             const bool made = fd >= 0 && ::ftruncate(fd, off_t{3} << 30) == 0;
             if (fd >= 0)
                 ::close(fd);
             return made;
         }},
        {"empty file",
         [](const std::string& p) {
             const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
             return fd >= 0 && ::close(fd) == 0;
         }},
    };
}

// How a bounded run ended.
struct BoundedRun {
    bool finished = false;  // exited by itself within the time and memory
    int exitCode = -1;
    long peakKilobytes = 0;  // the child's largest resident size seen beyond the parent's at fork
};

inline long residentKilobytes(const std::string& statm = "/proc/self/statm")
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen(statm.c_str(), "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Runs `body` in a forked child, which exits with what it returns (125 for an exception). The child is killed when it
// has not ended within `seconds` of real time or grows more than `megabytes` beyond the size
// it was forked at, so a reader that blocks or reads without end fails instead of hanging.
inline BoundedRun runBounded(const std::function<int()>& body, int seconds = 10, long megabytes = 256)
{
    BoundedRun run;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return run;
    const long before = residentKilobytes();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return run;
    }
    if (pid == 0) {
        // The child must never return into the test runner: an exception ends it too.
        ::close(ends[0]);
        int code = 125;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    ::close(ends[1]);
    // The pipe's write end closes when the child ends, however it ends; in between, its size
    // is looked at every 20 ms.
    const std::string statm = "/proc/" + std::to_string(pid) + "/statm";
    bool ended = false, overran = false;
    for (int waited = 0; !ended && !overran && waited < seconds * 1000; waited += 20) {
        pollfd p{ends[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, 20);
        ended = ready > 0;
        run.peakKilobytes = std::max(run.peakKilobytes, residentKilobytes(statm) - before);
        overran = run.peakKilobytes > megabytes * 1024;
    }
    ::close(ends[0]);
    if (!ended)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.finished = ended && WIFEXITED(status);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace corvane::test
