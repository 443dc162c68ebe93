#pragma once
// The shared application (NSApp): activation, the main menu, the Dock tile, the windows and
// which is key, the appearance, the event currently handled, and the life cycle: run over the
// main run loop and terminate with the delegate's reply. Main thread only.

#include "AppKit/AppleEvent.h"
#include "AppKit/ApplicationDelegate.h"
#include "AppKit/Responder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns {

class Appearance;
class DockTile;
class Event;
class Image;
class Window;

enum class ActivationPolicy : std::int64_t { regular = 0, accessory = 1, prohibited = 2 };
enum class UserInterfaceLayoutDirection : std::int64_t { leftToRight = 0, rightToLeft = 1 };

namespace appnotification {
inline constexpr const char* willFinishLaunching = "NSApplicationWillFinishLaunchingNotification";
inline constexpr const char* didFinishLaunching = "NSApplicationDidFinishLaunchingNotification";
inline constexpr const char* didBecomeActive = "NSApplicationDidBecomeActiveNotification";
inline constexpr const char* didResignActive = "NSApplicationDidResignActiveNotification";
inline constexpr const char* willTerminate = "NSApplicationWillTerminateNotification";
inline constexpr const char* willHide = "NSApplicationWillHideNotification";
inline constexpr const char* didHide = "NSApplicationDidHideNotification";
inline constexpr const char* willUnhide = "NSApplicationWillUnhideNotification";
inline constexpr const char* didUnhide = "NSApplicationDidUnhideNotification";
inline constexpr const char* didChangeScreenParameters = "NSApplicationDidChangeScreenParametersNotification";
inline constexpr const char* didChangeEffectiveAppearance = "NSApplicationDidChangeEffectiveAppearanceNotification";
} // namespace appnotification

class Application final : public Responder {
public:
    static std::shared_ptr<Application> shared();

    // Held weakly, as on the platform: the caller keeps its delegate alive.
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ApplicationDelegate>& d) { delegate_ = d; }

    ActivationPolicy activationPolicy() const { return policy_; }
    bool setActivationPolicy(ActivationPolicy p);

    std::shared_ptr<Menu> mainMenu() const { return mainMenu_; }
    void setMainMenu(std::shared_ptr<Menu> m) { mainMenu_ = std::move(m); }
    std::shared_ptr<Menu> helpMenu() const { return helpMenu_; }
    void setHelpMenu(std::shared_ptr<Menu> m) { helpMenu_ = std::move(m); }
    std::shared_ptr<Menu> windowsMenu() const { return windowsMenu_; }
    void setWindowsMenu(std::shared_ptr<Menu> m) { windowsMenu_ = std::move(m); }

    std::shared_ptr<DockTile> dockTile();
    // Until set, the icon the main bundle names (CFBundleIconFile); null where it names none.
    std::shared_ptr<Image> applicationIconImage() const;
    void setApplicationIconImage(std::shared_ptr<Image> i)
    {
        iconImage_ = std::move(i);
        iconImageSet_ = iconImage_ != nullptr;  // none brings the bundle's back
    }

    // Every window not yet released, in the order they were made.
    std::vector<std::shared_ptr<Window>> windows() const;
    // Visible windows, front to back.
    std::vector<std::shared_ptr<Window>> orderedWindows() const;
    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    std::shared_ptr<Window> mainWindow() const { return mainWindow_.lock(); }
    std::shared_ptr<Window> windowWithWindowNumber(std::int64_t number) const;

    std::shared_ptr<const Appearance> appearance() const { return appearance_; }
    // Reaches every window's and view's effective appearance.
    void setAppearance(std::shared_ptr<const Appearance> a);
    std::shared_ptr<const Appearance> effectiveAppearance() const;
    // The system's appearance (the user's light/dark setting); tests switch it.
    void setSystemAppearance(std::shared_ptr<const Appearance> a);

    std::shared_ptr<Event> currentEvent() const { return currentEvent_; }
    UserInterfaceLayoutDirection userInterfaceLayoutDirection() const { return layoutDirection_; }
    void setUserInterfaceLayoutDirection(UserInterfaceLayoutDirection d) { layoutDirection_ = d; }
    bool isFullKeyboardAccessEnabled() const { return fullKeyboardAccess_; }
    void setFullKeyboardAccessEnabled(bool on) { fullKeyboardAccess_ = on; }
    std::uint64_t currentSystemPresentationOptions() const { return presentationOptions_; }
    void setCurrentSystemPresentationOptions(std::uint64_t o) { presentationOptions_ = o; }
    std::uint64_t presentationOptions() const { return ownPresentationOptions_; }
    void setPresentationOptions(std::uint64_t o) { ownPresentationOptions_ = o; }

    // Activation. Tests can make activation refused (a second activation, another app in front).
    // Deactivating suspends the default distributed notification centre until the application
    // is active again, as the platform does.
    bool isActive() const { return active_; }
    void activate(bool ignoringOtherApps = false);
    void deactivate();
    void setRefusesActivation(bool on) { refusesActivation_ = on; }
    void yieldActivation(std::string toBundleIdentifier) { yieldedTo_.push_back(std::move(toBundleIdentifier)); }
    const std::vector<std::string>& yieldedActivations() const { return yieldedTo_; }
    std::size_t activationRequests() const { return activationRequests_; }

    // Hiding takes every window off screen but those that cannot hide; unhiding brings them
    // back in their order (but those ordered out meanwhile), the key window key again, and
    // makes the application active. Each posts its will-notice as it begins.
    bool isHidden() const { return hidden_; }
    void hide();
    void unhide();

    // Modal loops: the innermost (an alert's runModal) returns `code`, stop by default and
    // abort for abortModal; nothing happens while none runs. Defined with the alerts.
    void stopModal();
    void stopModal(std::int64_t code);
    void abortModal();

    // Life cycle. run() finishes launching (notifications and delegate) then serves the main
    // loop until stop() or termination.
    void finishLaunching();
    bool isFinishedLaunching() const { return finishedLaunching_; }
    void run();
    void stop();
    bool isRunning() const { return running_; }
    // Asks the delegate; terminateNow posts will-terminate and calls the termination handler
    // (by default it stops the loop and exits the process with status 0); terminateLater waits
    // for replyToApplicationShouldTerminate.
    void terminate();
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    void setTerminationHandler(std::function<void()> handler) { terminationHandler_ = std::move(handler); }
    bool isTerminating() const { return terminating_; }
    // A quit Apple event: terminate() with it as the current Apple event, carrying the quit
    // reason ('why?') when the quit is part of logging out, restarting or shutting down.
    void handleQuitEvent(std::optional<FourCharCode> reason = std::nullopt);
    // From now on SIGTERM (queued with a reason or not) arrives as a quit event on the main
    // queue. Call it before the program starts its first thread; false when the signal could
    // not be taken over (see ns::quitsignal::install).
    bool handleTerminationSignal();
    // A Dock click on the running application; returns the delegate's answer.
    bool simulateReopen();

    // Events: local monitors first, then the event's window (key events: the key window).
    void sendEvent(const std::shared_ptr<Event>& event);
    // An action to a target, or (target null) up the key window's chain, then the main
    // window's, then the application and its delegate. True when someone handled it.
    bool sendAction(std::string_view selector, const std::shared_ptr<Responder>& target,
                    const std::shared_ptr<objc::Object>& sender);
    bool performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) override;
    // Standard actions without a model here ("hideOtherApplications:", "unhideAllApplications:",
    // "orderFrontStandardAboutPanel:"), recorded in order.
    const std::vector<std::string>& performedActions() const { return performedActions_; }

    // The visible windows readers see, front to back; a window that is no element gives its
    // content instead.
    std::vector<std::shared_ptr<objc::Object>> accessibilityChildren() const;

    // Accessibility announcements posted by the application, recorded in order.
    struct Announcement { std::string text; std::int64_t priority; };
    void postAccessibilityAnnouncement(std::string text, std::int64_t priority = 90);
    const std::vector<Announcement>& accessibilityAnnouncements() const { return announcements_; }

    // Clears windows, menus, delegate, appearance and flags between tests in one process.
    void resetForTesting();

    // Called by windows.
    void windowCreated(const std::shared_ptr<Window>& w);
    void windowReleased(const Window* w);
    void windowBecameKey(const std::shared_ptr<Window>& w);
    void windowResignedKey(const Window* w);
    void windowBecameMain(const std::shared_ptr<Window>& w);
    void windowResignedMain(const Window* w);
    void windowOrdered(const std::shared_ptr<Window>& w, bool front);
    void windowClosed(const std::shared_ptr<Window>& w);
    // A window ordered out while the application is hidden stays out when it unhides.
    void windowOrderedOutWhileHidden(const Window* w);
    // Called by the screen set when it changes: windows pick up new scales.
    void screensDidChange();

    Application();

