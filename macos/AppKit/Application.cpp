/*
 * Tracks the windows and their front-to-back order, passes the key and main roles between them,
 * and drives appearance, activation, hiding, launch and quit. Windows report in through the
 * window... methods, which keep weak lists for lookup and a strong list of those on screen.
 * Launch, activation and quit steps are posted as notifications before the delegate hears of them.
 * Events enter at sendEvent() and end at a window or the main menu, while untargeted actions try
 * the key window, the main window and then this object. The state has no locks of its own, and
 * event and quit handling assert the main thread.
 */
#include "AppKit/Application.h"

#include "AppKit/Accessibility.h"
#include "AppKit/Appearance.h"
#include "AppKit/DockTile.h"
#include "AppKit/Event.h"
#include "AppKit/Image.h"
#include "AppKit/Menu.h"
#include "AppKit/Popover.h"
#include "AppKit/Screen.h"
#include "AppKit/ToolTipManager.h"
#include "AppKit/Window.h"
#include "AppKit/Workspace.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Foundation/Bundle.h"
#include "Foundation/DistributedNotificationCenter.h"
#include "Foundation/NotificationCenter.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace ns {

namespace {
// Whether deactivating suspended the default distributed centre (main thread). Only then is it
// touched again, so a process that never deactivates never connects to the bus for it.
bool gSuspendedDistributed = false;
} // namespace

std::shared_ptr<Application> Application::shared() {
    // Must be owned by a shared_ptr, because post() and dockTile() call shared_from_this().
    static const std::shared_ptr<Application> app = std::make_shared<Application>();
    return app;
}

Application::Application() : Responder("NSApplication") {}

void Application::post(const char* name) {
    NotificationCenter::defaultCenter()->post(name, shared_from_this());
}

bool Application::setActivationPolicy(ActivationPolicy p) {
    policy_ = p;
    return true;
}

std::shared_ptr<Image> Application::applicationIconImage() const {
    if (iconImageSet_) return iconImage_;
    const auto bundle = Bundle::main();
    const auto name = bundle ? bundle->objectForInfoDictionaryKey("CFBundleIconFile") : std::nullopt;
    const std::string* file = name ? name->stringValue() : nullptr;
    if (!file || file->empty()) return nullptr;
    // The name may carry its extension or leave it to the platform's ".icns".
    auto url = bundle->url(*file, "");
    if (!url) url = bundle->url(*file, "icns");
    if (url) iconImage_ = Image::contentsOfFile(url->path());
    // Found once, kept; a bundle without one is asked again.
    iconImageSet_ = iconImage_ != nullptr;
    return iconImage_;
}

std::shared_ptr<DockTile> Application::dockTile() {
    if (!dockTile_) dockTile_ = DockTile::make(shared_from_this());
    return dockTile_;
}

// ---- Windows

std::vector<std::shared_ptr<Window>> Application::windows() const {
    // Strong copies, so a caller can loop while windows come and go. Expired entries are skipped
    // here and removed in windowReleased().
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : windows_)
        if (auto s = w.lock()) out.push_back(s);
    return out;
}

std::vector<std::shared_ptr<Window>> Application::orderedWindows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : order_)
        if (auto s = w.lock()) out.push_back(s);
    return out;
}

std::vector<std::shared_ptr<objc::Object>> Application::accessibilityChildren() const {
    std::vector<std::shared_ptr<objc::Object>> out;
    // Front to back. A window that is not an accessibility element itself is replaced in place by
    // its children, so the result stays one flat list.
    for (auto& w : orderedWindows()) {
        if (w->isAccessibilityElement()) {
            out.push_back(w);
            continue;
        }
        auto inner = w->accessibilityChildren();
        out.insert(out.end(), inner.begin(), inner.end());
    }
    return out;
}

std::shared_ptr<Window> Application::windowWithWindowNumber(std::int64_t number) const {
    for (auto& w : windows())
        if (w->windowNumber() == number) return w;
    return nullptr;
}

void Application::windowCreated(const std::shared_ptr<Window>& w) {
    for (auto& existing : windows_)
        if (existing.lock() == w) return;
    windows_.push_back(w);
}

void Application::windowReleased(const Window* w) {
    // A raw pointer is enough: a window still alive is matched by address, and the entry of one
    // already destroyed fails to lock and goes with the other expired ones.
    std::erase_if(windows_, [&](const std::weak_ptr<Window>& x) {
        auto s = x.lock();
        return !s || s.get() == w;
    });
    std::erase_if(order_, [&](const std::weak_ptr<Window>& x) {
        auto s = x.lock();
        return !s || s.get() == w;
    });
}

