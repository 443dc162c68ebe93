#include "PageDots/PageDotsGrip.h"
#include "PageDots/PageDotsScrub.h"
#include "PageDots/PageDotsTuning.h"
#include "PageDots/PageDotsVelocity.h"

#include "Foundation/UserDefaults.h"
#include "support/FreshTunables.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using namespace corvane;
namespace scrub = corvane::PageDotsScrub;

TEST(PageDotsScrub, WindowStartShowsThePageWithOneMarginSlot)
{
    struct Row {
        long count;
        double start, page, expected;
    };
    const std::vector<Row> rows = {
        {0, 0, 0, 0}, {0, 3, 2, 0}, {-2, 0, 1, 0},
        // One page, or three, never move the window.
        {1, 0, 0, 0}, {1, 0, 5, 0}, {3, 0, 2, 0}, {3, 0, 0, 0},
        // Six pages (the worked examples).
        {6, 0, 3, 1}, {6, 1, 5, 2}, {6, 2, 0, 0}, {6, 1, 2, 1},
        {6, 0, 2, 0}, {6, 2, 4, 2},
        // A fractional page (a spring on its way) past the middle moves the window.
        {6, 0, 2.5, 0.5}, {6, 0, 2.75, 0.75}, {10, 3, 9, 6},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.count << " pages, start " << r.start << ", page " << r.page);
        EXPECT_DOUBLE_EQ(scrub::windowStart(r.count, r.start, r.page), r.expected);
    }
}

TEST(PageDotsScrub, DotSizesFollowTheirRulesInOrder)
{
    struct Row {
        long count;
        double start;
        std::vector<double> sizes;
    };
    const std::vector<Row> rows = {
        {6, 0, {1, 1, 1, 0.5, 0, 0}},
        {6, 1, {0, 0.5, 1, 1, 0.5, 0}},
        {6, 2, {0, 0, 0.5, 1, 1, 1}},
        // The first dot at start 0.5 is 0.5 by its own rule, not 0.25 by the margin rule.
        {6, 0.5, {0.5, 0.75, 1, 0.75, 0.25, 0}},
        {4, 0, {1, 1, 1, 1}},
        {3, 0, {1, 1, 1}},
    };
    for (const auto& r : rows) {
        for (std::size_t i = 0; i < r.sizes.size(); ++i) {
            SCOPED_TRACE(testing::Message() << r.count << " pages, start " << r.start << ", page " << i);
            EXPECT_DOUBLE_EQ(scrub::dotScale(static_cast<long>(i), r.count, r.start), r.sizes[i]);
        }
    }
}

TEST(PageDotsScrub, EasingFollowsTheCurveAndIsNeverNegative)
{
    const std::vector<std::pair<double, double>> samples = {
        {0.1, 0.0293}, {0.25, 0.3379}, {0.5, 0.6169}, {0.75, 0.8233}, {0.9, 0.9319}, {0.01, 0.0033}};
    for (const auto& [size, scale] : samples) {
        SCOPED_TRACE(size);
        EXPECT_NEAR(scrub::eased(size), scale, 0.00005);
    }
    EXPECT_GT(scrub::eased(0.01), 0);
    EXPECT_EQ(scrub::eased(0), 0);
    EXPECT_EQ(scrub::eased(-1), 0);
    EXPECT_EQ(scrub::eased(1), 1);
    EXPECT_EQ(scrub::eased(7), 1);
    EXPECT_EQ(scrub::eased(std::nan("")), 0);
}

TEST(PageDotsScrub, VisiblePagesSkipEmptyDotsAndSingleRows)
{
    EXPECT_TRUE(scrub::visiblePages(1, {0}).empty());
    EXPECT_TRUE(scrub::visiblePages(0, {0}).empty());
    EXPECT_EQ(scrub::visiblePages(2, {0}), (std::vector<long>{0, 1}));
    // Six pages at start 1: the ends have size 0 and are not drawn.
    EXPECT_EQ(scrub::visiblePages(6, {1}), (std::vector<long>{1, 2, 3, 4}));
    EXPECT_EQ(scrub::visiblePages(6, {0}), (std::vector<long>{0, 1, 2, 3}));
    // The union over a run, ascending and without repeats.
    EXPECT_EQ(scrub::visiblePages(6, {0, 0.5, 1}), (std::vector<long>{0, 1, 2, 3, 4}));
}

