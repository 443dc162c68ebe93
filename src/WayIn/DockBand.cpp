/*
 * Compares the gaps around a screen's visible frame to find the Dock's edge, and turns the result
 * into a rectangle or into grid geometry. Thicknesses are rounded up to whole points on both the
 * measured and the estimated path. The y axis grows upward, so the bottom gap is the difference of
 * the two minimum y values.
 */
#include "WayIn/DockBand.h"

#include "AppKit/Screen.h"
#include "AppKit/StatusBar.h"
#include "Foundation/Preferences.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

constexpr const char* dockDomain = "com.apple.dock";
// Smaller insets are not a Dock (the menu bar never counts: it takes the top edge).
constexpr double minimumInset = 8;

using Side = LaunchpadLayout::DockSide;

} // namespace

std::optional<DockBand> DockBand::detect(const cg::Rect& frame, const cg::Rect& visible) {
    // A frame of 1440 by 900 at the origin with a visible frame starting at (0, 70) gives b = 70
    // and l = 0; with r = 0 that is a bottom band of 70.
    const double b = visible.minY() - frame.minY();
    const double l = visible.minX() - frame.minX();
    const double r = frame.maxX() - visible.maxX();
    // Ties go to the bottom first, then to the left.
    if (b >= minimumInset && l <= b && r <= b) return DockBand{std::ceil(b), Side::bottom};
    if (l >= minimumInset && r <= l) return DockBand{std::ceil(l), Side::left};
    // Reaching this test with r at 8 or more means r is larger than both other gaps, so no
    // comparison is needed.
    if (r >= minimumInset) return DockBand{std::ceil(r), Side::right};
    return std::nullopt;
}

std::optional<DockBand> DockBand::detect(const ns::Screen& screen) {
    return detect(screen.frame(), screen.visibleFrame());
}

double DockBand::tileSize() {
    const auto v = cf::Preferences::copyAppValue("tilesize", dockDomain);
    // A value of another type, such as a string, counts as missing.
    if (!v || !(v->isInteger() || v->isReal())) return 48;
    const double t = *v->numberAsDouble();
    return std::isfinite(t) ? t : 48;
}

// An absent or unknown orientation keeps the bottom edge. A tile size of 48 gives a thickness of
// 60, 50.5 gives 63, and 200 is cut to 128 and gives 140. Sizes up to 16 share 28, which is 16 +
// 12.
DockBand DockBand::fromDockPreferences() {
    const double t = tileSize();
    Side side = Side::bottom;
    if (auto v = cf::Preferences::copyAppValue("orientation", dockDomain))
        if (const auto* s = v->stringValue()) {
            if (*s == "left") side = Side::left;
            else if (*s == "right") side = Side::right;
        }
    // The Dock's tiles stop growing at 128 points; 12 points of shelf around them.
    const double thickness = t <= 16 ? 28 : std::ceil(std::min(t, 128.0) + 12);
    return DockBand{thickness, side};
}

std::optional<DockBand> DockBand::forScreen(const ns::Screen& screen) {
    // An empty result matters: if the Dock shows on another screen, this one returns none and
    // leaves no strip free. The preferences are read only after the loop finds no Dock.
    const auto seen = detect(screen);
    for (const auto& s : ns::Screen::screens())
        if (s && detect(*s)) return seen;  // the Dock shows, here or on another screen
    return seen ? seen : std::optional<DockBand>(fromDockPreferences());
}

cg::Rect DockBand::rect(const cg::Rect& f) const {
    switch (side) {
    case Side::bottom: return cg::Rect(f.minX(), f.minY(), f.width(), thickness);
    case Side::left: return cg::Rect(f.minX(), f.minY(), thickness, f.height());
    // Offsets start from the screen's own frame: a second screen from x = 1440 to 3360 with
    // thickness 60 puts the strip at x = 3300.
    case Side::right: return cg::Rect(f.maxX() - thickness, f.minY(), thickness, f.height());
    }
    return cg::Rect(f.minX(), f.minY(), f.width(), thickness);
}

LaunchpadLayout DockBand::layout(const ns::Screen& screen, const std::optional<DockBand>& band, double fieldHeight,
                                 bool largeIcons, double iconArtRatio) {
    const auto frame = screen.frame();
    const auto visible = screen.visibleFrame();
    const double notch = screen.safeAreaInsets().top;
    // The largest of the three wins, so a menu bar that hides itself, leaving a top gap of 0,
    // still reserves the status bar's thickness.
    const double menuBar =
        std::max({double(ns::StatusBar::systemStatusBar()->thickness()), notch, frame.maxY() - visible.maxY()});
    return LaunchpadLayout(frame.size, std::nullopt, std::nullopt, band ? band->thickness : 0,
                           band ? band->side : Side::bottom, notch, menuBar, fieldHeight, largeIcons, iconArtRatio);
}

// largeIcons and fieldHeight stand in the opposite order to the overload above; bool and double
// convert to each other silently, so a swap would still compile.
LaunchpadLayout DockBand::layout(const ns::Screen& screen, double thickness, std::optional<LaunchpadLayout::DockSide> side,
                                 bool largeIcons, double fieldHeight, double iconArtRatio) {
    return layout(screen, DockBand{thickness, side.value_or(Side::bottom)}, fieldHeight, largeIcons, iconArtRatio);
}

} // namespace corvane
