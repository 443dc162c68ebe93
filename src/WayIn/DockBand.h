#pragma once
// The strip of a screen the Dock occupies: its thickness and the edge it sits on. The grid
// geometry leaves it free and the settings previews draw a miniature Dock of the same size. It
// is found from the difference between a screen's frame and its visible frame; when the Dock
// hides itself on every screen it is estimated from the Dock's own preferences.
//
// `rect(in:)` is `rect`, `layout(for:)` is `layout`.

#include "CoreGraphics/Rect.h"
#include "Layout/LaunchpadLayout.h"

#include <optional>

namespace ns {
class Screen;
}

namespace corvane {

struct DockBand {
    double thickness = 0;  // points from the screen edge, whole
    LaunchpadLayout::DockSide side = LaunchpadLayout::DockSide::bottom;

    // The band seen on a screen; none when no edge is inset by at least 8 points.
    static std::optional<DockBand> detect(const ns::Screen& screen);
    static std::optional<DockBand> detect(const cg::Rect& frame, const cg::Rect& visibleFrame);
    // From the Dock's "tilesize" and "orientation".
    static DockBand fromDockPreferences();
    // "tilesize", 48 when missing or not a finite number.
    static double tileSize();
    // The band to leave free on a screen: what the screen shows; when no screen shows a Dock
    // (it hides itself), the estimate from its preferences.
    static std::optional<DockBand> forScreen(const ns::Screen& screen);

    cg::Rect rect(const cg::Rect& screenFrame) const;

    // The grid geometry for a screen with the layout's own columns and rows.
    static LaunchpadLayout layout(const ns::Screen& screen, const std::optional<DockBand>& band, double fieldHeight,
                                  bool largeIcons, double iconArtRatio);
    // The same with the band as a thickness and an optional side, as the settings previews
    // hold it (no side: bottom).
    static LaunchpadLayout layout(const ns::Screen& screen, double thickness,
                                  std::optional<LaunchpadLayout::DockSide> side, bool largeIcons, double fieldHeight,
                                  double iconArtRatio);

    friend bool operator==(const DockBand&, const DockBand&) = default;
};

} // namespace corvane
