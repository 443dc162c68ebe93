// Release-notes section styles by heading, and the section icon: its square, rim, symbol and
// the redraw of its symbol at a new backing scale.

#include "UpdateViewFixture.h"

#include "Updates/UpdateSectionIcon.h"
#include "Updates/UpdateSectionStyle.h"

#include <cmath>

namespace {

using namespace corvane;

// Scales the components back to steps of 255 and rounds each to the nearest, so 142/255 stored as
// a fraction compares equal to 142; a plain cast would cut 141.9999 down to 141. The colour must
// have four components, alpha last, since they are read by index.
std::vector<int> rgb255(const std::shared_ptr<const cg::Color>& c) {
    auto& k = c->components();
    return {int(std::lround(k[0] * 255)), int(std::lround(k[1] * 255)), int(std::lround(k[2] * 255)), int(std::lround(k[3] * 255))};
}

TEST(UpdateSectionStyle, EachKindHasItsTitleSymbolColoursAndBullet) {
    struct Case { std::string heading, title, symbol; std::vector<int> top, bottom; std::optional<std::string> bullet; };
    // The last two rows share symbol and gradient but part on the rest: an unknown heading keeps
    // its own text and gets a "circle.fill" bullet, while an empty one is titled "Release Notes"
    // and has no bullet. "Important" has none either, so std::nullopt is a valid result here.
    const std::vector<Case> cases{
        {"New Features", "New Features", "sparkles", {142, 183, 248, 255}, {79, 132, 215, 255}, "plus"},
        {"bug fixes", "Fixes", "ladybug.fill", {249, 144, 186, 255}, {207, 80, 138, 255}, "checkmark"},
        {"Changes & Improvements", "Changes and Improvements", "wrench.and.screwdriver.fill", {166, 166, 166, 255}, {128, 128, 128, 255}, "arrow.up"},
        {"Important", "Important", "megaphone.fill", {255, 184, 77, 255}, {240, 118, 22, 255}, std::nullopt},
        // Only whole headings count: a trailing colon makes it a heading shown as written.
        {"Fixes:", "Fixes:", "doc.text.fill", {172, 173, 248, 255}, {122, 119, 214, 255}, "circle.fill"},
        {"", "Release Notes", "doc.text.fill", {172, 173, 248, 255}, {122, 119, 214, 255}, std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.heading);
        const UpdateSectionStyle s(c.heading);
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.symbol, c.symbol);
        EXPECT_EQ(rgb255(s.colors.top), c.top);
        EXPECT_EQ(rgb255(s.colors.bottom), c.bottom);
        EXPECT_EQ(s.bullet, c.bullet);
        // The numbers above fix a colour only within a known space; the same components in another
        // RGB space would pass them and look different.
        EXPECT_EQ(s.colors.top->colorSpace(), cg::ColorSpace::sRGB());
        // Every symbol the styles name is drawn here.
        EXPECT_NE(ns::Image::systemSymbol(s.symbol), nullptr);
        if (s.bullet) {
            EXPECT_NE(ns::Image::systemSymbol(*s.bullet), nullptr);
        }
    }
    // A kind's colours are made once and shared.
    EXPECT_EQ(UpdateSectionStyle("Fixes:").colors.top, UpdateSectionStyle("Anything").colors.top);
}

// Adds nothing to the fixture but its name, which TEST_F uses as the name of the suite.
class SectionIcon : public updatetest::UpdateViewTest {};