TEST(PageDotsScrub, SpringRunsStopWhenSettledOrAfterASecond)
{
    // Settled from the start: exactly one sample.
    const PageDotsSpring still{2, 0, 2, 100};
    EXPECT_EQ(scrub::sampleStarts(still, 6, 0), (std::vector<double>{0}));

    // A spring that never settles within a second (a huge throw) stops after tau = 121/120.
    const PageDotsSpring wild{0, 1e25, 5, 100};
    EXPECT_EQ(scrub::sampleStarts(wild, 6, 0).size(), 122u);

    // An ordinary change from page 0 to 3 over six pages ends settled on the window for page 3,
    // and stays at start 0 until the spring passes page 2.
    const PageDotsSpring change{0, 0, 3, 100};
    const auto starts = scrub::sampleStarts(change, 6, 0);
    EXPECT_EQ(starts.back(), 1);
    EXPECT_LT(starts.size(), 122u);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const double position = change.position(100 + static_cast<double>(i) / 120);
        if (position <= 2) {
            EXPECT_EQ(starts[i], 0) << "sample " << i;
        }
    }
    EXPECT_EQ(scrub::sampleStarts(change, 0, 4), (std::vector<double>(starts.size(), 0)));

    // A run's start between samples is interpolated; before and after it holds the ends.
    const std::vector<double> run = {0, 0.5, 1};
    EXPECT_EQ(scrub::runStart(run, 10, 0.5, 9), 0);
    EXPECT_DOUBLE_EQ(scrub::runStart(run, 10, 0.5, 10.25), 0.25);
    EXPECT_EQ(scrub::runStart(run, 10, 0.5, 11), 1);
    EXPECT_EQ(scrub::runStart(run, 10, 0.5, 50), 1);
    EXPECT_EQ(scrub::runStart({}, 10, 0.5, 10.25), 0);
}

