#include "Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Steps of a fixed length must add up exactly: a clock kept in floating seconds from 1000 s
// left a 0.1 s timer one fire short in half a second.
TEST(ExactTime, RepeatingTimersFireOncePerWholeIntervalInTheWindow)
{
    struct Case {
        double interval;
        double window;
        int fires;
    };
    const std::vector<Case> cases = {
        {0.1, 0.5, 5},
        {0.08, 30 * 0.08, 30},
        {0.08, 2.4, 30},
        {0.001, 1.0, 1000},
        // A display frame: rounded to the nearest nanosecond, thirty frames overshoot half a
        // second by 10 ns and the last one falls outside the window.
        {1.0 / 60, 0.5, 30},
        {1.0 / 120, 1.0, 120},
    };
    for (const auto& c : cases) {
        dispatch::TestClock clock;
        int fires = 0;
        auto timer = dispatch::TimerSource::make(dispatch::main(), [&] { ++fires; });
        timer->schedule(c.interval, c.interval);
        timer->resume();
        clock.advance(c.window);
        EXPECT_EQ(fires, c.fires) << c.interval << " s timer over " << c.window << " s";
        timer->cancel();
    }
}

TEST(ExactTime, ChainedDelaysLandOnTheirSum)
{
    struct Case {
        double step, window;
    };
    for (const auto [step, window] : std::vector<Case>{{0.08, 2.4}, {0.1, 3.0}, {0.25, 7.5}}) {
        dispatch::TestClock clock;
        const double start = clock.now();
        int steps = 0;
        std::function<void()> next = [&] {
            if (++steps < 30)
                dispatch::main().asyncAfter(step, next);
        };
        dispatch::main().asyncAfter(step, next);
        clock.advance(window);
        EXPECT_EQ(steps, 30) << step;
        EXPECT_EQ(dispatch::nanoseconds(clock.now()) - dispatch::nanoseconds(start), dispatch::nanoseconds(window));
    }
}

TEST(ExactTime, SecondsConvertToWholeNanosecondsCutTowardZeroAndSaturate)
{
    struct Case {
        double seconds;
        std::int64_t nanoseconds;
    };
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const std::vector<Case> cases = {
        {0.1, 100'000'000},
        {0.08, 80'000'000},
        {1000.0, 1'000'000'000'000},
        {1e-10, 0},
        {0.9999e-9, 0},
        {1.0 / 60, 16'666'666},
        {-1.0 / 60, -16'666'666},
        {-0.5, -500'000'000},
        {1e300, max},
        {std::numeric_limits<double>::infinity(), max},
        {-std::numeric_limits<double>::infinity(), min},
        // NaN is "never", as the platform's conversion gives the farthest time for it.
        {std::numeric_limits<double>::quiet_NaN(), max},
        {-std::numeric_limits<double>::quiet_NaN(), max},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dispatch::nanoseconds(c.seconds), c.nanoseconds) << c.seconds;
    EXPECT_EQ(dispatch::addSaturating(max - 1, 5), max);
    EXPECT_EQ(dispatch::addSaturating(min + 1, -5), min);
    EXPECT_EQ(dispatch::addSaturating(3, -5), -2);
}

// A delay of NaN seconds never comes, and advancing by NaN moves nothing.
TEST(ExactTime, ANaNDelayNeverComes)
{
    dispatch::TestClock clock;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    bool ran = false, timerFired = false;
    dispatch::main().asyncAfter(nan, [&] { ran = true; });
    auto timer = dispatch::TimerSource::make(dispatch::main(), [&] { timerFired = true; });
    timer->schedule(nan, 0);
    timer->resume();
    const double start = clock.now();
    clock.advance(nan);
    EXPECT_EQ(clock.now(), start);
    clock.advance(1e6);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(timerFired);
    timer->cancel();
}

