#pragma once
// The launcher's on/off settings; the raw values are their dictionary keys and the case order
// is the switch index 0 to 10.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

enum class SettingsSwitch : std::uint8_t {
    launchesAtLogin,
    hidesMenuBarIcon,
    keepsInDock,
    darkDockIcon,
    dims,
    showsDock,
    showsLiveIcons,
    showsAppNames,
    animatesAppsIn,
    trackpadPinch,
    hapticFeedback,
};

inline constexpr std::array<SettingsSwitch, 11> allSettingsSwitches{
    SettingsSwitch::launchesAtLogin, SettingsSwitch::hidesMenuBarIcon, SettingsSwitch::keepsInDock,
    SettingsSwitch::darkDockIcon,    SettingsSwitch::dims,             SettingsSwitch::showsDock,
    SettingsSwitch::showsLiveIcons,  SettingsSwitch::showsAppNames,    SettingsSwitch::animatesAppsIn,
    SettingsSwitch::trackpadPinch,   SettingsSwitch::hapticFeedback};

std::string_view rawValue(SettingsSwitch key);
std::optional<SettingsSwitch> settingsSwitch(std::string_view rawValue);

} // namespace corvane
