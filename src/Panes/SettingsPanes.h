#pragma once
// The settings panes controller: turns the launcher's settings into the settings window and
// every edit in that window into one change event. It owns no settings: it pulls the current
// state through a closure whenever it builds, takes a new state on every update and reports
// each edit through onChange. Here too are the value types the panes, the welcome flow and the
// hosting share, and the shortcut and hot-corner rules. Main thread only.
//
// Renames: the enumerations' raw values, titles and static orders are free-standing members
// (rawValue, title, dockIconOrder, hotCornerOrder; the raw-value initialisers are dockIcon and
// hotCorner).

#include "Settings/SettingsShortcutRow.h"
#include "WayIn/HotKeyCombo.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class SettingsPanes final {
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

    // The hot-corner pop-up's item: 0 for none, else 1 plus the corner's place in the order.
    static int hotCornerIndex(std::optional<HotCorner> corner);
    // The shortcut field's rules, shared with the welcome flow.
    static std::string describeShortcut(const SettingsChord& chord);
    // A chord with control, option or command, or a function key alone, goes to the conflict
    // rules; a plain key (or shift and a key) beeps and recording goes on.
    static SettingsShortcutRow::Verdict judgeShortcut(const SettingsChord& chord);
};

} // namespace corvane
