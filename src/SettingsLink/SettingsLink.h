#pragma once
// How the settings application and the launcher find each other: bundle identifiers and bundle
// locations derived from one another, and the names of the five settings-link notifications.
// All of it is lexical; nothing is looked up on disk.

#include <optional>
#include <string>
#include <string_view>

#include "Foundation/URL.h"

namespace corvane::SettingsLink {

// The settings application's identifier is the launcher's followed by this.
inline constexpr std::string_view settingsSuffix = ".settings";

std::string settingsBundleID(std::string_view viewID);
// The launcher's identifier, when `settingsID` ends in the suffix and is longer than it.
std::optional<std::string> viewID(std::string_view settingsID);

// …/Contents/Library/LoginItems/Corvane.app -> …/Contents/Helpers/Corvane Settings.app
ns::URL settingsAppURL(const ns::URL& viewURL);
// …/Contents/Helpers/Corvane Settings.app -> …/Contents/Library/LoginItems/Corvane.app
ns::URL viewURL(const ns::URL& settingsURL);
// The product bundle (the folder that holds Contents) of a settings application bundle.
ns::URL outerAppURL(const ns::URL& settingsURL);

// The distributed notifications of the link, each the launcher identifier plus a suffix.
struct Names {
    std::string request;  // settings -> launcher: ask for a values post
    std::string values;   // launcher -> settings: the complete SettingsValues dictionary
    std::string set;      // settings -> launcher: one SettingsChange dictionary
    std::string show;     // launcher -> settings: object is a SettingsPane raw value
    std::string lift;     // launcher -> settings: close the welcome window

    explicit Names(std::string_view viewID);
    friend bool operator==(const Names&, const Names&) = default;
};

} // namespace corvane::SettingsLink