private:
    void post(const char* name);
    void doTerminate();
    void appearanceChanged(std::shared_ptr<const Appearance> before);

    std::weak_ptr<ApplicationDelegate> delegate_;
    ActivationPolicy policy_ = ActivationPolicy::regular;
    std::shared_ptr<Menu> mainMenu_, helpMenu_, windowsMenu_;
    std::shared_ptr<DockTile> dockTile_;
    mutable std::shared_ptr<Image> iconImage_;
    mutable bool iconImageSet_ = false;  // set, or found in the bundle
    std::vector<std::weak_ptr<Window>> windows_;
    std::vector<std::weak_ptr<Window>> order_;  // visible, front first
    // Windows on screen stay alive while they are visible, whoever else holds them.
    std::vector<std::shared_ptr<Window>> onScreen_;
    std::weak_ptr<Window> keyWindow_, mainWindow_;
    // Taken off screen by hide, front to back, with the key window then.
    std::vector<std::shared_ptr<Window>> hiddenWindows_;
    std::weak_ptr<Window> keyBeforeHiding_;
    bool hidingWindows_ = false;
    std::shared_ptr<const Appearance> appearance_, systemAppearance_;
    std::shared_ptr<Event> currentEvent_;
    UserInterfaceLayoutDirection layoutDirection_ = UserInterfaceLayoutDirection::leftToRight;
    bool fullKeyboardAccess_ = false;
    std::uint64_t presentationOptions_ = 0, ownPresentationOptions_ = 0;
    bool active_ = false, refusesActivation_ = false, hidden_ = false;
    std::size_t activationRequests_ = 0;
    std::vector<std::string> yieldedTo_;
    bool finishedLaunching_ = false, running_ = false, terminating_ = false, awaitingReply_ = false;
    std::function<void()> terminationHandler_;
    std::vector<Announcement> announcements_;
    std::vector<std::string> performedActions_;
};

} // namespace ns
