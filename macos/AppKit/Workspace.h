#pragma once
// The shared workspace (NSWorkspace): the table of running applications (real processes of
// this user whose executable lies in an "X.app/Contents/MacOS/" folder, those it launched, and
// entries tests add), opening application bundles for real, the application registry, URLs
// opened, desktop pictures per screen, the accessibility display options and the workspace's
// own notification centre (separate from the default centre).

#include "AppKit/RunningApplication.h"
#include "Foundation/Error.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/URL.h"
#include "ObjC/Object.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ns {

class Color;
class Image;
class Screen;

namespace workspacenotification {
inline constexpr const char* willSleep = "NSWorkspaceWillSleepNotification";
inline constexpr const char* didWake = "NSWorkspaceDidWakeNotification";
inline constexpr const char* sessionDidResignActive = "NSWorkspaceSessionDidResignActiveNotification";
inline constexpr const char* sessionDidBecomeActive = "NSWorkspaceSessionDidBecomeActiveNotification";
inline constexpr const char* activeSpaceDidChange = "NSWorkspaceActiveSpaceDidChangeNotification";
inline constexpr const char* didLaunchApplication = "NSWorkspaceDidLaunchApplicationNotification";
inline constexpr const char* didTerminateApplication = "NSWorkspaceDidTerminateApplicationNotification";
inline constexpr const char* didActivateApplication = "NSWorkspaceDidActivateApplicationNotification";
inline constexpr const char* accessibilityDisplayOptionsDidChange = "NSWorkspaceAccessibilityDisplayOptionsDidChangeNotification";
} // namespace workspacenotification

namespace desktopimagekey {
inline constexpr const char* scaling = "NSWorkspaceDesktopImageScalingKey";
inline constexpr const char* allowClipping = "NSWorkspaceDesktopImageAllowClippingKey";
inline constexpr const char* fillColor = "NSWorkspaceDesktopImageFillColorKey";
} // namespace desktopimagekey

struct DesktopImageOptions {
    std::optional<std::int64_t> scaling;   // NSImageScaling raw value
    std::optional<bool> allowClipping;
    std::shared_ptr<Color> fillColor;
};

struct OpenConfiguration {
    bool activates = true;
    bool addsToRecentItems = true;
    bool promptsUserIfNeeded = true;
    bool createsNewApplicationInstance = false;
    bool hides = false;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
};

class Workspace final : public objc::Object {
public:
    static std::shared_ptr<Workspace> shared();

    const std::shared_ptr<NotificationCenter>& notificationCenter() const { return center_; }

    // Running applications.
    std::vector<std::shared_ptr<RunningApplication>> runningApplications();
    // The application that receives key events: the one the table says is active (this one
    // while its application is active), or none.
    std::shared_ptr<RunningApplication> frontmostApplication();
    std::shared_ptr<RunningApplication> applicationWithPid(pid_t pid);
    // Test entries: added (posting did-launch), made frontmost, removed (posting did-terminate).
    std::shared_ptr<RunningApplication> addRunningApplication(RunningApplication::Info info);
    void removeRunningApplication(pid_t pid);
    void setFrontmostApplication(const std::shared_ptr<RunningApplication>& app);
    // The application deactivating: it is frontmost no more (another one made frontmost since
    // stays so).
    void resignFrontmostApplication(const std::shared_ptr<RunningApplication>& app);
    // Whether the table also shows this user's real application processes (on by default).
    void setScansProcesses(bool on);
    // Changes of the table (KVO on runningApplications), delivered on the main queue.
    struct Change { enum class Kind { insertion, removal } kind; std::vector<std::shared_ptr<RunningApplication>> applications; };
    using Observation = std::shared_ptr<void>;
    Observation observeRunningApplications(std::function<void(const Change&)> observer);