void Application::windowOrdered(const std::shared_ptr<Window>& w, bool front) {
    // Taken out first and put back only if visible, so a window is in the order at most once, and
    // not at all after it was ordered out. The caller must have updated the window's visibility
    // before this call.
    std::erase_if(order_, [&](const std::weak_ptr<Window>& x) {
        auto s = x.lock();
        return !s || s == w;
    });
    std::erase(onScreen_, w);
    if (w->isVisible()) onScreen_.push_back(w);
    // The else branch hands the key role on only when nobody holds it, so a departing key window
    // must have resigned through windowResignedKey() before it gets here. hide() turns the
    // handover off with hidingWindows_.
    if (w->isVisible()) {
        // Front to back: higher levels first; within a level the newest ordered front first
        // (or last, for orderBack).
        auto it = order_.begin();
        // The two loops differ only in how they treat equal levels. With levels 3, 0, 0 in the
        // list and a new window at level 0, front stops at index 1, ahead of its equals, and back
        // runs on to index 3, behind them.
        if (front) {
            while (it != order_.end() && it->lock() && it->lock()->level() > w->level()) ++it;
        } else {
            while (it != order_.end() && it->lock() && it->lock()->level() >= w->level()) ++it;
        }
        order_.insert(it, w);
    } else if (keyWindow_.expired() && !hidingWindows_) {
        // The next window in front that can be key takes over.
        for (auto& next : orderedWindows())
            if (next->canBecomeKeyWindow()) {
                next->makeKeyWindow();
                break;
            }
    }
}

void Application::windowBecameKey(const std::shared_ptr<Window>& w) {
    auto previous = keyWindow_.lock();
    if (previous == w) return;
    // Recorded before the old window resigns: if that one then reports to windowResignedKey(), it
    // no longer matches and cannot clear the new key window.
    keyWindow_ = w;
    if (previous) previous->resignKeyWindow();
}

void Application::windowResignedKey(const Window* w) {
    // Clears the role only if `w` still holds it, so a late report from a former key window
    // changes nothing.
    if (keyWindow_.lock().get() == w) keyWindow_.reset();
}

void Application::windowBecameMain(const std::shared_ptr<Window>& w) {
    auto previous = mainWindow_.lock();
    if (previous == w) return;
    // Same order as in windowBecameKey(), for the same reason.
    mainWindow_ = w;
    if (previous) previous->resignMainWindow();
}

void Application::windowResignedMain(const Window* w) {
    if (mainWindow_.lock().get() == w) mainWindow_.reset();
}

void Application::windowClosed(const std::shared_ptr<Window>& w) {
    if (w->isReleasedWhenClosed()) windowReleased(w.get());
    const bool anyVisible = std::any_of(order_.begin(), order_.end(), [](const std::weak_ptr<Window>& x) {
        auto s = x.lock();
        return s && s->isVisible();
    });
    if (anyVisible) return;
    if (auto d = delegate(); d && d->applicationShouldTerminateAfterLastWindowClosed()) {
        std::weak_ptr<Application> weak = std::static_pointer_cast<Application>(shared_from_this());
        // Queued rather than called directly, so the close in progress unwinds before the delegate
        // is asked about quitting. The weak pointer keeps the queued block from prolonging the
        // application's life.
        dispatch::main().async([weak] {
            if (auto app = weak.lock()) app->terminate();
        });
    }
}

void Application::screensDidChange() {
    for (auto& w : windows()) w->screenMayHaveChanged();
}

// ---- Appearance

std::shared_ptr<const Appearance> Application::effectiveAppearance() const {
    // The application's own choice hides the system's; clearing it with null lets the system
    // appearance show through again.
    if (appearance_) return appearance_;
    if (systemAppearance_) return systemAppearance_;
    return Appearance::aqua();
}

void Application::appearanceChanged(std::shared_ptr<const Appearance> before) {
    auto now = effectiveAppearance();
    // Compares pointers, and `before` must be taken before the change. If the application is set
    // to aqua and the system turns dark, both values are the same aqua instance and nobody is
    // told.
    if (now == before) return;
    // Set before the windows are told, so colours they resolve in response already use the new
    // appearance.
    Appearance::setDefaultDrawingAppearance(now);
    // A window with an appearance of its own does not inherit this one, so it is left out.
    for (auto& w : windows())
        if (!w->appearance()) w->effectiveAppearanceChanged();
    post(appnotification::didChangeEffectiveAppearance);
}

