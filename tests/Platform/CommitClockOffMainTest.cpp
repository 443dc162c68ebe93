#include "Platform/CommitClock.h"

#include "Dispatch/Dispatch.h"
#include "Dispatch/TestClock.h"
#include "QuartzCore/Transaction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace corvane;

namespace {

struct Seen {
    std::atomic<int> runs{0};
    std::optional<bool> committed;
    bool onMain = false;
};

} // namespace

// Work asked for on another thread always comes back to the main thread exactly once: with the
// commit when that thread commits a transaction, as a later main-queue turn when it has none.
TEST(CommitClock, WorkAskedForOffTheMainThreadRunsOnceOnTheMainThread)
{
    struct Row {
        const char* name;
        bool inTransaction;
        bool committed;
    };
    const Row rows[] = {{"insideATransaction", true, true}, {"withoutATransaction", false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dispatch::TestClock clock;
        Seen seen;
        std::thread([&] {
            if (row.inTransaction)
                ca::Transaction::begin();
            CommitClock::afterCommit([&](double, bool committed) {
                seen.runs += 1;
                seen.committed = committed;
                seen.onMain = dispatch::isMainThread();
            });
            if (row.inTransaction)
                ca::Transaction::commit();
        }).join();
        dispatch::mainLoop().runUntilIdle();
        EXPECT_EQ(seen.runs, 1);
        EXPECT_EQ(seen.committed, row.committed);
        EXPECT_TRUE(seen.onMain);
    }
}
