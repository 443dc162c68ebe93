/*
 * Tests the delivery of work after a commit, the choice of a display link's frame rate, and the
 * keeper that changes a small mark layer on every frame. Time comes from a test clock that the
 * tests advance by hand, so deadlines and frame phases can be checked exactly. The clock must
 * exist before anything is scheduled on it, and implicit transactions left by earlier tests are
 * flushed first. One case depends on a look-up made once per process, so it runs as a start-up
 * scenario in a freshly launched copy of this program.
 */
#include "Platform/CommitClock.h"
#include "Platform/DisplayLinkRate.h"
#include "Platform/ServedFrames.h"
#include "Platform/ScreenIdentity.h"

#include "InChild.h"

#include "Dispatch/Dispatch.h"
#include "Dispatch/TestClock.h"
#include "ObjC/Runtime.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/Transaction.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace corvane {
namespace {

// Holds what one callback was given. The tests wrap it in an optional, so a callback that did not
// run differs from one that reported zero or false.
struct Report {
    double time = 0;
    bool committed = false;
    bool onMain = false;
};

TEST(CommitClock, ReportsTheCommitTimeRightAfterTheCommit)
{
    dispatch::TestClock clock;
    // Start outside any implicit transaction that an earlier test in this process left open
    // (its end-of-turn commit dropped with its clock); inside one, nothing commits until it does.
    ca::Transaction::flush();
    std::vector<std::string> order;
    std::optional<Report> report;
    ca::Transaction::begin();
    CommitClock::afterCommit([&](double time, bool committed) {
        order.push_back("after");
        report = Report{time, committed, dispatch::isMainThread()};
    });
    // Registered after the request above yet expected to run before it, so the order checked below
    // comes from the phase and not from the order of registration.
    ca::Transaction::addCommitHandler([&] { order.push_back("pre"); }, ca::Transaction::Phase::preCommit);
    clock.advance(0.5);  // the time read is the commit's, not the request's
    const double commitTime = ca::currentMediaTime();
    ca::Transaction::commit();
    // The main loop has not turned since the commit, so a report here means the work ran inside
    // commit() itself.
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->committed);
    EXPECT_TRUE(report->onMain);
    EXPECT_DOUBLE_EQ(report->time, commitTime);
    EXPECT_EQ(order, (std::vector<std::string>{"pre", "after"}));

    // Once only.
    ca::Transaction::begin();
    // A second, empty commit and a drained main queue would each expose work that stayed
    // registered; the order must still hold two entries.
    ca::Transaction::commit();
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(order.size(), 2u);
}

// There is no explicit begin() here: the request is made inside a main-queue turn, and the commit
// that ends that turn has to carry it.
TEST(CommitClock, FollowsTheImplicitTransactionOfAMainQueueTurn)
{
    dispatch::TestClock clock;
    ca::Transaction::flush();  // as above: no implicit transaction left open by an earlier test
    std::optional<Report> report;
    dispatch::main().async([&] {
        CommitClock::afterCommit([&](double time, bool committed) { report = Report{time, committed, true}; });
    });
    dispatch::mainLoop().runUntilIdle();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->committed);
}

// Runs during start-up of the fresh process, before any test, so it prints its failures and
// returns their number as the exit status instead of using test assertions.
int withoutTheHook()
{
    // Has to come before the first afterCommit in the process, because that first use settles
    // whether the hook is available.
    objc::hideSelector("CATransaction", "addCommitHandler:forPhase:");
    dispatch::TestClock clock;
    std::optional<Report> report;
    CommitClock::afterCommit([&](double time, bool committed) { report = Report{time, committed, dispatch::isMainThread()}; });
    // With the hook hidden, this commit must not trigger the work; only a turn of the main queue
    // may.
    ca::Transaction::begin();
    ca::Transaction::commit();
    int failures = 0;
    if (report) {
        std::fprintf(stderr, "fresh CommitClock scenario: the work ran before the main queue turned\n");
        ++failures;
    }
    clock.advance(0.25);  // the turn runs while the clock moves; its own time is reported
    if (!report || report->committed || !report->onMain) {
        std::fprintf(stderr, "fresh CommitClock scenario: no uncommitted report on the main thread\n");
        return failures + 1;
    }
    // Later uses keep to the table made without the hook.
    objc::unhideAll();
    // The selector is visible again, yet this report must still be uncommitted, because the
    // look-up is not repeated.
    std::optional<Report> second;
    CommitClock::afterCommit([&](double time, bool committed) { second = Report{time, committed, true}; });
    dispatch::mainLoop().runUntilIdle();
    if (!second || second->committed || second->time != ca::currentMediaTime()) {
        std::fprintf(stderr, "fresh CommitClock scenario: the second report is not an uncommitted one of now\n");
        ++failures;
    }
    return failures;
}

