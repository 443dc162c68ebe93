/*
 * Builds, combines, inverts and takes apart 4x4 matrices that act on row vectors. The make
 * functions start from an identity matrix and overwrite the cells they need; translate, scale and
 * rotate build such a matrix and hand it to concat, which does the multiplying. Loops over the
 * whole matrix go through cells, which views the sixteen named fields as one array.
 */
#include "QuartzCore/Transform3D.h"

#include <cmath>

namespace ca {

// Zero-based cell (i, j) sits at index i * 4 + j, so the fields must stay in row order without
// padding.
static_assert(sizeof(Transform3D) == 16 * sizeof(double), "the cells are read as one array");

namespace {
double* cells(Transform3D& t) { return &t.m11; }
const double* cells(const Transform3D& t) { return &t.m11; }

double rowLength(double a, double b, double c) { return std::sqrt(a * a + b * b + c * c); }
} // namespace

Transform3D Transform3D::makeTranslation(double tx, double ty, double tz) {
    Transform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

Transform3D Transform3D::makeScale(double sx, double sy, double sz) {
    Transform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

Transform3D Transform3D::makeRotation(double radians, double x, double y, double z) {
    const double length = rowLength(x, y, z);
    // Dividing by a zero length would fill the matrix with NaN. The formula below holds only for a
    // unit axis.
    if (length == 0) return identity();
    x /= length;
    y /= length;
    z /= length;
    // For a quarter turn about z, c = 0, s = 1 and k = 1, so m12 = 1 and m21 = -1, and the point
    // (1, 0) lands on (0, 1).
    const double c = std::cos(radians), s = std::sin(radians), k = 1 - c;
    Transform3D t;
    // Row-vector form of the axis-angle rotation (the transpose of the column-vector matrix).
    t.m11 = x * x * k + c;     t.m12 = x * y * k + z * s; t.m13 = x * z * k - y * s;
    t.m21 = y * x * k - z * s; t.m22 = y * y * k + c;     t.m23 = y * z * k + x * s;
    t.m31 = z * x * k + y * s; t.m32 = z * y * k - x * s; t.m33 = z * z * k + c;
    return t;
}

Transform3D Transform3D::makeAffineTransform(const cg::AffineTransform& a) {
    Transform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

// The new matrix is the left operand, so an existing scale also stretches the added translation:
// with a scale of 2, translate(5, 0) gives m41 = 10.
Transform3D Transform3D::translate(double tx, double ty, double tz) const { return makeTranslation(tx, ty, tz).concat(*this); }
Transform3D Transform3D::scale(double sx, double sy, double sz) const { return makeScale(sx, sy, sz).concat(*this); }
Transform3D Transform3D::rotate(double radians, double x, double y, double z) const {
    return makeRotation(radians, x, y, z).concat(*this);
}

Transform3D Transform3D::concat(const Transform3D& b) const {
    Transform3D r;
    const double* A = cells(*this);
    const double* B = cells(b);
    double* R = cells(r);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += A[i * 4 + k] * B[k * 4 + j];
            R[i * 4 + j] = sum;
        }
    return r;
}

Transform3D Transform3D::invert() const {
    // Gauss-Jordan with partial pivoting on [M | I].
    double a[4][8];
    const double* M = cells(*this);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j) a[i][j] = j < 4 ? M[i * 4 + j] : (j - 4 == i ? 1.0 : 0.0);
    // Each pass turns one column of the left half into a column of I; after four passes the right
    // half holds the inverse.
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-12) return *this;
        if (pivot != col)
            for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[col][j]);
        // Copied first, because the loop overwrites a[col][col] with 1 while later cells still
        // need the divisor.
        const double p = a[col][col];
        for (int j = 0; j < 8; ++j) a[col][j] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == col || a[r][col] == 0) continue;
            const double f = a[r][col];
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
        }
    }
    Transform3D r;
    double* R = cells(r);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) R[i * 4 + j] = a[i][j + 4];
    return r;
}

bool Transform3D::isAffine() const {
    return m13 == 0 && m23 == 0 && m31 == 0 && m32 == 0 && m33 == 1 && m34 == 0 && m43 == 0 && m14 == 0 &&
           m24 == 0 && m44 == 1;
}

cg::AffineTransform Transform3D::affineTransform() const { return {m11, m12, m21, m22, m41, m42}; }

cg::Point Transform3D::apply(cg::Point p) const {
    const double x = p.x * m11 + p.y * m21 + m41;
    const double y = p.x * m12 + p.y * m22 + m42;
    // For p = (100, 0) with m14 = 0.01 and the other cells from the identity, w = 2 and x = 100
    // becomes 50.
    const double w = p.x * m14 + p.y * m24 + m44;
    if (w == 0 || w == 1) return {x, y};
    return {x / w, y / w};
}

// Row and column run from 1 to 4, as in the field names: at(4, 1) is index 12, which is m41.
double& Transform3D::at(int row, int column) { return cells(*this)[(row - 1) * 4 + (column - 1)]; }
double Transform3D::at(int row, int column) const { return cells(*this)[(row - 1) * 4 + (column - 1)]; }

double Transform3D::scaleX() const { return rowLength(m11, m12, m13); }
double Transform3D::scaleY() const { return rowLength(m21, m22, m23); }
double Transform3D::scaleZ() const { return rowLength(m31, m32, m33); }
double Transform3D::rotationZ() const { return std::atan2(m12, m11); }

Transform3D Transform3D::withScale(double sx, double sy, double sz) const {
    Transform3D t = *this;
    auto rescale = [](double& a, double& b, double& c, double target, int axis) {
        const double length = rowLength(a, b, c);
        if (length == 0) {
            // A collapsed row has lost its direction; fall back to the unrotated axis.
            a = axis == 0 ? target : 0;
            b = axis == 1 ? target : 0;
            c = axis == 2 ? target : 0;
            return;
        }
        // One factor for the whole row keeps its direction: (3, 4, 0) with a target of 10 has
        // length 5, so f = 2 gives (6, 8, 0).
        const double f = target / length;
        a *= f;
        b *= f;
        c *= f;
    };
    rescale(t.m11, t.m12, t.m13, sx, 0);
    rescale(t.m21, t.m22, t.m23, sy, 1);
    rescale(t.m31, t.m32, t.m33, sz, 2);
    return t;
}

Transform3D Transform3D::withRotationZ(double radians) const {
    Transform3D t = *this;
    // The lengths of the first two rows survive as scales, but the rows are rebuilt flat in the
    // x-y plane, which drops any tilt or shear between them.
    const double sx = scaleX(), sy = scaleY(), c = std::cos(radians), s = std::sin(radians);
    t.m11 = sx * c;
    t.m12 = sx * s;
    t.m13 = 0;
    t.m21 = -sy * s;
    t.m22 = sy * c;
    t.m23 = 0;
    return t;
}

Transform3D interpolate(const Transform3D& a, const Transform3D& b, double t) {
    Transform3D r;
    const double* A = cells(a);
    const double* B = cells(b);
    double* R = cells(r);
    for (int i = 0; i < 16; ++i) R[i] = A[i] + (B[i] - A[i]) * t;
    return r;
}

} // namespace ca
