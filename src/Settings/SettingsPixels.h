#pragma once
// Kit placement helper: a rectangle of a view with every edge moved to the nearest backing
// pixel (the view's backingAlignedRect rounds outwards instead).

#include "AppKit/View.h"

#include <cmath>

namespace corvane {

inline cg::Rect nearestPixelRect(const ns::View& view, const cg::Rect& r) {
    const cg::Rect px = view.convertRectToBacking(r);
    const cg::Float x0 = std::round(px.minX()), y0 = std::round(px.minY());
    const cg::Rect aligned{x0, y0, std::round(px.maxX()) - x0, std::round(px.maxY()) - y0};
    return view.convertRectFromBacking(aligned);
}

} // namespace corvane
