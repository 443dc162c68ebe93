#pragma once
// The panes the launcher can ask the settings application to show, by name on the command line
// ("--about") or as the object of a ".settings.show" post ("about").

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class SettingsPane : std::uint8_t { settings, launchpad, about, welcome };

inline constexpr std::array<SettingsPane, 4> allSettingsPanes{
    SettingsPane::settings, SettingsPane::launchpad, SettingsPane::about, SettingsPane::welcome};

std::string_view rawValue(SettingsPane pane);
// "--" followed by the raw value.
std::string flag(SettingsPane pane);
// The pane whose raw value equals the text exactly.
std::optional<SettingsPane> settingsPane(std::string_view rawValue);
// The first pane, in case order, whose flag equals some argument exactly; where the argument
// stands on the command line does not matter.
std::optional<SettingsPane> settingsPane(const std::vector<std::string>& arguments);

} // namespace corvane
