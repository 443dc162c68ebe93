// Opening applications: real child processes started from bundles made here, their start
// times read from the kernel, the workspace's errors, and the step lists of the full open.
// No test clock here: the start times of real processes are compared with the real clock.

#include "Launch/AppLaunch.h"

#include "AppKit/Application.h"
#include "AppKit/Workspace.h"
#include "Dispatch/Clock.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Private/SkyLight/SkyLightModel.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using AppLaunch::Answer;
using AppLaunch::Step;

// The application, the workspace and the skylight model are shared by the whole process, so they
// are reset both before and after a test. Bundles live in a temporary folder of the fixture, and
// the apps started from them are real processes that the fixture has to end.
class AppLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ns::Application::shared()->resetForTesting();
        ns::Workspace::shared()->resetForTesting();
        ns::Workspace::shared()->setScansProcesses(false);
        skylight::reset();
    }
    void TearDown() override
    {
        // Has to run before the workspace is reset, because the running apps are found through it.
        // The path check limits the kill to executables below this test's folder; without it the
        // `sleep` processes would outlive the test by up to 30 seconds.
        for (auto& a : ns::Workspace::shared()->runningApplications())
            if (a->executableURL() && a->executableURL()->path().starts_with(dir.path()))
                a->forceTerminate();
        // Lets work already queued for the main thread run now, so that it does not land in the
        // next test's fresh state.
        dispatch::mainLoop().runUntilIdle();
        ns::Workspace::shared()->resetForTesting();
        skylight::reset();
    }

    // `script` starts and stays alive, `none` leaves the plist naming a file that is not there,
    // and `garbage` has a file marked executable that the kernel cannot run.
    enum class Executable { script, none, garbage };

    // Builds the smallest bundle that can be opened: a plist with identifier and executable name,
    // and the executable itself. The name "Probe" gives Probe.app, the identifier
    // gg.velk.test.Probe and the file Contents/MacOS/Probe.
    fs::path makeBundle(const std::string& name, Executable executable)
    {
        const fs::path app = fs::path(dir.path()) / (name + ".app");
        fs::create_directories(app / "Contents" / "MacOS");
        ns::Value::Dictionary info{{"CFBundleIdentifier", ns::Value("gg.velk.test." + name)},
                                   {"CFBundleExecutable", ns::Value(name)}};
        EXPECT_TRUE(ns::plist::writeFile(ns::Value(info), (app / "Contents" / "Info.plist").string()));
        const fs::path exe = app / "Contents" / "MacOS" / name;
        // The streams are temporaries, closed at the end of their statements; Linux refuses to
        // execute a file still open for writing. `exec` makes the shell become `sleep`, so the pid
        // stays the same and ending it leaves no child behind. The garbage literal is split
        // because `\x7fE` would be read as one longer hex escape.
        if (executable == Executable::script)
            std::ofstream(exe) << "#!/bin/sh\nexec sleep 30\n";
        else if (executable == Executable::garbage)
            std::ofstream(exe) << "\x7f" "ELF not really a program\n";
        if (executable != Executable::none)
            fs::permissions(exe, fs::perms::owner_all);
        return app;
    }

    // Shared between the test and the answer handler through a `shared_ptr`, so an answer arriving
    // after the wait has timed out still writes to live memory.
    struct Landed {
        std::mutex m;
        std::optional<Answer> answer;
        bool onMain = false;
        int calls = 0;
    };

    // Opens the bundle and serves the main queue until the answer is in, for at most 20 seconds,
    // so the workspace's queued work can run meanwhile. The handler may run on another thread,
    // hence the lock. After a timeout the result is an empty `Answer`, whose missing pid fails the
    // caller's checks.
    Answer request(const fs::path& bundle)
    {
        auto landed = std::make_shared<Landed>();
        AppLaunch::request(ns::URL::fileURL(bundle.string(), true), [landed](const Answer& a) {
            std::lock_guard l(landed->m);
            landed->answer = a;
            ++landed->calls;
        });
        EXPECT_TRUE(dispatch::mainLoop().runUntil([&] {
            std::lock_guard l(landed->m);
            return landed->answer.has_value();
        }, 20));
        std::lock_guard l(landed->m);
        return landed->answer.value_or(Answer{});
    }

    // The same without serving the main queue meanwhile, so the workspace's activation of a
    // running app (queued for the main thread) has not landed when the answer is built.
    Answer requestHoldingMain(const fs::path& bundle)
    {
        // The calling thread blocks on the future, so the handler has to run on some other thread.
        // A promise takes one value; a second answer would throw.
        auto landed = std::make_shared<std::promise<Answer>>();
        auto answer = landed->get_future();
        AppLaunch::request(ns::URL::fileURL(bundle.string(), true), [landed](const Answer& a) { landed->set_value(a); });
        EXPECT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return answer.get();
    }

    // Until the start tick of the process lies in the past, so a later request is surely after it.
    void waitPastStart(std::int32_t pid)
    {
        // The kernel keeps start times in clock ticks, and `bringsForward` wants a start strictly
        // before the request. A request made within the same tick could otherwise look as if it
        // had started the app itself. The `ASSERT_TRUE` leaves this helper but not the calling
        // test.
        const auto started = AppLaunch::startTime(pid);
        ASSERT_TRUE(started);
        EXPECT_TRUE(dispatch::mainLoop().runUntil(
            [&] { return ns::Date::fromUnix(dispatch::wallNow()).secondsSinceReferenceDate > started->secondsSinceReferenceDate; },
            5));
    }

    test::TempDir dir;
};

