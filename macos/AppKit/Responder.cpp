/*
 * Passes events and actions along the chain of next responders. Mouse, scroll, key-up and similar
 * events climb until an override handles them and are dropped silently at the end; a key press
 * that nobody takes ends in noResponderFor, which beeps. beep only adds to a counter, which
 * beepCount reads.
 */
#include "AppKit/Responder.h"

#include "AppKit/Event.h"
#include "AppKitClasses.h"

#include <atomic>

namespace ns {

namespace {
std::atomic<std::size_t> beeps{0};
}

void beep() { ++beeps; }
std::size_t beepCount() { return beeps.load(); }

Responder::Responder(std::string_view className) : objc::Object(appkitClass(className)) {}
Responder::~Responder() = default;

#define CORVANE_PASS_UP(method)                    \
    void Responder::method(const Event& e) {       \
        if (auto n = nextResponder()) n->method(e); \
    }

CORVANE_PASS_UP(mouseDown)
CORVANE_PASS_UP(mouseDragged)
CORVANE_PASS_UP(mouseUp)
CORVANE_PASS_UP(rightMouseDown)
CORVANE_PASS_UP(rightMouseDragged)
CORVANE_PASS_UP(rightMouseUp)
CORVANE_PASS_UP(otherMouseDown)
CORVANE_PASS_UP(otherMouseDragged)
CORVANE_PASS_UP(otherMouseUp)
CORVANE_PASS_UP(mouseMoved)
CORVANE_PASS_UP(mouseEntered)
CORVANE_PASS_UP(mouseExited)
CORVANE_PASS_UP(scrollWheel)
CORVANE_PASS_UP(magnify)
CORVANE_PASS_UP(swipe)
CORVANE_PASS_UP(keyUp)
CORVANE_PASS_UP(flagsChanged)
CORVANE_PASS_UP(cursorUpdate)
#undef CORVANE_PASS_UP

void Responder::keyDown(const Event& e) {
    // The recursion means noResponderFor is called once, on the last responder in the chain.
    if (auto n = nextResponder())
        n->keyDown(e);
    else
        noResponderFor(e);
}

void Responder::noResponderFor(const Event& e) {
    if (e.type() == EventType::keyDown) beep();
}

bool Responder::performKeyEquivalent(const Event&) { return false; }

bool Responder::performAction(std::string_view, const std::shared_ptr<objc::Object>&) { return false; }

bool Responder::tryToPerform(std::string_view selector, const std::shared_ptr<objc::Object>& sender) {
    // performAction answers for this object alone; its true ends the climb, and false from the
    // last responder means nobody handled the selector.
    if (performAction(selector, sender)) return true;
    auto n = nextResponder();
    return n && n->tryToPerform(selector, sender);
}

std::shared_ptr<Menu> Responder::menuForEvent(const Event&) { return menu_; }

} // namespace ns