// The initializer does the work. In a normal run freshScenario just returns true; in the process
// launched for this name it runs the function and exits before any test starts.
const bool scenarios[] = {testing::freshScenario("commitclock.noHook", withoutTheHook)};

// Needs its own process, since an earlier test in this one may already have made the look-up with
// the hook present.
TEST(CommitClock, WithoutTheHookReportsALaterMainQueueTurnAsUncommitted)
{
    testing::inFreshProcess("commitclock.noHook");
}

TEST(DisplayLinkRate, FullRateOfTheScreenOrNothing)
{
    auto link = ca::DisplayLink::make([](ca::DisplayLink&) {}, 120);
    // An uneven range that no screen would produce, so the next two checks can tell "left alone"
    // from "set again".
    link->setPreferredFrameRateRange({10, 30, 20});
    prefersFullRate(*link, nullptr);
    EXPECT_EQ(link->preferredFrameRateRange(), (ca::FrameRateRange{10, 30, 20}));
    auto still = std::make_shared<ns::Screen>(ns::Screen::Description{.maximumFramesPerSecond = 0});
    prefersFullRate(*link, still);
    EXPECT_EQ(link->preferredFrameRateRange(), (ca::FrameRateRange{10, 30, 20}));
    auto screen = std::make_shared<ns::Screen>(ns::Screen::Description{.maximumFramesPerSecond = 120});
    prefersFullRate(*link, screen);
    EXPECT_EQ(link->preferredFrameRateRange(), (ca::FrameRateRange{120, 120, 120}));
}

// Sets up two screens, because with a single one keep() does nothing. The first runs at 120 frames
// per second and the second at 60.
class ServedFramesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ns::Screen::setScreens({ns::Screen::defaultBuiltIn(),
                                {.displayID = 2, .frame = {1512, 0, 1920, 1080}, .maximumFramesPerSecond = 60, .builtIn = false}});
        screens = ns::Screen::screens();
        host = ca::Layer::make();
        otherHost = ca::Layer::make();
        served = ServedFrames::make();
    }
    void TearDown() override
    {
        // Stop first, then drain the queue while the clock still exists, and restore the screens
        // last. The keeper must not be null here.
        served->stop();
        dispatch::mainLoop().runUntilIdle();
        ns::Screen::resetToDefault();
    }

    bool markIn(const std::shared_ptr<ca::Layer>& layer) const { return served->mark()->superlayer() == layer; }

    // Declared first so that it is destroyed last, after the keeper and the layers that may depend
    // on it.
    dispatch::TestClock clock;
    std::vector<std::shared_ptr<ns::Screen>> screens;
    std::shared_ptr<ca::Layer> host, otherHost;
    std::shared_ptr<ServedFrames> served;
};

TEST_F(ServedFramesTest, ASingleScreenOrNoDurationChangesNothing)
{
    served->keep(host, *screens[0], 0);
    served->keep(host, *screens[0], -1);
    EXPECT_FALSE(served->isKeeping());
    ns::Screen::resetToDefault();
    ASSERT_EQ(ns::Screen::screens().size(), 1u);
    served->keep(host, *ns::Screen::screens()[0], 2);
    EXPECT_FALSE(served->isKeeping());
    EXPECT_TRUE(host->sublayers().empty());
    EXPECT_EQ(served->until(), 0);
}

