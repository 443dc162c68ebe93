#pragma once
// The window server's icon appearance configuration ("SLSIconAppearanceConfiguration": the
// system icon style, its theme and resolved tint) and its coordinated local notification
// centre, on which style and glass changes are announced. The class registers itself when the
// library loads; the product reaches it by name only. Tests drive the current configuration
// through the controls below.

#include "Foundation/NotificationCenter.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace skylight {

inline constexpr const char* iconAppearanceChangeNotification =
    "kSLSCoordinatedIconAppearanceConfigurationChangeNotificationName";
inline constexpr const char* glassAppearanceChangeNotification =
    "kSLSCoordinatedGlassAppearanceSettingsChangeNotificationName";

// The system's icon style. Themes: 0 automatic, 1 light, 2 dark; 3 to 5 the clear glass styles
// (automatic, light, dark); 6 to 8 the tinted glass styles (automatic, light, dark). Automatic
// themes follow `systemDark`.
struct IconAppearance {
    std::int64_t theme = 0;
    bool systemDark = false;
    // The resolved tint colour, sRGB with alpha; absent when the style has none.
    std::optional<std::array<double, 4>> tint = std::array<double, 4>{0.2, 0.5, 0.9, 1};
    friend bool operator==(const IconAppearance&, const IconAppearance&) = default;
};

// Test controls. A change of the current configuration is not announced until posted.
void setCurrentIconAppearance(const IconAppearance& appearance);
IconAppearance currentIconAppearance();
// When off, "setIconAppearanceTheme:" keeps the old theme (a theme that cannot be set).
void setIconThemesSettable(bool settable);
// Posts the icon-appearance (or glass) change notification on the coordinated centre.
void postIconAppearanceChange();
void postGlassAppearanceChange();
// Back to the defaults: theme 0, light, the default tint, themes settable.
void resetIconAppearanceForTesting();

// The coordinated centre itself, for tests that link the library.
const std::shared_ptr<ns::NotificationCenter>& coordinatedCenter();

} // namespace skylight

extern "C" {
// The coordinated local notification centre; lives as long as the process.
ns::NotificationCenter* SLSCoordinatedLocalNotificationCenter(void);
}
