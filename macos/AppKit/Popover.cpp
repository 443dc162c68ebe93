/*
 * Shows a view controller's view in a borderless window beside a rectangle of another view, and
 * takes it away again. show works out the frame and arrow in place, installs the click and
 * notification watchers in watch, then fades the window in; close removes the watchers, fades out
 * and ends in finishClosing. The flags shown_ and closing_ tell these paths which state the
 * popover is in. Both fades share the timer fade_, so starting one cancels the other. Timer and
 * event callbacks hold the popover weakly, while the shownPopovers list keeps it alive until
 * finishClosing.
 */
#include "AppKit/Popover.h"

#include "AppKit/Application.h"
#include "AppKit/Color.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/Image.h"
#include "AppKit/Screen.h"
#include "AppKit/View.h"
#include "AppKit/ViewController.h"
#include "AppKit/VisualEffectView.h"
#include "AppKit/Window.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Path.h"
#include "Dispatch/Clock.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"

#include <algorithm>

namespace ns {

namespace {

constexpr double frameInterval = 1.0 / 60;
constexpr double cornerRadius = 10;
constexpr double arrowHalfWidth = 13;

// The popover's own window: borderless, yet it takes key when clicked into, and Escape in it
// closes the popover.
class PopoverWindow final : public Window {
public:
    // The popover owns this window through window_, so the pointer back is weak; a strong one
    // would be a cycle that keeps both alive.
    PopoverWindow(cg::Rect frame, std::weak_ptr<Popover> popover)
        : Window("_NSPopoverWindow", frame, windowstyle::borderless, BackingStoreType::buffered, false, nullptr),
          popover_(std::move(popover)) {}
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }
    bool performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) override {
        // Escape arrives as cancelOperation:. It counts as handled even when the delegate refuses
        // the close, so it does not go on to Window's handling.
        if (selector == "cancelOperation:")
            if (auto p = popover_.lock()) {
                p->performClose();
                return true;
            }
        return Window::performAction(selector, sender);
    }

private:
    std::weak_ptr<Popover> popover_;
};

// Shown popovers stay alive while shown, whoever else holds them, as on the platform.
std::vector<std::shared_ptr<Popover>>& shownPopovers() {
    static std::vector<std::shared_ptr<Popover>> shown;
    return shown;
}

bool isVertical(RectEdge e) { return e == RectEdge::minY || e == RectEdge::maxY; }

RectEdge opposite(RectEdge e) {
    switch (e) {
    case RectEdge::minX: return RectEdge::maxX;
    case RectEdge::maxX: return RectEdge::minX;
    case RectEdge::minY: return RectEdge::maxY;
    case RectEdge::maxY: default: return RectEdge::minY;
    }
}

// Which way, on screen, the popover lies from the rectangle's edge: -1 (down or left) or +1.
int screenSide(const View& view, const cg::Rect& rect, RectEdge edge) {
    // The side is measured by converting points to the screen, so flipping anywhere up the view
    // tree is accounted for. The view must be in a window, which show checks first.
    auto w = view.window();
    auto toScreen = [&](cg::Point p) { return w->convertPointToScreen(view.convertTo(p, nullptr)); };
    const cg::Point mid{rect.midX(), rect.midY()};
    cg::Point at = mid;
    switch (edge) {
    case RectEdge::minX: at.x = rect.minX(); break;
    case RectEdge::maxX: at.x = rect.maxX(); break;
    case RectEdge::minY: at.y = rect.minY(); break;
    case RectEdge::maxY: at.y = rect.maxY(); break;
    }
    // Compares the edge's midpoint with the rectangle's centre. In a flipped view with y from 10
    // to 30, maxY gives 30 against 20, which lands lower on screen, so d is negative and the
    // result is -1.
    const cg::Point a = toScreen(at), m = toScreen(mid);
    const double d = isVertical(edge) ? a.y - m.y : a.x - m.x;
    if (d != 0) return d < 0 ? -1 : 1;
    // An empty rectangle: go by the edge's meaning in the view's own orientation.
    const bool high = edge == RectEdge::maxX || edge == RectEdge::maxY;
    const bool flips = isVertical(edge) && view.isFlipped();
    return high != flips ? 1 : -1;
}

} // namespace

