#pragma once
// The settings application's delegate: reads what the run is for from the command line,
// builds the kit host, the launcher link and the settings hosting, waits briefly for the
// launcher's values before it presents a window, turns the application from a background
// accessory into a regular one when it presents something, installs the main menu, and owns
// the quit rules (quitting from the menu, or by a plain quit event, also quits this product's
// launchers). Main thread only; every closure it hands out holds it weakly.

#include "AppKit/ApplicationDelegate.h"
#include "Corvane_Settings/KitHost.h"
#include "Corvane_Settings/SettingsHosting.h"
#include "Corvane_Settings/ViewLink.h"
#include "SettingsLink/SettingsPane.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class SettingsAppDelegate final : public ns::ApplicationDelegate,
                                  public std::enable_shared_from_this<SettingsAppDelegate> {
public:
    // How long a pane waits for the launcher's values before it shows with the defaults.
    static constexpr double valuesWait = 1.5;

    // The whole argument list, program path included. The kit defaults to this product's.
    static std::shared_ptr<SettingsAppDelegate> make(const std::vector<std::string>& arguments,
                                                     std::shared_ptr<KitHost> kit = nullptr);

    // The program's start: the application as an accessory (no Dock icon, no menu bar) with a
    // new delegate for these arguments. The caller keeps the delegate and runs the loop.
    static std::shared_ptr<SettingsAppDelegate> launch(const std::vector<std::string>& arguments,
                                                       std::shared_ptr<KitHost> kit = nullptr);

    void finishLaunching();
    // At once when the launcher's values are known, else once they arrive or the wait ends.
    void show(SettingsPane pane);
    void present(SettingsPane pane);
    void presentForUpdate();
    std::shared_ptr<ns::Menu> makeMainMenu();
    void activate();
    void quitFromMenu();

    // The application delegate.
    void applicationDidFinishLaunching() override { finishLaunching(); }
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
    bool applicationShouldTerminateAfterLastWindowClosed() override;
    ns::TerminateReply applicationShouldTerminate() override;

    const std::shared_ptr<ViewLink>& link() const { return link_; }
    const std::optional<SettingsPane>& launchPane() const { return launchPane_; }
    bool checksUpdatesOnly() const { return checksUpdatesOnly_; }
    const std::shared_ptr<KitHost>& kit() const { return kit_; }
    const std::shared_ptr<SettingsHosting>& settings() const { return settings_; }
    const std::optional<SettingsPane>& waiting() const { return waiting_; }

    SettingsAppDelegate(const std::vector<std::string>& arguments, std::shared_ptr<KitHost> kit);

private:
    void hostingClosed();
    void becomeRegular();
    bool welcomeIsUp() const;

    std::shared_ptr<ViewLink> link_;
    std::optional<SettingsPane> launchPane_;
    bool checksUpdatesOnly_ = false;
    std::shared_ptr<KitHost> kit_;
    std::shared_ptr<SettingsHosting> settings_;
    std::optional<SettingsPane> waiting_;
};

} // namespace corvane
