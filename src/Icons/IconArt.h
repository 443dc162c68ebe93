#pragma once
// The one gate to the system's private icon services, opened by path and reached by class and
// selector names: the current icon style, a style with a chosen theme, a comparable style key,
// the glass look of a style, icon objects for applications and their pictures (plain or as a
// glass background mask), the unsupported decoration, the workspace's fallback icon, the content
// headroom of system icons and the coordinated centre on which style changes are announced.
// Everything answers absent, false or 0 when a piece is missing.

#include "CoreGraphics/Color.h"
#include "CoreGraphics/Image.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/URL.h"
#include "Icons/IconGlassLook.h"
#include "ObjC/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace corvane::IconArt {

inline constexpr const char* servicesPath = "/System/Library/PrivateFrameworks/IconServices.framework/IconServices";
inline constexpr const char* windowServerPath = "/System/Library/PrivateFrameworks/SkyLight.framework/SkyLight";
inline constexpr const char* styleChangeNotification = "kSLSCoordinatedIconAppearanceConfigurationChangeNotificationName";

// A style is an icon appearance configuration object of the services; null means none.
using Style = std::shared_ptr<objc::Object>;
// An icon object of the services for one application.
using Icon = std::shared_ptr<objc::Object>;

// A comparable key of a style; tint components (sRGB) are rounded to multiples of 1/4096 so
// differences below that never count as a change.
struct StyleKey {
    std::optional<std::int64_t> theme;
    std::optional<std::int64_t> appearance;
    std::optional<std::int64_t> variant;
    std::optional<std::vector<double>> tint;
    friend bool operator==(const StyleKey&, const StyleKey&) = default;
};

struct StyleTraits {
    std::optional<std::int64_t> theme;
    bool isDark = false;
    std::shared_ptr<const cg::Color> tint; // unconverted; null when none
};

struct Art {
    std::shared_ptr<cg::Image> image;
    bool unsupported = false;
};

bool isAvailable();
// Fetched anew on every call.
Style currentStyle();
// A copy of the current style with the theme set; null above 8 or when the theme does not take.
Style style(std::uint32_t theme);
StyleKey styleKey(const Style& style);
// Themes 3 to 8.
bool isGlassStyle(const Style& style);
StyleTraits styleTraits(const Style& style);
std::optional<IconGlassLook> glassLook(const Style& style);

Icon icon(const ns::URL& application);
// The picture of an icon at points x scale; with `mask` the glass background mask, which needs
// a descriptor that takes a background.
std::shared_ptr<cg::Image> render(const Icon& icon, cg::Float points, cg::Float scale, const Style& style, bool mask);
// Without an icon object, the workspace's icon at round(points x scale) pixels.
Art art(const ns::URL& application, cg::Float points, cg::Float scale, const Style& style);
bool isUnsupported(const Icon& icon);
std::shared_ptr<cg::Image> workspaceIcon(const ns::URL& file, long pixels);
// The content headroom of the system's icons, read once; 0 without the services.
float artHeadroom();
// The window server's coordinated local notification centre, found once; null when missing.
std::shared_ptr<ns::NotificationCenter> coordinatedCenter();
// Tests: the services, the headroom and the centre are found again on next use.
void forgetForTesting();

} // namespace corvane::IconArt
