#pragma once
// Which slot lies under a point. A slot counts as hit only where its icon or its name is drawn,
// so a press between two icons or below a short name falls on the background. Pure geometry in
// view coordinates (flipped, y down); the view adds the moving cells on top (CellsPointer.cpp).

#include "CoreGraphics/Rect.h"
#include "Layout/LaunchpadLayout.h"

#include <functional>
#include <optional>

namespace corvane::CellHit {

// The hit shape of one slot: the icon body, reaching down to the name band when there is one.
struct Tile {
    cg::Rect body;
    std::optional<cg::Rect> band;

    Tile(cg::Rect cell, std::optional<double> textWidth, const LaunchpadLayout& layout, double scale);

    bool contains(cg::Point p, double slop = 0) const;
    cg::Rect bounds() const { return band ? body.union_(*band) : body; }
    friend bool operator==(const Tile&, const Tile&) = default;
};

// "tileHitSlop" (0, 0...24), read once.
double tileHitSlop();

// The grid slot whose cell holds the point, icon or not.
std::optional<long> slot(cg::Point p, const LaunchpadLayout& layout, double offset);
// The slot's cell in view coordinates.
cg::Rect cellFrame(long slot, const LaunchpadLayout& layout, double offset);
cg::Point snappedOrigin(const cg::Rect& r, double scale);
// `slot(p, layout, offset)` narrowed to that slot's tile.
std::optional<long> slot(cg::Point p, const LaunchpadLayout& layout, double offset, double scale, double slop,
                         const std::function<std::optional<double>(long, const cg::Rect&)>& textWidth);

// round(scale x v) / scale with halves away from zero; v itself when the scale is not above 0.
double snap(double v, double scale);

} // namespace corvane::CellHit
