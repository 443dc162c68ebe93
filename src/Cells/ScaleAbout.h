#pragma once
// A scale about a point, for the grid's grow and shrink motions.

#include "CoreGraphics/Point.h"
#include "QuartzCore/Transform3D.h"

namespace corvane {

// Scales by `k` about `centre`, in the layer's own coordinates (a cell root's anchor is its
// top-left corner, so these are the root's bounds coordinates).
inline ca::Transform3D scaleAbout(cg::Point centre, double k)
{
    return ca::Transform3D::makeTranslation(-centre.x, -centre.y)
        .concat(ca::Transform3D::makeScale(k, k, 1))
        .concat(ca::Transform3D::makeTranslation(centre.x, centre.y));
}

} // namespace corvane
