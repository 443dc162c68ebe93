/*
 * Tests the dispatch library's queues, work items, timers, main loop and parallel loop. Blocks
 * posted asynchronously to the main queue wait until the test thread drives the loop, so the tests
 * post first, drive next and check last. While a TestClock is in scope, delays count in virtual
 * time and come due through advance; the real clock returns when it goes out of scope. Serial
 * queues, global queues and parallel loops use other threads, so their tests keep shared counters
 * in atomics or behind a mutex and wait with a time limit. The main loop is shared between tests,
 * so a block left pending could run after the locals it refers to are gone.
 */
#include "Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using dispatch::TestClock;

// A log entry: which block ran and at what time. Equality compares the time exactly, so times that
// come out of sums or differences are checked with EXPECT_NEAR instead.
struct Fired {
    std::string what;
    double at;
    bool operator==(const Fired&) const = default;
};

// Lets gtest print an entry readably when a comparison fails; it must stay in the namespace of
// Fired to be found.
std::ostream& operator<<(std::ostream& os, const Fired& f) { return os << f.what << "@" << f.at; }

TEST(Dispatch, TimersAndDelayedBlocksRunInDueOrderAtTheirVirtualTimes)
{
    TestClock clock(1000.0);
    std::vector<Fired> log;
    // The returned block runs long after note has returned, so it holds its own copy of the label
    // and refers only to the log. The 1000.0 taken off must match the clock's start, so that
    // entries hold times since the start.
    auto note = [&](std::string what) { return [&log, what] { log.push_back({what, dispatch::now() - 1000.0}); }; };

    dispatch::main().asyncAfter(0.3, note("after 0.3"));
    // Two blocks due at the same instant: the tie goes to the one posted first.
    dispatch::main().asyncAfter(0.1, note("after 0.1 first"));
    dispatch::main().asyncAfter(0.1, note("after 0.1 second"));
    auto timer = dispatch::TimerSource::make(dispatch::main(), note("timer"));
    timer->schedule(0.25, 0.25, 0.0);
    timer->resume();
    auto once = dispatch::TimerSource::make(dispatch::main(), note("once"));
    // An interval of zero makes the timer fire once.
    once->schedule(0.6, 0, 0);
    once->resume();

    // The window ends at 0.8, so the repeating timer fires at 0.25, 0.5 and 0.75, and its next
    // time, 1.0, stays outside.
    clock.advance(0.8);
    // Without this the next advance, up to 5.8, would add twenty more fires, from 1.0 to 5.75.
    timer->cancel();

    const std::vector<Fired> expected = {
        {"after 0.1 first", 0.1}, {"after 0.1 second", 0.1}, {"timer", 0.25}, {"after 0.3", 0.3},
        {"timer", 0.5},           {"once", 0.6},             {"timer", 0.75},
    };
    // Stops the test on a mismatch, since the loop below indexes both vectors by the expected
    // size.
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log[i].what, expected[i].what) << i;
        EXPECT_NEAR(log[i].at, expected[i].at, 1e-9) << i;
    }
    EXPECT_NEAR(dispatch::now(), 1000.8, 1e-9);

    clock.advance(5);
    EXPECT_EQ(log.size(), expected.size()) << "a cancelled timer and a one-shot timer stay quiet";
}

TEST(Dispatch, CancelledWorkItemNeverRuns)
{
    TestClock clock;
    int ran = 0;
    auto delayed = dispatch::WorkItem::make([&] { ++ran; });
    auto immediate = dispatch::WorkItem::make([&] { ++ran; });
    // Adds 10 rather than 1, so the total tells which items ran: 10 means this one alone, 11 or 12
    // that a cancelled one ran too.
    auto kept = dispatch::WorkItem::make([&] { ran += 10; });
    dispatch::main().asyncAfter(0.5, delayed);
    dispatch::main().async(immediate);
    dispatch::main().asyncAfter(0.5, kept);
    delayed->cancel();
    immediate->cancel();
    EXPECT_TRUE(delayed->isCancelled());
    EXPECT_FALSE(kept->isCancelled());

    dispatch::mainLoop().runUntilIdle();
    clock.advance(1.0);
    EXPECT_EQ(ran, 10);
    // Cancelling also holds for a direct call, not just for the queued run.
    delayed->perform();
    EXPECT_EQ(ran, 10);
}

