/*
 * Turns a settings pane into its name or its "--name" flag, and finds the pane again from either
 * one. Both lookups walk allSettingsPanes and compare with what rawValue writes, so a pane can be
 * found only when it has a place in that list and its own case in the switch.
 */
#include "SettingsLink/SettingsPane.h"

#include <algorithm>

namespace corvane {

std::string_view rawValue(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::settings: return "settings";
    case SettingsPane::launchpad: return "launchpad";
    case SettingsPane::about: return "about";
    case SettingsPane::welcome: return "welcome";
    }
    // Reached only by a value outside the four cases, such as a cast integer; without it the
    // function would end without returning.
    return "settings";
}

std::string flag(SettingsPane pane)
{
    std::string f = "--";
    f += rawValue(pane);
    return f;
}

std::optional<SettingsPane> settingsPane(std::string_view text)
{
    for (const SettingsPane pane : allSettingsPanes)
        if (rawValue(pane) == text)
            return pane;
    return std::nullopt;
}

std::optional<SettingsPane> settingsPane(const std::vector<std::string>& arguments)
{
    // Panes are the outer loop, so "--about --settings" gives settings, the earlier case.
    for (const SettingsPane pane : allSettingsPanes) {
        const std::string f = flag(pane);
        if (std::find(arguments.begin(), arguments.end(), f) != arguments.end())
            return pane;
    }
    return std::nullopt;
}

} // namespace corvane
