#pragma once
// A width and a height; either may be negative, as on the platform (a rectangle standardises it).

#include "CoreGraphics/Point.h"

namespace cg {

struct Size {
    Float width = 0;
    Float height = 0;

    static constexpr Size zero() { return {}; }
    // Applies only the linear part of the transform (no translation), like CGSizeApplyAffineTransform.
    Size applying(const AffineTransform& t) const;
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

} // namespace cg