std::shared_ptr<Popover> Popover::make() { return std::make_shared<Popover>(); }

Popover::Popover() : Responder("NSPopover") {}

Popover::~Popover() {
    // Nothing is posted and no delegate is called here, because shared_from_this no longer works
    // once destruction has begun.
    unwatch();
    if (fade_) fade_->cancel();
    if (window_) window_->orderOut();
}

cg::Size Popover::contentSize() const {
    if (contentSize_) return *contentSize_;
    if (controller_) {
        if (const cg::Size p = controller_->preferredContentSize(); p.width > 0 || p.height > 0) return p;
        if (controller_->isViewLoaded()) return controller_->view()->frame().size;
    }
    return {0, 0};
}

void Popover::setContentSize(cg::Size s) {
    contentSize_ = s;
    if (shown_ && controller_) controller_->view()->setFrameSize(s);
}

void Popover::setContentViewController(std::shared_ptr<ViewController> c) { controller_ = std::move(c); }

void Popover::post(const char* name) { NotificationCenter::defaultCenter()->post(name, shared_from_this()); }

void Popover::after(double seconds, std::function<void()> then) {
    if (fade_) fade_->cancel();
    fade_ = dispatch::TimerSource::make(dispatch::main(), std::move(then));
    fade_->schedule(seconds);
    fade_->resume();
}

void Popover::show(const cg::Rect& rect, const std::shared_ptr<View>& view, RectEdge preferredEdge) {
    dispatch::assertMain();
    if (!view || !view->window() || !controller_) return;
    auto me = std::static_pointer_cast<Popover>(shared_from_this());
    // A popover still fading out counts as not shown, so it goes through the will-show sequence
    // again and is not merely moved.
    const bool wasShown = shown_ && !closing_;
    if (closing_) {
        // The fade-out is stopped here so that its last tick cannot run finishClosing on the
        // popover that is being shown again.
        if (fade_) fade_->cancel();
        closing_ = false;
    }
    if (!wasShown) {
        if (auto d = delegate()) d->popoverWillShow(*this);
        post(popovernotification::willShow);
        controller_->viewWillAppear();
    }
    // place creates window_ on first use, so it comes before the fade code that dereferences it.
    // shown_ is set before appeared can run, since appeared gives up on a popover that is not
    // shown.
    place(rect, view, preferredEdge);
    watch(view->window());
    shown_ = true;
    if (std::find(shownPopovers().begin(), shownPopovers().end(), me) == shownPopovers().end()) shownPopovers().push_back(me);
    // A move ends here: the will and did calls are not repeated, and a fade-in under way keeps
    // running.
    if (wasShown) return;
    auto appeared = [weak = std::weak_ptr<Popover>(me)] {
        auto p = weak.lock();
        if (!p || !p->shown_ || p->closing_) return;
        if (p->window_) p->window_->setAlphaValue(1);
        p->controller_->viewDidAppear();
        if (auto d = p->delegate()) d->popoverDidShow(*p);
        p->post(popovernotification::didShow);
    };
    if (animates_) {
        window_->setAlphaValue(0);
        window_->orderFront();
        const double start = dispatch::now();
        if (fade_) fade_->cancel();
        // The timer belongs to the popover, so a strong capture would keep both alive in a circle.
        // Opacity follows the clock and not a count of ticks: 0.1 seconds into the 0.2 second fade
        // it is 0.5, even if earlier ticks came late.
        fade_ = dispatch::TimerSource::make(dispatch::main(), [weak = std::weak_ptr<Popover>(me), start, appeared] {
            auto p = weak.lock();
            if (!p || !p->window_) return;
            const double t = std::min(1.0, (dispatch::now() - start) / fadeDuration);
            p->window_->setAlphaValue(t);
            if (t >= 1) {
                p->fade_->cancel();
                appeared();
            }
        });
        fade_->schedule(frameInterval, frameInterval);
        fade_->resume();
    } else {
        window_->setAlphaValue(1);
        window_->orderFront();
        appeared();
    }
}

