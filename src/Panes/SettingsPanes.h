#pragma once
// The settings panes controller: turns the launcher's settings into the settings window and
// every edit in that window into one change event. It owns no settings: it pulls the current
// state through a closure whenever it builds, takes a new state on every update and reports
// each edit through onChange. Here too are the value types the panes, the welcome flow and the
// hosting share, and the shortcut and hot-corner rules. Main thread only.
//
// The Launchpad pane keeps its switches and the launcher miniature while a window exists; the
// About pane keeps nothing: its header is what `aboutHeader` gives, else a plain one.
//
// Renames: the enumerations' raw values, titles and static orders are free-standing members
// (rawValue, title, dockIconOrder, hotCornerOrder; the raw-value initialisers are dockIcon and
// hotCorner); the kept rows are read through accessors of the same names; `init(state:openingPage:)`
// is make.

#include "Cells/LaunchpadCellsView.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/URL.h"
#include "Settings/SettingsInfo.h"
#include "Settings/SettingsPopUpRow.h"
#include "Settings/SettingsShortcutRow.h"
#include "Settings/SettingsTile.h"
#include "Settings/SettingsWindow.h"
#include "WayIn/HotKeyCombo.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {
class Alert;
class Bundle;
class Image;
class Screen;
} // namespace ns

namespace corvane {

class DockIconRows;
class SettingsAppHeader;
class SettingsSwitchRow;
class ViewMiniature;

class SettingsPanes final : public std::enable_shared_from_this<SettingsPanes> {
public:
    enum class DockIcon : std::uint8_t { traditional, native, corvane };
    static constexpr std::array<DockIcon, 3> dockIconOrder{DockIcon::traditional, DockIcon::native, DockIcon::corvane};
    static std::string_view rawValue(DockIcon icon);
    static std::optional<DockIcon> dockIcon(std::string_view raw);
    static std::string title(DockIcon icon);

    enum class HotCorner : std::uint8_t { topLeft, topRight, bottomLeft, bottomRight };
    static constexpr std::array<HotCorner, 4> hotCornerOrder{HotCorner::topLeft, HotCorner::topRight,
                                                             HotCorner::bottomLeft, HotCorner::bottomRight};
    static std::string_view rawValue(HotCorner corner);
    static std::optional<HotCorner> hotCorner(std::string_view raw);
    static std::string title(HotCorner corner);

    // The display the launcher opens on. A named display keeps the name it had when chosen.
    struct OpenOn {
        enum class Kind : std::uint8_t { display, pointer, dock, main };
        Kind kind = Kind::pointer;
        std::string uuid;
        std::string name;

        static OpenOn display(std::string uuid, std::string name) { return {Kind::display, std::move(uuid), std::move(name)}; }
        static OpenOn pointer() { return {}; }
        static OpenOn dock() { return {Kind::dock, {}, {}}; }
        static OpenOn main() { return {Kind::main, {}, {}}; }

        friend bool operator==(const OpenOn& a, const OpenOn& b) {
            return a.kind == b.kind && (a.kind != Kind::display || (a.uuid == b.uuid && a.name == b.name));
        }
    };

    struct State {
        bool launchesAtLogin = false;
        bool hidesMenuBarIcon = false;
        DockIcon dockIcon = DockIcon::corvane;
        bool keepsInDock = false;
        bool darkDockIcon = false;
        bool dims = false;
        bool showsDock = true;
        bool showsLiveIcons = true;
        bool showsAppNames = true;
        bool animatesAppsIn = true;
        OpenOn openOn;
        // Seconds; none: never.
        std::optional<double> closesAfter = 60;
        std::optional<HotKeyCombo> shortcut;
        std::optional<HotCorner> hotCorner;
        bool trackpadPinch = false;
        bool hapticFeedback = true;
        // Inputs: the system's own pinch blocks ours; Low Power Mode caps the idle close.
        bool systemPinch = false;
        bool lowPowerMode = false;
        std::optional<std::string> pane;
        bool canLaunchAtLogin = true;