TEST_F(AppLaunchTest, AnAppThatWasNotRunningStartsAsARealProcessAndIsLeftToComeForwardItself)
{
    const auto bundle = makeBundle("Probe", Executable::script);
    // The two clock readings bracket the request, so the start time read from the kernel can be
    // checked against them further down.
    const double before = dispatch::wallNow();
    const Answer first = request(bundle);
    const double after = dispatch::wallNow();
    ASSERT_TRUE(first.pid) << first.error.value_or("");
    EXPECT_NE(*first.pid, ::getpid());
    EXPECT_TRUE(fs::exists("/proc/" + std::to_string(*first.pid)));
    EXPECT_EQ(first.error, std::nullopt);
    EXPECT_EQ(first.code, std::nullopt);
    // Known to be false, which is not the same as `nullopt`, the answer when nothing could be
    // opened.
    EXPECT_EQ(first.wasRunning, std::optional(false));
    EXPECT_FALSE(first.broughtForward);
    EXPECT_FALSE(first.unhid);
    EXPECT_GE(first.ms, 0);
    EXPECT_TRUE(skylight::frontCalls().empty());
    // Activating and prompting, as asked.
    const auto configuration = ns::Workspace::shared()->openConfigurations().back();
    EXPECT_TRUE(configuration.activates);
    EXPECT_TRUE(configuration.promptsUserIfNeeded);

    // The start read from the kernel lies within the request, to a clock tick.
    const auto started = AppLaunch::startTime(*first.pid);
    ASSERT_TRUE(started);
    // With 100 ticks a second this is 0.01 s. The bounds allow another 0.05 s on both sides for
    // the conversion from ticks since boot to wall time.
    const double tick = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    EXPECT_GE(started->unixSeconds(), before - 0.05);
    EXPECT_LE(started->unixSeconds(), after + tick + 0.05);
}

TEST_F(AppLaunchTest, AnAppAlreadyRunningAndActiveAnswersItselfWithoutBeingBroughtForward)
{
    const auto bundle = makeBundle("Active", Executable::script);
    const Answer first = request(bundle);
    ASSERT_TRUE(first.pid);
    dispatch::mainLoop().runUntilIdle();  // the workspace makes it frontmost on the main queue
    // With the start safely before the second request, being active is what keeps the app from
    // being brought forward, not its start time.
    waitPastStart(*first.pid);

    const Answer again = request(bundle);
    EXPECT_EQ(again.pid, first.pid);
    EXPECT_EQ(again.wasRunning, std::optional(true));
    EXPECT_FALSE(again.broughtForward);
    EXPECT_TRUE(skylight::frontCalls().empty());
}

