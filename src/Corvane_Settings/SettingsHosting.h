#pragma once
// Sits between the launcher link and the settings application's windows: builds the settings
// panes and the welcome flow once, turns the launcher's latest values (plus the system pinch,
// Low Power Mode and the last chosen pane) into the panes' state, hands the preview the
// launcher's opening page, picks the screens windows appear on, provides the About header and
// badge, refreshes the open windows when an input changes, and posts every edit to the
// launcher. It keeps no setting of its own but the sidebar pane ("pane" in its defaults).
// Main thread only; every closure it hands out holds it weakly.

#include "Corvane_Settings/KitHost.h"
#include "Corvane_Settings/ViewLink.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Panes/SettingsPanes.h"
#include "SettingsLink/SettingsChange.h"
#include "Welcome/AcknowledgementsWindow.h"
#include "Welcome/Welcome.h"
#include "WayIn/SystemPinch.h"

#include <functional>
#include <memory>
#include <optional>

namespace ns {
class Screen;
}

namespace corvane {

class SettingsHosting final : public std::enable_shared_from_this<SettingsHosting> {
public:
    static std::shared_ptr<SettingsHosting> make(std::shared_ptr<ViewLink> link, std::shared_ptr<KitHost> kit,
                                                 std::shared_ptr<SystemPinch> systemPinch = SystemPinch::make());
    ~SettingsHosting();

    // A window of this hosting has gone (the settings or acknowledgements window, or the
    // welcome veil has cleared).
    std::function<void()> onClosed;

    // The launcher's values, or the defaults before any arrive, as the panes read them.
    SettingsPanes::State panesModel() const;
    // The first `limit` slots of the launcher's opening page as grid contents.
    SettingsPanes::OpeningPage openingPage(long limit) const;
    // Refreshes the open windows; closed ones read the state again when built.
    void valuesChanged();
    // The screen the launcher would open on; the previews and the welcome window use it.
    std::shared_ptr<ns::Screen> windowScreen() const;
    // The screen under the pointer, else the main one.
    static std::shared_ptr<ns::Screen> pointerScreen();
    void showAcknowledgements();
    // A new binding and header on every call; the updater starts with the first.
    std::shared_ptr<SettingsAppHeader> aboutHeader();

    // The outgoing road: each edit becomes one post to the launcher, except the sidebar pane,
    // which only goes to the defaults.
    void apply(const SettingsPanes::Change& change);
    // The message an edit sends; none for the sidebar pane.
    static std::optional<SettingsChange> settingsChange(const SettingsPanes::Change& change);

    bool hasOpenWindow() const;

    const std::shared_ptr<ViewLink>& link() const { return link_; }
    const std::shared_ptr<KitHost>& kit() const { return kit_; }
    const std::shared_ptr<SettingsPanes>& panes() const { return panes_; }
    const std::shared_ptr<Welcome>& welcome() const { return welcome_; }
    const std::shared_ptr<AcknowledgementsWindow>& acknowledgements() const { return acknowledgements_; }
    const std::shared_ptr<SystemPinch>& systemPinch() const { return systemPinch_; }

    SettingsHosting(std::shared_ptr<ViewLink> link, std::shared_ptr<KitHost> kit, std::shared_ptr<SystemPinch> systemPinch);

private:
    void setUp();
    void closed() const;

    std::shared_ptr<ViewLink> link_;
    std::shared_ptr<ns::UserDefaults> defaults_;
    std::shared_ptr<SettingsPanes> panes_;
    std::shared_ptr<Welcome> welcome_;
    std::shared_ptr<KitHost> kit_;
    std::shared_ptr<AcknowledgementsWindow> acknowledgements_;
    std::shared_ptr<SystemPinch> systemPinch_;
    std::shared_ptr<ns::NotificationCenter::Token> lowPowerObserver_;
};

} // namespace corvane