TEST(PageDotsScrub, ScrubStepsGoStraightOverFullDotsAndPacedBeyondThem)
{
    struct Row {
        const char* what;
        double offset;
        long page, start, count;
        scrub::Step expected;
    };
    const std::vector<Row> rows = {
        // Ten pages, start 3, page 4, the pointer one pitch right of the window's end.
        {"one pitch past the end", 3, 4, 3, 10, {8, 0.390625}},
        // Over a full dot: straight there.
        {"over a full dot", 0.5, 4, 3, 10, {5, std::nullopt}},
        // The offset is limited: far right heads at most two pages past the window.
        {"far right", 50, 4, 3, 10, {8, 1 / std::pow(1.6, 4.5)}},
        {"nothing left of the first page", -0.5, 1, 0, 10, {1, std::nullopt}},
        // Three pages, the pointer far left: no pace while the page is 0 or 1, then halves.
        {"three pages far left from page 0", -10, 0, 0, 3, {0, std::nullopt}},
        {"three pages far left from page 1", -10, 1, 0, 3, {0, std::nullopt}},
        {"three pages far left from page 2", -10, 2, 0, 3, {0, 1.0 / 8}},
        {"three pages just left from page 2", -2.9, 2, 0, 3, {0, 1 / std::pow(2.0, 1.4)}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const auto step = scrub::step(r.offset, r.page, r.start, r.count);
        EXPECT_EQ(step.target, r.expected.target);
        ASSERT_EQ(step.period.has_value(), r.expected.period.has_value());
        if (step.period) {
            EXPECT_NEAR(*step.period, *r.expected.period, 1e-12);
        }
    }
}

TEST(PageDotsScrub, FullSlotsBeyondAndPressedPages)
{
    // Ten pages at start 3: pages 4 and 5 are full, 3 and 6 margins.
    EXPECT_FALSE(scrub::isFull(3, 3, 10));
    EXPECT_TRUE(scrub::isFull(4, 3, 10));
    EXPECT_TRUE(scrub::isFull(5, 3, 10));
    EXPECT_FALSE(scrub::isFull(6, 3, 10));
    // At the last start the last page is full; at start 0 the first is.
    EXPECT_TRUE(scrub::isFull(9, 6, 10));
    EXPECT_TRUE(scrub::isFull(0, 0, 10));
    EXPECT_FALSE(scrub::isFull(3, 0, 10));

    EXPECT_FALSE(scrub::isBeyond(4.5, 3, 10));
    EXPECT_TRUE(scrub::isBeyond(3.2, 3, 10));
    EXPECT_FALSE(scrub::isBeyond(-0.5, 0, 10));
    EXPECT_TRUE(scrub::isBeyond(8, 3, 10));
    EXPECT_FALSE(scrub::isBeyond(11, 6, 10));

    // The page under a press, whatever its size; none outside the window.
    EXPECT_EQ(scrub::pressedPage(0.2, 3, 10), 5);
    EXPECT_EQ(scrub::pressedPage(-1.9, 3, 10), 3);
    EXPECT_EQ(scrub::pressedPage(-2.1, 3, 10), std::nullopt);
    EXPECT_EQ(scrub::pressedPage(2.5, 0, 2), std::nullopt);
    EXPECT_EQ(scrub::pressedPage(1e300, 0, 10), std::nullopt);
}

TEST(PageDotsScrub, FeedbackKindsOffsetsTowardAndFlicks)
{
    for (long count = 0; count <= 4; ++count) {
        for (long page = 0; page < std::max(count, 1L); ++page) {
            EXPECT_EQ(scrub::feedback(page, 0, count), PageDotsFeedback::selection);
        }
    }
    EXPECT_EQ(scrub::feedback(0, 0, 10), PageDotsFeedback::end);
    EXPECT_EQ(scrub::feedback(9, 6, 10), PageDotsFeedback::end);
    EXPECT_EQ(scrub::feedback(3, 3, 10), PageDotsFeedback::jog);
    EXPECT_EQ(scrub::feedback(4, 3, 10), PageDotsFeedback::selection);
    EXPECT_EQ(rawValue(PageDotsFeedback::jog), "jog");
    EXPECT_EQ(pageDotsFeedback("end"), PageDotsFeedback::end);
    EXPECT_EQ(pageDotsFeedback("End"), std::nullopt);

    EXPECT_DOUBLE_EQ(scrub::offset(1.5, 0, 20, 30), 1);
    EXPECT_DOUBLE_EQ(scrub::offset(3, 1.5, 20, 30), 2.5);
    EXPECT_EQ(scrub::toward(3, 7), 4);
    EXPECT_EQ(scrub::toward(3, 0), 2);
    EXPECT_EQ(scrub::toward(3, 3), 3);

    const double threshold = 800.0 / 14;
    EXPECT_EQ(scrub::flickTarget(6, 60, threshold), 5);
    EXPECT_EQ(scrub::flickTarget(6, -60, threshold), 0);
    EXPECT_EQ(scrub::flickTarget(6, threshold, threshold), std::nullopt);
    EXPECT_EQ(scrub::flickTarget(1, 1000, threshold), std::nullopt);
}

TEST(PageDotsVelocity, ReadsRecentSamplesAndZeroAfterAPause)
{
    // Times are binary fractions so the 0.05 s and 0.1 s limits compare exactly.
    PageDotsVelocity v;
    EXPECT_EQ(v.value(0), 0);
    v.add(1.0, 0);
    v.add(1.03125, 10);
    v.add(1.0625, 30);
    // Only the samples within 0.05 s of the last one count.
    EXPECT_DOUBLE_EQ(v.value(1.0625), (30 - 10) / 0.03125);
    // More than 0.05 s after the last sample: standing still.
    EXPECT_EQ(v.value(1.125), 0);
    // Samples more than 0.1 s old fall away.
    v.add(1.125, 40);
    ASSERT_EQ(v.samples.size(), 3u);
    EXPECT_EQ(v.samples.front().time, 1.03125);
    EXPECT_EQ(v.value(1.125), 0);
    v.add(1.140625, 50);
    EXPECT_EQ(v.samples.front().time, 1.0625);
    EXPECT_DOUBLE_EQ(v.value(1.140625), (50 - 40) / 0.015625);
}

TEST(PageDotsGrip, BandAroundTheSlotsOnDevicePixels)
{
    EXPECT_EQ(PageDotsGrip::rect(1, 20, 1, {100, 50}, 2), std::nullopt);
    EXPECT_EQ(PageDotsGrip::rect(4, 20, 1, {100, 50}, 2), cg::Rect(54.5, 35, 91, 30));
    EXPECT_EQ(PageDotsGrip::rect(2, 20, 1, {100, 50}, 1), cg::Rect(74, 35, 52, 30));
    EXPECT_EQ(PageDotsGrip::height(1, 2), 30);
    EXPECT_EQ(PageDotsGrip::height(1.01, 1), 30);
    EXPECT_EQ(PageDotsGrip::height(1.02, 1), 31);
}

TEST(PageDotsTuning, OutOfBoundsValuesFallBackToTheDefaults)
{
    test::TempHome home;
    test::FreshTunables fresh;
    auto defaults = ns::UserDefaults::standard();
    defaults->set("corvane.pageDotsGrip", 9.0);
    defaults->set("corvane.pageDotsHold", 0.01);
    defaults->set("corvane.pageDotsTravel", 28);
    defaults->set("corvane.pageDotsStep", 401);
    defaults->set("corvane.pageDotsFlick", 1400);
    EXPECT_EQ(PageDotsTuning::grip(), 1);
    EXPECT_EQ(PageDotsTuning::hold(), 0.15);
    EXPECT_EQ(PageDotsTuning::travel(), 2);
    EXPECT_EQ(PageDotsTuning::step(), 30);
    EXPECT_EQ(PageDotsTuning::flick(), 100);
    // Read once per process: a later change is not seen.
    defaults->set("corvane.pageDotsTravel", 14);
    EXPECT_EQ(PageDotsTuning::travel(), 2);
}
