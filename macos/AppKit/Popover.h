#pragma once
// A popover (NSPopover): a view controller's view in a small window beside a rectangle of a
// view, on the asked edge (or the opposite one when the screen has no room), with an arrow
// towards it. A transient popover closes on a click outside it or when the application
// resigns active; a semi-transient one on a click in the positioning view's window; an
// application-defined one only when told. Escape closes any of them. Each of these asks the
// delegate's popoverShouldClose first; only the positioning window's closing does not. Animated popovers fade
// in and out on the clock; did-close comes once, after the fade. Main thread only.

#include "AppKit/Event.h"
#include "AppKit/Responder.h"
#include "CoreGraphics/Rect.h"
#include "Dispatch/TimerSource.h"
#include "Foundation/NotificationCenter.h"

#include <cstdint>
#include <memory>

namespace ns {

class Appearance;
class View;
class ViewController;
class Window;

enum class PopoverBehavior : std::int64_t { applicationDefined = 0, transient = 1, semitransient = 2 };
// NSRectEdge, in the positioning view's own coordinates (maxY is the bottom of a flipped view).
enum class RectEdge : std::int64_t { minX = 0, minY = 1, maxX = 2, maxY = 3 };

namespace popovernotification {
inline constexpr const char* willShow = "NSPopoverWillShowNotification";
inline constexpr const char* didShow = "NSPopoverDidShowNotification";
inline constexpr const char* willClose = "NSPopoverWillCloseNotification";
inline constexpr const char* didClose = "NSPopoverDidCloseNotification";
} // namespace popovernotification

class Popover;

class PopoverDelegate {
public:
    virtual ~PopoverDelegate() = default;
    virtual bool popoverShouldClose(Popover&) { return true; }
    virtual void popoverWillShow(Popover&) {}
    virtual void popoverDidShow(Popover&) {}
    virtual void popoverWillClose(Popover&) {}
    virtual void popoverDidClose(Popover&) {}
};

class Popover final : public Responder {
public:
    static std::shared_ptr<Popover> make();
    ~Popover() override;

    // The arrow's depth and how long the fade takes.
    static constexpr cg::Float arrowHeight = 13;
    static constexpr double fadeDuration = 0.2;

    PopoverBehavior behavior() const { return behavior_; }
    void setBehavior(PopoverBehavior b) { behavior_ = b; }
    bool animates() const { return animates_; }
    void setAnimates(bool on) { animates_ = on; }
    // The content's size: set, else the controller's preferred size, else its view's size.
    cg::Size contentSize() const;
    void setContentSize(cg::Size s);
    std::shared_ptr<ViewController> contentViewController() const { return controller_; }
    void setContentViewController(std::shared_ptr<ViewController> c);
    std::shared_ptr<const Appearance> appearance() const { return appearance_; }
    void setAppearance(std::shared_ptr<const Appearance> a) { appearance_ = std::move(a); }
    // Held weakly.
    std::shared_ptr<PopoverDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<PopoverDelegate>& d) { delegate_ = d; }

    // Shows (or moves) the popover beside `rect` of `view` (its bounds when the rect is empty).
    // Nothing happens for a view in no window.
    void show(const cg::Rect& rect, const std::shared_ptr<View>& view, RectEdge preferredEdge);
    bool isShown() const { return shown_; }
    // Closes when the delegate agrees; close() does not ask.
    void performClose();
    void close();
    bool performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) override;
    // Closes every shown popover at once, without fading (the application's reset uses it).
    static void closeAllShown();

    // Where it went: the edge of the positioning rectangle it sits on (after any flip), the
    // rectangle in screen coordinates, and its window.
    RectEdge shownEdge() const { return edge_; }
    cg::Rect positioningRectOnScreen() const { return anchor_; }
    std::shared_ptr<Window> popoverWindow() const { return window_; }

    Popover();

private:
    void place(const cg::Rect& rect, const std::shared_ptr<View>& view, RectEdge preferred);
    void watch(const std::shared_ptr<Window>& positioningWindow);
    void unwatch();
    void finishClosing();
    void post(const char* name);
    void after(double seconds, std::function<void()> then);

    PopoverBehavior behavior_ = PopoverBehavior::applicationDefined;
    bool animates_ = true;
    std::optional<cg::Size> contentSize_;
    std::shared_ptr<ViewController> controller_;
    std::shared_ptr<const Appearance> appearance_;
    std::weak_ptr<PopoverDelegate> delegate_;
    std::shared_ptr<Window> window_;
    std::weak_ptr<Window> positioningWindow_;
    bool shown_ = false, closing_ = false;
    RectEdge edge_ = RectEdge::maxY;
    cg::Rect anchor_;
    Event::Monitor monitor_;
    std::vector<std::shared_ptr<NotificationCenter::Token>> observers_;
    std::shared_ptr<dispatch::TimerSource> fade_;
};

} // namespace ns
