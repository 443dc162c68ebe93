#pragma once
// Runs a test body in a forked child, for state that is fixed once per process (a look-up
// table made at first use, a remembered flag): the child starts from the parent's state and
// nothing it does comes back. The child's failures fail the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::testing {

template <class F>
void inChild(F&& body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        body();
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed (its messages are above)";
}

} // namespace corvane::testing

#include <cstdlib>
#include <string>

namespace corvane::testing {

// For state made once per process at first use: runs this test program again with
// CORVANE_FRESH_SCENARIO set, so a scenario installed with `freshScenario` runs before any
// test (and before anything else touched that state), and reports its exit status.
inline void inFreshProcess(const char* scenario)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("CORVANE_FRESH_SCENARIO", scenario, 1);
        char* argv[] = {const_cast<char*>("fresh"), nullptr};
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << scenario;
    EXPECT_EQ(WEXITSTATUS(status), 0) << scenario << ": the fresh process failed (its messages are above)";
}

// Installs a scenario: when this program runs as the fresh process for `name`, the body runs
// during start-up and its result (0 for success) is the exit status.
inline bool freshScenario(const char* name, int (*body)())
{
    const char* wanted = std::getenv("CORVANE_FRESH_SCENARIO");
    if (wanted && std::string(wanted) == name) {
        const int result = body();
        std::fflush(nullptr);
        _exit(result);
    }
    return true;
}

} // namespace corvane::testing
