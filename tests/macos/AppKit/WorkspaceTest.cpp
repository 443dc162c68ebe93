// The workspace: real processes started from application bundles, the table and its
// observation, the registry, and the accessibility display options on its own centre.

#include "AppKitFixture.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/ProcessInfo.h"
#include "Foundation/Value.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program. The spawn further down passes it on, so
// that the child gets this process's environment.
extern char** environ;

using namespace appkittest;
namespace fs = std::filesystem;

namespace {

// Gives each test a scratch directory for bundles and keeps the applications that open() started,
// so that TearDown can end them even when a test stops at a failed ASSERT.
class Bundles : public AppKitTest {
protected:
    void SetUp() override {
        AppKitTest::SetUp();
        // The pid keeps test processes that run side by side out of each other's bundles. Tests
        // within one process reuse the same path, which TearDown clears.
        root = fs::temp_directory_path() / ("appkit-workspace-" + std::to_string(::getpid()));
        fs::create_directories(root);
        // With the scan off, the table is not filled from the machine's other processes. The one
        // test that is about the scan turns it back on for itself.
        ns::Workspace::shared()->setScansProcesses(false);
    }
    void TearDown() override {
        // The scripts sleep for 30 seconds and would outlive the test. An application opened twice
        // is in the list twice, and the isTerminated() check lets the second entry pass once it
        // has ended.
        for (auto& a : started)
            if (a && !a->isTerminated()) a->forceTerminate();
        // The overload with an error code does not throw for a file system error, so a directory
        // that can't be removed does not keep the base class from its own TearDown.
        std::error_code ec;
        fs::remove_all(root, ec);
        AppKitTest::TearDown();
    }

    // Name.app with an Info.plist and, when `script` is given, an executable shell script.
    fs::path makeBundle(const std::string& name, const std::string& identifier, std::optional<std::string> script) {
        const fs::path app = root / (name + ".app");
        fs::create_directories(app / "Contents" / "MacOS");
        // The executable carries the bundle's name: for "Probe" the plist leads to
        // Contents/MacOS/Probe. The plist says so even without a script, which gives a test a
        // bundle whose executable is absent, or a place to put a binary of its own.
        ns::Value::Dictionary info{{"CFBundleIdentifier", ns::Value(identifier)}, {"CFBundleName", ns::Value(name)},
                                   {"CFBundleExecutable", ns::Value(name)}};
        EXPECT_TRUE(ns::plist::writeFile(ns::Value(info), (app / "Contents" / "Info.plist").string(), ns::plist::Format::xml));
        if (script) {
            const fs::path exe = app / "Contents" / "MacOS" / name;
            // The stream is a temporary, closed at the end of this statement. The script is
            // therefore completely written, and no longer open for writing, before anyone tries to
            // execute it.
            std::ofstream(exe) << "#!/bin/sh\n" << *script << "\n";
            // A file made by ofstream has no execute permission, so the owner's has to be added
            // here.
            fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        }
        return app;
    }

    // Carries the result from the completion handler to the waiting test. The handler may run on
    // another thread, hence the mutex. onMain starts as true so that only a handler that really
    // ran off the main thread can turn it false.
    struct Answer {
        std::mutex m;
        bool done = false;
        bool onMain = true;
        std::shared_ptr<ns::RunningApplication> app;
        std::optional<ns::Error> error;
    };

    // Turns the asynchronous open into a call that waits: it runs the main loop until the handler
    // has answered, for up to 20 seconds. The handler shares ownership of the answer, so its
    // target exists even if it comes after the wait was given up.
    std::shared_ptr<Answer> open(const fs::path& bundle, ns::OpenConfiguration config = {}) {
        auto answer = std::make_shared<Answer>();
        ns::Workspace::shared()->openApplication(ns::URL::fileURL(bundle.string(), true), config,
                                                 [answer](auto app, auto error) {
                                                     std::lock_guard l(answer->m);
                                                     answer->onMain = dispatch::isMainThread();
                                                     answer->app = std::move(app);
                                                     answer->error = std::move(error);
                                                     answer->done = true;
                                                 });
        EXPECT_TRUE(dispatch::mainLoop().runUntil([&] {
            std::lock_guard l(answer->m);
            return answer->done;
        }, 20));
        // Seeing done under the lock means the handler has made all its writes, so the fields can
        // be read from here on without it. A failed open leaves app null and adds nothing to the
        // list.
        if (answer->app) started.push_back(answer->app);
        return answer;
    }