TEST(Dispatch, BlocksPostedDuringAdvanceRunWhenTheyFallInsideTheWindow)
{
    TestClock clock(0.0);
    std::vector<Fired> log;
    // Delays posted inside a block count from that block's virtual time: inner is due at 0.2 + 0.3
    // = 0.5, inside the window of 1.0, and late at 0.2 + 2.0 = 2.2, outside it.
    dispatch::main().asyncAfter(0.2, [&] {
        log.push_back({"outer", dispatch::now()});
        dispatch::main().asyncAfter(0.3, [&] { log.push_back({"inner", dispatch::now()}); });
        dispatch::main().asyncAfter(2.0, [&] { log.push_back({"late", dispatch::now()}); });
        dispatch::main().async([&] { log.push_back({"next turn", dispatch::now()}); });
    });
    clock.advance(1.0);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], (Fired{"outer", 0.2}));
    EXPECT_EQ(log[1], (Fired{"next turn", 0.2}));
    EXPECT_NEAR(log[2].at, 0.5, 1e-9);
    EXPECT_EQ(log[2].what, "inner");

    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(log.size(), 3u) << "runUntilIdle does not move the clock";
    // Moves from 1.0 to 2.2, exactly when late is due: the end of the window belongs to it.
    clock.advance(1.2);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[3].what, "late");
    EXPECT_NEAR(log[3].at, 2.2, 1e-9);
}

TEST(Dispatch, BlocksPostedInOneTurnRunLaterInFifoOrder)
{
    TestClock clock;
    std::vector<int> order;
    dispatch::main().async([&] {
        for (int i = 1; i <= 3; ++i)
            dispatch::main().async([&order, i] { order.push_back(i); });
        EXPECT_TRUE(order.empty()) << "posting never runs a block in place";
        // Pushed after the three posts yet expected first, because the posted blocks wait for this
        // one to finish.
        order.push_back(0);
    });
    // Counts only the outer block; the other three are not posted until it runs.
    EXPECT_EQ(dispatch::mainLoop().pendingCount(), 1u);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(dispatch::mainLoop().pendingCount(), 0u);
}

TEST(Dispatch, WallClockMovesWithTheTestClock)
{
    // Read before the test clock exists, as the reference for the last check.
    const double realWall = dispatch::wallNow();
    EXPECT_GT(realWall, 1.7e9);
    {
        // The second argument sets the wall clock. The two readings start apart but advance by the
        // same 60 seconds.
        TestClock clock(50.0, 1800000000.0);
        EXPECT_DOUBLE_EQ(dispatch::now(), 50.0);
        EXPECT_DOUBLE_EQ(dispatch::wallNow(), 1800000000.0);
        clock.advance(60);
        EXPECT_DOUBLE_EQ(dispatch::now(), 110.0);
        EXPECT_DOUBLE_EQ(dispatch::wallNow(), 1800000060.0);
    }
    EXPECT_NEAR(dispatch::wallNow(), realWall, 60.0) << "the real clock is back";
}

TEST(Dispatch, EndingTheTestClockDropsBlocksStillWaitingOnIt)
{
    bool ran = false;
    {
        TestClock clock(0.0);
        dispatch::main().asyncAfter(5.0, [&] { ran = true; });
        clock.advance(1.0);
    }
    // The block was due at 5.0 and the clock ended at 1.0. The empty pending count below shows
    // that it was dropped, not merely put off.
    dispatch::mainLoop().runUntilIdle();
    EXPECT_FALSE(ran);
    EXPECT_EQ(dispatch::mainLoop().pendingCount(), 0u);
}