TEST_F(AppLaunchTest, AHiddenAppStuckBehindIsUnhiddenAndBroughtForwardByHand)
{
    const auto bundle = makeBundle("Behind", Executable::script);
    const Answer first = request(bundle);
    ASSERT_TRUE(first.pid);
    dispatch::mainLoop().runUntilIdle();
    waitPastStart(*first.pid);
    auto ws = ns::Workspace::shared();
    auto app = ws->applicationWithPid(*first.pid);
    ASSERT_NE(app, nullptr);
    // Puts the app in the state under test: running, but neither frontmost nor active, and hidden.
    ws->setFrontmostApplication(nullptr);
    app->setActive(false);
    ASSERT_TRUE(app->hide());
    // Ties the pid to a process serial number whose low part is 77, so the recorded front call can
    // be traced to this app.
    skylight::addProcess(*first.pid, {0, 77});

    // The main queue must stand still here: otherwise the workspace's own activation could land
    // first, the app would be active, and no front call would be made.
    const Answer again = requestHoldingMain(bundle);
    EXPECT_EQ(again.pid, first.pid);
    EXPECT_TRUE(again.unhid);
    EXPECT_FALSE(app->isHidden());
    EXPECT_EQ(again.wasRunning, std::optional(true));
    EXPECT_TRUE(again.broughtForward);
    // One call, made for the serial number registered above.
    ASSERT_EQ(skylight::frontCalls().size(), 1u);
    EXPECT_EQ(skylight::frontCalls()[0].psn.lowLongOfPSN, 77u);
    EXPECT_EQ(skylight::frontCalls()[0].options, 0x200u);
}

TEST_F(AppLaunchTest, BundlesThatCannotBeOpenedAnswerTheWorkspacesError)
{
    struct Case {
        const char* name;
        fs::path bundle;
        std::int64_t code;
    };
    // The bundles are made while the table is built, before the first request. The three failures
    // must stay distinguishable by code: no bundle, no executable in it, and an executable that
    // does not start.
    const std::vector<Case> cases{
        {"missing bundle", fs::path(dir.path()) / "Nowhere.app", -10814},
        {"no executable", makeBundle("Hollow", Executable::none), -10827},
        {"executable that cannot start", makeBundle("Broken", Executable::garbage), -10810},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = request(c.bundle);
        EXPECT_EQ(a.pid, std::nullopt);
        EXPECT_EQ(a.code, std::optional(c.code));
        ASSERT_TRUE(a.error);
        EXPECT_TRUE(a.error->starts_with("NSOSStatusErrorDomain The application ")) << *a.error;
        // The message has to name the app without its extension, such as Nowhere for Nowhere.app.
        EXPECT_NE(a.error->find(c.bundle.stem().string()), std::string::npos) << *a.error;
        // Nothing was opened, so whether it was running stays unknown and is not reported as
        // false.
        EXPECT_EQ(a.wasRunning, std::nullopt);
        EXPECT_FALSE(a.broughtForward);
        EXPECT_FALSE(a.unhid);
    }
}

TEST_F(AppLaunchTest, StartTimesComeFromTheKernelAndNoProcessHasNone)
{
    const auto own = AppLaunch::startTime(::getpid());
    ASSERT_TRUE(own);
    EXPECT_LE(own->unixSeconds(), dispatch::wallNow() + 0.05);
    // A year is a loose bound, but it catches a mix-up of the 1970 and 2001 epochs, which lie
    // about 31 years apart.
    EXPECT_GT(own->unixSeconds(), dispatch::wallNow() - 24 * 3600 * 365.0);
    EXPECT_EQ(AppLaunch::startTime(0), std::nullopt);
    EXPECT_EQ(AppLaunch::startTime(-5), std::nullopt);
    // Far above the largest pid Linux hands out, 4194304, so no process can have it.
    EXPECT_EQ(AppLaunch::startTime(0x7ffffff0), std::nullopt);
}