        friend bool operator==(const State&, const State&) = default;
    };

    // One edit. Only the payload of the kind is meaningful; the others keep their defaults,
    // so two changes compare equal exactly when kind and payload are.
    struct Change {
        enum class Kind : std::uint8_t {
            launchesAtLogin, hidesMenuBarIcon, dockIcon, keepsInDock, darkDockIcon, dims, showsDock,
            showsLiveIcons, showsAppNames, hapticFeedback, animatesAppsIn, openOn, closesAfter, shortcut,
            hotCorner, trackpadPinch, pane, resetLayout,
        };
        Kind kind = Kind::resetLayout;
        bool on = false;
        DockIcon icon = DockIcon::corvane;
        OpenOn openOn;
        std::optional<double> seconds;
        std::optional<HotKeyCombo> shortcut;
        std::optional<HotCorner> corner;
        std::string pane;

        // For the Bool kinds.
        static Change toggle(Kind kind, bool on) { Change c; c.kind = kind; c.on = on; return c; }
        static Change dockIcon(DockIcon icon) { Change c; c.kind = Kind::dockIcon; c.icon = icon; return c; }
        static Change openOnChoice(OpenOn on) { Change c; c.kind = Kind::openOn; c.openOn = std::move(on); return c; }
        static Change closesAfter(std::optional<double> s) { Change c; c.kind = Kind::closesAfter; c.seconds = s; return c; }
        static Change shortcutChoice(std::optional<HotKeyCombo> k) { Change c; c.kind = Kind::shortcut; c.shortcut = k; return c; }
        static Change hotCornerChoice(std::optional<HotCorner> h) { Change c; c.kind = Kind::hotCorner; c.corner = h; return c; }
        static Change paneChoice(std::string id) { Change c; c.kind = Kind::pane; c.pane = std::move(id); return c; }
        static Change resetLayout() { return {}; }

        // A short readable form ("dockIcon native"), for logs and test failures.
        std::string text() const;

        friend bool operator==(const Change&, const Change&) = default;
    };

    // How the "Open on" menu pictures a screen.
    struct OpenOnScreen {
        bool isBuiltIn = false;
        bool hasNotch = false;
        // By display UUID, for the current screens; a later screen with the same UUID wins.
        static std::map<std::string, OpenOnScreen> describeAll();
        friend bool operator==(const OpenOnScreen&, const OpenOnScreen&) = default;
    };
    struct ConnectedScreen {
        std::string uuid;
        std::string name;
    };
    struct OpenOnChoices {
        std::vector<std::vector<std::string>> titles;
        std::vector<OpenOn> values;
        int selected = 0;
    };
    using OpenOnSections = std::vector<std::vector<SettingsPopUpRow::Choice>>;

    struct Badge {
        std::int64_t count = 0;
        std::optional<std::string> saying;
    };
    struct OpeningPage {
        std::vector<std::optional<LaunchpadCellsView::Content>> contents;
        long page = 0;
        long count = 1;
    };
    using StateSource = std::function<State()>;
    // Given a page's slot count.
    using OpeningPageSource = std::function<OpeningPage(long)>;

    static std::shared_ptr<SettingsPanes> make(StateSource state, OpeningPageSource openingPage);
    SettingsPanes(StateSource state, OpeningPageSource openingPage);
    ~SettingsPanes();
    SettingsPanes(const SettingsPanes&) = delete;
    SettingsPanes& operator=(const SettingsPanes&) = delete;

    // Builds the window when there is none (for `previewing`, else the pointer's screen, else
    // the main one), selects the pane when one is given and presents the window on the
    // pointer's screen.
    void show(const std::optional<std::string>& pane, const std::shared_ptr<ns::Screen>& pointer,
              const std::shared_ptr<ns::Screen>& previewing);
    // Immediately: ends any sheet and hides the window without animation first.
    void close(bool immediately);
    // Brings the built rows up to date; reports nothing.
    void update(const State& state);
    // Kept across windows; shown at once when a window exists.
    void setBadge(std::int64_t count, const std::string& id, std::optional<std::string> saying);
    // Asks, as a sheet on the window (or on its own without one), before reporting resetLayout.
    void confirmResetLayout();