void Popover::place(const cg::Rect& asked, const std::shared_ptr<View>& view, RectEdge preferred) {
    auto host = view->window();
    // A zero rectangle means the whole view.
    const cg::Rect rect = asked == cg::Rect::zero() ? view->bounds() : asked;
    anchor_ = host->convertRectToScreen(view->convertTo(rect, nullptr));
    const cg::Size content = contentSize();
    auto screen = Screen::bestFor(anchor_);
    if (!screen) screen = host->screen();
    const cg::Rect room = screen ? screen->visibleFrame() : cg::Rect::infinite();

    // Puts the popover flush against the edge and centred along it, with the arrow's depth added
    // to the size. With content of 200 by 100 and an anchor from x 50 to 150 and y 300 to 320, a
    // popover above it is 200 by 113 at (0, 320).
    auto frameFor = [&](RectEdge edge) {
        const bool vertical = isVertical(edge);
        const int side = screenSide(*view, rect, edge);
        const cg::Size size = vertical ? cg::Size{content.width, content.height + arrowHeight}
                                       : cg::Size{content.width + arrowHeight, content.height};
        cg::Rect f(0, 0, size.width, size.height);
        if (vertical) {
            f.origin.x = anchor_.midX() - size.width / 2;
            f.origin.y = side < 0 ? anchor_.minY() - size.height : anchor_.maxY();
        } else {
            f.origin.y = anchor_.midY() - size.height / 2;
            f.origin.x = side < 0 ? anchor_.minX() - size.width : anchor_.maxX();
        }
        return std::pair{f, side};
    };
    // Only the axis across the edge counts here; overhang along the edge is dealt with by sliding
    // below.
    auto fits = [&](const cg::Rect& f, RectEdge edge) {
        return isVertical(edge) ? f.minY() >= room.minY() && f.maxY() <= room.maxY()
                                : f.minX() >= room.minX() && f.maxX() <= room.maxX();
    };
    edge_ = preferred;
    auto [frame, side] = frameFor(preferred);
    if (!fits(frame, preferred))
        if (auto [other, otherSide] = frameFor(opposite(preferred)); fits(other, opposite(preferred))) {
            edge_ = opposite(preferred);
            frame = other;
            side = otherSide;
        }
    // Slide along the edge to stay on the screen.
    if (!room.isInfinite()) {
        // std::clamp needs a lower bound no greater than the upper. The inner max ensures that for
        // a popover larger than the screen, which is then pinned to the left or bottom.
        if (isVertical(edge_)) frame.origin.x = std::clamp(frame.origin.x, room.minX(), std::max(room.minX(), room.maxX() - frame.width()));
        else frame.origin.y = std::clamp(frame.origin.y, room.minY(), std::max(room.minY(), room.maxY() - frame.height()));
    }

    // Where the content and the arrow go in the window (y up).
    const bool vertical = isVertical(edge_);
    const cg::Point contentOrigin = vertical ? cg::Point{0, side < 0 ? 0.0 : arrowHeight} : cg::Point{side < 0 ? 0.0 : arrowHeight, 0};
    // The arrow keeps pointing at the middle of the anchor after a slide: an anchor centred at 100
    // with the frame moved to start at 40 gives 60. It also stays 23 (corner radius plus half the
    // arrow's width) from either end, so its base does not run into a rounded corner; a frame
    // shorter than 46 uses 23.
    const double arrowAt = vertical ? std::clamp(anchor_.midX() - frame.minX(), cornerRadius + arrowHalfWidth,
                                                 std::max(cornerRadius + arrowHalfWidth, frame.width() - cornerRadius - arrowHalfWidth))
                                    : std::clamp(anchor_.midY() - frame.minY(), cornerRadius + arrowHalfWidth,
                                                 std::max(cornerRadius + arrowHalfWidth, frame.height() - cornerRadius - arrowHalfWidth));
    const cg::Size size = frame.size;
    const int arrowSide = side;
    // The shape serves as a mask, so its opacity is what matters and black will do. The sizes and
    // positions are captured by value, so the drawing does not depend on place still running.
    auto bubble = Image::make(size, false, [size, vertical, arrowSide, arrowAt, contentOrigin, content](const cg::Rect&) {
        auto gc = GraphicsContext::current();
        if (!gc) return false;
        auto& cg = gc->cgContext();
        cg.setFillColor(0, 0, 0, 1);
        cg.addPath(cg::Path::roundedRect(cg::Rect(contentOrigin, content), cornerRadius, cornerRadius));
        cg.fillPath();
        cg::Path arrow;
        if (vertical) {
            // For a popover below its anchor the arrow is on top: content 100 high has the base at
            // 100 and the tip at 113. Above the anchor the base is at 13 and the tip at 0.
            const double base = arrowSide < 0 ? content.height : arrowHeight;
            const double tip = arrowSide < 0 ? size.height : 0;
            arrow.move({arrowAt - arrowHalfWidth, base});
            arrow.addLine({arrowAt, tip});
            arrow.addLine({arrowAt + arrowHalfWidth, base});
        } else {
            const double base = arrowSide < 0 ? content.width : arrowHeight;
            const double tip = arrowSide < 0 ? size.width : 0;
            arrow.move({base, arrowAt - arrowHalfWidth});
            arrow.addLine({tip, arrowAt});
            arrow.addLine({base, arrowAt + arrowHalfWidth});
        }
        arrow.closeSubpath();
        cg.addPath(arrow);
        cg.fillPath();
        return true;
    });

    std::weak_ptr<Popover> weak = std::static_pointer_cast<Popover>(shared_from_this());
    if (!window_) {
        window_ = Window::make<PopoverWindow>(frame, weak);
        window_->setReleasedWhenClosed(false);
        window_->setOpaque(false);
        window_->setBackgroundColor(Color::clearColor());
        window_->setLevel(cg::windowLevelForKey(cg::WindowLevelKey::popUpMenu));
        window_->setContentView(View::make<VisualEffectView>(cg::Rect(0, 0, frame.width(), frame.height())));
    }
    // Without an appearance of its own it looks like what it points at.
    window_->setAppearance(appearance_ ? appearance_ : view->effectiveAppearance());
    window_->setFrame(frame, true);
    auto effect = std::static_pointer_cast<VisualEffectView>(window_->contentView());
    effect->setFrame(cg::Rect(0, 0, frame.width(), frame.height()));
    effect->setMaterial(VisualEffectMaterial::popover);
    effect->setState(VisualEffectState::active);
    effect->setMaskImage(bubble);
    auto content_ = controller_->view();
    content_->setFrame(cg::Rect(contentOrigin, content));
    if (content_->superview() != effect) effect->addSubview(content_);
}