// A rule over plain values, so no process or fixture is needed. The comparison is strict: a start
// at 1000 for a request at 1000 counts as launched by that request, and an unknown start counts as
// not running before.
TEST(AppLaunch, BringingForwardNeedsAStartBeforeTheRequestAndAnIdleLiveApp)
{
    const ns::Date requested{1000};
    struct Case {
        const char* name;
        std::optional<ns::Date> started;
        bool active, terminated, expected;
    };
    const std::vector<Case> cases{
        {"started before, idle", ns::Date{999}, false, false, true},
        {"started before, active", ns::Date{999}, true, false, false},
        {"started before, terminated", ns::Date{999}, false, true, false},
        {"started at the request", ns::Date{1000}, false, false, false},
        {"started after", ns::Date{1001}, false, false, false},
        {"start unknown", std::nullopt, false, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppLaunch::bringsForward(c.started, requested, c.active, c.terminated), c.expected) << c.name;
}

// One full open: what goes in, the steps it must report in order, the identifiers yielded to, and
// whether an answer may arrive.
struct StepsCase {
    const char* name;
    std::optional<std::string> bundleID;
    bool sends;
    std::vector<Step> steps;
    std::vector<std::string> yielded;
    bool answers;
};

TEST_F(AppLaunchTest, TheFullOpenYieldsRequestsAndHandsBackAndAnswersOnTheMainQueue)
{
    const std::vector<StepsCase> cases{
        {"with identifier", "gg.velk.test.a", true, {Step::yield, Step::request, Step::handBack}, {"gg.velk.test.a"}, true},
        {"without identifier", std::nullopt, true, {Step::request, Step::handBack}, {}, true},
        {"not sent", "gg.velk.test.a", false, {Step::handBack}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        std::vector<std::string> yielded;
        AppLaunch::System system;
        system.yield = [&](const std::string& id) {
            yielded.push_back(id);
            log.push_back("yield");
        };
        // The thread is joined before this returns, so the answer has been given before `open`
        // comes back. That `landed` is still empty then shows that `open` itself holds the answer
        // for the main queue.
        system.request = [&](const ns::URL& url, AppLaunch::AnswerHandler answer) {
            log.push_back("request " + url.path());
            // The system answers from a thread of its own.
            std::thread([answer] {
                Answer a;
                a.pid = 4242;
                answer(a);
            }).join();
        };
        std::optional<Answer> landed;
        bool onMain = false;
        // Without an identifier there is no one to yield to, so that step is left out. When
        // nothing is sent, the yield is left out as well, even though an identifier is given.
        const auto steps = AppLaunch::open(ns::URL::fileURL("/Applications/A.app", true), c.bundleID, c.sends, system,
                                           [&] { log.push_back("hand-back"); },
                                           [&](const Answer& a) {
                                               landed = a;
                                               onMain = dispatch::isMainThread();
                                           });
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(yielded, c.yielded);
        // Handing back comes last and has already run when `open` returns, in the unsent case too.
        EXPECT_EQ(log.back(), "hand-back");
        EXPECT_FALSE(landed) << "the answer waits for the main queue";
        dispatch::mainLoop().runUntilIdle();
        EXPECT_EQ(landed.has_value(), c.answers);
        if (c.answers) {
            EXPECT_EQ(landed->pid, std::optional(4242));
            EXPECT_TRUE(onMain);
        }
    }
}

TEST_F(AppLaunchTest, TheLiveSystemYieldsThroughTheSharedApplication)
{
    const auto bundle = makeBundle("Yielded", Executable::script);
    std::optional<Answer> landed;
    // The identifier matches the one `makeBundle` writes for this name. `landed` is captured by
    // reference, so the answer has to be awaited before the test ends.
    const auto steps = AppLaunch::open(ns::URL::fileURL(bundle.string(), true), std::string("gg.velk.test.Yielded"), true,
                                       AppLaunch::System::live(), [] {}, [&](const Answer& a) { landed = a; });
    EXPECT_EQ(steps, (std::vector<Step>{Step::yield, Step::request, Step::handBack}));
    // The yield is recorded by the shared application, which shows that the live system goes
    // through it and not through a copy.
    EXPECT_EQ(ns::Application::shared()->yieldedActivations(), std::vector<std::string>{"gg.velk.test.Yielded"});
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return landed.has_value(); }, 20));
    EXPECT_TRUE(landed->pid);
    EXPECT_EQ(landed->wasRunning, std::optional(false));
}

TEST(AppLaunch, StepsTravelAsTheirOwnTextsOnly)
{
    // The text is matched exactly: neither the enumerator's spelling "handBack" nor a capital
    // letter is accepted, and an unknown text gives `nullopt` instead of a default step.
    EXPECT_EQ(AppLaunch::stepFromRawValue("hand-back"), Step::handBack);
    EXPECT_EQ(AppLaunch::stepFromRawValue("handBack"), std::nullopt);
    EXPECT_EQ(AppLaunch::stepFromRawValue("yield"), Step::yield);
    EXPECT_EQ(AppLaunch::stepFromRawValue("request"), Step::request);
    EXPECT_EQ(AppLaunch::stepFromRawValue("Request"), std::nullopt);
    EXPECT_EQ(AppLaunch::rawValue(Step::handBack), "hand-back");
}

} // namespace
} // namespace corvane
