// Remembering the front application and hiding what the rules chose, over the workspace's
// table of applications. The work queue is held shut where a test must see the state between
// a call and its queued read.

#include "Launch/LaunchHide.h"

#include "AppKit/Application.h"
#include "AppKit/Workspace.h"
#include "Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <future>
#include <unistd.h>

namespace corvane {
namespace {

using ModifiedClick::Front;
using ModifiedClick::Hide;

// Fixture over state that outlives a test: the shared workspace and what LaunchHide remembers.
// Both are cleared before and after each test, so neither a front application nor a table entry
// leaks into the next one.
class LaunchHideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ws->resetForTesting();
        ws->setScansProcesses(false);
        LaunchHide::forget();
    }
    void TearDown() override
    {
        // Drained first, so that a read or a hide still queued cannot run against the next test's
        // table.
        drain();
        LaunchHide::forget();
        ws->resetForTesting();
    }

    // Defaults to a regular, visible application. The returned pointer is the table's own entry,
    // which tests make frontmost or ask whether it is hidden.
    std::shared_ptr<ns::RunningApplication> add(pid_t pid, std::string id,
                                                ns::ActivationPolicy policy = ns::ActivationPolicy::regular, bool hidden = false)
    {
        ns::RunningApplication::Info info;
        info.pid = pid;
        info.bundleIdentifier = std::move(id);
        info.activationPolicy = policy;
        info.hidden = hidden;
        return ws->addRunningApplication(info);
    }

    // ASSERT_TRUE needs a function returning void, and it leaves only this function: after a
    // failed drain the calling test still goes on.
    void drain() { ASSERT_TRUE(dispatch::mainLoop().runUntilDrained(LaunchHide::queue(), 20)); }

    // Holds the work queue until the returned promise is kept.
    std::promise<void> holdQueue()
    {
        std::promise<void> release;
        // A shared_future can be copied, so the closure that waits on it can be too. A test that
        // returns early also opens the gate, because destroying an unkept promise makes its future
        // ready.
        auto gate = release.get_future().share();
        LaunchHide::queue().async([gate] { gate.wait(); });
        return release;
    }

    std::shared_ptr<ns::Workspace> ws = ns::Workspace::shared();
};

TEST_F(LaunchHideTest, TheFrontApplicationIsRememberedOnceTheQueuedReadHasRun)
{
    ws->setFrontmostApplication(add(42, "com.apple.mail"));
    // The gate goes in ahead of the read, so the nullopt below shows that readFront() only queues
    // its work and does not answer at once.
    auto release = holdQueue();
    LaunchHide::readFront();
    EXPECT_EQ(LaunchHide::front(), std::nullopt);
    release.set_value();
    drain();
    EXPECT_EQ(LaunchHide::front(), (Front{42, "com.apple.mail"}));

    // With nothing in front there is no front application; this process is it while active.
    ws->setFrontmostApplication(nullptr);
    // Process 42 was remembered until now, so nullopt also shows that an old answer does not
    // survive a read that finds nothing in front.
    LaunchHide::readFront();
    drain();
    EXPECT_EQ(LaunchHide::front(), std::nullopt);
    const auto app = ns::Application::shared();
    app->activate();
    LaunchHide::readFront();
    drain();
    // The drained read has already stored its answer, so the activation can be undone before the
    // comparison and reaches no other test.
    app->resetForTesting();
    EXPECT_EQ(LaunchHide::front(), (Front{::getpid(), ns::RunningApplication::current()->bundleIdentifier()}));
}

TEST_F(LaunchHideTest, AReadThenForgetStoresNothing)
{
    ws->setFrontmostApplication(add(42, "com.apple.mail"));
    auto release = holdQueue();
    LaunchHide::readFront();
    // Forgetting comes after the read was queued but before it runs. The read still runs once the
    // gate opens, and must find itself outdated and drop process 42.
    LaunchHide::forget();
    release.set_value();
    drain();
    EXPECT_EQ(LaunchHide::front(), std::nullopt);
}