void Application::setAppearance(std::shared_ptr<const Appearance> a) {
    auto before = effectiveAppearance();
    appearance_ = std::move(a);
    appearanceChanged(before);
}

void Application::setSystemAppearance(std::shared_ptr<const Appearance> a) {
    auto before = effectiveAppearance();
    systemAppearance_ = std::move(a);
    appearanceChanged(before);
}

// ---- Activation

void Application::activate(bool) {
    // Counts every request, including those refused or made while already active.
    ++activationRequests_;
    if (refusesActivation_ || active_) return;
    active_ = true;
    // Distributed notifications kept while inactive arrive now, before the application says
    // it became active.
    if (gSuspendedDistributed) {
        // Cleared before the call: if delivering a kept notification led to deactivate(), the true
        // set there must not be overwritten here.
        gSuspendedDistributed = false;
        DistributedNotificationCenter::defaultCenter()->setSuspended(false);
    }
    Workspace::shared()->setFrontmostApplication(RunningApplication::current());
    post(appnotification::didBecomeActive);
    if (auto d = delegate()) d->applicationDidBecomeActive();
}

void Application::deactivate() {
    if (!active_) return;
    active_ = false;
    // Another application (or none) receives the keys now.
    Workspace::shared()->resignFrontmostApplication(RunningApplication::current());
    // As on the platform, an inactive application hears distributed notifications only by
    // each observer's suspension behaviour (or when posted for immediate delivery).
    gSuspendedDistributed = true;
    DistributedNotificationCenter::defaultCenter()->setSuspended(true);
    // Loops over a copy, since ordering a window out can edit order_ through windowOrdered().
    for (auto& w : orderedWindows())
        if (w->hidesOnDeactivate()) w->orderOut();
    post(appnotification::didResignActive);
    if (auto d = delegate()) d->applicationDidResignActive();
}

void Application::hide() {
    if (hidden_) return;
    post(appnotification::willHide);
    hidden_ = true;
    // Comes before the list is made, so windows that leave because of hidesOnDeactivate are not
    // among those unhide() brings back.
    deactivate();
    // Remembered before the windows go, because ordering out the key window can clear keyWindow_.
    keyBeforeHiding_ = keyWindow_;
    hiddenWindows_.clear();
    // No other window takes the key while they go.
    hidingWindows_ = true;
    for (auto& w : orderedWindows())
        if (w->canHide()) {
            // A strong reference, so the window stays alive while it is off screen.
            hiddenWindows_.push_back(w);
            w->orderOut();
        }
    hidingWindows_ = false;
    post(appnotification::didHide);
}

void Application::windowOrderedOutWhileHidden(const Window* w) {
    if (!hidden_) return;
    // A window ordered out while the application is hidden loses its place in the list, so
    // unhide() will not show it again.
    std::erase_if(hiddenWindows_, [w](const std::shared_ptr<Window>& x) { return x.get() == w; });
}

void Application::unhide() {
    if (!hidden_) return;
    post(appnotification::willUnhide);
    hidden_ = false;
    // Taken out of the member first, so calls made while the windows reappear cannot change the
    // list being walked.
    const auto hidden = std::exchange(hiddenWindows_, {});
    // Back to front, so each lands in front of the one behind it; closed or already shown
    // windows stay as they are.
    for (auto it = hidden.rbegin(); it != hidden.rend(); ++it)
        if (!(*it)->isVisible() && !(*it)->isClosed()) (*it)->orderFront();
    // The old key window gets its role back only if it still exists and is visible again.
    if (auto key = std::exchange(keyBeforeHiding_, {}).lock(); key && key->isVisible()) key->makeKeyWindow();
    post(appnotification::didUnhide);
    // As on the platform, unhiding makes the application active (unhideWithoutActivation is
    // the half before this).
    activate();
}

// ---- Life cycle

void Application::finishLaunching() {
    if (finishedLaunching_) return;
    post(appnotification::willFinishLaunching);
    if (auto d = delegate()) d->applicationWillFinishLaunching();
    // Set before the "did" calls, so a nested finishLaunching() from one of them returns at once.
    finishedLaunching_ = true;
    post(appnotification::didFinishLaunching);
    if (auto d = delegate()) d->applicationDidFinishLaunching();
}

