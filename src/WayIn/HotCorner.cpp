/*
 * Puts a small, nearly transparent panel in the chosen corner of each screen that qualifies and
 * calls onTrigger when the pointer enters one. set tears down and rebuilds the panels, also after
 * a change of screens. An entry disarms its panel first and then either fires or records why it
 * was held back. A timer then checks the pointer until it has left, and leaveCheck arms the panel
 * again. Only one panel is disarmed at a time, and it ignores the mouse meanwhile. set and entered
 * must run on the main thread.
 */
#include "WayIn/HotCorner.h"

#include "AppKit/Application.h"
#include "AppKit/Color.h"
#include "AppKit/Displays.h"
#include "AppKit/Event.h"
#include "AppKit/Screen.h"
#include "AppKit/TrackingArea.h"
#include "CoreGraphics/WindowServer.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Platform/ScreenIdentity.h"
#include "QuartzCore/MediaTime.h"

namespace corvane {

namespace {

constexpr std::uint64_t disableProcessSwitching = 0x20;
// can join all spaces, stationary, ignores cycle, full-screen auxiliary
constexpr std::uint64_t cornerCollectionBehavior = 0x151;
constexpr unsigned cornerTrackingOptions = 0x281;  // entered and exited, active always, in visible rect
constexpr std::int64_t animationBehaviorNone = 2;
// Media times a whole number of hundredths apart must compare as exactly that far apart.
constexpr double timeSlack = 1e-9;

} // namespace

std::string_view rawValue(ScreenCorner corner)
{
    switch (corner) {
    case ScreenCorner::topLeft: return "topLeft";
    case ScreenCorner::topRight: return "topRight";
    case ScreenCorner::bottomLeft: return "bottomLeft";
    case ScreenCorner::bottomRight: return "bottomRight";
    }
    return "";
}

// Searches through rawValue, so both directions share one spelling. The match is exact, including
// case, and unknown text gives none.
std::optional<ScreenCorner> screenCorner(std::string_view raw)
{
    for (ScreenCorner corner : allScreenCorners)
        if (rawValue(corner) == raw)
            return corner;
    return std::nullopt;
}

std::string_view rawValue(HotCornerHold hold)
{
    switch (hold) {
    case HotCornerHold::buttonDown: return "button_down";
    case HotCornerHold::presentationOptions: return "presentation_options";
    case HotCornerHold::refractory: return "refractory";
    }
    return "";
}

// ---- View and panel

HotCornerView::HotCornerView(cg::Rect frame) : ns::View(frame)
{
    setAccessibilityElement(false);
}

void HotCornerView::updateTrackingAreas()
{
    ns::View::updateTrackingAreas();
    // The loop walks a copy because removal changes the list. If old areas stayed, each update
    // would add another and one entry could be reported several times.
    for (const auto& area : std::vector(trackingAreas()))
        removeTrackingArea(area);
    addTrackingArea(ns::TrackingArea::make(bounds(), cornerTrackingOptions,
                                           std::static_pointer_cast<ns::Responder>(shared_from_this())));
}

void HotCornerView::mouseEntered(const ns::Event&)
{
    if (onEnter)
        onEnter();
}

std::shared_ptr<HotCornerPanel> HotCornerPanel::make(std::uint32_t displayID, cg::Rect frame)
{
    auto panel = ns::Window::make<HotCornerPanel>(displayID, frame);
    // Setup needs shared_from_this, which has no owner yet inside the constructor, so it runs as a
    // second step.
    panel->setUpPanel();
    return panel;
}

HotCornerPanel::HotCornerPanel(std::uint32_t displayID, cg::Rect frame)
    : ns::Panel(frame, ns::windowstyle::nonactivatingPanel, ns::BackingStoreType::buffered, false),
      displayID_(displayID)
{
}

void HotCornerPanel::setUpPanel()
{
    // Four levels above the main menu keeps the panel over the menu bar, which otherwise covers
    // the top corners.
    static const cg::WindowLevel level = cg::windowLevelForKey(cg::WindowLevelKey::mainMenu) + 4;
    setLevel(level);
    setCollectionBehavior(cornerCollectionBehavior);
    setOpaque(false);
    // Fully transparent windows get no mouse events.
    setBackgroundColor(ns::Color::srgb(0, 0, 0, 1.0 / 255));
    setHasShadow(false);
    setHidesOnDeactivate(false);
    setMovable(false);
    setAnimationBehavior(animationBehaviorNone);
    setExcludedFromWindowsMenu(true);
    // Shared pointers own the panel, so closing it must not release it as well.
    setReleasedWhenClosed(false);
    setIgnoresMouseEvents(false);
    auto view = std::make_shared<HotCornerView>(cg::Rect(0, 0, frame().size.width, frame().size.height));
    // The panel owns the view and the view owns this callback; a strong reference would form a
    // cycle and keep the panel alive.
    std::weak_ptr<HotCornerPanel> weak = std::static_pointer_cast<HotCornerPanel>(shared_from_this());
    view->onEnter = [weak] {
        if (auto panel = weak.lock(); panel && panel->onEnter)
            panel->onEnter();
    };
    setContentView(view);
}

// ---- Rules

std::optional<cg::Rect> HotCorner::square(ScreenCorner corner, const cg::Rect& frame,
                                          const std::vector<cg::Rect>& screens)
{
    const cg::Float s = squareSize;
    // origin is where the square goes. probe starts a square one point larger, which reaches one
    // point past both screen edges that meet in the corner.
    cg::Point origin, probe;
    switch (corner) {
    case ScreenCorner::topLeft:
        origin = {frame.minX(), frame.maxY() - s};
        probe = {frame.minX() - 1, frame.maxY() - s};
        break;
    case ScreenCorner::topRight:
        origin = {frame.maxX() - s, frame.maxY() - s};
        probe = {frame.maxX() - s, frame.maxY() - s};
        break;
    case ScreenCorner::bottomLeft:
        origin = {frame.minX(), frame.minY()};
        probe = {frame.minX() - 1, frame.minY() - 1};
        break;
    case ScreenCorner::bottomRight:
        origin = {frame.maxX() - s, frame.minY()};
        probe = {frame.maxX() - s, frame.minY() - 1};
        break;
    }
    const cg::Rect probeRect(probe.x, probe.y, s + 1, s + 1);
    // The screen itself counts as one, so a second hit means a neighbour adjoins the corner and
    // the pointer could slide past it. With two 1440 by 900 screens side by side, the top right
    // probe of the left one reaches x = 1441 and touches the other, so there is no square; its top
    // left corner stays usable.
    int touching = 0;
    for (const cg::Rect& screen : screens)
        touching += screen.intersects(probeRect) ? 1 : 0;
    if (touching >= 2)
        return std::nullopt;
    return cg::Rect(origin.x, origin.y, s, s);
}

// The left and top edges belong to the rectangle, the right and bottom ones do not. A pointer in
// the top row of a screen has y equal to maxY and must count. For a 10 by 10 rectangle at the
// origin, (0, 10) is inside while (10, 5) and (5, 0) are outside.
bool HotCorner::isNear(cg::Point p, const cg::Rect& r)
{
    return r.minX() <= p.x && p.x < r.maxX() && r.minY() < p.y && p.y <= r.maxY();
}

// Negative insets enlarge the rectangle on all sides. The pointer has to go beyond this margin to
// count as gone, so a small tremor at the square's edge does not arm the panel again.
cg::Rect HotCorner::grown(const cg::Rect& r)
{
    return r.insetBy(-leaveMargin, -leaveMargin);
}

// The first reason that applies is returned, so a pressed button hides the other two in what
// entered records.
std::optional<HotCornerHold> HotCorner::hold(std::uint64_t buttons, bool processSwitchingDisabled, double sinceFire)
{
    if (buttons != 0)
        return HotCornerHold::buttonDown;
    if (processSwitchingDisabled)
        return HotCornerHold::presentationOptions;
    // The slack lets a time that falls short of the limit only through rounding pass; exactly
    // refractory seconds is enough to fire.
    if (sinceFire + timeSlack < refractory)
        return HotCornerHold::refractory;
    return std::nullopt;
}

// Idleness outranks a recent entry: from idleAfter on, the result is idlePoll whatever
// sinceEntered says.
double HotCorner::pollInterval(double sinceEntered, double idle)
{
    if (idle >= idleAfter)
        return idlePoll;
    return sinceEntered < fastPollWindow ? fastPoll : slowPoll;
}

HotCorner::Hand HotCorner::Hand::defaults()
{
    // The corner takes these readings through hand, so they can be replaced. An empty function
    // counts as a pointer at the origin, no buttons pressed or no idleness.
    return {
        [] { return ns::Event::mouseLocation(); },
        [] { return ns::Event::pressedMouseButtons(); },
        [] {
            return cg::eventSourceSecondsSinceLastEventType(cg::EventSourceStateID::combinedSessionState,
                                                            cg::anyInputEventType);
        },
    };
}

// ---- The corner

std::shared_ptr<HotCorner> HotCorner::make()
{
    return std::make_shared<HotCorner>();
}

HotCorner::~HotCorner()
{
    // The owner takes the panels down first; only what calls back into this object goes.
    stopPoll();
    if (screensObserver_)
        ns::NotificationCenter::defaultCenter()->removeObserver(screensObserver_);
}

void HotCorner::set(std::optional<ScreenCorner> corner, std::optional<std::uint32_t> only)
{
    dispatch::assertMain();
    // The timer and the disarmed panel belong to the old set of panels, so they go before those
    // do.
    stopPoll();
    disarmed_.reset();
    for (const auto& panel : panels_) {
        // The callback is cleared first, so an old panel can no longer report an entry even if
        // something else still holds it.
        panel->onEnter = nullptr;
        panel->orderOut();
    }
    panels_.clear();

    corner_ = corner;
    only_ = only;
    if (!corner) {
        if (screensObserver_) {
            ns::NotificationCenter::defaultCenter()->removeObserver(screensObserver_);
            screensObserver_.reset();
        }
        return;
    }
    // The observer is added once and kept while a corner is set. Its call comes back here with the
    // stored corner and display, and finds the observer already in place.
    if (!screensObserver_) {
        std::weak_ptr<HotCorner> weak = weak_from_this();
        screensObserver_ = ns::NotificationCenter::defaultCenter()->addObserver(
            ns::appnotification::didChangeScreenParameters, nullptr, dispatch::main(),
            [weak](const ns::Notification&) {
                if (auto self = weak.lock())
                    self->set(self->corner_, self->only_);
            });
    }

    const auto screens = ns::Screen::screens();
    // All frames are collected before any panel is made, because square has to see the neighbours
    // even when only one display is wanted.
    std::vector<cg::Rect> frames;
    for (const auto& screen : screens)
        frames.push_back(screen->frame());
    const cg::Point pointer = hand.pointer ? hand.pointer() : cg::Point{};

    for (const auto& screen : screens) {
        const std::uint32_t display = displayID(*screen);
        // If the wanted display is not connected, no panel is made, but the observer remains and a
        // later change of screens tries again.
        if (only && *only != display)
            continue;
        const std::optional<cg::Rect> rect = square(*corner, screen->frame(), frames);
        if (!rect)
            continue;
        auto panel = HotCornerPanel::make(display, *rect);
        std::weak_ptr<HotCorner> weakSelf = weak_from_this();
        std::weak_ptr<HotCornerPanel> weakPanel = panel;
        panel->onEnter = [weakSelf, weakPanel] {
            auto self = weakSelf.lock();
            auto entered = weakPanel.lock();
            if (self && entered)
                self->entered(entered);
        };
        panel->orderFrontRegardless();
        panels_.push_back(panel);
        // A pointer already resting there never fires; it must leave and come back.
        if (isNear(pointer, grown(*rect)))
            disarm(panel);
    }
}

// Takes the same path as a real mouse entry. True means only that the display has a panel; the
// entry may still be ignored or held back.
bool HotCorner::enter(std::uint32_t display)
{
    for (const auto& panel : panels_) {
        if (panel->displayID() == display) {
            entered(panel);
            return true;
        }
    }
    return false;
}

void HotCorner::disarm(const std::shared_ptr<HotCornerPanel>& panel)
{
    disarmed_ = panel;
    // schedulePoll derives its interval from this time, so it is set before that call.
    enteredAt_ = ca::currentMediaTime();
    // A panel that ignores the mouse lets clicks through to what lies beneath, but it gets no exit
    // event either, which is why leaving has to be polled.
    panel->setIgnoresMouseEvents(true);
    schedulePoll();
}

void HotCorner::entered(const std::shared_ptr<HotCornerPanel>& panel)
{
    dispatch::assertMain();
    if (panel == disarmed_)
        return;
    // The pointer reached another panel before the timer noticed it had left the first. That one
    // is armed again now, since disarmed_ can hold only one.
    if (disarmed_) {
        stopPoll();
        disarmed_->setIgnoresMouseEvents(false);
        disarmed_.reset();
    }
    // Disarming comes before the hold check, so an entry held back also needs a fresh approach:
    // letting go of the button while still in the corner does not fire.
    disarm(panel);

    const double now = ca::currentMediaTime();
    const bool switchingOff =
        (ns::Application::shared()->currentSystemPresentationOptions() & disableProcessSwitching) != 0;
    const std::optional<HotCornerHold> reason = hold(hand.buttons ? hand.buttons() : 0, switchingOff, now - firedAt_);
    if (reason) {
        holds_ += 1;
        lastHold_ = reason;
        return;
    }
    // Time and count are stored before the callback and nothing is touched after it, so onTrigger
    // may itself call set.
    firedAt_ = now;
    fires_ += 1;
    if (onTrigger)
        onTrigger();
}

void HotCorner::schedulePoll()
{
    stopPoll();
    const double since = ca::currentMediaTime() - enteredAt_;
    double interval = fastPoll;
    // Idle time is asked for only once the fast window has passed; until then the interval is
    // fastPoll.
    if (since >= fastPollWindow)
        interval = (hand.idle && hand.idle() >= idleAfter) ? idlePoll : slowPoll;
    std::weak_ptr<HotCorner> weak = weak_from_this();
    poll_ = dispatch::TimerSource::make(dispatch::main(), [weak] {
        if (auto self = weak.lock())
            self->leaveCheck();
    });
    poll_->schedule(interval, 0, interval / 2);
    poll_->resume();
    pollInterval_ = interval;
}

void HotCorner::stopPoll()
{
    if (poll_) {
        poll_->cancel();
        poll_.reset();
    }
    pollInterval_.reset();
}

void HotCorner::leaveCheck()
{
    // Each timer serves one check. While the pointer stays, schedulePoll makes a new one with a
    // fresh interval, so checks slow down the longer it rests there.
    poll_.reset();
    polls_ += 1;
    if (!disarmed_)
        return;
    const cg::Point pointer = hand.pointer ? hand.pointer() : cg::Point{};
    if (isNear(pointer, grown(disarmed_->frame()))) {
        schedulePoll();
        return;
    }
    // The pointer is outside the margin, so the panel takes mouse events again and the next entry
    // counts; no further check is scheduled.
    disarmed_->setIgnoresMouseEvents(false);
    disarmed_.reset();
    pollInterval_.reset();
}

std::vector<std::pair<std::uint32_t, cg::Rect>> HotCorner::panelFrames() const
{
    std::vector<std::pair<std::uint32_t, cg::Rect>> out;
    for (const auto& panel : panels_)
        out.emplace_back(panel->displayID(), panel->frame());
    return out;
}

// A panel is disarmed by a held entry, or by a pointer already there when it was made, as well as
// by a fire, so a value here does not prove that onTrigger ran.
std::optional<std::uint32_t> HotCorner::disarmedDisplay() const
{
    if (!disarmed_)
        return std::nullopt;
    return disarmed_->displayID();
}

} // namespace corvane