TEST(Dispatch, SerialQueueKeepsOrderWhileResultsLandOnMain)
{
    dispatch::Queue queue("gg.velk.corvane.icons", dispatch::QoS::userInitiated);
    EXPECT_EQ(queue.label(), "gg.velk.corvane.icons");
    EXPECT_EQ(queue.qos(), dispatch::QoS::userInitiated);

    constexpr int kBlocks = 300;
    std::vector<int> onQueue; // touched only on the queue
    std::vector<int> onMain;
    // Violations are counted on whichever thread sees them and asserted at the end on the test
    // thread. offMain covers both directions: a queue block on the main thread, or a main block
    // off it.
    std::atomic<int> offMain{0}, notCurrent{0};
    for (int i = 0; i < kBlocks; ++i) {
        queue.async([&, i] {
            if (dispatch::isMainThread())
                ++offMain;
            if (!queue.isCurrent())
                ++notCurrent;
            onQueue.push_back(i);
            dispatch::main().async([&, i] {
                if (!dispatch::isMainThread())
                    ++offMain;
                onMain.push_back(i);
            });
        });
    }
    // Main blocks run on this thread inside runUntil, so onMain needs no lock.
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return onMain.size() == kBlocks; }, 20.0));
    std::vector<int> expected(kBlocks);
    for (int i = 0; i < kBlocks; ++i)
        expected[i] = i;
    EXPECT_EQ(onMain, expected);
    // An empty sync acts as a barrier: the queue is serial, so the earlier blocks have finished
    // once it returns and onQueue can be read here.
    queue.sync([] {});
    EXPECT_EQ(onQueue, expected);
    EXPECT_EQ(offMain.load(), 0);
    EXPECT_EQ(notCurrent.load(), 0);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(Dispatch, RunUntilDrainedWaitsForAQueueAndLandsItsResults)
{
    dispatch::Queue queue("gg.velk.corvane.icons.large", dispatch::QoS::utility);
    std::vector<int> landed;
    for (int i = 0; i < 50; ++i)
        queue.async([&landed, i] { dispatch::main().async([&landed, i] { landed.push_back(i); }); });
    // Waiting for the queue alone would not do: landed is filled by blocks the queue posts to
    // main, and those must have run too before this returns.
    ASSERT_TRUE(dispatch::mainLoop().runUntilDrained(queue, 20.0));
    EXPECT_EQ(landed.size(), 50u);
    EXPECT_EQ(landed.back(), 49);
}

TEST(Dispatch, SyncWaitsForTheBlockAndRunsInPlaceOnItsOwnQueue)
{
    dispatch::Queue queue("gg.velk.corvane.names");
    int value = 0;
    queue.sync([&] {
        value = 1;
        queue.sync([&] { value = 2; }); // would deadlock if it waited on itself
    });
    EXPECT_EQ(value, 2);
    // The test thread is the main thread, so waiting for the loop to take this block would never
    // end; it has to run during the call.
    dispatch::main().sync([&] { value = 3; });
    EXPECT_EQ(value, 3);
}

TEST(Dispatch, BackgroundQueueDelaysFollowTheTestClock)
{
    TestClock clock;
    dispatch::Queue queue("gg.velk.corvane.folders", dispatch::QoS::utility);
    std::atomic<bool> ran{false};
    bool landed = false;
    queue.asyncAfter(1.0, [&] {
        ran = true;
        dispatch::main().async([&] { landed = true; });
    });
    clock.advance(0.5);
    // Gives a block released too early the chance to run first; without this barrier the check
    // below could pass merely because the worker was slow.
    queue.sync([] {});
    EXPECT_FALSE(ran.load());
    clock.advance(0.5);
    // Advancing makes the block due, but it runs on another thread, so the loop is driven until
    // its result lands.
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return landed; }, 20.0));
    EXPECT_TRUE(ran.load());
}

