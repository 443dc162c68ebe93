/*
 * Checks the rectangle and affine transform arithmetic against small results worked out by hand.
 * The rectangle tests cover the awkward values (negative sizes, null, infinite, empty) and how
 * each operation passes them on; the transform tests pin down the order in which steps combine,
 * inversion, and the effect on sizes and bounding boxes. Each test builds its own values and
 * shares no state with the others. Exact comparison is used where the arithmetic allows it, and a
 * small tolerance where rotations or inverses round.
 */
#include "CoreGraphics/AffineTransform.h"
#include "Foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cg;

namespace {
// Reads the stored origin and size instead of minX() or width(), which standardise first and would
// hide a negative size.
void expectRect(const Rect& r, Float x, Float y, Float w, Float h) {
    EXPECT_DOUBLE_EQ(r.origin.x, x);
    EXPECT_DOUBLE_EQ(r.origin.y, y);
    EXPECT_DOUBLE_EQ(r.size.width, w);
    EXPECT_DOUBLE_EQ(r.size.height, h);
}
} // namespace

// The corner moves to 10 - 4 = 6 and 20 - 6 = 14. offsetBy also returns the standardised form, (7,
// 15, 4, 6), not (11, 21, -4, -6).
TEST(Geometry, NegativeSizesStandardiseBeforeEveryQuery) {
    const Rect r(10, 20, -4, -6);
    expectRect(r.standardized(), 6, 14, 4, 6);
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.midY(), 17);
    EXPECT_EQ(r.width(), 4);
    EXPECT_TRUE(r.equalTo(Rect(6, 14, 4, 6)));
    EXPECT_TRUE(r.contains(Point{7, 15}));
    expectRect(r.offsetBy(1, 1), 7, 15, 4, 6);
}

// Null passes through inset, offset and integral unchanged, and a union with it gives the other
// rectangle back. It is empty, but not equal to the zero rectangle.
TEST(Geometry, NullRectangleComesFromDisjointIntersectionAndIsUnionIdentity) {
    const Rect a(0, 0, 10, 10), b(20, 20, 5, 5);
    const Rect none = a.intersection(b);
    EXPECT_TRUE(none.isNull());
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(a.intersects(b));
    EXPECT_EQ(none.width(), 0);
    EXPECT_TRUE(none.equalTo(Rect::null()));
    EXPECT_FALSE(none.equalTo(Rect::zero()));
    EXPECT_TRUE(none.insetBy(1, 1).isNull());
    EXPECT_TRUE(none.offsetBy(1, 1).isNull());
    EXPECT_TRUE(none.integral().isNull());
    expectRect(none.union_(b), 20, 20, 5, 5);
    expectRect(a.union_(Rect::null()), 0, 0, 10, 10);
    EXPECT_FALSE(none.contains(Point{}));
}

// Sharing only an edge gives a zero-width rectangle that is not null, so intersects() cannot be
// replaced by testing the intersection for null.
TEST(Geometry, TouchingRectanglesMeetInAZeroSizeRectangleWithoutIntersecting) {
    const Rect a(0, 0, 10, 10), b(10, 0, 10, 10);
    const Rect meet = a.intersection(b);
    EXPECT_FALSE(meet.isNull());
    expectRect(meet, 10, 0, 0, 10);
    EXPECT_FALSE(a.intersects(b));
    EXPECT_TRUE(a.intersects(Rect(9.5, 9.5, 1, 1)));
}

TEST(Geometry, InfiniteRectangleContainsEverything) {
    const Rect inf = Rect::infinite();
    EXPECT_TRUE(inf.isInfinite());
    EXPECT_FALSE(inf.isNull());
    EXPECT_TRUE(inf.contains(Point{1e300, -1e300}));
    expectRect(inf.intersection(Rect(1, 2, 3, 4)), 1, 2, 3, 4);
    EXPECT_TRUE(inf.integral().isInfinite());
    EXPECT_FALSE(Rect(0, 0, 1, 1).isInfinite());
}

