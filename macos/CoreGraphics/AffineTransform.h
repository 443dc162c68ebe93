#pragma once
// A 2-D affine transform in the platform's row-vector convention:
//   x' = a·x + c·y + tx,  y' = b·x + d·y + ty.
// `t1.concatenating(t2)` applies t1 first, then t2. `translatedBy`/`scaledBy`/`rotated` prepend
// the new step (it acts first on points), as CGAffineTransformTranslate and friends do.

#include "CoreGraphics/Rect.h"

namespace cg {

struct AffineTransform {
    Float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr AffineTransform identity() { return {}; }
    static constexpr AffineTransform makeTranslation(Float x, Float y) { return {1, 0, 0, 1, x, y}; }
    static constexpr AffineTransform makeScale(Float sx, Float sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform makeRotation(Float radians);

    bool isIdentity() const { return *this == identity(); }
    AffineTransform translatedBy(Float x, Float y) const;
    AffineTransform scaledBy(Float sx, Float sy) const;
    AffineTransform rotated(Float radians) const;
    AffineTransform concatenating(const AffineTransform& then) const;
    // A singular transform comes back unchanged, as on the platform.
    AffineTransform inverted() const;

    friend constexpr bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

} // namespace cg
