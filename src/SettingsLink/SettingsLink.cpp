#include "SettingsLink/SettingsLink.h"

namespace corvane::SettingsLink {

std::string settingsBundleID(std::string_view viewID)
{
    std::string id(viewID);
    id += settingsSuffix;
    return id;
}

std::optional<std::string> viewID(std::string_view settingsID)
{
    // Byte-wise and case-sensitive: the suffix is ASCII, so its last nine characters are its
    // last nine bytes, and a longer identifier keeps at least one character in front.
    if (settingsID.size() <= settingsSuffix.size() || !settingsID.ends_with(settingsSuffix))
        return std::nullopt;
    return std::string(settingsID.substr(0, settingsID.size() - settingsSuffix.size()));
}

namespace {
ns::URL dropping(ns::URL url, int components)
{
    for (int i = 0; i < components; ++i)
        url = url.deletingLastPathComponent();
    return url;
}
} // namespace

ns::URL settingsAppURL(const ns::URL& viewURL)
{
    return dropping(viewURL, 3)
        .appendingPathComponent("Helpers", true)
        .appendingPathComponent("Corvane Settings.app", true);
}

ns::URL viewURL(const ns::URL& settingsURL)
{
    return dropping(settingsURL, 2)
        .appendingPathComponent("Library", true)
        .appendingPathComponent("LoginItems", true)
        .appendingPathComponent("Corvane.app", true);
}

ns::URL outerAppURL(const ns::URL& settingsURL)
{
    return dropping(settingsURL, 3);
}

Names::Names(std::string_view viewID)
{
    const std::string base(viewID);
    request = base + ".settings.request";
    values = base + ".settings.values";
    set = base + ".settings.set";
    show = base + ".settings.show";
    lift = base + ".settings.lift";
}

} // namespace corvane::SettingsLink
