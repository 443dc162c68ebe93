// The sanitizer builds' leak check at exit: what a system library keeps per thread on purpose is
// not reported against a program whose thread is still running (or just ending) as it exits.

#include "PosterProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>

// libxml2's parser state of a thread lives in thread-specific data until that thread ends. The
// check is told not to look there, as when the thread is past the check's sight but not yet
// through libxml2's destructor: only the suppression keeps the exit clean.
TEST(LeakCheckAtExit, AThreadsParserStateIsNotALeak)
{
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "only the AddressSanitizer build checks for leaks";
#else
    ::setenv("LSAN_OPTIONS", "use_tls=0", 1);  // read by the poster at its start, not by this process
    const int status = corvane::test::runPoster({"--read-on-a-thread-and-exit"});
    ::unsetenv("LSAN_OPTIONS");
    EXPECT_EQ(status, 0);
#endif
}