    std::function<void(const Change&)> onChange;
    std::function<void(bool)> onRecording;
    std::function<void(const std::shared_ptr<SettingsWindow>&)> onShow;
    std::function<void()> onClosed;
    std::function<std::shared_ptr<SettingsAppHeader>()> aboutHeader;
    std::function<void()> onAcknowledgements;
    // The panes' own symbol images and pictures.
    std::shared_ptr<const ns::Bundle> symbols;

    const std::shared_ptr<SettingsWindow>& window() const { return window_; }
    const std::shared_ptr<DockIconRows>& dockIconRows() const { return dockIconRows_; }
    const std::map<std::string, Badge>& badges() const { return badges_; }
    const std::shared_ptr<SettingsSwitchRow>& loginRow() const { return loginRow_; }
    const std::shared_ptr<SettingsSwitchRow>& menuBarIconRow() const { return menuBarIconRow_; }
    const std::shared_ptr<SettingsPopUpRow>& openOnRow() const { return openOnRow_; }
    const std::vector<OpenOn>& openOnValues() const { return openOnValues_; }
    const std::shared_ptr<SettingsSwitchRow>& pinchRow() const { return pinchRow_; }
    const std::shared_ptr<SettingsPopUpRow>& closeRow() const { return closeRow_; }
    const std::shared_ptr<SettingsShortcutRow>& shortcutRow() const { return shortcutRow_; }
    const std::shared_ptr<SettingsPopUpRow>& cornerRow() const { return cornerRow_; }
    bool observesScreens() const { return screensObserver_ != nullptr; }

    // Building blocks, public for the hosting's and the tests' sake.
    std::shared_ptr<SettingsWindow> makeWindow(const std::shared_ptr<ns::Screen>& screen);
    std::vector<SettingsWindow::Section> sections(const State& state, const std::shared_ptr<ns::Screen>& screen);
    SettingsWindow::Pane generalPane(const State& state);
    SettingsWindow::Pane appearancePane(const State& state, const std::shared_ptr<ns::Screen>& screen);
    SettingsWindow::Pane aboutPane();
    static std::shared_ptr<ns::Alert> resetLayoutAlert();

    static SettingsTile generalTile();
    static SettingsTile launchpadTile(const std::shared_ptr<const ns::Bundle>& symbols);
    static SettingsTile aboutTile();

    // The idle close.
    static constexpr std::array<double, 6> closeChoices{15, 30, 60, 120, 300, 600};
    // "Never", then "For " and each choice as words.
    static std::vector<std::string> closeTitles();
    // 0 ("Never") for none, zero or less; else 1 plus the nearest choice, a tie keeping the smaller.
    static int closeChoiceIndex(std::optional<double> seconds);
    // Shows the idle close as Low Power Mode caps it; never changes the setting.
    void updateCloseRow(const State& state);
    static const SettingsInfo& closeHelp();
    static const SettingsInfo& lowPowerCloseNotice();
    static const SettingsInfo& systemPinchNotice();
    // Tests: the internal-battery answer and the notices that name the power source or the
    // system's pinch, made once per process, are made again on next use.
    static void forgetForTesting();
    static const ns::URL& batterySettingsURL();

