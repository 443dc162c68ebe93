/*
 * Does arithmetic on dynamically typed values by unpacking each into a list of doubles, working on
 * the list and packing the result again. toVector and fromVector are the two ends of that path,
 * and a binary operation calls align in between, so its loops can rely on equal kinds and lengths.
 * Transforms leave this path in add, subtract and zeroLike, where they are treated as matrices.
 */
#include "QuartzCore/ValueMath.h"

#include "CoreGraphics/Color.h"
#include "CoreGraphics/Rect.h"
#include "QuartzCore/Transform3D.h"

#include <cmath>
#include <vector>

namespace ca::valuemath {

namespace {

using ColorRef = std::shared_ptr<const cg::Color>;

enum class Kind { none, number, point, size, rect, transform, color };

// The colour pointer is set only for Kind::color, where align and fromVector rely on it being
// non-null.
struct Vector {
    Kind kind = Kind::none;
    std::vector<double> v;
    ColorRef color;  // the space of a colour value
};

Vector toVector(const ns::Any& a) {
    if (a.isEmpty() || a.isNull()) return {};
    if (auto* p = a.as<cg::Point>()) return {Kind::point, {p->x, p->y}, nullptr};
    if (auto* s = a.as<cg::Size>()) return {Kind::size, {s->width, s->height}, nullptr};
    if (auto* r = a.as<cg::Rect>()) return {Kind::rect, {r->origin.x, r->origin.y, r->size.width, r->size.height}, nullptr};
    if (auto* t = a.as<Transform3D>()) {
        const double* m = &t->m11;
        return {Kind::transform, std::vector<double>(m, m + 16), nullptr};
    }
    if (auto* c = a.as<ColorRef>()) {
        if (!*c) return {};
        return {Kind::color, (*c)->components(), *c};
    }
    if (auto n = a.number()) return {Kind::number, {*n}, nullptr};
    return {};
}

ns::Any fromVector(const Vector& x) {
    const auto& v = x.v;
    switch (x.kind) {
    case Kind::number: return ns::Any(v[0]);
    case Kind::point: return ns::Any::of(cg::Point{v[0], v[1]});
    case Kind::size: return ns::Any::of(cg::Size{v[0], v[1]});
    case Kind::rect: return ns::Any::of(cg::Rect{v[0], v[1], v[2], v[3]});
    case Kind::transform: {
        Transform3D t;
        double* m = &t.m11;
        for (int i = 0; i < 16; ++i) m[i] = v[i];
        return ns::Any::of(t);
    }
    case Kind::color: {
        // If no colour can be made from the components, the operand's own colour is returned
        // instead.
        auto c = cg::Color::make(x.color->colorSpace(), v);
        return c ? ns::Any::of(ColorRef(c)) : ns::Any::of(x.color);
    }
    case Kind::none: break;
    }
    return {};
}

// Brings b into a's kind where that is possible: colours into a's space.
bool align(const Vector& a, Vector& b) {
    // Kinds must match, not just lengths: a point and a size both hold two doubles but do not mix.
    if (a.kind != b.kind || a.kind == Kind::none) return false;
    if (a.kind == Kind::color && !(*a.color->colorSpace() == *b.color->colorSpace())) {
        auto converted = b.color->converted(a.color->colorSpace());
        if (!converted) return false;
        b.v = converted->components();
        b.color = converted;
    }
    // Callers index b by a's length, so a mismatch has to stop here.
    return a.v.size() == b.v.size();
}

Transform3D asTransform(const Vector& x) {
    Transform3D t;
    double* m = &t.m11;
    for (int i = 0; i < 16; ++i) m[i] = x.v[i];
    return t;
}

} // namespace

bool isInterpolable(const ns::Any& a) { return toVector(a).kind != Kind::none; }

ns::Any interpolate(const ns::Any& a, const ns::Any& b, double t) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    Vector va = toVector(a), vb = toVector(b);
    if (!align(va, vb)) return t < 0.5 ? a : b;
    Vector r = va;
    // From 10 to 20, t = 1.2 gives 22; nothing clamps the result.
    for (std::size_t i = 0; i < r.v.size(); ++i) r.v[i] = va.v[i] + (vb.v[i] - va.v[i]) * t;
    return fromVector(r);
}

std::optional<ns::Any> add(const ns::Any& a, const ns::Any& b) {
    Vector va = toVector(a), vb = toVector(b);
    if (!align(va, vb)) return std::nullopt;
    // With b a translation by 5 along x and a a scale of 2, the product b · a moves by 10.
    if (va.kind == Kind::transform) return ns::Any::of(asTransform(vb).concat(asTransform(va)));
    Vector r = va;
    for (std::size_t i = 0; i < r.v.size(); ++i) r.v[i] = va.v[i] + vb.v[i];
    return fromVector(r);
}

std::optional<ns::Any> subtract(const ns::Any& a, const ns::Any& b) {
    Vector va = toVector(a), vb = toVector(b);
    if (!align(va, vb)) return std::nullopt;
    // add puts its second operand on the left, so for an invertible b, adding this back gives a ·
    // b⁻¹ · b = a.
    if (va.kind == Kind::transform) return ns::Any::of(asTransform(va).concat(asTransform(vb).invert()));
    Vector r = va;
    for (std::size_t i = 0; i < r.v.size(); ++i) r.v[i] = va.v[i] - vb.v[i];
    return fromVector(r);
}

ns::Any zeroLike(const ns::Any& a) {
    Vector v = toVector(a);
    if (v.kind == Kind::none) return {};
    // Sixteen zero cells would wipe out whatever they are multiplied with; the identity leaves the
    // other operand of add unchanged.
    if (v.kind == Kind::transform) return ns::Any::of(Transform3D::identity());
    for (auto& x : v.v) x = 0;
    return fromVector(v);
}

double distance(const ns::Any& a, const ns::Any& b) {
    Vector va = toVector(a), vb = toVector(b);
    if (!align(va, vb)) return 0;
    double sum = 0;
    // Points (0, 0) and (3, 4) sum to 9 + 16 = 25, a distance of 5. Transforms are compared over
    // all 16 cells.
    for (std::size_t i = 0; i < va.v.size(); ++i) sum += (va.v[i] - vb.v[i]) * (va.v[i] - vb.v[i]);
    return std::sqrt(sum);
}

} // namespace ca::valuemath
