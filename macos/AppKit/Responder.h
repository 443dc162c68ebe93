#pragma once
// The base of everything that takes events and action messages (NSResponder): windows, views,
// the application. Event methods pass the event up the responder chain unless overridden;
// action messages ("performClose:", "copy:") are answered by performAction.

#include "ObjC/Object.h"

#include <memory>
#include <string>
#include <string_view>

namespace ns {

class Event;
class Menu;

class Responder : public objc::Object {
public:
    ~Responder() override;

    std::shared_ptr<Responder> nextResponder() const { return next_.lock(); }
    void setNextResponder(const std::shared_ptr<Responder>& next) { next_ = next; }

    virtual bool acceptsFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }

    // Each passes the event to the next responder; the last one drops it (a key down beeps).
    virtual void mouseDown(const Event& e);
    virtual void mouseDragged(const Event& e);
    virtual void mouseUp(const Event& e);
    virtual void rightMouseDown(const Event& e);
    virtual void rightMouseDragged(const Event& e);
    virtual void rightMouseUp(const Event& e);
    virtual void otherMouseDown(const Event& e);
    virtual void otherMouseDragged(const Event& e);
    virtual void otherMouseUp(const Event& e);
    virtual void mouseMoved(const Event& e);
    virtual void mouseEntered(const Event& e);
    virtual void mouseExited(const Event& e);
    virtual void scrollWheel(const Event& e);
    virtual void magnify(const Event& e);
    virtual void swipe(const Event& e);
    virtual void keyDown(const Event& e);
    virtual void keyUp(const Event& e);
    virtual void flagsChanged(const Event& e);
    virtual void cursorUpdate(const Event& e);
    // Key equivalents (Command-key combinations): true when taken.
    virtual bool performKeyEquivalent(const Event& e);

    // An action message ("selectAll:", "performClose:"...) to this responder only: true when
    // it was handled. Subclasses answer the actions they know and call the base otherwise.
    virtual bool performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender);
    // NSResponder tryToPerform:with: — this responder, then up the chain.
    bool tryToPerform(std::string_view selector, const std::shared_ptr<objc::Object>& sender);

    // The contextual menu (menuForEvent: returns it by default).
    std::shared_ptr<Menu> menu() const { return menu_; }
    void setMenu(std::shared_ptr<Menu> menu) { menu_ = std::move(menu); }
    virtual std::shared_ptr<Menu> menuForEvent(const Event& e);

    // Called when a key down reaches the end of the chain unhandled.
    virtual void noResponderFor(const Event& e);

protected:
    // `className` is the platform class the object answers as ("NSView", "NSWindow"...).
    explicit Responder(std::string_view className = "NSResponder");

private:
    std::weak_ptr<Responder> next_;
    std::shared_ptr<Menu> menu_;
};

// NSBeep: counts, so tests can see a key that nothing took.
void beep();
std::size_t beepCount();

} // namespace ns
