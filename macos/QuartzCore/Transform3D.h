#pragma once
// A 4x4 layer transform in the platform's layout: row vectors, points multiply from the left
// (p' = p · M), translation in m41..m43, perspective through m34. `a.concat(b)` applies a first,
// then b, as CATransform3DConcat does.

#include "CoreGraphics/AffineTransform.h"

namespace ca {

struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;

    static constexpr Transform3D identity() { return {}; }
    static Transform3D makeTranslation(double tx, double ty, double tz = 0);
    static Transform3D makeScale(double sx, double sy, double sz = 1);
    // Rotation by the angle about the axis (x, y, z); a zero axis gives the identity.
    static Transform3D makeRotation(double radians, double x, double y, double z);
    static Transform3D makeAffineTransform(const cg::AffineTransform& t);

    // Each helper puts its step before this transform (it acts first on points), like
    // CATransform3DTranslate and friends.
    Transform3D translate(double tx, double ty, double tz = 0) const;
    Transform3D scale(double sx, double sy, double sz = 1) const;
    Transform3D rotate(double radians, double x, double y, double z) const;
    Transform3D concat(const Transform3D& then) const;
    // A singular matrix comes back unchanged, as on the platform.
    Transform3D invert() const;

    bool isIdentity() const { return *this == identity(); }
    // True when the matrix maps z = 0 onto an affine 2-D transform (no perspective, no z mixing).
    bool isAffine() const;
    // The 2-D part (m11, m12, m21, m22, m41, m42); exact only when isAffine().
    cg::AffineTransform affineTransform() const;

    // Maps a point of the z = 0 plane, dividing through by w (perspective).
    cg::Point apply(cg::Point p) const;

    double& at(int row, int column);
    double at(int row, int column) const;

    // Component views used by the "transform.scale" family of key paths. Scale is the length
    // of each basis row; rotation.z is the angle of the first row in the x-y plane.
    double scaleX() const;
    double scaleY() const;
    double scaleZ() const;
    double rotationZ() const;
    Transform3D withScale(double sx, double sy, double sz) const;
    Transform3D withRotationZ(double radians) const;

    friend constexpr bool operator==(const Transform3D&, const Transform3D&) = default;
};

// Element-wise interpolation, exact for the scale-and-translate transforms that are animated.
Transform3D interpolate(const Transform3D& a, const Transform3D& b, double t);

} // namespace ca
