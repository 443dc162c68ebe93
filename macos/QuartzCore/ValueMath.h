#pragma once
// Arithmetic on animation values held in ns::Any: numbers, points, sizes, rects, 3-D transforms
// and colours interpolate component by component; anything else switches discretely. Used by
// every property animation and by the additive composition of presentation values.

#include "Foundation/Any.h"

#include <optional>

namespace ca::valuemath {

// a + (b − a)·t; t may leave 0...1 (springs overshoot). Values of different kinds switch at
// t = 0.5; an empty side takes the other's value.
ns::Any interpolate(const ns::Any& a, const ns::Any& b, double t);
// a + b: transforms concatenate (b applied first, then a, the additive order of layers);
// colours add their components. Absent when the kinds do not combine.
std::optional<ns::Any> add(const ns::Any& a, const ns::Any& b);
// a − b, so that add(b, subtract(a, b)) == a; for transforms that difference is a · b⁻¹
// (row vectors: a first, then b undone).
std::optional<ns::Any> subtract(const ns::Any& a, const ns::Any& b);
// The zero of a's kind (0, the zero point, the identity transform, a clear colour).
ns::Any zeroLike(const ns::Any& a);
// Euclidean distance between two values of one kind (paced key frames); 0 when not comparable.
double distance(const ns::Any& a, const ns::Any& b);
// True for the kinds above.
bool isInterpolable(const ns::Any& a);

} // namespace ca::valuemath