    fs::path root;
    std::vector<std::shared_ptr<ns::RunningApplication>> started;
};

TEST_F(Bundles, OpeningABundleStartsItsExecutableAsARealProcess) {
    // exec replaces the shell with sleep, so the pid the workspace knows is that of sleep itself
    // and a signal to it leaves no child of the shell behind.
    const auto bundle = makeBundle("Probe", "gg.velk.test.probe", "exec sleep 30");
    std::vector<ns::Workspace::Change::Kind> changes;
    auto observation = ns::Workspace::shared()->observeRunningApplications(
        [&](const ns::Workspace::Change& c) { changes.push_back(c.kind); });

    // Both options are set to false explicitly; activates is looked for again in the recorded
    // configurations below.
    ns::OpenConfiguration config;
    config.activates = false;
    config.addsToRecentItems = false;
    auto answer = open(bundle, config);
    ASSERT_FALSE(answer->error) << answer->error->localizedDescription();
    ASSERT_NE(answer->app, nullptr);
    // The completion handler is expected on a background thread, which is why callers must not
    // touch main-thread state in it without care.
    EXPECT_FALSE(answer->onMain);
    const pid_t pid = answer->app->processIdentifier();
    EXPECT_GT(pid, 0);
    EXPECT_NE(pid, ::getpid());
    EXPECT_TRUE(fs::exists("/proc/" + std::to_string(pid)));
    EXPECT_EQ(answer->app->bundleIdentifier(), std::optional<std::string>("gg.velk.test.probe"));
    EXPECT_EQ(answer->app->localizedName(), "Probe");
    EXPECT_EQ(ns::RunningApplication::runningApplications("gg.velk.test.probe").size(), 1u);
    // Read before the second open, which passes a configuration of its own, so back() is the one
    // given above.
    EXPECT_FALSE(ns::Workspace::shared()->openConfigurations().back().activates);

    // Opening it again answers the same application without a second process.
    auto again = open(bundle);
    // Compares the pointers: the second answer has to be the very same object, not another one for
    // the same pid.
    EXPECT_EQ(again->app, answer->app);

    // A true answer means only that the request was made. The process ends later, so the test
    // waits both for the object to say so and for its entry to leave the table.
    ASSERT_TRUE(answer->app->terminate());
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] {
        return answer->app->isTerminated() && ns::Workspace::shared()->applicationWithPid(pid) == nullptr;
    }, 20));
    EXPECT_FALSE(answer->app->terminate());  // nothing left to signal
    // The observer may be told after the table has changed. The result of this wait is ignored
    // because the comparison below reports a missing change better. That comparison also shows
    // that the second open caused no second insertion.
    dispatch::mainLoop().runUntil([&] { return changes.size() >= 2; }, 5);
    EXPECT_EQ(changes, (std::vector<ns::Workspace::Change::Kind>{ns::Workspace::Change::Kind::insertion,
                                                                 ns::Workspace::Change::Kind::removal}));
}