TEST_F(LaunchHideTest, OfTwoReadsInARowOnlyTheSecondIsStored)
{
    auto mail = add(42, "com.apple.mail");
    auto notes = add(43, "com.apple.notes");
    ws->setFrontmostApplication(mail);
    auto release = holdQueue();
    LaunchHide::readFront();
    // Starts with a value, so that nullopt afterwards can only have come from the closure below.
    std::optional<Front> between{Front{}};
    // Queued between the two reads, this sees what the first one stored and then changes the front
    // application. A stored 42 would betray the first read, 43 the second. It captures locals by
    // reference, so the test drains before it ends.
    LaunchHide::queue().async([&] {
        between = LaunchHide::front();
        ws->setFrontmostApplication(notes);
    });
    LaunchHide::readFront();
    release.set_value();
    drain();
    EXPECT_EQ(between, std::nullopt) << "the first read found another generation";
    EXPECT_EQ(LaunchHide::front(), (Front{43, "com.apple.notes"}));
}

TEST_F(LaunchHideTest, AReadHandedToAClosureLandsOnTheMainThreadUnremembered)
{
    // The empty identifier has to arrive as an empty string and not as a missing one.
    ws->setFrontmostApplication(add(42, std::string()));
    std::optional<Front> got;
    bool onMain = false;
    bool called = false;
    LaunchHide::readFront([&](std::optional<Front> f) {
        got = f;
        onMain = dispatch::isMainThread();
        called = true;
    });
    // Waits for the closure itself, since the answer comes through the main loop and writes to
    // locals that must still exist.
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return called; }, 20));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(got, (Front{42, std::string()}));
    EXPECT_EQ(LaunchHide::front(), std::nullopt);
}

// One decision, the process that was opened, and the processes hidden at the end. Process 50 is in
// every list because it starts hidden.
struct PerformCase {
    const char* name;
    Hide hide;
    std::optional<std::int32_t> opened;
    std::vector<pid_t> hidden;  // of the table below, after the perform
};

TEST_F(LaunchHideTest, PerformHidesWhatTheDecisionNamesAndSparesTheRest)
{
    const pid_t own = ::getpid();
    // A front decision hides its process only if something was opened and the process is neither
    // that application nor this one. The clicked-itself decision needs nothing opened. Hiding
    // others takes the regular applications 42 and 43, sparing the opened 10, this process, the
    // accessory 44 and the background 45.
    const std::vector<PerformCase> cases{
        {"front, another app", Hide::front(42), 10, {42, 50}},
        {"front, the opened app itself", Hide::front(10), 10, {50}},
        {"front, the launcher", Hide::front(own), 10, {50}},
        {"front, unknown process", Hide::front(std::nullopt), 10, {50}},
        {"front, nothing opened", Hide::front(42), std::nullopt, {50}},
        {"clicked itself, even with nothing opened", Hide::clickedItself(42), std::nullopt, {42, 50}},
        {"none", Hide::none(), 10, {50}},
        {"others, nothing opened", Hide::others(), std::nullopt, {50}},
        {"others", Hide::others(), 10, {42, 43, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Hidden flags would carry over from one case to the next, so the table is built anew each
        // time.
        ws->resetForTesting();
        ws->setScansProcesses(false);
        std::vector<std::shared_ptr<ns::RunningApplication>> apps{
            add(10, "gg.velk.test.opened"),
            add(42, "com.apple.mail"),
            add(43, "com.apple.notes"),
            add(own, "gg.velk.corvane"),
            add(44, "gg.velk.test.accessory", ns::ActivationPolicy::accessory),
            add(45, "gg.velk.test.background", ns::ActivationPolicy::prohibited),
            add(50, "gg.velk.test.hidden", ns::ActivationPolicy::regular, true),
        };
        LaunchHide::perform(c.hide, c.opened);
        drain();
        // Collected in the order the applications were added, and vectors compare in order, so a
        // case has to list its processes in table order.
        std::vector<pid_t> hidden;
        for (auto& a : apps)
            if (a->isHidden())
                hidden.push_back(a->processIdentifier());
        EXPECT_EQ(hidden, c.hidden);
    }
}

} // namespace
} // namespace corvane