TEST_F(SectionIcon, ASideOfTwentyGivesItsCornerSymbolSizeAndRim) {
    const UpdateSectionStyle style("New Features");
    // The corner of 6 is 0.3 of the side and the symbol's 10.4 points are 0.52 of it.
    auto icon = UpdateSectionIcon::make(style.symbol, style.colors, 20);
    EXPECT_EQ(icon->frame(), cg::Rect(0, 0, 20, 20));
    EXPECT_DOUBLE_EQ(icon->square->cornerRadius(), 6);
    EXPECT_EQ(icon->square->cornerCurve(), "continuous");
    ASSERT_EQ(icon->square->colors().size(), 2u);
    EXPECT_EQ(icon->square->colors()[0], style.colors.top);
    EXPECT_EQ(icon->square->shadowColor(), style.colors.bottom);
    ASSERT_NE(icon->image, nullptr);
    EXPECT_DOUBLE_EQ(icon->image->symbolConfiguration().pointSize.value_or(0), 10.4);
    ASSERT_TRUE(icon->edgeMask->path());
    // A stroke runs half inside and half outside its path. With a line of 0.5 the path is inset by
    // 0.25, giving 20 - 2 * 0.25 = 19.5 a side and a radius of 6 - 0.25 = 5.75, so the rim's outer
    // edge meets the edge of the square.
    EXPECT_EQ(icon->edgeMask->path()->boundingBox(), cg::Rect(0.25, 0.25, 19.5, 19.5));
    EXPECT_EQ(*icon->edgeMask->path(), cg::Path::roundedRect({0.25, 0.25, 19.5, 19.5}, 5.75, 5.75));
    EXPECT_DOUBLE_EQ(icon->edgeMask->lineWidth(), 0.5);
    EXPECT_EQ(icon->edge->mask(), icon->edgeMask);
    // The expected frame is worked out from the image's own size, so the check is of centring and
    // holds whatever the symbol measures.
    const cg::Size is = icon->image->size();
    EXPECT_EQ(icon->symbol->frame(), cg::Rect((20 - is.width) / 2, (20 - is.height) / 2, is.width, is.height));
    EXPECT_NE(icon->symbol->contentsImage(), nullptr);
    EXPECT_DOUBLE_EQ(icon->symbol->contentsScale(), 2);
    EXPECT_FALSE(icon->isAccessibilityElement());
    // Sublayers are listed from back to front: the rim has to lie over the square and the symbol
    // over both.
    EXPECT_EQ(icon->layer()->sublayers(), (std::vector<std::shared_ptr<ca::Layer>>{icon->square, icon->edge, icon->symbol}));
}

TEST_F(SectionIcon, AnUnknownSymbolLeavesTheSquareAndRim) {
    // A missing symbol is no failure of make: the icon still comes back, with a null image and an
    // empty symbol layer.
    auto icon = UpdateSectionIcon::make("no.such.symbol", UpdateSectionStyle("").colors, 20);
    EXPECT_EQ(icon->image, nullptr);
    EXPECT_EQ(icon->symbol->contentsImage(), nullptr);
    EXPECT_EQ(icon->square->frame(), cg::Rect(0, 0, 20, 20));
    EXPECT_TRUE(icon->edgeMask->path().has_value());
}

TEST_F(SectionIcon, MovingBetweenScalesRedrawsTheSymbol) {
    ns::Screen::Description retina, plain;
    plain.displayID = 2;
    // This screen begins at x = 1512, so the window is on it at x = 1700 and on the first screen
    // at x = 100.
    plain.frame = {1512, 0, 1920, 1080};
    plain.backingScaleFactor = 1;
    plain.builtIn = false;
    ns::Screen::setScreens({retina, plain});
    auto window = makeWindow({100, 100, 200, 100});
    auto icon = UpdateSectionIcon::make("ladybug.fill", UpdateSectionStyle("Fixes").colors, 20);
    // The icon learns of a new backing scale through its window, so it has to be in the view tree
    // before the window moves.
    window->contentView()->addSubview(icon);
    EXPECT_DOUBLE_EQ(icon->symbol->contentsScale(), 2);
    window->setFrameOrigin({1700, 300});
    window->screenMayHaveChanged();
    EXPECT_DOUBLE_EQ(window->backingScaleFactor(), 1);
    EXPECT_DOUBLE_EQ(icon->symbol->contentsScale(), 1);
    window->setFrameOrigin({100, 300});
    // The way back is tested too, so a redraw that worked only once or only downwards would fail.
    window->screenMayHaveChanged();
    EXPECT_DOUBLE_EQ(icon->symbol->contentsScale(), 2);
}

} // namespace