TEST_F(Bundles, OpeningAMissingOrBrokenBundleAnswersAnError) {
    // Nothing was created at this path, so the failure is about the bundle itself. Its message
    // must contain the name, so that a reader can tell which application was not found.
    auto missing = open(root / "Nowhere.app");
    EXPECT_EQ(missing->app, nullptr);
    ASSERT_TRUE(missing->error);
    EXPECT_EQ(missing->error->domain, "NSOSStatusErrorDomain");
    EXPECT_EQ(missing->error->code, -10814);
    EXPECT_NE(missing->error->localizedDescription().find("Nowhere"), std::string::npos);

    // This bundle has a valid plist but no file where CFBundleExecutable points, and it answers a
    // different code from a bundle that does not exist.
    auto noExecutable = open(makeBundle("Hollow", "gg.velk.test.hollow", std::nullopt));
    EXPECT_EQ(noExecutable->app, nullptr);
    ASSERT_TRUE(noExecutable->error);
    EXPECT_EQ(noExecutable->error->code, -10827);

    const auto good = makeBundle("Refused", "gg.velk.test.refused", "exec sleep 30");
    // The outcome is set for this bundle's path. The bundle is complete and could be started, so
    // the error that comes back can only be the injected one.
    ns::Workspace::shared()->setOpenOutcome(good.string(), ns::Error("NSCocoaErrorDomain", 4, std::string("injected")));
    auto refused = open(good);
    EXPECT_EQ(refused->app, nullptr);
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(refused->error->localizedDescription(), "injected");
}

TEST_F(Bundles, AnExecutableNameThatLeavesTheBundleIsRefused) {
    const auto app = makeBundle("Escape", "gg.velk.test.escape", "exec sleep 30");
    // With /tmp as the temporary directory, Contents/MacOS lies five levels deep, so six steps up
    // end at the root and the name resolves to /bin/true. That program normally exists, so the
    // refusal is about where it lies and not about a missing file.
    ns::Value::Dictionary info{{"CFBundleIdentifier", ns::Value("gg.velk.test.escape")},
                               {"CFBundleExecutable", ns::Value("../../../../../../bin/true")}};
    // Replaces the plist from makeBundle. The script it named is still in the bundle, but nothing
    // refers to it any more.
    ASSERT_TRUE(ns::plist::writeFile(ns::Value(info), (app / "Contents" / "Info.plist").string()));
    auto answer = open(app);
    EXPECT_EQ(answer->app, nullptr);
    ASSERT_TRUE(answer->error);
    EXPECT_EQ(answer->error->code, -10827);
}

TEST_F(Bundles, TheTableShowsThisUsersApplicationProcessesStartedElsewhere) {
    // A real binary inside a bundle, started without the workspace: the scan finds it by its
    // executable's place.
    const auto app = makeBundle("Sleeper", "gg.velk.test.sleeper", std::nullopt);
    const fs::path exe = app / "Contents" / "MacOS" / "Sleeper";
    // The copy has to be a binary: a process started from a script has the interpreter as its
    // executable, which lies outside the bundle and could not be matched to it.
    fs::copy_file("/bin/sleep", exe);
    fs::permissions(exe, fs::perms::owner_all);
    // posix_spawn wants pointers to mutable characters, so the arguments live in strings of their
    // own, which stay alive through the call. The list must end with a null pointer.
    std::string path = exe.string(), seconds = "30";
    char* argv[] = {path.data(), seconds.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);

    auto ws = ns::Workspace::shared();
    // Undoes the setting from SetUp. The workspace did not start this process, so without the scan
    // it would have no entry for it.
    ws->setScansProcesses(true);
    std::shared_ptr<ns::RunningApplication> found;
    // Until the child has exec'd, however long a loaded machine takes to get there.
    dispatch::mainLoop().runUntil([&] { return (found = ws->applicationWithPid(pid)) != nullptr; }, 20);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->bundleIdentifier(), std::optional<std::string>("gg.velk.test.sleeper"));
    EXPECT_EQ(found->bundleURL()->path(), app.string());

    // Its end is told without anyone reading the table again, as the platform tells it.
    bool removed = false, told = false;
    // The scan covers other applications as well, so a removal counts only if its list holds this
    // pid. The flag keeps its value when later changes arrive.
    auto watch = ws->observeRunningApplications([&](const ns::Workspace::Change& change) {
        if (change.kind == ns::Workspace::Change::Kind::removal)
            for (const auto& a : change.applications)
                removed = removed || a->processIdentifier() == pid;
    });
    auto terminated = ws->notificationCenter()->addObserver(
        ns::workspacenotification::didTerminateApplication, nullptr, std::nullopt, [&](const ns::Notification&) { told = true; });
    EXPECT_TRUE(found->forceTerminate());
    int status = 0;
    // The test spawned the child itself and so has to reap it; until then it would stay behind as
    // a zombie. The status shows that a signal ended it and not the end of its 30 seconds.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(found->isTerminated());
    // The condition looks at the two flags only. Asking the workspace for the pid here would read
    // the table, and the test could no longer show that the news comes by itself.
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return removed && told; }, 20));
    // The handler refers to local variables of this test, while the notification centre belongs to
    // the shared workspace.
    ws->notificationCenter()->removeObserver(terminated);
    EXPECT_EQ(ws->applicationWithPid(pid), nullptr);
}

