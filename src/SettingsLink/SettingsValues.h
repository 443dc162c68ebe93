#pragma once
// The launcher's complete settings as the settings application sees them: decoded from the
// user information of every ".settings.values" post and never stored by the settings side.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Value.h"
#include "SettingsLink/LoginItemState.h"
#include "SettingsLink/OpeningPage.h"
#include "SettingsLink/SettingsOpenOn.h"
#include "SettingsLink/SettingsSwitch.h"

namespace corvane {

struct SettingsValues {
    LoginItemState launchesAtLogin = LoginItemState::unavailable;
    bool hidesMenuBarIcon = false;
    std::string dockIcon = "corvane";  // one of dockIcons
    bool keepsInDock = false;
    bool darkDockIcon = false;
    bool dims = false;
    bool showsDock = true;
    bool showsLiveIcons = true;
    bool showsAppNames = true;
    bool animatesAppsIn = true;
    SettingsOpenOn openOn = SettingsOpenOn::pointer();
    std::optional<double> closesAfter = defaultClosesAfter;  // idle seconds; none = never
    std::int64_t shortcutKeyCode = -1;                       // 0...127, or -1 for no shortcut
    std::int64_t shortcutModifiers = 0;                      // only the bits of modifierMask
    bool shortcutLive = false;
    std::optional<std::string> hotCorner;  // one of hotCorners; none = no hot corner
    bool trackpadPinch = false;
    bool hapticFeedback = true;
    bool welcomeCompleted = false;
    std::optional<OpeningPage> openingPage;

    static constexpr std::array<std::string_view, 3> dockIcons{"corvane", "traditional", "native"};
    static constexpr std::array<std::string_view, 4> hotCorners{"topLeft", "topRight", "bottomLeft", "bottomRight"};
    static constexpr double defaultClosesAfter = 60;
    static constexpr double closesAfterLower = 5;
    static constexpr double closesAfterUpper = 3600;
    // shift 0x20000, control 0x40000, option 0x80000, command 0x100000
    static constexpr std::int64_t modifierMask = 0x1e0000;

    SettingsValues() = default;
    // Never fails: each missing or invalid entry takes its default; unknown keys are ignored.
    explicit SettingsValues(const ns::Value::Dictionary& dictionary);
    // Written as the fields hold, without validation; never is written as 0.
    ns::Value::Dictionary dictionary() const;

    // The switch's Bool; for launchesAtLogin, on or needsApproval read as true.
    bool isOn(SettingsSwitch key) const;
    // For launchesAtLogin, true sets on and false sets off.
    void set(SettingsSwitch key, bool on);

    // The stored form of a number of idle seconds: none or not finite gives 60, above 0 is
    // clamped into 5...3600, 0 or below means never.
    static std::optional<double> normalizedClosesAfter(std::optional<double> seconds);

    static bool isDockIcon(std::string_view text);
    static bool isHotCorner(std::string_view text);

    friend bool operator==(const SettingsValues&, const SettingsValues&) = default;
};

} // namespace corvane
