// A small application for the quit-event tests: it takes SIGTERM as a quit event and writes
// what its delegate saw to stdout. With --refuse-first it cancels the first quit and keeps
// running; with --thread-first it starts a thread before taking the signal over; with
// --launch <bundle> it opens an application (this program again, with --mask: it only says
// whether it came in with SIGTERM blocked).

#include "AppKit/AppKit.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::string code(ns::FourCharCode c) {
    return {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
}

class Delegate : public ns::ApplicationDelegate {
public:
    explicit Delegate(bool refuseFirst) : refuseFirst_(refuseFirst) {}
    void applicationDidFinishLaunching() override { say("ready"); }
    ns::TerminateReply applicationShouldTerminate() override {
        auto event = ns::AppleEventManager::shared().currentAppleEvent();
        std::string line = "quit";
        if (event) {
            line += " event=" + code(event->eventClass()) + "/" + code(event->eventID());
            auto why = event->attributeDescriptor(ns::ae::quitReason);
            line += " why=" + (why ? code(why->enumCodeValue()) : std::string("none"));
        } else {
            line += " event=none";
        }
        say(line);
        if (refuseFirst_) {
            refuseFirst_ = false;
            say("refused");
            return ns::TerminateReply::terminateCancel;
        }
        return ns::TerminateReply::terminateNow;
    }
    void applicationWillTerminate() override { say("terminating"); }

private:
    static void say(const std::string& s) {
        std::printf("%s\n", s.c_str());
        std::fflush(stdout);
    }
    bool refuseFirst_;
};

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // --mask says whether SIGTERM came in blocked, as a program the others start sees it.
    if (mode == "--mask") {
        sigset_t now;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &now);
        std::printf("sigterm %s\n", sigismember(&now, SIGTERM) ? "blocked" : "open");
        return 0;
    }
    auto delegate = std::make_shared<Delegate>(mode == "--refuse-first");
    auto app = ns::Application::shared();
    app->setDelegate(delegate);
    // --thread-first starts a thread before taking the signal over, which must be refused.
    static std::mutex held;
    static std::condition_variable changed;
    static bool running = false;
    if (mode == "--thread-first") {
        std::thread([] {
            std::unique_lock lock(held);
            running = true;
            changed.notify_all();
            changed.wait(lock, [] { return false; });
        }).detach();
        // Until it runs, a new thread has every signal blocked: wait for its own mask.
        std::unique_lock lock(held);
        changed.wait(lock, [] { return running; });
    }
    if (!app->handleTerminationSignal()) {
        std::printf("refused to take the quit signal over\n");
        std::fflush(stdout);
        std::_Exit(2);
    }
    // --launch <bundle> opens that application through the workspace, once the signal is ours.
    if (mode == "--launch" && argc > 2) {
        ns::OpenConfiguration configuration;
        configuration.arguments = {"--mask"};
        ns::Workspace::shared()->openApplication(ns::URL::fileURL(argv[2], true), configuration, [](auto, auto) {});
    }
    app->run();
    return 1;  // run returns only when stopped without terminating
}