TEST_F(Bundles, ApplicationsAreFoundByIdentifierInTheApplicationsFolders) {
    auto ws = ns::Workspace::shared();
    EXPECT_FALSE(ws->urlForApplication("com.apple.apps.launcher"));
    ws->setApplicationsRoot(root.string());
    fs::create_directories(root / "Applications");
    const fs::path moved = root / "Applications" / "Finder.app";
    // makeBundle writes directly below root, but the lookup is to find the bundle in the
    // Applications folder, so it is moved there whole.
    fs::rename(makeBundle("Finder", "com.apple.finder", std::nullopt), moved);
    auto url = ws->urlForApplication("com.apple.finder");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), moved.string());
    // A URL set by hand is answered as it is: the test creates nothing at this path, and the same
    // identifier had no answer at the start.
    ws->setURLForApplication("com.apple.apps.launcher", ns::URL::fileURL("/System/Applications/Apps.app", true));
    EXPECT_EQ(ws->urlForApplication("com.apple.apps.launcher")->path(), "/System/Applications/Apps.app");
}

TEST_F(AppKitTest, AccessibilityDisplayOptionsPostOnTheWorkspacesOwnCentre) {
    auto ws = ns::Workspace::shared();
    int onWorkspace = 0, onDefault = 0;
    const std::string name = ns::workspacenotification::accessibilityDisplayOptionsDidChange;
    auto a = ws->notificationCenter()->addObserver(name, nullptr, std::nullopt, [&](const ns::Notification&) { ++onWorkspace; });
    auto b = ns::NotificationCenter::defaultCenter()->addObserver(name, nullptr, std::nullopt, [&](const ns::Notification&) { ++onDefault; });
    // The workspace counter goes to 1 here, stays there for the repeated value and reaches 2 with
    // the change of reduced motion.
    ws->setAccessibilityDisplayShouldIncreaseContrast(true);
    ws->setAccessibilityDisplayShouldIncreaseContrast(true);  // no change, no post
    ws->setAccessibilityDisplayShouldReduceMotion(true);
    EXPECT_TRUE(ws->accessibilityDisplayShouldIncreaseContrast());
    EXPECT_EQ(onWorkspace, 2);
    EXPECT_EQ(onDefault, 0);
    ws->notificationCenter()->removeObserver(a);
    ns::NotificationCenter::defaultCenter()->removeObserver(b);
}

TEST_F(AppKitTest, ThePrivateIconAppearanceMessageAnswersBySelector) {
    auto ws = ns::Workspace::shared();
    ASSERT_TRUE(ws->responds("_iconAppearanceConfigurationDidChange:"));
    // The counter belongs to the shared workspace and may have been raised earlier, so the test
    // compares with its value before the call.
    const int before = ws->iconAppearanceConfigurationChanges();
    ws->perform("_iconAppearanceConfigurationDidChange:", {ns::Any()});
    EXPECT_EQ(ws->iconAppearanceConfigurationChanges(), before + 1);
}