// The near edges are rounded down and the far ones up. An empty rectangle at (1.2, 1.7) thus grows
// to 1 x 1, while one of zero width at x 3 keeps zero width, as both its sides are already whole.
TEST(Geometry, IntegralTakesTheSmallestEnclosingIntegerRectangle) {
    struct Row { Rect in; Rect out; };
    const std::vector<Row> rows = {
        {{0.5, 0.5, 1.2, 1.2}, {0, 0, 2, 2}},
        {{-0.5, -1.5, 1, 1}, {-1, -2, 2, 2}},
        {{2, 2, -1.5, -1.5}, {0, 0, 2, 2}},
        {{1, 1, 3, 3}, {1, 1, 3, 3}},
        {{1.2, 1.7, 0, 0}, {1, 1, 1, 1}},
        {{3, 4, 0, 2.5}, {3, 4, 0, 3}},
        {{0.1, 0.1, 0.8, 0.8}, {0, 0, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.in.origin.x << "," << row.in.origin.y);
        const Rect r = row.in.integral();
        expectRect(r, row.out.origin.x, row.out.origin.y, row.out.size.width, row.out.size.height);
    }
}

// Each side loses the inset twice: 5 from both sides of 10 leaves a zero size that is still a
// place, while 5.5 would leave -1 and gives null.
TEST(Geometry, InsetBeyondHalfTheSizeGivesNull) {
    expectRect(Rect(0, 0, 10, 6).insetBy(2, 1), 2, 1, 6, 4);
    expectRect(Rect(0, 0, 10, 6).insetBy(-1, -1), -1, -1, 12, 8);
    expectRect(Rect(0, 0, 10, 6).insetBy(5, 3), 5, 3, 0, 0);
    EXPECT_TRUE(Rect(0, 0, 10, 6).insetBy(5.5, 0).isNull());
}

// The far edges belong to the rectangle when it is asked about another rectangle but not when
// asked about a point, so it contains its equal yet not its own corner (10, 10).
TEST(Geometry, ContainsIsHalfOpen) {
    const Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.contains(Point{0, 0}));
    EXPECT_TRUE(r.contains(Point{9.999, 5}));
    EXPECT_FALSE(r.contains(Point{10, 5}));
    EXPECT_FALSE(r.contains(Point{5, 10}));
    EXPECT_TRUE(r.contains(Rect(0, 0, 10, 10)));
    EXPECT_TRUE(r.contains(Rect(2, 2, 3, 3)));
    EXPECT_FALSE(r.contains(Rect(8, 8, 3, 3)));
    EXPECT_FALSE(r.contains(Rect::null()));
}

// From the right-hand edge, 3 of 10 leaves the slice starting at x 7. An amount beyond the size,
// 20 of 4, is held to the whole rectangle and the remainder has no height.
TEST(Geometry, DividedSlicesFromTheGivenEdge) {
    const auto [slice, rest] = Rect(0, 0, 10, 4).divided(3, RectEdge::maxXEdge);
    expectRect(slice, 7, 0, 3, 4);
    expectRect(rest, 0, 0, 7, 4);
    const auto [all, none] = Rect(0, 0, 10, 4).divided(20, RectEdge::minYEdge);
    expectRect(all, 0, 0, 10, 4);
    EXPECT_EQ(none.height(), 0);
}

TEST(Geometry, DictionaryRepresentationRoundTrips) {
    const Rect r(1.5, -2, 3, 4);
    const ns::Value d = r.dictionaryRepresentation();
    EXPECT_EQ(d["Width"], ns::Value(3.0));
    auto back = Rect::make(d);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r);
    EXPECT_FALSE(Rect::make(ns::Value("nope")));
    // A dictionary lacking some of the keys is refused as a whole; the absent ones are not taken
    // as zero.
    EXPECT_FALSE(Rect::make(ns::Value(ns::Value::Dictionary{{"X", ns::Value(1.0)}})));
}

TEST(AffineTransform, StepsPrependSoTheLastAddedActsFirst) {
    // The scale acts first, taking (1, 1) to (2, 2), and the translation then gives (12, 2). The
    // other order would give x = 22.
    const AffineTransform t = AffineTransform::identity().translatedBy(10, 0).scaledBy(2, 2);
    const Point p = Point{1, 1}.applying(t);
    EXPECT_DOUBLE_EQ(p.x, 12);
    EXPECT_DOUBLE_EQ(p.y, 2);
    // concatenating applies the receiver first.
    const AffineTransform u = AffineTransform::makeScale(2, 2).concatenating(AffineTransform::makeTranslation(10, 0));
    EXPECT_EQ(u, t);
    const Point q = Point{1, 0}.applying(AffineTransform::makeRotation(M_PI / 2));
    EXPECT_NEAR(q.x, 0, 1e-12);
    EXPECT_NEAR(q.y, 1, 1e-12);
}

TEST(AffineTransform, InverseUndoesAndSingularStaysPut) {
    const AffineTransform t = AffineTransform::makeRotation(0.3).translatedBy(4, -2).scaledBy(3, 0.5);
    const Point p = Point{7, 9}.applying(t).applying(t.inverted());
    EXPECT_NEAR(p.x, 7, 1e-9);
    EXPECT_NEAR(p.y, 9, 1e-9);
    const AffineTransform singular = AffineTransform::makeScale(0, 2);
    // A scale of 0 in x has no inverse, and the transform comes back unchanged.
    EXPECT_EQ(singular.inverted(), singular);
    EXPECT_TRUE(t.concatenating(t.inverted()).a - 1 < 1e-12);
}

// A size may come out negative, as the height does here, and is not standardised. A 2 x 1
// rectangle given a quarter turn spans x -1 to 0 and y 0 to 2.
TEST(AffineTransform, SizesIgnoreTranslationAndRectsTakeTheBoundingBox) {
    const Size s = Size{2, 3}.applying(AffineTransform::makeTranslation(100, 100).scaledBy(2, -1));
    EXPECT_DOUBLE_EQ(s.width, 4);
    EXPECT_DOUBLE_EQ(s.height, -3);
    const Rect r = Rect(0, 0, 2, 1).applying(AffineTransform::makeRotation(M_PI / 2));
    EXPECT_NEAR(r.minX(), -1, 1e-12);
    EXPECT_NEAR(r.width(), 1, 1e-12);
    EXPECT_NEAR(r.height(), 2, 1e-12);
    EXPECT_TRUE(Rect::null().applying(AffineTransform::makeScale(2, 2)).isNull());
}