void Application::run() {
    // Does nothing when launching was already finished by an earlier call.
    finishLaunching();
    running_ = true;
    // Blocks until the loop is stopped, by stop() for example.
    dispatch::mainLoop().run();
    running_ = false;
}

void Application::stop() {
    running_ = false;
    dispatch::mainLoop().stop();
}

void Application::terminate() {
    // A second request while the delegate's answer is pending, or once termination has begun, does
    // not ask again.
    if (terminating_ || awaitingReply_) return;
    const auto d = delegate();
    const TerminateReply reply = d ? d->applicationShouldTerminate() : TerminateReply::terminateNow;
    if (reply == TerminateReply::terminateCancel) return;
    if (reply == TerminateReply::terminateLater) {
        // Nothing more happens until replyToApplicationShouldTerminate() is called; this flag is
        // what makes that reply count.
        awaitingReply_ = true;
        return;
    }
    doTerminate();
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate) {
    if (!awaitingReply_) return;
    // Cleared for either answer, so after a refusal a later terminate() asks the delegate anew.
    awaitingReply_ = false;
    if (shouldTerminate) doTerminate();
}

void Application::doTerminate() {
    // Set first, so a terminate() from a willTerminate observer or the delegate returns at once.
    terminating_ = true;
    post(appnotification::willTerminate);
    if (auto d = delegate()) d->applicationWillTerminate();
    // A handler takes the place of leaving the process: the loop keeps running and the windows are
    // kept. terminating_ stays set until resetForTesting().
    if (terminationHandler_) {
        terminationHandler_();
        return;
    }
    dispatch::mainLoop().stop();
    // Let the windows (and their layers) go while every other stand-in is still alive.
    onScreen_.clear();
    order_.clear();
    // Runs the destructors of static objects, which is why the window lists are emptied before it.
    std::exit(0);
}

void Application::handleQuitEvent(std::optional<FourCharCode> reason) {
    dispatch::assertMain();
    // The quit event is current while the delegate is asked, so it can read the reason then. After
    // a terminateLater answer it is no longer current when the reply comes.
    AppleEventManager::shared().dispatch(makeQuitEvent(reason), [this] { terminate(); });
}

bool Application::handleTerminationSignal() {
    // The callback arrives on the main queue, as handleQuitEvent() asserts. False means the signal
    // was not taken over, because another thread could still receive it or blocking it failed.
    return quitsignal::install([](std::optional<FourCharCode> reason) { Application::shared()->handleQuitEvent(reason); });
}

bool Application::simulateReopen() {
    const bool hasVisible = !orderedWindows().empty();
    auto d = delegate();
    return d ? d->applicationShouldHandleReopen(hasVisible) : true;
}

// ---- Events and actions

void Application::sendEvent(const std::shared_ptr<Event>& incoming) {
    dispatch::assertMain();
    // A monitor may replace the event or swallow it; null ends the dispatch before any state
    // changes.
    auto event = Event::runLocalMonitors(incoming);
    if (!event) return;
    auto previous = currentEvent_;
    currentEvent_ = event;
    // Restores by destructor because there are several early returns below, and a handler may send
    // another event from inside this one.
    struct Restore { Application* a; std::shared_ptr<Event> p; ~Restore() { a->currentEvent_ = std::move(p); } } restore{this, previous};

    auto target = event->window();
    // Window number 0 counts as no window.
    if (!target && event->windowNumber()) target = windowWithWindowNumber(event->windowNumber());
    if (event->isKeyEvent()) {
        auto key = keyWindow();
        // Shift or option alone does not count as a shortcut. A shortcut that neither the views
        // nor the menu take falls through and reaches the key window as an ordinary key press.
        if (event->type() == EventType::keyDown &&
            (event->modifierFlags() & (modifierflag::command | modifierflag::control))) {
            // Command keys: the key window's views first, then the main menu.
            if (key && key->performKeyEquivalent(*event)) return;
            if (mainMenu_ && mainMenu_->performKeyEquivalent(*event)) return;
        }
        // Key events ignore the event's own window. Without a key window a key press beeps, and
        // other key events are dropped silently.
        if (key) key->sendEvent(*event);
        else if (event->type() == EventType::keyDown) beep();
        return;
    }
    // Comes before the mouse bookkeeping, so an event without a window leaves the mouse location
    // and buttons as they were.
    if (!target) return;
    if (event->isMouseEvent()) {
        Event::setMouseLocation(target->convertPointToScreen(event->locationInWindow()));
        // Bit 0 is the left button, bit 1 the right and bit 2 any other. With left held (1), a
        // right press gives 3, and releasing left then leaves 2.
        std::uint64_t buttons = Event::pressedMouseButtons();
        switch (event->type()) {
        case EventType::leftMouseDown: buttons |= 1; break;
        case EventType::leftMouseUp: buttons &= ~std::uint64_t{1}; break;
        case EventType::rightMouseDown: buttons |= 2; break;
        case EventType::rightMouseUp: buttons &= ~std::uint64_t{2}; break;
        case EventType::otherMouseDown: buttons |= 4; break;
        case EventType::otherMouseUp: buttons &= ~std::uint64_t{4}; break;
        default: break;
        }
        // Stored before the event is sent on, so a handler that asks for the pressed buttons sees
        // this event included.
        Event::setPressedMouseButtons(buttons);
    }
    target->sendEvent(*event);
}

