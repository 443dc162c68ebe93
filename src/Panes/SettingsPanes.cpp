#include "Panes/SettingsPanes.h"

#include "AppKit/Event.h"

namespace corvane {

std::string_view SettingsPanes::rawValue(DockIcon icon) {
    switch (icon) {
    case DockIcon::traditional: return "traditional";
    case DockIcon::native: return "native";
    case DockIcon::corvane: return "corvane";
    }
    return "corvane";
}

std::optional<SettingsPanes::DockIcon> SettingsPanes::dockIcon(std::string_view raw) {
    for (const DockIcon icon : dockIconOrder)
        if (rawValue(icon) == raw) return icon;
    return std::nullopt;
}

std::string SettingsPanes::title(DockIcon icon) {
    switch (icon) {
    case DockIcon::traditional: return "Traditional";
    case DockIcon::native: return "Native";
    case DockIcon::corvane: return "Corvane";
    }
    return "Corvane";
}

std::string_view SettingsPanes::rawValue(HotCorner corner) {
    switch (corner) {
    case HotCorner::topLeft: return "topLeft";
    case HotCorner::topRight: return "topRight";
    case HotCorner::bottomLeft: return "bottomLeft";
    case HotCorner::bottomRight: return "bottomRight";
    }
    return "topLeft";
}

std::optional<SettingsPanes::HotCorner> SettingsPanes::hotCorner(std::string_view raw) {
    for (const HotCorner corner : hotCornerOrder)
        if (rawValue(corner) == raw) return corner;
    return std::nullopt;
}

std::string SettingsPanes::title(HotCorner corner) {
    switch (corner) {
    case HotCorner::topLeft: return "Top Left";
    case HotCorner::topRight: return "Top Right";
    case HotCorner::bottomLeft: return "Bottom Left";
    case HotCorner::bottomRight: return "Bottom Right";
    }
    return "Top Left";
}

int SettingsPanes::hotCornerIndex(std::optional<HotCorner> corner) {
    if (!corner) return 0;
    for (std::size_t i = 0; i < hotCornerOrder.size(); ++i)
        if (hotCornerOrder[i] == *corner) return int(i) + 1;
    return 0;
}

std::string SettingsPanes::describeShortcut(const SettingsChord& chord) {
    return HotKeyCombo::displayText(chord.keyCode, chord.modifiers);
}

SettingsShortcutRow::Verdict SettingsPanes::judgeShortcut(const SettingsChord& typed) {
    using Verdict = SettingsShortcutRow::Verdict;
    const SettingsChord chord(typed.keyCode, typed.modifiers);
    const std::uint64_t strong = ns::modifierflag::control | ns::modifierflag::option | ns::modifierflag::command;
    const bool functionKey = HotKeyCombo::functionKeyCodes().contains(chord.keyCode);
    if (!(chord.modifiers & strong) && !functionKey) return Verdict::beep();
    if (auto message = HotKeyCombo::conflictMessage(chord.keyCode, chord.modifiers)) return Verdict::refuse(std::move(*message));
    return Verdict::take();
}

std::string SettingsPanes::Change::text() const {
    static constexpr const char* names[] = {
        "launchesAtLogin", "hidesMenuBarIcon", "dockIcon", "keepsInDock", "darkDockIcon", "dims", "showsDock",
        "showsLiveIcons", "showsAppNames", "hapticFeedback", "animatesAppsIn", "openOn", "closesAfter", "shortcut",
        "hotCorner", "trackpadPinch", "pane", "resetLayout",
    };
    std::string s = names[std::size_t(kind)];
    switch (kind) {
    case Kind::dockIcon: return s + " " + std::string(rawValue(icon));
    case Kind::openOn:
        switch (openOn.kind) {
        case OpenOn::Kind::display: return s + " display " + openOn.uuid + " " + openOn.name;
        case OpenOn::Kind::pointer: return s + " pointer";
        case OpenOn::Kind::dock: return s + " dock";
        case OpenOn::Kind::main: return s + " main";
        }
        return s;
    case Kind::closesAfter: return s + " " + (seconds ? std::to_string(*seconds) : "nil");
    case Kind::shortcut:
        return s + " " + (shortcut ? std::to_string(shortcut->keyCode) + "/" + std::to_string(shortcut->modifiers) : "nil");
    case Kind::hotCorner: return s + " " + (corner ? std::string(rawValue(*corner)) : "nil");
    case Kind::pane: return s + " " + pane;
    case Kind::resetLayout: return s;
    default: return s + (on ? " true" : " false");
    }
}

} // namespace corvane
