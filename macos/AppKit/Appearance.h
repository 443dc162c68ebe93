#pragma once
// A named appearance (light, dark, vibrant and high-contrast variants) and the drawing
// appearance of the current thread, against which dynamic colours resolve.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

namespace appearancename {
inline constexpr std::string_view aqua = "NSAppearanceNameAqua";
inline constexpr std::string_view darkAqua = "NSAppearanceNameDarkAqua";
inline constexpr std::string_view vibrantLight = "NSAppearanceNameVibrantLight";
inline constexpr std::string_view vibrantDark = "NSAppearanceNameVibrantDark";
inline constexpr std::string_view accessibilityHighContrastAqua = "NSAppearanceNameAccessibilityHighContrastAqua";
inline constexpr std::string_view accessibilityHighContrastDarkAqua = "NSAppearanceNameAccessibilityHighContrastDarkAqua";
inline constexpr std::string_view accessibilityHighContrastVibrantLight = "NSAppearanceNameAccessibilityHighContrastVibrantLight";
inline constexpr std::string_view accessibilityHighContrastVibrantDark = "NSAppearanceNameAccessibilityHighContrastVibrantDark";
} // namespace appearancename

class Appearance final {
public:
    // One shared instance per known name; null for any other name.
    static std::shared_ptr<const Appearance> named(std::string_view name);
    static std::shared_ptr<const Appearance> aqua();
    static std::shared_ptr<const Appearance> darkAqua();

    const std::string& name() const { return name_; }
    bool isDark() const { return dark_; }
    bool isVibrant() const { return vibrant_; }
    bool isHighContrast() const { return highContrast_; }

    // The closest of `names` to this appearance: the name itself, then the same darkness
    // without high contrast, then the vibrant/plain counterpart. Absent when none is close
    // (a light appearance never matches a dark name).
    std::optional<std::string> bestMatch(const std::vector<std::string>& names) const;

    // Makes this the drawing appearance of the calling thread while `body` runs (nests).
    void performAsCurrentDrawingAppearance(const std::function<void()>& body) const;
    // The drawing appearance of the calling thread (aqua when none was made current, or the
    // application's effective appearance when the application stand-in set a default).
    static std::shared_ptr<const Appearance> currentDrawingAppearance();
    // The fallback when no appearance is current on a thread (the application keeps it at its
    // effective appearance).
    static void setDefaultDrawingAppearance(std::shared_ptr<const Appearance> appearance);

    Appearance(std::string name, bool dark, bool vibrant, bool highContrast);

private:
    std::string name_;
    bool dark_, vibrant_, highContrast_;
};

} // namespace ns
