// Quit events: the current Apple event while the delegate decides, its quit reason, and
// SIGTERM turned into a quit event in a real process.

#include "AppKitFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

// Checks quit events at two levels. The first test hands them to the application in this process,
// with a delegate that keeps what it saw. The others start a small program through QuitProgram,
// send it SIGTERM with or without a reason, and compare the lines it prints and its exit status. A
// test that sends the signal reads "ready" first, since the program prints it only after taking
// the signal over.
extern char** environ;

using namespace appkittest;
namespace fs = std::filesystem;

namespace {

class QuitObserver : public ns::ApplicationDelegate {
public:
    ns::TerminateReply applicationShouldTerminate() override {
        // Holds on to the event, so the test can examine it after the quit is over. Cancelling
        // keeps the test process alive for the next quit.
        seen.push_back(ns::AppleEventManager::shared().currentAppleEvent());
        return ns::TerminateReply::terminateCancel;
    }
    std::vector<std::shared_ptr<ns::AppleEventDescriptor>> seen;
};

TEST_F(AppKitTest, AQuitEventIsTheCurrentAppleEventOnlyWhileTheDelegateDecides) {
    auto observer = std::make_shared<QuitObserver>();
    ns::Application::shared()->setDelegate(observer);
    struct Case { std::optional<ns::FourCharCode> reason; };
    const std::vector<Case> cases{{std::nullopt}, {ns::ae::logOut}, {ns::ae::restart}, {ns::ae::shutDown}};
    for (const auto& c : cases) ns::Application::shared()->handleQuitEvent(c.reason);
    ns::Application::shared()->terminate();  // from the menu: no Apple event
    // One entry for each of the four cases, plus the plain terminate.
    ASSERT_EQ(observer->seen.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto event = observer->seen[i];
        ASSERT_TRUE(event);
        EXPECT_EQ(event->eventClass(), ns::fourCharCode("aevt"));
        EXPECT_EQ(event->eventID(), ns::fourCharCode("quit"));
        auto why = event->attributeDescriptor(ns::ae::quitReason);
        // A quit without a reason carries no reason attribute at all, rather than an empty one.
        EXPECT_EQ(why != nullptr, cases[i].reason.has_value());
        if (why) {
            EXPECT_EQ(why->enumCodeValue(), *cases[i].reason);
        }
    }
    EXPECT_EQ(observer->seen.back(), nullptr);
    EXPECT_EQ(ns::AppleEventManager::shared().currentAppleEvent(), nullptr);
}

// The quit-event program, its stdout read line by line.
class QuitProgram {
public:
    explicit QuitProgram(std::vector<std::string> args) {
        int fds[2];
        // On failure `pid_` and `out_` stay -1, which the destructor skips. Close-on-exec keeps
        // the pipe's own descriptors out of the started program; the copy made on descriptor 1
        // stays open there.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<std::string> all{QUIT_EVENT_PROGRAM_PATH};
        all.insert(all.end(), args.begin(), args.end());
        // These pointers lead into the strings of `all`, which must not change until the spawn is
        // done.
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, all[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // With the write end closed on this side, a read reports end of file once the programs
        // holding it have gone.
        out_ = fds[0];
    }
    ~QuitProgram() {
        // A test that stops early leaves the program running: kill it, then wait, so no zombie
        // remains. After exitStatus the process is already reaped and its pid must not be used
        // again.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    pid_t pid() const { return pid_; }

    // The next line, or empty when the program goes quiet for `seconds` or closes its output.
    std::string line(double seconds = 10) {
        // One deadline covers the whole call, however many reads a line takes.
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            // The buffer comes first, because one read can bring several lines; the rest stay for
            // later calls.
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {};
            pollfd p{out_, POLLIN, 0};
            // On a timeout or an interrupted wait, go round again; the deadline check ends the
            // loop.
            if (::poll(&p, 1, int(left.count())) <= 0) continue;
            char chunk[256];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            // At end of file, text without a closing newline is not returned.
            if (n <= 0) return {};
            buffer_.append(chunk, std::size_t(n));
        }
    }
    // The exit status, waiting for it.
    int exitStatus() {
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return -1;
        exited_ = true;
        // Death by a signal gives 128 plus its number, 137 for SIGKILL, so it can't pass for the 0
        // or 2 the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // With WNOHANG, waitpid returns 0 at once while the child is still running.
    bool isRunning() const { return !exited_ && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    std::string buffer_;
};

TEST(QuitSignal, SigtermBecomesAQuitEventWithTheReasonItWasQueuedWith) {
    struct Case { std::optional<ns::FourCharCode> reason; std::string expected; };
    const std::vector<Case> cases{
        {std::nullopt, "quit event=aevt/quit why=none"},
        {ns::ae::logOut, "quit event=aevt/quit why=logo"},
        {ns::ae::restart, "quit event=aevt/quit why=rest"},
        {ns::ae::shutDown, "quit event=aevt/quit why=shut"},
    };
    for (const auto& c : cases) {
        QuitProgram program({});
        ASSERT_GT(program.pid(), 0);
        // Before this line the signal might arrive with its default action and simply kill the
        // program.
        ASSERT_EQ(program.line(), "ready");
        ASSERT_TRUE(ns::quitsignal::send(program.pid(), c.reason));
        EXPECT_EQ(program.line(), c.expected);
        EXPECT_EQ(program.line(), "terminating");
        EXPECT_EQ(program.exitStatus(), 0);
    }
}

TEST(QuitSignal, AQuitTheDelegateCancelsLeavesTheProcessRunning) {
    QuitProgram program({"--refuse-first"});
    ASSERT_EQ(program.line(), "ready");
    ASSERT_TRUE(ns::quitsignal::send(program.pid(), ns::ae::shutDown));
    EXPECT_EQ(program.line(), "quit event=aevt/quit why=shut");
    EXPECT_EQ(program.line(), "refused");
    EXPECT_TRUE(program.isRunning());
    // A value that is no quit reason still quits, without a reason.
    ASSERT_TRUE(ns::quitsignal::send(program.pid(), ns::fourCharCode("junk")));
    EXPECT_EQ(program.line(), "quit event=aevt/quit why=none");
    EXPECT_EQ(program.line(), "terminating");
    EXPECT_EQ(program.exitStatus(), 0);
}

// Taken over late, another thread could take the signal and hold it where nobody waits.
TEST(QuitSignal, TakingTheSignalOverAfterAThreadStartedIsRefused) {
    QuitProgram program({"--thread-first"});
    ASSERT_GT(program.pid(), 0);
    // The program gives up before running its application, so there is no "ready" line ahead of
    // this one.
    EXPECT_EQ(program.line(), "refused to take the quit signal over");
    EXPECT_EQ(program.exitStatus(), 2);
}

// The signal is blocked in every thread of a program that took it over; what that program
// starts must come in with it open, or it could never be asked to quit.
TEST(QuitSignal, AnApplicationOpenedByAProgramThatTookTheSignalOverComesInWithItOpen) {
    // The process id keeps test runs going on at the same time apart.
    const fs::path root = fs::temp_directory_path() / ("appkit-quit-" + std::to_string(::getpid()));
    const fs::path app = root / "Child.app";
    fs::create_directories(app / "Contents" / "MacOS");
    ns::Value::Dictionary info{{"CFBundleIdentifier", ns::Value("gg.velk.test.quitchild")}, {"CFBundleExecutable", ns::Value("Child")}};
    ASSERT_TRUE(ns::plist::writeFile(ns::Value(info), (app / "Contents" / "Info.plist").string(), ns::plist::Format::xml));
    // The bundle's executable is the quit-event program itself, which the launching copy starts
    // with --mask.
    fs::create_symlink(QUIT_EVENT_PROGRAM_PATH, app / "Contents" / "MacOS" / "Child");
    {
        // The inner scope ends the program before its bundle is deleted.
        QuitProgram program({"--launch", app.string()});
        ASSERT_GT(program.pid(), 0);
        // The two processes share the output; their lines come in either order.
        std::vector<std::string> lines{program.line(), program.line()};
        // Sorting makes the comparison independent of which process wrote first.
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, (std::vector<std::string>{"ready", "sigterm open"}));
        ASSERT_TRUE(ns::quitsignal::send(program.pid()));
        EXPECT_EQ(program.line(), "quit event=aevt/quit why=none");
        EXPECT_EQ(program.exitStatus(), 0);
    }
    std::error_code ec;
    // With an error code passed in, a failed removal doesn't throw.
    fs::remove_all(root, ec);
}

} // namespace
