/*
 * Clears the process-wide AppKit state on both sides of a test, because the application, screens,
 * workspace, system colours and mouse state outlive the fixture object. A test takes its windows
 * from makeWindow, gives its recording views the fixture's log and moves time with the clock.
 * Views that share one log leave their entries in the order the callbacks came, so a test can
 * compare a whole sequence at once.
 */
#pragma once
// Shared by the AppKit tests: a clean application, screen set and workspace per test, the
// test clock, and a view that writes what happens to it into a log.

#include "AppKit/AppKit.h"
#include "Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace appkittest {

using Log = std::vector<std::string>;

class RecordingView : public ns::View {
public:
    RecordingView(std::string name, cg::Rect frame, std::shared_ptr<Log> log, bool flipped = false)
        : ns::View(frame), name(std::move(name)), log(std::move(log)), flipped(flipped) {}

    bool isFlipped() const override { return flipped; }
    bool acceptsFirstResponder() const override { return takesFirstResponder; }
    bool acceptsFirstMouse(const ns::Event*) const override { return firstMouse; }

    void mouseDown(const ns::Event& e) override { note("down", e); }
    void mouseDragged(const ns::Event& e) override { note("dragged", e); }
    void mouseUp(const ns::Event& e) override { note("up", e); }
    void mouseEntered(const ns::Event&) override { log->push_back(name + ".entered"); }
    void mouseExited(const ns::Event&) override { log->push_back(name + ".exited"); }
    void mouseMoved(const ns::Event&) override { log->push_back(name + ".moved"); }
    // A key the view does not handle goes to the base class and leaves no log entry, so it takes
    // the same path as in a plain view.
    void keyDown(const ns::Event& e) override {
        if (handlesKeys) log->push_back(name + ".key " + e.characters());
        else ns::View::keyDown(e);
    }
    void viewDidChangeEffectiveAppearance() override { log->push_back(name + ".appearance"); }
    void viewDidChangeBackingProperties() override {
        if (logsBacking) log->push_back(name + ".backing");
    }

    // The null view stands for window coordinates, so lastLocal holds the event's place in this
    // view's own coordinates, flipped or not. It stays at (-1, -1) until a first press, drag or
    // release.
    void note(const char* what, const ns::Event& e) {
        log->push_back(name + "." + what);
        lastLocal = convertFrom(e.locationInWindow(), nullptr);
    }

    std::string name;
    std::shared_ptr<Log> log;
    bool flipped;
    bool takesFirstResponder = false;
    bool handlesKeys = false;
    bool firstMouse = true;
    bool logsBacking = false;
    cg::Point lastLocal{-1, -1};
};

class AppKitTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // The main loop is drained last, so blocks left by the test or queued by the resets above run
    // now and not in the middle of the next test.
    static void reset() {
        ns::Application::shared()->resetForTesting();
        ns::Screen::resetToDefault();
        ns::Workspace::shared()->resetForTesting();
        ns::Color::resetSystemColorsForTesting();
        ns::Event::setPressedMouseButtons(0);
        ns::Event::setMouseLocation({0, 0});
        dispatch::mainLoop().runUntilIdle();
    }

    std::shared_ptr<ns::Window> makeWindow(cg::Rect content = {100, 100, 400, 300},
                                           std::uint64_t style = ns::windowstyle::titled | ns::windowstyle::closable) {
        auto w = ns::Window::make(content, style);
        // Without this, closing would also release the window; the test's own pointer is meant to
        // decide how long it lives.
        w->setReleasedWhenClosed(false);
        return w;
    }

    std::shared_ptr<Log> log = std::make_shared<Log>();
    // Being a member, the clock exists before SetUp and is destroyed after TearDown, so both
    // resets drain the main loop while it is in place.
    dispatch::TestClock clock;
};

} // namespace appkittest
