/*
 * Checks path geometry through its visible results: bounding boxes, point containment, the current
 * point and the effect of transforms. Each test builds a small path from shapes or segments whose
 * answers can be worked out by hand. Tolerances appear where curves approximate arcs or where
 * extremes have to be computed, and exact comparison is kept for straight edges.
 */
#include "CoreGraphics/Path.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cg;

TEST(Path, EllipseBoxesAndContainment) {
    const Path p = Path::ellipse(Rect(0, 0, 20, 10));
    const Rect box = p.boundingBoxOfPath();
    EXPECT_NEAR(box.minX(), 0, 1e-9);
    EXPECT_NEAR(box.maxY(), 10, 1e-9);
    EXPECT_TRUE(p.contains(Point{10, 5}));
    // (1, 1) is inside the bounding box but outside the ellipse: 0.9² + 0.8² = 1.45, which is more
    // than 1.
    EXPECT_FALSE(p.contains(Point{1, 1}));
    EXPECT_FALSE(p.isEmpty());
    EXPECT_TRUE(Path().boundingBox().isNull());
}

TEST(Path, RoundedRectClearsItsCornersAndClampsRadii) {
    const Path p = Path::roundedRect(Rect(0, 0, 40, 20), 8, 8);
    // The corner circle has its centre at (8, 8) and radius 8, and (0.5, 0.5) is about 10.6 away
    // from it. At x = 8 the straight edge has begun, so a point just inside it counts.
    EXPECT_FALSE(p.contains(Point{0.5, 0.5}));
    EXPECT_TRUE(p.contains(Point{8, 0.5}));
    EXPECT_TRUE(p.contains(Point{20, 10}));
    // Radii past half the side behave as half the side: a capsule.
    const Path capsule = Path::roundedRect(Rect(0, 0, 40, 20), 50, 50);
    EXPECT_FALSE(capsule.contains(Point{1, 10 + 9}));
    EXPECT_TRUE(capsule.contains(Point{10, 10}));
    Rect r;
    EXPECT_TRUE(Path::roundedRect(Rect(1, 2, 3, 4), 0, 0).isRect(&r));
    EXPECT_EQ(r, Rect(1, 2, 3, 4));
    CornerRadii radii;
    radii.maxXMaxY = 10;
    Path one;
    one.addRoundedRect(Rect(0, 0, 20, 20), radii);
    // Setting one radius must round that corner and no other. (19.5, 19.5) is about 13.4 from the
    // corner's centre at (10, 10), past the radius of 10.
    EXPECT_FALSE(one.contains(Point{19.5, 19.5}));
    EXPECT_TRUE(one.contains(Point{0.5, 19.5}));
}

TEST(Path, ControlPointsWidenTheBoundingBoxButNotThePathBox) {
    Path p;
    p.move({0, 0});
    // The end point comes first, then the two control points. Both controls have y = 10, so the
    // curve peaks at t = 0.5 with y = 2 * 3/8 * 10 = 7.5, while the box around the control points
    // reaches 10.
    p.addCurve({10, 0}, {0, 10}, {10, 10});
    EXPECT_NEAR(p.boundingBox().height(), 10, 1e-9);
    EXPECT_NEAR(p.boundingBoxOfPath().height(), 7.5, 1e-6);
}

TEST(Path, ArcsEndOnTheCircleInTheirDirection) {
    Path p;
    p.addArc({0, 0}, 10, 0, M_PI / 2, false);
    auto end = p.currentPoint();
    ASSERT_TRUE(end);
    EXPECT_NEAR(end->x, 0, 1e-9);
    EXPECT_NEAR(end->y, 10, 1e-9);
    Path cw;
    cw.addArc({0, 0}, 10, 0, M_PI / 2, true);  // the long way round, through negative y
    EXPECT_NEAR(cw.boundingBoxOfPath().minY(), -10, 0.05);
    Path close;
    close.move({1, 1});
    close.addLine({5, 1});
    close.closeSubpath();
    // Closing moves the current point back to where the subpath started, not to the last line's
    // end.
    EXPECT_EQ(*close.currentPoint(), (Point{1, 1}));
}

TEST(Path, TransformsApplyAsPointsAreAdded) {
    const AffineTransform t = AffineTransform::makeTranslation(5, 5);
    const Path p = Path::rect(Rect(0, 0, 2, 2), &t);
    EXPECT_EQ(p.boundingBox(), Rect(5, 5, 2, 2));
    EXPECT_EQ(p.copy(AffineTransform::makeScale(2, 2)).boundingBox(), Rect(10, 10, 4, 4));
    // The transform moves the path, not the point: the rectangle becomes 5 to 7 and holds (6, 6).
    // Moving the point would give (11, 11), outside 0 to 2.
    EXPECT_TRUE(Path::rect(Rect(0, 0, 2, 2)).contains(Point{6, 6}, PathFillRule::winding, &t));
}

TEST(Path, EvenOddLeavesTheInnerHoleOfNestedRects) {
    Path p;
    p.addRect(Rect(0, 0, 10, 10));
    p.addRect(Rect(3, 3, 4, 4));
    // Both rectangles run in the same direction, so the centre has winding number 2: non-zero is
    // inside, while an even count is outside.
    EXPECT_TRUE(p.contains(Point{5, 5}, PathFillRule::winding));
    EXPECT_FALSE(p.contains(Point{5, 5}, PathFillRule::evenOdd));
    EXPECT_TRUE(p.contains(Point{1, 1}, PathFillRule::evenOdd));
}