void Popover::watch(const std::shared_ptr<Window>& positioningWindow) {
    // A repeated show calls this again; dropping the old watchers first keeps them from piling up
    // and ends the interest in the former positioning window.
    unwatch();
    positioningWindow_ = positioningWindow;
    std::weak_ptr<Popover> weak = std::static_pointer_cast<Popover>(shared_from_this());
    const EventMask downs = eventMaskFromType(EventType::leftMouseDown) | eventMaskFromType(EventType::rightMouseDown) |
                            eventMaskFromType(EventType::otherMouseDown);
    // The click that closes a popover still reaches what it was on.
    monitor_ = Event::addLocalMonitor(downs, [weak](std::shared_ptr<Event> e) {
        auto p = weak.lock();
        if (!p || !e || !p->shown_ || p->closing_) return e;
        auto clicked = e->window();
        if (clicked && clicked == p->window_) return e;
        // The delegate may keep it open, as it may for Escape.
        if (p->behavior_ == PopoverBehavior::transient ||
            (p->behavior_ == PopoverBehavior::semitransient && clicked && clicked == p->positioningWindow_.lock()))
            p->performClose();
        return e;
    });
    auto centre = NotificationCenter::defaultCenter();
    observers_.push_back(centre->addObserver(std::string(appnotification::didResignActive), nullptr, std::nullopt,
                                             [weak](const Notification&) {
                                                 // behavior_ is read when the notification arrives,
                                                 // so changing it while the popover is shown takes
                                                 // effect.
                                                 if (auto p = weak.lock(); p && p->behavior_ == PopoverBehavior::transient) p->performClose();
                                             }));
    // A popover never outlives the window it points into.
    observers_.push_back(centre->addObserver(std::string(windownotification::willClose), positioningWindow, std::nullopt,
                                             [weak](const Notification&) {
                                                 if (auto p = weak.lock()) p->close();
                                             }));
}

