#pragma once
// One edit the settings application sends to the launcher as the user information of a
// ".settings.set" post. Decoding validates every entry and drops a message whole rather than
// applying part of it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Foundation/Value.h"
#include "SettingsLink/SettingsOpenOn.h"
#include "SettingsLink/SettingsSwitch.h"

namespace corvane {

struct SettingsChange {
    struct Toggle {
        SettingsSwitch key;
        bool on;
        friend bool operator==(const Toggle&, const Toggle&) = default;
    };
    struct DockIcon {
        std::string icon;  // one of SettingsValues::dockIcons
        friend bool operator==(const DockIcon&, const DockIcon&) = default;
    };
    struct ClosesAfter {
        std::optional<double> seconds;  // none = never
        friend bool operator==(const ClosesAfter&, const ClosesAfter&) = default;
    };
    struct Shortcut {
        std::int64_t keyCode;  // -1 = no shortcut
        std::int64_t modifiers;
        friend bool operator==(const Shortcut&, const Shortcut&) = default;
    };
    struct HotCorner {
        std::optional<std::string> corner;  // none = off
        friend bool operator==(const HotCorner&, const HotCorner&) = default;
    };
    struct OpenOn {
        SettingsOpenOn on;
        friend bool operator==(const OpenOn&, const OpenOn&) = default;
    };
    struct Recording {
        bool on;  // a shortcut recorder of the settings application is recording
        friend bool operator==(const Recording&, const Recording&) = default;
    };
    struct WelcomeShown {
        std::int64_t display;  // the display number the welcome window was raised on
        friend bool operator==(const WelcomeShown&, const WelcomeShown&) = default;
    };
    struct ResetLayout {
        friend bool operator==(const ResetLayout&, const ResetLayout&) = default;
    };
    struct WelcomeCompleted {
        friend bool operator==(const WelcomeCompleted&, const WelcomeCompleted&) = default;
    };
    struct Open {
        friend bool operator==(const Open&, const Open&) = default;
    };

    using Payload = std::variant<Toggle, DockIcon, ClosesAfter, Shortcut, HotCorner, OpenOn, Recording,
                                 WelcomeShown, ResetLayout, WelcomeCompleted, Open>;
    Payload payload;

    template<class Case>
        requires std::is_constructible_v<Payload, Case>
    SettingsChange(Case c) : payload(std::move(c)) {}

    // The name the "change" entry carries for this case.
    std::string_view name() const;
    // Written as the payload holds, without validation.
    ns::Value::Dictionary dictionary() const;
    // No result when "change" is missing, not a string, not one of the eleven names, or any
    // entry its case needs fails its rule. Entries the case does not name are ignored. A
    // shortcut with key code -1 comes back with modifiers 0.
    static std::optional<SettingsChange> fromDictionary(const ns::Value::Dictionary& dictionary);

    friend bool operator==(const SettingsChange&, const SettingsChange&) = default;
};

} // namespace corvane
