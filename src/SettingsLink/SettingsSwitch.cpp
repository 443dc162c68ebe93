/*
 * Maps each launcher switch to its dictionary key and back. The reverse lookup compares the text
 * with rawValue for every listed switch, so the two directions cannot disagree, and a new switch
 * needs both a case here and a place in allSettingsSwitches.
 */
#include "SettingsLink/SettingsSwitch.h"

namespace corvane {

std::string_view rawValue(SettingsSwitch key)
{
    switch (key) {
    case SettingsSwitch::launchesAtLogin: return "launchesAtLogin";
    case SettingsSwitch::hidesMenuBarIcon: return "hidesMenuBarIcon";
    case SettingsSwitch::keepsInDock: return "keepsInDock";
    case SettingsSwitch::darkDockIcon: return "darkDockIcon";
    case SettingsSwitch::dims: return "dims";
    case SettingsSwitch::showsDock: return "showsDock";
    case SettingsSwitch::showsLiveIcons: return "showsLiveIcons";
    case SettingsSwitch::showsAppNames: return "showsAppNames";
    case SettingsSwitch::animatesAppsIn: return "animatesAppsIn";
    case SettingsSwitch::trackpadPinch: return "trackpadPinch";
    case SettingsSwitch::hapticFeedback: return "hapticFeedback";
    }
    // Only a value outside the enumeration gets here.
    return "launchesAtLogin";
}

std::optional<SettingsSwitch> settingsSwitch(std::string_view text)
{
    // The match is exact and respects letter case: "dims" is found, "Dims" is not.
    for (const SettingsSwitch key : allSettingsSwitches)
        if (rawValue(key) == text)
            return key;
    return std::nullopt;
}

} // namespace corvane