void Popover::unwatch() {
    if (monitor_) Event::removeMonitor(monitor_);
    monitor_.reset();
    for (auto& t : observers_) NotificationCenter::defaultCenter()->removeObserver(t);
    observers_.clear();
}

void Popover::performClose() {
    if (!shown_ || closing_) return;
    if (auto d = delegate(); d && !d->popoverShouldClose(*this)) return;
    close();
}

void Popover::close() {
    if (!shown_ || closing_) return;
    // Set before the delegate or any observer is called, so a close made from one of them returns
    // at the check above and does not start over.
    closing_ = true;
    unwatch();
    if (auto d = delegate()) d->popoverWillClose(*this);
    post(popovernotification::willClose);
    if (controller_) controller_->viewWillDisappear();
    if (!animates_ || !window_) {
        finishClosing();
        return;
    }
    const double start = dispatch::now();
    // A close during the fade-in starts from the opacity reached so far and does not jump:
    // starting from 0.5, it is at 0.25 halfway through.
    const double from = window_->alphaValue();
    if (fade_) fade_->cancel();
    fade_ = dispatch::TimerSource::make(dispatch::main(), [weak = std::weak_ptr<Popover>(std::static_pointer_cast<Popover>(shared_from_this())), start, from] {
        auto p = weak.lock();
        if (!p || !p->window_) return;
        const double t = std::min(1.0, (dispatch::now() - start) / fadeDuration);
        p->window_->setAlphaValue(from * (1 - t));
        if (t >= 1) {
            p->fade_->cancel();
            p->finishClosing();
        }
    });
    fade_->schedule(frameInterval, frameInterval);
    fade_->resume();
}

void Popover::finishClosing() {
    // Leaving the list may drop the last other reference, so keep holds the popover until the
    // did-close calls are through.
    auto keep = std::static_pointer_cast<Popover>(shared_from_this());
    std::erase(shownPopovers(), keep);
    if (window_) window_->orderOut();
    // The flags are cleared before the controller and delegate are told, so they see isShown as
    // false and may call show again.
    shown_ = closing_ = false;
    if (controller_) controller_->viewDidDisappear();
    if (auto d = delegate()) d->popoverDidClose(*this);
    post(popovernotification::didClose);
}

void Popover::closeAllShown() {
    // Walks a copy because finishClosing erases from the list itself.
    for (auto& p : std::vector<std::shared_ptr<Popover>>(shownPopovers())) {
        if (p->fade_) p->fade_->cancel();
        if (!p->closing_) {
            p->closing_ = true;
            p->unwatch();
        }
        p->finishClosing();
    }
}

// performClose: asks the delegate and close does not. Other selectors fall to Responder, whose
// false lets tryToPerform continue up the chain.
bool Popover::performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) {
    if (selector == "performClose:") {
        performClose();
        return true;
    }
    if (selector == "close") {
        close();
        return true;
    }
    return Responder::performAction(selector, sender);
}

} // namespace ns
