#include "Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

namespace {

double processCPUSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A deadline too far away for the steady clock's nanoseconds used to wrap into the past, so
// the thread waiting for it woke at once, again and again. Waiting must cost next to no CPU.
// A spinning thread burns the whole window; an idle process burns almost none, so a loaded
// machine can only hide the fault, never fail the test.
TEST(FarDeadlines, QueuesWaitingForAFarDeadlineStayIdle)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (const double seconds : {1e10, 1e300, inf}) {
        dispatch::Queue queue("gg.velk.corvane.test.far", dispatch::QoS::utility);
        queue.asyncAfter(seconds, [] {});
        // The queue still serves ordinary work beside the far block.
        auto ran = std::make_shared<std::atomic<bool>>(false);
        queue.async([ran] { ran->store(true); });
        ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return ran->load(); }, 10.0)) << seconds;

        dispatch::mainLoop().runUntilIdle();
        const std::size_t pending = dispatch::mainLoop().pendingCount();
        dispatch::main().asyncAfter(seconds, [] {});
        const double before = processCPUSeconds();
        EXPECT_FALSE(dispatch::mainLoop().runUntil([] { return false; }, 0.3));
        EXPECT_LT(processCPUSeconds() - before, 0.15) << "a thread spins waiting for a deadline " << seconds << " s away";
        EXPECT_EQ(dispatch::mainLoop().pendingCount(), pending + 1);
        // A test clock going away drops blocks waiting beyond its time: the far main-queue
        // block leaves, so it cannot linger into other tests.
        { dispatch::TestClock clock; }
        EXPECT_LE(dispatch::mainLoop().pendingCount(), pending);
    }
}

// An interval below the clock's resolution cannot move the next deadline; the timer must
// still come back and be due after now, not step forever.
TEST(FarDeadlines, ATimerWithAnIntervalBelowTheClocksResolutionFiresOnceANow)
{
    dispatch::TestClock clock;
    int fired = 0;
    auto timer = dispatch::TimerSource::make(dispatch::main(), [&] { ++fired; });
    timer->schedule(0.0, 1e-20, 0.0);
    timer->resume();
    clock.advance(0.0);
    EXPECT_EQ(fired, 1);
    ASSERT_TRUE(timer->nextFireTime());
    EXPECT_GT(*timer->nextFireTime(), dispatch::now());
    timer->cancel();
}

// A repeating timer on a background queue that falls far behind fires once for the fires
// it missed and is next due within one interval of now.
TEST(FarDeadlines, ATimerFarBehindFiresOnceAndIsNextDueWithinOneInterval)
{
    dispatch::TestClock clock;
    dispatch::Queue queue("gg.velk.corvane.test.timer", dispatch::QoS::utility);
    auto fired = std::make_shared<std::atomic<int>>(0);
    auto timer = dispatch::TimerSource::make(queue, [fired] { fired->fetch_add(1); });
    const double interval = 1e-6;
    timer->schedule(interval, interval, 0.0);
    timer->resume();
    clock.advance(50.0);
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return fired->load() >= 1; }, 10.0));
    dispatch::mainLoop().runUntilDrained(queue, 10.0);
    EXPECT_EQ(fired->load(), 1);
    const auto next = timer->nextFireTime();
    ASSERT_TRUE(next);
    EXPECT_GT(*next, dispatch::now());
    EXPECT_LE(*next, dispatch::now() + interval * 1.5);
    timer->cancel();
}

} // namespace