// The main queue drains what was due when a turn began: a block posted by a block runs in the
// next turn, after the layout, display and commit of this one, as on the platform.
TEST(ExactTime, ABlockPostedByABlockRunsInTheNextTurnAfterTheBeforeWaitingPhase)
{
    dispatch::TestClock clock;
    auto& loop = dispatch::mainLoop();
    std::vector<std::string> log;
    const auto phase = loop.addBeforeWaitingObserver(10, [&] { log.push_back("phase"); });
    struct Way {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Way> ways = {
        {"advance", [&] { clock.advance(0); }},
        {"runUntilIdle", [&] { loop.runUntilIdle(); }},
        {"runUntil", [&] { loop.runUntil([&] { return log.size() >= 7; }, 10.0); }},
    };
    for (const auto& way : ways) {
        log.clear();
        dispatch::main().async([&] {
            log.push_back("first");
            dispatch::main().async([&] {
                log.push_back("posted by first");
                dispatch::main().async([&] { log.push_back("posted by posted"); });
            });
        });
        dispatch::main().async([&] { log.push_back("second"); });
        way.run();
        const std::vector<std::string> expected = {"first", "second", "phase", "posted by first", "phase",
                                                   "posted by posted", "phase"};
        EXPECT_EQ(log, expected) << way.name;
        EXPECT_EQ(loop.pendingCount(), 0u) << way.name;
    }
    loop.removeBeforeWaitingObserver(phase);
}

// A turn runs the due blocks first and then the before-waiting observers in their order; the
// blocks an observer posts for now run in another turn at the same time.
TEST(ExactTime, EachTurnEndsWithTheBeforeWaitingObserversInOrder)
{
    dispatch::TestClock clock;
    std::vector<std::string> log;
    auto& loop = dispatch::mainLoop();
    bool posted = false;
    const auto late = loop.addBeforeWaitingObserver(20, [&] { log.push_back("late"); });
    const auto early = loop.addBeforeWaitingObserver(10, [&] {
        log.push_back("early");
        if (!posted) {
            posted = true;
            dispatch::main().async([&] { log.push_back("posted by early"); });
        }
    });
    dispatch::main().async([&] { log.push_back("block a"); });
    dispatch::main().async([&] { log.push_back("block b"); });
    clock.advance(0);
    const std::vector<std::string> expected = {"block a", "block b", "early", "late", "posted by early", "early", "late"};
    EXPECT_EQ(log, expected);

    // A delayed block is a turn of its own at its time.
    log.clear();
    dispatch::main().asyncAfter(0.5, [&] { log.push_back("delayed at " + std::to_string(clock.now() - 1000)); });
    clock.advance(1);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "early");  // the first turn, at the start of the window
    EXPECT_EQ(log[1], "late");
    EXPECT_EQ(log[2], "delayed at 0.500000");
    EXPECT_EQ(log[3], "early");

    loop.removeBeforeWaitingObserver(early);
    loop.removeBeforeWaitingObserver(late);
    log.clear();
    loop.runUntilIdle();
    EXPECT_TRUE(log.empty());
}

TEST(ExactTime, RunUntilIdleAndRunUntilEndTheirTurnsWithTheBeforeWaitingPhase)
{
    auto& loop = dispatch::mainLoop();
    int phases = 0;
    const auto token = loop.addBeforeWaitingObserver(10, [&] { ++phases; });
    loop.runUntilIdle();
    EXPECT_GE(phases, 1);
    phases = 0;
    EXPECT_TRUE(loop.runUntil([&] { return phases > 0; }, 10.0));
    // An observer that runs the loop itself does not re-enter the phase.
    int nested = 0;
    const auto reentrant = loop.addBeforeWaitingObserver(5, [&] {
        ++nested;
        loop.runUntilIdle();
    });
    loop.runUntilIdle();
    EXPECT_EQ(nested, 1);
    loop.removeBeforeWaitingObserver(reentrant);
    loop.removeBeforeWaitingObserver(token);
}

} // namespace
