// A small application for the quit-event tests: it takes SIGTERM as a quit event and writes
// what its delegate saw to stdout. With --refuse-first it cancels the first quit and keeps
// running.

#include "AppKit/AppKit.h"

#include <cstdio>
#include <cstring>
#include <string>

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
    const bool refuseFirst = argc > 1 && std::strcmp(argv[1], "--refuse-first") == 0;
    auto delegate = std::make_shared<Delegate>(refuseFirst);
    auto app = ns::Application::shared();
    app->setDelegate(delegate);
    if (!app->handleTerminationSignal()) return 2;
    app->run();
    return 1;  // run returns only when stopped without terminating
}