TEST_F(AppKitTest, TableEntriesCanBeHiddenActivatedAndTerminated) {
    auto ws = ns::Workspace::shared();
    ws->setScansProcesses(false);
    ns::RunningApplication::Info info;
    // No process is started for this entry; the pid merely identifies it in the table.
    info.pid = 4242;
    info.bundleIdentifier = "com.apple.dock";
    info.activationPolicy = ns::ActivationPolicy::accessory;
    auto dock = ws->addRunningApplication(info);
    EXPECT_TRUE(dock->hide());
    EXPECT_TRUE(dock->isHidden());
    EXPECT_TRUE(dock->activate());
    EXPECT_EQ(ws->frontmostApplication(), dock);
    EXPECT_TRUE(dock->terminate());
    EXPECT_TRUE(dock->isTerminated());
    // A terminated entry leaves the table, so only this process remains. The object held here
    // still exists, but refuses to be unhidden.
    EXPECT_EQ(ws->runningApplications(), std::vector<std::shared_ptr<ns::RunningApplication>>{ns::RunningApplication::current()});
    EXPECT_FALSE(dock->unhide());
}

// As on the platform: this process is always among the running applications, and the
// frontmost one is the application that receives the keys: this one while it is active,
// another one brought to the front, or none.
TEST_F(AppKitTest, TheCurrentApplicationIsListedAndFrontmostOnlyWhileActive) {
    auto ws = ns::Workspace::shared();
    ws->setScansProcesses(false);
    const auto self = ns::RunningApplication::current();
    EXPECT_EQ(self->processIdentifier(), ::getpid());
    // The stand-in names this process as the platform would a tool: by its process name.
    EXPECT_EQ(self->localizedName(), ns::ProcessInfo::processInfo().processName());
    ASSERT_TRUE(self->executableURL());
    EXPECT_EQ(self->executableURL()->lastPathComponent(), ns::ProcessInfo::processInfo().processName());
    EXPECT_EQ(ws->runningApplications(), std::vector<std::shared_ptr<ns::RunningApplication>>{self});
    EXPECT_EQ(ws->frontmostApplication(), nullptr);  // never activated
    EXPECT_EQ(ws->applicationWithPid(::getpid()), self);

    ns::RunningApplication::Info info;
    info.pid = 4243;
    info.bundleIdentifier = "com.apple.finder";
    auto finder = ws->addRunningApplication(info);
    EXPECT_EQ(ws->runningApplications().size(), 2u);
    EXPECT_TRUE(finder->activate());
    EXPECT_EQ(ws->frontmostApplication(), finder);
    // Activating this application brings it to the front; its activity is the application's.
    auto app = ns::Application::shared();
    // Activity moves from one application to the other: finder loses it as this one gains it.
    app->activate(true);
    EXPECT_EQ(ws->frontmostApplication(), self);
    EXPECT_TRUE(self->isActive());
    EXPECT_FALSE(finder->isActive());
    // Deactivated, it receives no keys: nothing here is active.
    app->deactivate();
    EXPECT_FALSE(self->isActive());
    EXPECT_EQ(ws->frontmostApplication(), nullptr);
    EXPECT_TRUE(finder->activate());
    EXPECT_EQ(ws->frontmostApplication(), finder);
    // Another application brought forward stays frontmost when this one deactivates after it.
    app->activate(true);
    // Finder takes the front while this application was active, so the deactivate() that follows
    // has no front position left to give up.
    EXPECT_TRUE(finder->activate());
    app->deactivate();
    EXPECT_EQ(ws->frontmostApplication(), finder);
    // This application was deactivated before, so when the frontmost one ends nobody takes its
    // place.
    EXPECT_TRUE(finder->terminate());
    EXPECT_EQ(ws->frontmostApplication(), nullptr);
    // Hidden and unhidden, the application is active and in front again.
    app->hide();
    EXPECT_EQ(ws->frontmostApplication(), nullptr);
    app->unhide();
    EXPECT_EQ(ws->frontmostApplication(), self);
}

} // namespace