// Checks first that flips happen at the frame rate, then where within a frame they fall.
TEST_F(ServedFramesTest, EveryFrameCarriesAChangeOfTheMark)
{
    served->keep(host, *screens[0], 1);
    ASSERT_TRUE(served->isKeeping());
    EXPECT_TRUE(markIn(host));
    EXPECT_EQ(served->mark()->frame(), (cg::Rect{0, 0, 1, 1}));
    EXPECT_EQ(served->screenID(), displayID(*screens[0]));
    EXPECT_EQ(served->link()->preferredFrameRateRange(), (ca::FrameRateRange{120, 120, 120}));
    EXPECT_TRUE(served->mark()->animationKeys().empty());

    std::vector<double> seen;
    const int flushesBefore = ca::Transaction::flushCount();
    for (int i = 0; i < 8; ++i) {
        // Eight steps of one whole frame give seven comparisons between neighbours; the limits of
        // seven flushes and six flips leave room for one frame at the edge.
        clock.advance(1.0 / 120);
        seen.push_back(served->mark()->zPosition());
    }
    // One flip per frame, each half a frame after it.
    EXPECT_GE(ca::Transaction::flushCount() - flushesBefore, 7);
    int flips = 0;
    for (std::size_t i = 1; i < seen.size(); ++i)
        flips += seen[i] != seen[i - 1];
    EXPECT_GE(flips, 6) << served->link()->frameCount() << " frames";

    // In steps of an eighth of a frame: each flip is seen half a frame after its frame.
    const double step = 1.0 / 960;
    // The 48 steps cover six frames. Half a frame is 4/960 s, so a flip must be noticed at least
    // 4/960 s but less than 5/960 s after the link's timestamp; 1e-9 absorbs rounding.
    double z = served->mark()->zPosition();
    int timed = 0;
    for (int i = 0; i < 8 * 6; ++i) {
        clock.advance(step);
        if (served->mark()->zPosition() == z)
            continue;
        z = served->mark()->zPosition();
        const double since = ca::currentMediaTime() - served->link()->timestamp();
        EXPECT_GE(since, 0.5 * served->link()->duration() - 1e-9) << i;
        EXPECT_LT(since, 0.5 * served->link()->duration() + step) << i;
        ++timed;
    }
    EXPECT_GE(timed, 5);
    EXPECT_TRUE(served->mark()->animationKeys().empty());  // never animated
}

// The later deadline wins. One second in, asking for 0.5 would end at 1.5, so 2 stands; asking for
// 3 moves the end to 4. The link stays the same object throughout.
TEST_F(ServedFramesTest, ARunningKeepIsExtendedNotRestarted)
{
    const double start = ca::currentMediaTime();
    served->keep(host, *screens[1], 2);
    const auto link = served->link();
    clock.advance(1);
    served->keep(host, *screens[1], 0.5);
    EXPECT_EQ(served->link(), link);
    EXPECT_DOUBLE_EQ(served->until(), start + 2);
    served->keep(host, *screens[1], 3);
    EXPECT_EQ(served->link(), link);
    EXPECT_DOUBLE_EQ(served->until(), start + 4);
}

// The old deadline is not carried over: the first keep would run to 5, but after the change of
// screen at 1 the end is 1.5. Changing only the host also replaces the link and moves the mark.
TEST_F(ServedFramesTest, AnotherScreenOrHostStartsAfresh)
{
    served->keep(host, *screens[0], 5);
    const auto first = served->link();
    clock.advance(1);
    served->keep(host, *screens[1], 0.5);
    EXPECT_NE(served->link(), first);
    EXPECT_TRUE(first->isInvalidated());
    EXPECT_DOUBLE_EQ(served->until(), ca::currentMediaTime() + 0.5);
    EXPECT_EQ(served->screenID(), displayID(*screens[1]));

    const auto second = served->link();
    served->keep(otherHost, *screens[1], 0.5);
    EXPECT_NE(served->link(), second);
    EXPECT_TRUE(markIn(otherHost));
    EXPECT_TRUE(host->sublayers().empty());
}

TEST_F(ServedFramesTest, StopsByItselfAfterTheDeadline)
{
    served->keep(host, *screens[0], 0.1);
    const auto link = served->link();
    clock.advance(0.09);
    EXPECT_TRUE(served->isKeeping());
    // Takes the time to 0.14, past the deadline of 0.1, with no call to stop().
    clock.advance(0.05);
    EXPECT_FALSE(served->isKeeping());
    EXPECT_TRUE(link->isInvalidated());
    EXPECT_EQ(served->until(), 0);
    EXPECT_EQ(served->mark()->superlayer(), nullptr);
    EXPECT_TRUE(host->sublayers().empty());
}

TEST_F(ServedFramesTest, LetGoWhileKeepingIsSafeAfterStop)
{
    served->keep(host, *screens[0], 1);
    std::weak_ptr<ServedFrames> watch = served;
    served->stop();
    EXPECT_FALSE(served->isKeeping());
    EXPECT_EQ(served->mark()->superlayer(), nullptr);
    served.reset();
    // Gives work that was already scheduled a chance to run and drop its references before the
    // weak pointer is checked.
    clock.advance(0.1);
    EXPECT_TRUE(watch.expired());
    // TearDown calls stop() through this pointer, so it must be set again.
    served = ServedFrames::make();
}

} // namespace
} // namespace corvane