TEST(Dispatch, PostingFromAnotherThreadWakesARunningLoop)
{
    std::thread::id ranOn;
    // The post may arrive before or after run() starts; either way the block runs inside the loop
    // and stops it from there.
    std::thread poster([&] {
        dispatch::main().async([&] {
            ranOn = std::this_thread::get_id();
            dispatch::mainLoop().stop();
        });
    });
    dispatch::mainLoop().run();
    poster.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(dispatch::isMainThread());

    bool fired = false;
    dispatch::main().asyncAfter(0.01, [&] { fired = true; });
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return fired; }, 20.0)) << "a real-clock delay comes due";
    // The condition never holds, so this returns false when the time limit passes.
    EXPECT_FALSE(dispatch::mainLoop().runUntil([] { return false; }, 0.01));
}

TEST(Dispatch, GlobalQueuesRunWorkAndKeepTheirQoS)
{
    std::atomic<int> done{0};
    for (int i = 0; i < 20; ++i)
        dispatch::global(dispatch::QoS::utility).async([&] { ++done; });
    // These blocks post nothing to main, so runUntil has to notice the changed count without a
    // main block arriving.
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return done.load() == 20; }, 20.0));
    EXPECT_EQ(dispatch::global(dispatch::QoS::background).qos(), dispatch::QoS::background);
    EXPECT_FALSE(dispatch::global(dispatch::QoS::utility) == dispatch::global(dispatch::QoS::background));
}

TEST(Dispatch, ConcurrentPerformCoversEveryIndexOnce)
{
    constexpr std::size_t kIterations = 5000;
    // Sized once at construction, because atomics cannot be moved by a growing vector.
    std::vector<std::atomic<int>> hits(kIterations);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    dispatch::concurrentPerform(kIterations, [&](std::size_t i) {
        hits[i].fetch_add(1);
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    });
    for (std::size_t i = 0; i < kIterations; ++i)
        ASSERT_EQ(hits[i].load(), 1) << i;
    // With zero iterations the body must not be called.
    dispatch::concurrentPerform(0, [](std::size_t) { FAIL(); });
}

TEST(Dispatch, ConcurrentPerformReallyRunsInParallel)
{
    // Every iteration waits until all of them are inside the body at once: only a truly
    // parallel loop gets through before the (real-time) safety timeout.
    const std::size_t width = std::min<std::size_t>(4, dispatch::concurrentWidth());
    std::mutex mutex;
    std::condition_variable cv;
    // Guarded by the mutex and never lowered, so once the last iteration has entered, the
    // condition stays true for those still waking up.
    std::size_t inside = 0;
    std::atomic<int> timedOut{0};
    dispatch::concurrentPerform(width, [&](std::size_t) {
        std::unique_lock lock(mutex);
        ++inside;
        cv.notify_all();
        // Waiting releases the mutex, which lets the other iterations enter. If only three of four
        // could run together, they would time out here and be counted.
        if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return inside >= width; }))
            ++timedOut;
    });
    EXPECT_EQ(timedOut.load(), 0);
    EXPECT_EQ(inside, width);
}

TEST(Dispatch, NestedConcurrentPerformFinishes)
{
    std::atomic<int> total{0};
    // The outer bodies hold their threads while the inner loops run, so an inner loop that needed
    // a free pool thread to progress could hang. 16 × 16 gives 256.
    dispatch::concurrentPerform(16, [&](std::size_t) {
        dispatch::concurrentPerform(16, [&](std::size_t) { ++total; });
    });
    EXPECT_EQ(total.load(), 256);
}

