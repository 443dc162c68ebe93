#pragma once
// Every rectangle of a small Dock at a screen's edge: the glass floor, one square per app tile
// and one for the trash, the separator between them, and the floor's corner radius, from the
// Dock's side, the number of app tiles, the screen size and the Dock's tile size. A pure value
// in screen points with y growing downwards.
//
// Renames: the field `corner` is `cornerRadius`, since the static `corner(for:)` keeps the name.

#include "CoreGraphics/Rect.h"
#include "Layout/LaunchpadLayout.h"

#include <vector>

namespace corvane {

struct DockFloorLayout {
    struct Metrics {
        double inner = 0; // tile to the floor's edge towards the screen's centre
        double outer = 0; // tile to the floor's edge towards the screen's edge
        double end = 0;   // before the first tile along the floor
        double gap = 0;   // between neighbouring tiles
        friend bool operator==(const Metrics&, const Metrics&) = default;
    };

    static constexpr double edgeGap = 5; // floor to screen edge
    static constexpr double bandPad = 1;

    cg::Rect floor;
    std::vector<cg::Rect> tiles; // the app tiles, then the trash
    cg::Rect separator;
    double cornerRadius = 0;
    LaunchpadLayout::DockSide side = LaunchpadLayout::DockSide::bottom;

    // Tile sizes are held to 16...128 (a size that is not a number counts as the Dock's 48);
    // a negative count counts as none.
    DockFloorLayout(LaunchpadLayout::DockSide side, long count, cg::Size display, double tileSize);

    // For a tile size already held to 16...128.
    static Metrics metrics(double tileSize);
    static double corner(double tileSize);

    // The floor's extent across the Dock: its width on a side, its height at the bottom.
    double thickness() const;
    // The room a grid leaves for such a Dock.
    double bandThickness() const;

    friend bool operator==(const DockFloorLayout&, const DockFloorLayout&) = default;
};

} // namespace corvane
