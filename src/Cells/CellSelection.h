#pragma once
// Moving the keyboard selection over the filled slots of one page, and the shape of the ring
// around the selected icon and name. Pure; the view keeps the selection (CellsSelection.cpp).

#include "CoreGraphics/Rect.h"
#include "Layout/LaunchpadLayout.h"

#include <functional>
#include <optional>

namespace corvane::CellSelection {

enum class Step { left, right, up, down };

// The slot to select next on `page`, or nothing at an edge or on a page with nothing to select.
std::optional<long> step(Step step, std::optional<long> from, long page, long count, long columns, long rows,
                         const std::function<bool(long)>& selectable);

// The icon box shrunk by 1 point on each side, edges on the pixel grid; also the hit body.
cg::Rect iconBox(cg::Rect cell, const LaunchpadLayout& layout, double scale);
// The box around the name, the hit band's shape; nothing with large icons or no measured width.
std::optional<cg::Rect> nameBox(cg::Rect cell, std::optional<double> textWidth, const LaunchpadLayout& layout,
                                double scale);
double cornerRadius(double width);

// The name box for a width known to be positive; shared with the hit band.
cg::Rect band(cg::Rect cell, double textWidth, const LaunchpadLayout& layout, double scale);

} // namespace corvane::CellSelection
