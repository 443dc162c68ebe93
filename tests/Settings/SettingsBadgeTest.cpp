// The sidebar's count badge: hidden below 1, a 17-point circle for one digit, a wider capsule
// for grouped counts, red with white text, and transparent to clicks.

#include "SettingsFixture.h"

#include "Settings/SettingsBadge.h"

#include <algorithm>
#include <cmath>

namespace {

using corvane::SettingsBadge;
using settingstest::SettingsTest;

class Badge : public SettingsTest {};

TEST_F(Badge, ItShowsOnlyForACountOfOneOrMoreAndSizesToItsText) {
    auto badge = SettingsBadge::make();
    EXPECT_TRUE(badge->isHidden());
    EXPECT_EQ(badge->count(), 0);
    EXPECT_FALSE(badge->isAccessibilityElement());
    EXPECT_TRUE(badge->wantsLayer());
    struct Case { std::int64_t count; bool hidden; const char* text; };
    const std::vector<Case> cases{{0, true, "0"}, {-4, true, "-4"}, {1, false, "1"}, {1000, false, "1,000"}, {0, true, "0"}};
    for (const auto& c : cases) {
        badge->setCount(c.count);
        EXPECT_EQ(badge->isHidden(), c.hidden) << c.count;
        EXPECT_EQ(badge->text().string(), c.text);
    }
    // One digit: the text's width + 9 rounded up, at least 17 (17 or 18 with this system's
    // font), as tall as wide within a point.
    badge->setCount(1);
    const cg::Size one = badge->intrinsicContentSize();
    EXPECT_EQ(one.height, 17);
    EXPECT_EQ(one.width, std::max<cg::Float>(17, std::ceil(ns::size(badge->text()).width + 9)));
    EXPECT_LE(one.width, 18);
    badge->setCount(1000);
    const cg::Size wide = badge->intrinsicContentSize();
    EXPECT_GT(wide.width, wide.height);
    EXPECT_EQ(wide.height, 17);
    EXPECT_EQ(wide.width, std::ceil(ns::size(badge->text()).width + 9));
    // The same count again changes nothing.
    const int invalidations = badge->intrinsicContentSizeInvalidations();
    badge->setCount(1000);
    EXPECT_EQ(badge->intrinsicContentSizeInvalidations(), invalidations);
}

TEST_F(Badge, ClicksPassThroughToTheRowBelow) {
    auto row = std::make_shared<appkittest::RecordingView>("row", cg::Rect{0, 0, 200, 38}, log, true);
    content->addSubview(row);
    auto badge = SettingsBadge::make();
    badge->setCount(3);
    badge->setFrame({160, 10, 17, 17});
    row->addSubview(badge);
    EXPECT_EQ(row->hitTest(badge->convertTo(cg::Point{8, 8}, content.get())), row);
    click(*badge, {8, 8});
    EXPECT_EQ(*log, (appkittest::Log{"row.down", "row.up"}));
}

TEST_F(Badge, ItDrawsARedCapsuleWithWhiteDigits) {
    auto badge = SettingsBadge::make();
    badge->setCount(1000);
    const cg::Size s = badge->intrinsicContentSize();
    badge->setFrame({40, 40, s.width, s.height});
    content->addSubview(badge);
    dispatch::mainLoop().runUntilIdle();
    auto shot = window->snapshot();
    ASSERT_NE(shot, nullptr);
    auto image = shot->makeImage();
    const double scale = window->backingScaleFactor(), height = window->frame().size.height;
    const cg::Rect f = badge->convertTo(badge->bounds(), nullptr);
    const auto px = [&](double x, double y) { return image->pixel(std::size_t(x * scale), std::size_t((height - y) * scale)).value(); };
    // Red at the left end of the capsule, beside the text.
    const auto red = px(f.minX() + 4, f.midY());
    EXPECT_GT(red[0], 0.8);
    EXPECT_LT(red[1], 0.4);
    // White digits somewhere in the middle; the window shows at the rounded corners.
    double whitest = 0;
    for (double x = f.minX() + 6; x < f.maxX() - 6; x += 0.5) whitest = std::max(whitest, double(px(x, f.midY())[1]));
    EXPECT_GT(whitest, 0.8);
    const auto corner = px(f.minX() + 0.5, f.maxY() - 0.5);
    EXPECT_LT(corner[0] - corner[1], 0.3);
    EXPECT_TRUE(window->writeSnapshotPNG(settingstest::picturePath("settings-badge.png")));
}

} // namespace