    // Opens the bundle at `url`: an application already running answers itself (unless a new
    // instance is asked for), else its executable is started. The completion runs on a
    // background queue with the application or an error.
    using OpenCompletion = std::function<void(std::shared_ptr<RunningApplication>, std::optional<Error>)>;
    void openApplication(const URL& url, const OpenConfiguration& configuration, OpenCompletion completion);
    // The configurations opens were made with, in order (tests read the flags).
    std::vector<OpenConfiguration> openConfigurations() const;
    // Tests: the next opens of this bundle path answer this error without starting anything.
    void setOpenOutcome(const std::string& bundlePath, std::optional<Error> error);

    // A registry of bundle identifiers (absent by default), then the applications folders.
    std::optional<URL> urlForApplication(std::string_view bundleIdentifier);
    void setURLForApplication(std::string bundleIdentifier, std::optional<URL> url);
    // "/Applications" and "~/Applications" below this root ("/" by default).
    void setApplicationsRoot(std::string root);
    std::vector<std::string> applicationsFolders() const;

    // Other URLs (settings pages, mail, web links) are recorded; answers whether it was taken.
    bool open(const URL& url);
    std::vector<URL> openedURLs() const;
    void setOpenURLsSucceed(bool on);

    // The file's icon: a bundle's icon file when it has one, else a generic document icon.
    std::shared_ptr<Image> icon(const std::string& path);

    // Desktop pictures per screen.
    std::optional<URL> desktopImageURL(const Screen& screen) const;
    DesktopImageOptions desktopImageOptions(const Screen& screen) const;
    bool setDesktopImageURL(const URL& url, const Screen& screen, DesktopImageOptions options);

    // Accessibility display options; changing one posts the options notification on the
    // workspace's centre.
    bool accessibilityDisplayShouldIncreaseContrast() const;
    bool accessibilityDisplayShouldReduceMotion() const;
    bool accessibilityDisplayShouldReduceTransparency() const;
    bool accessibilityDisplayShouldDifferentiateWithoutColor() const;
    bool accessibilityDisplayShouldInvertColors() const;
    void setAccessibilityDisplayShouldIncreaseContrast(bool on);
    void setAccessibilityDisplayShouldReduceMotion(bool on);
    void setAccessibilityDisplayShouldReduceTransparency(bool on);
    void setAccessibilityDisplayShouldDifferentiateWithoutColor(bool on);
    void setAccessibilityDisplayShouldInvertColors(bool on);

    // The private "_iconAppearanceConfigurationDidChange:" message (also sent by selector), counted.
    void iconAppearanceConfigurationDidChange();
    int iconAppearanceConfigurationChanges() const;

    void resetForTesting();

    Workspace();

private:
    struct Observer;
    void notifyChange(Change change);
    void scan();
    void setFlag(bool& flag, bool on);
    std::shared_ptr<RunningApplication> spawn(const URL& bundle, const OpenConfiguration& config, std::optional<Error>& error);
    // Tells the main queue when the process ends: a child of ours is reaped, any other is
    // seen through its pidfd turning readable.
    void watch(const std::shared_ptr<RunningApplication>& app, bool child);

    std::shared_ptr<NotificationCenter> center_;
    mutable std::mutex mutex_;  // guards everything below
    std::vector<std::shared_ptr<RunningApplication>> apps_;
    std::weak_ptr<RunningApplication> frontmost_;
    bool scans_ = true;
    std::vector<std::weak_ptr<Observer>> observers_;
    std::vector<OpenConfiguration> configurations_;
    std::map<std::string, std::optional<Error>> outcomes_;
    std::map<std::string, std::optional<URL>, std::less<>> registry_;
    std::string root_ = "/";
    std::vector<URL> opened_;
    bool openSucceeds_ = true;
    std::map<std::uint32_t, std::pair<URL, DesktopImageOptions>> desktop_;
    bool increaseContrast_ = false, reduceMotion_ = false, reduceTransparency_ = false,
         differentiateWithoutColor_ = false, invertColors_ = false;
    int iconAppearanceChanges_ = 0;
    friend class RunningApplication;
};

} // namespace ns
