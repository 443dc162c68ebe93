/*
 * Converts the launcher's settings to and from a dictionary, and gives access to the on/off ones
 * by switch. Decoding starts from the field initializers and overwrites a field only with an entry
 * that passes its reader and its list or mask, so one bad entry never spoils the others. The
 * Boolean switches go through switchField in both directions, while launchesAtLogin is handled
 * apart because it has more than two states.
 */
#include "SettingsLink/SettingsValues.h"

#include <algorithm>
#include <cmath>

#include "SettingsLink/SettingsReaders.h"

namespace corvane {

namespace {

// The Bool field behind a switch; launchesAtLogin has none (its state is a LoginItemState).
template<class Values>
auto switchField(Values& values, SettingsSwitch key) -> decltype(&values.dims)
{
    // Values may be const or not, and the pointer follows: isOn gets a pointer to const bool,
    // while set and the decoder get one they can write through.
    switch (key) {
    case SettingsSwitch::launchesAtLogin: return nullptr;
    case SettingsSwitch::hidesMenuBarIcon: return &values.hidesMenuBarIcon;
    case SettingsSwitch::keepsInDock: return &values.keepsInDock;
    case SettingsSwitch::darkDockIcon: return &values.darkDockIcon;
    case SettingsSwitch::dims: return &values.dims;
    case SettingsSwitch::showsDock: return &values.showsDock;
    case SettingsSwitch::showsLiveIcons: return &values.showsLiveIcons;
    case SettingsSwitch::showsAppNames: return &values.showsAppNames;
    case SettingsSwitch::animatesAppsIn: return &values.animatesAppsIn;
    case SettingsSwitch::trackpadPinch: return &values.trackpadPinch;
    case SettingsSwitch::hapticFeedback: return &values.hapticFeedback;
    }
    return nullptr;
}

template<std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

} // namespace

bool SettingsValues::isDockIcon(std::string_view text) { return contains(dockIcons, text); }
bool SettingsValues::isHotCorner(std::string_view text) { return contains(hotCorners, text); }

SettingsValues::SettingsValues(const ns::Value::Dictionary& dictionary)
{
    // Text that names no state becomes unavailable, the same value the field keeps when the entry
    // is missing or not a string.
    if (const auto* text = entry(dictionary, "launchesAtLogin").stringValue())
        launchesAtLogin = loginItemState(*text).value_or(LoginItemState::unavailable);

    // The null field skips launchesAtLogin. An entry that is not a Boolean leaves the initializer
    // in place, so showsDock stays true when its entry is the integer 0.
    for (const SettingsSwitch key : allSettingsSwitches)
        if (auto* field = switchField(*this, key))
            if (const auto flag = readFlag(entry(dictionary, rawValue(key))))
                *field = *flag;

    if (const auto* icon = entry(dictionary, "dockIcon").stringValue(); icon && isDockIcon(*icon))
        dockIcon = *icon;

    // Stays empty when openOn is missing or not a string; parse receives that along with the
    // display entry, and pointer is used if it returns nothing.
    std::optional<std::string> on;
    if (const auto* text = entry(dictionary, "openOn").stringValue())
        on = *text;
    openOn = SettingsOpenOn::parse(on, entry(dictionary, "openOnDisplay")).value_or(SettingsOpenOn::pointer());

    // 0 is how never travels; a value under the shortest idle time is not a choice the
    // settings application offers, so it falls back to the default rather than clamping.
    if (const auto seconds = readSeconds(entry(dictionary, "closesAfter"), 0, closesAfterUpper)) {
        // 0 becomes none, 3 becomes 60 and 90 stays 90. 4000 never gets this far: readSeconds
        // rejects it and the initial 60 stands.
        if (*seconds == 0)
            closesAfter = std::nullopt;
        else if (*seconds >= closesAfterLower)
            closesAfter = *seconds;
        else
            closesAfter = defaultClosesAfter;
    }

    shortcutKeyCode = readInteger(entry(dictionary, "shortcutKeyCode"), -1, 127).value_or(-1);
    // One bit outside the mask rejects the whole number instead of being trimmed off. 0x120000
    // (shift and command) is kept, while 0x130000 leaves the modifiers at 0.
    if (const auto modifiers = readInteger(entry(dictionary, "shortcutModifiers"), 0, 2147483647);
        modifiers && (*modifiers & ~modifierMask) == 0)
        shortcutModifiers = *modifiers;

    shortcutLive = readFlag(entry(dictionary, "shortcutLive")).value_or(false);
    if (const auto* corner = entry(dictionary, "hotCorner").stringValue(); corner && isHotCorner(*corner))
        hotCorner = *corner;
    welcomeCompleted = readFlag(entry(dictionary, "welcomeCompleted")).value_or(false);
    if (const auto* page = entry(dictionary, "openingPage").dictionaryValue())
        openingPage = OpeningPage::fromDictionary(*page);
}

ns::Value::Dictionary SettingsValues::dictionary() const
{
    ns::Value::Dictionary d{
        {"launchesAtLogin", ns::Value(rawValue(launchesAtLogin))},
        {"dockIcon", ns::Value(dockIcon)},
        {"shortcutKeyCode", ns::Value(shortcutKeyCode)},
        {"shortcutModifiers", ns::Value(shortcutModifiers)},
        {"shortcutLive", ns::Value(shortcutLive)},
        {"welcomeCompleted", ns::Value(welcomeCompleted)},
        {"openOn", ns::Value(openOn.text())},
        {"closesAfter", ns::Value(closesAfter.value_or(0.0))},
    };
    // launchesAtLogin is already in the dictionary as text; its Boolean form could not tell on
    // from needsApproval.
    for (const SettingsSwitch key : allSettingsSwitches)
        if (key != SettingsSwitch::launchesAtLogin)
            d.emplace(std::string(rawValue(key)), ns::Value(isOn(key)));
    // These last three entries are left out when they have no value, and the decoder reads a
    // missing hotCorner or openingPage as none.
    if (auto display = openOn.displayDictionary())
        d.emplace("openOnDisplay", ns::Value(std::move(*display)));
    if (hotCorner)
        d.emplace("hotCorner", ns::Value(*hotCorner));
    if (openingPage)
        d.emplace("openingPage", ns::Value(openingPage->dictionary()));
    return d;
}

bool SettingsValues::isOn(SettingsSwitch key) const
{
    if (key == SettingsSwitch::launchesAtLogin)
        return launchesAtLogin == LoginItemState::on || launchesAtLogin == LoginItemState::needsApproval;
    // The pointer is never null here for a listed switch, because launchesAtLogin, the one without
    // a field, has returned above.
    return *switchField(*this, key);
}

void SettingsValues::set(SettingsSwitch key, bool on)
{
    if (key == SettingsSwitch::launchesAtLogin) {
        launchesAtLogin = on ? LoginItemState::on : LoginItemState::off;
        // Must return before the line below, which would write through the null pointer
        // switchField gives for this switch.
        return;
    }
    *switchField(*this, key) = on;
}

std::optional<double> SettingsValues::normalizedClosesAfter(std::optional<double> seconds)
{
    // Infinity and NaN are caught first. NaN would otherwise fail the comparison below and turn
    // into never.
    if (!seconds || !std::isfinite(*seconds))
        return defaultClosesAfter;
    // Short times are raised here, whereas decoding replaces them with the default: 3 gives 5, not
    // 60. 7200 gives 3600, and 0 or -1 gives none.
    if (*seconds > 0)
        return std::clamp(*seconds, closesAfterLower, closesAfterUpper);
    return std::nullopt;
}

} // namespace corvane