bool Application::sendAction(std::string_view selector, const std::shared_ptr<Responder>& target,
                             const std::shared_ptr<objc::Object>& sender) {
    // An explicit target is the only one asked; if it refuses, the action goes no further.
    if (target) return target->tryToPerform(selector, sender);
    auto key = keyWindow();
    if (key && key->firstResponder()->tryToPerform(selector, sender)) return true;
    auto main = mainWindow();
    // Skipped when the main window is also the key window, which has already refused.
    if (main && main != key && main->firstResponder()->tryToPerform(selector, sender)) return true;
    return performAction(selector, sender);
}

bool Application::performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) {
    if (selector == "terminate:") {
        terminate();
        return true;
    }
    if (selector == "hide:") {
        hide();
        return true;
    }
    if (selector == "unhide:") {
        unhide();
        return true;
    }
    if (selector == "hideOtherApplications:" || selector == "unhideAllApplications:" ||
        selector == "orderFrontStandardAboutPanel:" || selector == "arrangeInFront:") {
        // Only recorded and reported as handled; nothing else is done for these selectors.
        performedActions_.emplace_back(selector);
        return true;
    }
    return Responder::performAction(selector, sender);
}

void Application::postAccessibilityAnnouncement(std::string text, std::int64_t priority) {
    // Must come before the line below, which moves `text` away.
    Accessibility::post(shared_from_this(), accessibilitynotification::announcementRequested,
                        Value::Dictionary{{accessibilitykey::announcement, Value(text)}, {accessibilitykey::priority, Value(priority)}});
    announcements_.push_back({std::move(text), priority});
}

void Application::resetForTesting() {
    Accessibility::resetForTesting();
    Popover::closeAllShown();
    ToolTipManager::shared().resetForTesting();
    for (auto& w : windows()) {
        // Dropped before ordering out, so the delegate no longer hears of the window changes made
        // here.
        w->setDelegate(nullptr);
        w->orderOut();
    }
    windows_.clear();
    order_.clear();
    onScreen_.clear();
    hiddenWindows_.clear();
    keyBeforeHiding_.reset();
    hidingWindows_ = false;
    keyWindow_.reset();
    mainWindow_.reset();
    delegate_.reset();
    mainMenu_.reset();
    helpMenu_.reset();
    windowsMenu_.reset();
    dockTile_.reset();
    appearance_.reset();
    systemAppearance_.reset();
    // With no default, threads that have no current drawing appearance fall back to aqua.
    Appearance::setDefaultDrawingAppearance(nullptr);
    currentEvent_.reset();
    policy_ = ActivationPolicy::regular;
    layoutDirection_ = UserInterfaceLayoutDirection::leftToRight;
    fullKeyboardAccess_ = false;
    presentationOptions_ = ownPresentationOptions_ = 0;
    active_ = refusesActivation_ = hidden_ = false;
    // Undone as in activate(), since clearing active_ alone would leave the distributed centre
    // suspended for whatever runs next.
    if (gSuspendedDistributed) {
        gSuspendedDistributed = false;
        DistributedNotificationCenter::defaultCenter()->setSuspended(false);
    }
    activationRequests_ = 0;
    yieldedTo_.clear();
    finishedLaunching_ = running_ = terminating_ = awaitingReply_ = false;
    terminationHandler_ = nullptr;
    announcements_.clear();
    performedActions_.clear();
}

} // namespace ns