TEST(Dispatch, ConcurrentPerformsFromManyThreadsShareThePool)
{
    // Callers outnumber the pool's idle threads, so some loops wait for helpers that are busy
    // with another caller's loop and some run with fewer helpers than they asked for: every
    // index still runs once, and no loop returns while its body is still running elsewhere.
    constexpr int callers = 6, rounds = 40;
    constexpr std::size_t width = 50;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < callers; ++c)
        threads.emplace_back([&] {
            for (int r = 0; r < rounds; ++r) {
                // The counters are locals of one round, so a body still running after the loop
                // returned would touch destroyed objects; a nonzero inside count reveals such a
                // return.
                std::vector<std::atomic<int>> hits(width);
                std::atomic<int> inside{0};
                dispatch::concurrentPerform(width, [&](std::size_t i) {
                    ++inside;
                    hits[i].fetch_add(1);
                    // Eight of the fifty indices (0, 7, up to 49) start a nested loop, which mixes
                    // nested and plain work on the pool.
                    if (i % 7 == 0)
                        dispatch::concurrentPerform(3, [&](std::size_t) { std::this_thread::yield(); });
                    --inside;
                });
                if (inside.load() != 0)
                    ++wrong;
                for (auto& h : hits)
                    if (h.load() != 1)
                        ++wrong;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Dispatch, TimerWaitsForResumeAndRunsItsCancelHandler)
{
    TestClock clock;
    int fires = 0;
    bool cancelHandled = false;
    auto timer = dispatch::TimerSource::make(dispatch::main(), [&] { ++fires; });
    timer->setCancelHandler([&] { cancelHandled = true; });
    timer->schedule(0.08, 0.5, 0.0005);
    EXPECT_DOUBLE_EQ(timer->leeway(), 0.0005);
    clock.advance(1.0);
    EXPECT_EQ(fires, 0) << "a timer starts suspended";
    // A suspended timer reports no fire time, even though it has been scheduled.
    EXPECT_FALSE(timer->nextFireTime().has_value());

    // Scheduled again because the first start time has passed; the new delay counts from now.
    timer->schedule(0.08, 0.5, 0.0005);
    timer->resume();
    ASSERT_TRUE(timer->nextFireTime().has_value());
    EXPECT_NEAR(*timer->nextFireTime(), dispatch::now() + 0.08, 1e-9);
    clock.advance(0.6); // 0.08, 0.58
    EXPECT_EQ(fires, 2);
    // Now at 0.6 since resuming, so the new fire is due at 1.6. The next advance, to 1.5, passes
    // 1.08, where the old repeat would have fired.
    timer->schedule(1.0, 0, 0); // rescheduling replaces the repeat
    clock.advance(0.9);
    EXPECT_EQ(fires, 2);
    clock.advance(0.1);
    EXPECT_EQ(fires, 3);

    timer->schedule(0.1, 0.1, 0);
    timer->cancel();
    EXPECT_TRUE(timer->isCancelled());
    clock.advance(1.0);
    EXPECT_EQ(fires, 3);
    // Checked after the advance, so the handler may run during cancel or in a later turn.
    EXPECT_TRUE(cancelHandled);
}

TEST(Dispatch, TimerOnASerialQueueFiresThere)
{
    TestClock clock;
    dispatch::Queue queue("gg.velk.corvane.badges", dispatch::QoS::utility);
    std::atomic<int> fires{0};
    std::atomic<bool> onQueue{true};
    auto timer = dispatch::TimerSource::make(queue, [&] {
        if (!queue.isCurrent())
            onQueue = false;
        ++fires;
    });
    timer->schedule(0.5, 0.5, 0);
    timer->resume();
    clock.advance(0.5);
    // The fire happens on the queue's thread, so the test waits for it before moving the clock on;
    // that keeps the two fires apart.
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return fires.load() == 1; }, 20.0));
    clock.advance(0.5);
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return fires.load() == 2; }, 20.0));
    timer->cancel();
    EXPECT_TRUE(onQueue.load());
}

TEST(Dispatch, LockGuardsLikeAMutex)
{
    dispatch::Lock lock;
    EXPECT_TRUE(lock.tryLock());
    // A second attempt fails at once, even on the thread that holds the lock: it is not recursive.
    EXPECT_FALSE(lock.tryLock());
    lock.unlock();
    // Would block forever if unlock had not released the lock; it also shows that the type works
    // with the standard guards.
    std::lock_guard guard(lock);
}

} // namespace
