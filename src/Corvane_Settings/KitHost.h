#pragma once
// Owns the settings application's update controller and turns its published update state into
// one flag, `updateAvailable`, which drives the Dock badge and, through `onUpdateAvailable`,
// the About pane's badge. Beside it stand the bundle lookups the update code and the About
// header need: the product bundle, the launcher's bundle, its version and build, and the
// record that names the product in the update window. Main thread only.

#include "Foundation/Bundle.h"
#include "Foundation/URL.h"
#include "Updates/AppUpdaterController.h"
#include "Updates/Published.h"
#include "Updates/UpdateApp.h"

#include <functional>
#include <memory>
#include <string>

namespace corvane {

class UpdateStatusBinding;

class KitHost final : public std::enable_shared_from_this<KitHost> {
public:
    // The controller's surroundings default to this product's: the main bundle, `appInfo()`
    // and the running launchers beside the main bundle.
    static std::shared_ptr<KitHost> make(AppUpdaterController::Environment environment = {});

    // The About header's binding; the hosting replaces it each time it builds a header.
    const std::shared_ptr<UpdateStatusBinding>& statusBinding() const { return statusBinding_; }
    void setStatusBinding(std::shared_ptr<UpdateStatusBinding> binding) { statusBinding_ = std::move(binding); }

    const std::shared_ptr<AppUpdaterController>& updater() const { return updater_; }
    bool updateAvailable() const { return updateAvailable_; }
    // Records the flag, badges the Dock tile "1" or nothing, and tells `onUpdateAvailable`.
    void setUpdateAvailable(bool available);
    // The Dock badge for the flag: the count 1 in the user's locale, or no badge.
    static std::string dockBadgeLabel(bool updateAvailable);
    // A closure set while an update is available hears true at once.
    void setOnUpdateAvailable(std::function<void(bool)> closure);

    // The launcher's bundle, found once for the run; the settings application's own bundle
    // when there is none with an identifier at the login item's place.
    static std::shared_ptr<ns::Bundle> viewBundle();
    // Tests: the launcher's bundle is found again on next use.
    static void forgetViewBundleForTesting();
    // The product bundle; the settings application itself outside one.
    static ns::URL outerAppURL();
    // The launcher's "CFBundleShortVersionString" and "CFBundleVersion"; "0" when missing.
    static std::string viewVersion();
    static std::string viewBuild();
    static UpdateApp appInfo();

    // The lookups above for a given settings application bundle.
    static std::shared_ptr<ns::Bundle> viewBundle(const std::shared_ptr<ns::Bundle>& settings);
    static ns::URL outerAppURL(const ns::URL& settings);
    static std::string version(const ns::Bundle& bundle);
    static std::string build(const ns::Bundle& bundle);

    KitHost() = default;

private:
    std::shared_ptr<AppUpdaterController> updater_;
    std::shared_ptr<UpdateStatusBinding> statusBinding_;
    Subscription updateWatch_;
    bool updateAvailable_ = false;
    std::function<void(bool)> onUpdateAvailable_;
};

} // namespace corvane
