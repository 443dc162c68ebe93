// The outgoing road of the settings hosting: every pane or welcome edit as one post to the
// launcher. Nothing changes here locally; the launcher's next values post is the answer.

#include "Corvane_Settings/SettingsHosting.h"

namespace corvane {

namespace {

using Kind = SettingsPanes::Change::Kind;

// The switch of the launcher's own order (which differs from the panes' change order).
std::optional<SettingsSwitch> switchFor(Kind kind)
{
    // Kinds that are not plain on/off switches end at the default and come back empty, which is
    // how settingsChange tells a toggle from an edit with its own payload. An on/off kind left out
    // of this list reaches the default of settingsChange as well, and so is never posted.
    switch (kind) {
    case Kind::launchesAtLogin: return SettingsSwitch::launchesAtLogin;
    case Kind::hidesMenuBarIcon: return SettingsSwitch::hidesMenuBarIcon;
    case Kind::keepsInDock: return SettingsSwitch::keepsInDock;
    case Kind::darkDockIcon: return SettingsSwitch::darkDockIcon;
    case Kind::dims: return SettingsSwitch::dims;
    case Kind::showsDock: return SettingsSwitch::showsDock;
    case Kind::showsLiveIcons: return SettingsSwitch::showsLiveIcons;
    case Kind::showsAppNames: return SettingsSwitch::showsAppNames;
    case Kind::hapticFeedback: return SettingsSwitch::hapticFeedback;
    case Kind::animatesAppsIn: return SettingsSwitch::animatesAppsIn;
    case Kind::trackpadPinch: return SettingsSwitch::trackpadPinch;
    default: return std::nullopt;
    }
}

SettingsOpenOn linkOpenOn(const SettingsPanes::OpenOn& on)
{
    using OnKind = SettingsPanes::OpenOn::Kind;
    switch (on.kind) {
    // Only this case carries data, the display's uuid and name; the others are told in full by
    // their kind.
    case OnKind::display: return SettingsOpenOn::display(on.uuid, on.name);
    case OnKind::pointer: return SettingsOpenOn::pointer();
    case OnKind::dock: return SettingsOpenOn::dock();
    case OnKind::main: return SettingsOpenOn::main();
    }
    // Reached only when the kind matches none of the cases above; pointer is then the answer.
    return SettingsOpenOn::pointer();
}

} // namespace

std::optional<SettingsChange> SettingsHosting::settingsChange(const SettingsPanes::Change& change)
{
    // Toggles are tried first, so the switch below needs cases only for kinds with a payload.
    if (const auto key = switchFor(change.kind))
        return SettingsChange::Toggle{*key, change.on};
    switch (change.kind) {
    case Kind::dockIcon:
        return SettingsChange::DockIcon{std::string(SettingsPanes::rawValue(change.icon))};
    case Kind::openOn:
        return SettingsChange::OpenOn{linkOpenOn(change.openOn)};
    case Kind::closesAfter:
        return SettingsChange::ClosesAfter{change.seconds};
    case Kind::shortcut:
        // Clearing the shortcut must still be posted, so it travels as key code -1 with no
        // modifiers. Zero could not mark it, being the key code of the A key on the platform.
        if (!change.shortcut)
            return SettingsChange::Shortcut{-1, 0};
        return SettingsChange::Shortcut{std::int64_t(change.shortcut->keyCode), std::int64_t(change.shortcut->modifiers)};
    case Kind::hotCorner:
        // An empty corner inside the change is still a message; returning an empty optional from
        // here would post nothing.
        if (!change.corner)
            return SettingsChange::HotCorner{std::nullopt};
        return SettingsChange::HotCorner{std::string(SettingsPanes::rawValue(*change.corner))};
    case Kind::resetLayout:
        return SettingsChange::ResetLayout{};
    default:
        return std::nullopt;
    }
}

void SettingsHosting::apply(const SettingsPanes::Change& change)
{
    // The selected pane is kept in the defaults and returns before the link is used, so the
    // launcher is never told of it.
    if (change.kind == Kind::pane) {
        defaults_->set("pane", ns::Value(change.pane));
        return;
    }
    if (const auto message = settingsChange(change))
        link_->post(*message);
}

} // namespace corvane