    // The "Open on" menu.
    static std::vector<ConnectedScreen> connectedScreens();
    static OpenOnChoices openOnChoices(const OpenOn& current, const std::vector<ConnectedScreen>& screens);
    static OpenOnSections openOnItems(const std::vector<std::vector<std::string>>& titles, const std::vector<OpenOn>& values,
                                      const std::shared_ptr<const ns::Bundle>& symbols,
                                      const std::map<std::string, OpenOnScreen>& screens, bool battery);
    void refreshOpenOn(const OpenOn& current);
    // The symbol a display item shows, by its kind.
    static std::string displaySymbol(const std::optional<OpenOnScreen>& screen, bool battery);
    // Substitutes for symbols a system may not have.
    static const std::map<std::string, std::string>& fallbackSymbols();
    // The system symbol, else its substitute, else none; `has` says which symbols exist.
    static std::shared_ptr<ns::Image> systemImage(const std::string& name,
                                                  const std::function<bool(const std::string&)>& has = {});
    // Whether a power source of the type "InternalBattery" exists: asked once per process.
    static bool hasInternalBattery();
    // The same question asked now.
    static bool readInternalBattery();

    // ---- The Launchpad and About panes (SettingsPanesLaunchpad.cpp).
    const std::shared_ptr<SettingsSwitchRow>& animatesAppsRow() const { return animatesAppsRow_; }
    const std::shared_ptr<SettingsSwitchRow>& dimRow() const { return dimRow_; }
    const std::shared_ptr<SettingsSwitchRow>& showDockRow() const { return showDockRow_; }
    const std::shared_ptr<SettingsSwitchRow>& liveIconsRow() const { return liveIconsRow_; }
    const std::shared_ptr<SettingsSwitchRow>& appNamesRow() const { return appNamesRow_; }
    const std::shared_ptr<SettingsSwitchRow>& hapticsRow() const { return hapticsRow_; }
    // The Launchpad pane's preview; none without a screen or a window.
    const std::shared_ptr<ViewMiniature>& miniature() const { return miniature_; }
    static SettingsTile appLibraryTile(const std::shared_ptr<const ns::Bundle>& symbols);
    static SettingsTile communityTile(const std::shared_ptr<const ns::Bundle>& symbols);
    static SettingsTile mailTile();
    static const SettingsInfo& lowPowerIconsNotice();
    // The About footer's ownership notice for a year of the Gregorian calendar.
    static std::string ownershipNotice(int year);
    // The current year of the Gregorian calendar, in local time.
    static int currentYear();

    // The hot-corner pop-up's item: 0 for none, else 1 plus the corner's place in the order.
    static int hotCornerIndex(std::optional<HotCorner> corner);
    // The shortcut field's rules, shared with the welcome flow.
    static std::string describeShortcut(const SettingsChord& chord);
    // A chord with control, option or command, or a function key alone, goes to the conflict
    // rules; a plain key (or shift and a key) beeps and recording goes on.
    static SettingsShortcutRow::Verdict judgeShortcut(const SettingsChord& chord);

private:
    void report(const Change& change);
    void teardown();
    void updateGeneralPane(const State& state);
    // The Launchpad pane's rows and preview; nothing while that pane stands bare.
    void updateAppearancePane(const State& state);

    std::shared_ptr<SettingsWindow> window_;
    // The reset alert runs as an application-modal alert (no window) and has not answered.
    bool resetAlertRunning_ = false;
    std::shared_ptr<DockIconRows> dockIconRows_;
    std::map<std::string, Badge> badges_;
    std::shared_ptr<SettingsSwitchRow> loginRow_, menuBarIconRow_;
    std::shared_ptr<SettingsPopUpRow> openOnRow_;
    std::vector<OpenOn> openOnValues_;
    std::shared_ptr<ns::NotificationCenter::Token> screensObserver_;
    std::shared_ptr<SettingsSwitchRow> pinchRow_;
    std::shared_ptr<SettingsPopUpRow> closeRow_;
    std::shared_ptr<SettingsShortcutRow> shortcutRow_;
    std::shared_ptr<SettingsPopUpRow> cornerRow_;
    // ---- The Launchpad pane's switches and preview, kept while a window exists.
    void retireAppearancePane();
    std::shared_ptr<SettingsSwitchRow> animatesAppsRow_, dimRow_, showDockRow_, liveIconsRow_, appNamesRow_, hapticsRow_;
    std::shared_ptr<ViewMiniature> miniature_;
    StateSource state_;
    OpeningPageSource openingPage_;
};

} // namespace corvane
