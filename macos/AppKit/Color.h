#pragma once
// A colour as drawing code holds it: fixed components in a colour space, a system colour that
// resolves per appearance from one table (label, accent, system red...), or a colour made by a
// provider per appearance. Resolution uses the calling thread's drawing appearance.

#include "CoreGraphics/Color.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

class Appearance;

class Color final : public std::enable_shared_from_this<Color> {
public:
    using RGBA = std::array<double, 4>;
    enum class SystemEffect { none, pressed, deepPressed, disabled, rollover };

    static std::shared_ptr<Color> srgb(double r, double g, double b, double a = 1);
    static std::shared_ptr<Color> white(double white, double a = 1);
    static std::shared_ptr<Color> withCGColor(std::shared_ptr<const cg::Color> color);
    // A colour resolved by `provider` for each appearance (NSColor(name:dynamicProvider:)).
    static std::shared_ptr<Color> dynamic(std::string name, std::function<std::shared_ptr<Color>(const Appearance&)> provider);
    // A colour that has no components in any space (as pattern colours have none): converting
    // it fails and it resolves to nothing.
    static std::shared_ptr<Color> patternForTesting();

    // A system colour by its platform name ("labelColor", "controlAccentColor", "systemRedColor"...);
    // null for a name the table does not hold.
    static std::shared_ptr<Color> system(std::string_view name);
    static std::shared_ptr<Color> labelColor() { return system("labelColor"); }
    static std::shared_ptr<Color> secondaryLabelColor() { return system("secondaryLabelColor"); }
    static std::shared_ptr<Color> tertiaryLabelColor() { return system("tertiaryLabelColor"); }
    static std::shared_ptr<Color> quaternaryLabelColor() { return system("quaternaryLabelColor"); }
    static std::shared_ptr<Color> textColor() { return system("textColor"); }
    static std::shared_ptr<Color> linkColor() { return system("linkColor"); }
    static std::shared_ptr<Color> controlAccentColor() { return system("controlAccentColor"); }
    static std::shared_ptr<Color> alternateSelectedControlTextColor() { return system("alternateSelectedControlTextColor"); }
    static std::shared_ptr<Color> selectedContentBackgroundColor() { return system("selectedContentBackgroundColor"); }
    static std::shared_ptr<Color> keyboardFocusIndicatorColor() { return system("keyboardFocusIndicatorColor"); }
    static std::shared_ptr<Color> windowBackgroundColor() { return system("windowBackgroundColor"); }
    static std::shared_ptr<Color> controlBackgroundColor() { return system("controlBackgroundColor"); }
    static std::shared_ptr<Color> separatorColor() { return system("separatorColor"); }
    static std::shared_ptr<Color> systemRedColor() { return system("systemRedColor"); }
    static std::shared_ptr<Color> systemBlueColor() { return system("systemBlueColor"); }
    static std::shared_ptr<Color> systemGreenColor() { return system("systemGreenColor"); }
    static std::shared_ptr<Color> systemGrayColor() { return system("systemGrayColor"); }
    static std::shared_ptr<Color> clearColor();
    static std::shared_ptr<Color> blackColor();
    static std::shared_ptr<Color> whiteColor();

    // Test and settings hooks on the table: a system colour's value in light or dark
    // appearances. Changing the accent colour posts "NSSystemColorsDidChangeNotification".
    static void setSystemColor(std::string_view name, bool dark, RGBA srgb);
    static void setControlAccentColor(std::optional<RGBA> srgbOrDefault);
    static void resetSystemColorsForTesting();

    // The colour under an appearance, or under the thread's drawing appearance; null when the
    // colour has no components (patterns).
    std::shared_ptr<const cg::Color> resolved(const Appearance& appearance) const;
    std::shared_ptr<const cg::Color> cgColor() const;
    // Converted to the space (sRGB usually); null when it cannot be (NSColor usingColorSpace:).
    std::shared_ptr<Color> usingColorSpace(std::shared_ptr<const cg::ColorSpace> space) const;
    std::shared_ptr<Color> usingSRGB() const { return usingColorSpace(cg::ColorSpace::sRGB()); }

    std::shared_ptr<Color> withAlphaComponent(double alpha) const;
    std::shared_ptr<Color> withSystemEffect(SystemEffect effect) const;
    // Of the resolved colour in sRGB (0 for patterns).
    double alphaComponent() const;
    RGBA srgbComponents() const;

    const std::optional<std::string>& systemName() const { return systemName_; }
    bool isDynamic() const { return systemName_.has_value() || provider_ != nullptr; }

    struct Private;
    Color(Private);

private:
    std::shared_ptr<const cg::Color> fixed_;
    std::optional<std::string> systemName_;
    std::function<std::shared_ptr<Color>(const Appearance&)> provider_;
    bool pattern_ = false;
    std::optional<double> alpha_;  // replaces the resolved alpha
    SystemEffect effect_ = SystemEffect::none;
};

} // namespace ns
