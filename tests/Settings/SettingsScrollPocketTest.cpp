// The pane's scroll-edge effect: its look for each offset and display option, the layers it
// sets from that look at 1x and 2x, where its clicks land, and how it goes quietly without the
// private backdrop layer or blur filter.

#include "SettingsFixture.h"

#include "Settings/SettingsScrollPocket.h"

#include "AppKit/ClipView.h"
#include "AppKit/ScrollView.h"
#include "AppKit/VisualEffectView.h"
#include "ObjC/Runtime.h"
#include "Platform/PrivateCA.h"
#include "QuartzCore/Filter.h"

#include <limits>

namespace {

using corvane::DisplayOptions;
using corvane::SettingsPocketEdge;
using corvane::SettingsPocketLook;
using corvane::SettingsScrollPocket;

// Both parameters are plain bools, so a swapped call still compiles: reduce transparency comes
// first, increase contrast second.
DisplayOptions with(bool reduceTransparency, bool increaseContrast) {
    DisplayOptions o;
    o.reduceTransparency = reduceTransparency;
    o.increaseContrast = increaseContrast;
    return o;
}

// One row of the table below. The braces for `look` fill progress, blur radius, fade shift, fade
// opacity and the hard flag, in that order.
struct LookCase {
    const char* name;
    SettingsPocketEdge edge;
    DisplayOptions options;
    double offset;
    SettingsPocketLook look;
};

TEST(SettingsScrollPocket, LooksFollowTheOffsetAndTheDisplayOptions) {
    const auto preview = SettingsPocketEdge::withPreview();
    const auto plain = SettingsPocketEdge::withoutPreview();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<LookCase> cases = {
        {"at rest", preview, {}, 0, {0, 0, 0, 0, false}},
        {"pulled past the top", preview, {}, -30, {0, 0, 0, 0, false}},
        {"not a number", preview, {}, nan, {0, 0, 0, 0, false}},
        {"infinitely far", preview, {}, inf, {0, 0, 0, 0, false}},
        {"halfway", preview, {}, 4, {0.5, 0.5, 0, 0.225, false}},
        {"full", preview, {}, 8, {1, 1, 0, 0.45, false}},
        {"far past full", preview, {}, 400, {1, 1, 0, 0.45, false}},
        {"opaque fade from the first point", plain, {}, 2, {0.25, 2.25 * 0.25, 7 * 0.25, 1, false}},
        {"plain at rest keeps the opaque fade", plain, {}, 0, {0, 0, 0, 1, false}},
        {"reduce transparency drops only the blur", preview, with(true, false), 4, {0.5, 0, 0, 0.225, false}},
        {"reduce transparency, plain edge", plain, with(true, false), 8, {1, 0, 7, 1, false}},
        {"increase contrast is hard and opaque", preview, with(false, true), 4, {0.5, 0, 0, 1, true}},
        {"increase contrast with the plain edge", plain, with(true, true), 8, {1, 0, 0, 1, true}},
    };
    // When both options are on, increase contrast wins: the last row expects no shift and a hard
    // edge, where reduce transparency alone keeps the plain edge's shift of 7.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto look = SettingsScrollPocket::lookFor(c.edge, c.options, c.offset);
        // A NaN compares unequal to everything, itself included, so the "not a number" row passes
        // only if `lookFor` turns the offset into real zeros before it scales anything.
        EXPECT_DOUBLE_EQ(look.progress, c.look.progress);
        EXPECT_DOUBLE_EQ(look.blurRadius, c.look.blurRadius);
        EXPECT_DOUBLE_EQ(look.fadeShift, c.look.fadeShift);
        EXPECT_DOUBLE_EQ(look.fadeOpacity, c.look.fadeOpacity);
        EXPECT_EQ(look.hard, c.look.hard);
    }
}

// The row count is the blur depth times half the scale, with that factor held between 0.25 and 2.
// The preview blur is 96 points deep, so scale 1 gives 96 × 0.5 = 48 rows, scale 8 stops at 96 × 2
// = 192 and scale 0.1 stops at 96 × 0.25 = 24.
TEST(SettingsScrollPocket, MaskRowsAndDepthFollowTheEdge) {
    const auto preview = SettingsPocketEdge::withPreview();
    const auto plain = SettingsPocketEdge::withoutPreview();
    EXPECT_EQ(preview.maskRows(1), 48);
    EXPECT_EQ(preview.maskRows(2), 96);
    EXPECT_EQ(preview.maskRows(8), 192);    // at most two rows a point
    EXPECT_EQ(preview.maskRows(0.1), 24);   // at least a row every four points
    // Even a blur of no depth keeps one row, because a count of zero would make `blurMaskImage`
    // return null.
    SettingsPocketEdge thin = plain;
    thin.blurDepth = 0;
    EXPECT_EQ(thin.maskRows(2), 1);
    // The depth is that of the deeper part. The preview edge's blur of 96 exceeds its fade of 83,
    // while the plain edge's fade of 71 exceeds its blur of 56.
    EXPECT_EQ(preview.depth(), 96);
    EXPECT_EQ(plain.depth(), 71);   // 64 of fade and 7 of shift
}

// The curve stays at 0 up to 0.1, climbs to 0.15 at 0.35 and reaches 1 at 0.8. The ramp image
// stores its inverse as opacity, so the two run in opposite directions: curve 0 is an opaque row
// and curve 1 a clear one.
TEST(SettingsScrollPocket, TheFadeCurveRampAndBlurMaskRunFromTheEdgeDown) {
    EXPECT_EQ(SettingsScrollPocket::fadeCurve(-1), 0);
    EXPECT_EQ(SettingsScrollPocket::fadeCurve(0.1), 0);
    EXPECT_NEAR(SettingsScrollPocket::fadeCurve(0.35), 0.15, 1e-12);
    EXPECT_NEAR(SettingsScrollPocket::fadeCurve(0.225), 0.075, 1e-12);   // halfway up the first segment
    EXPECT_NEAR(SettingsScrollPocket::fadeCurve(0.8), 1, 1e-12);
    EXPECT_EQ(SettingsScrollPocket::fadeCurve(0.95), 1);
    // The curve must never fall as x grows, or the fade would show a band. The small allowance
    // covers rounding where two neighbours are equal.
    for (double x = 0; x < 1; x += 0.01)
        EXPECT_LE(SettingsScrollPocket::fadeCurve(x), SettingsScrollPocket::fadeCurve(x + 0.01) + 1e-12) << x;

    const auto ramp = SettingsScrollPocket::rampImage();
    ASSERT_NE(ramp, nullptr);
    // Comparing shared pointers compares identity, so this asks for one cached image and not
    // merely an equal one.
    EXPECT_EQ(ramp, SettingsScrollPocket::rampImage());
    EXPECT_EQ(ramp->width(), 1u);
    EXPECT_EQ(ramp->height(), 128u);
    // A row holds one two-byte pixel but is padded to 16 bytes, so row i starts at byte i × 16 and
    // its opacity is the byte after that.
    EXPECT_EQ(ramp->bytesPerRow(), 16u);
    EXPECT_EQ(ramp->bitsPerPixel(), 16u);
    const auto* bytes = ramp->dataProvider()->bytePointer();
    EXPECT_EQ(bytes[1], 255);              // opaque against the solid part
    EXPECT_EQ(bytes[127 * 16 + 1], 0);     // clear at the bottom of the fade
    // Each row samples the curve at its centre, hence 64.5 / 128 and not 64 / 128.
    EXPECT_EQ(bytes[64 * 16 + 1], 255 - std::lround(SettingsScrollPocket::fadeCurve(64.5 / 128) * 255));
    // The first byte of the pixel stays zero in every row, so the opacity byte alone carries the
    // shape.
    for (int i = 0; i < 128; ++i) EXPECT_EQ(bytes[i * 16], 0) << i;

    // Full strength over the hold (a third of the band), then down to none.
    const auto mask = SettingsScrollPocket::blurMaskImage(96, 32.0 / 96);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask, SettingsScrollPocket::blurMaskImage(96, 32.0 / 96));
    // The cache must tell row counts apart even when the hold fraction is the same, or a window
    // moved to another scale would keep the mask of the old one.
    EXPECT_NE(mask, SettingsScrollPocket::blurMaskImage(48, 32.0 / 96));
    EXPECT_EQ(mask->height(), 96u);
    const auto* m = mask->dataProvider()->bytePointer();
    EXPECT_EQ(m[1], 255);
    // Row 31 is the last of the 32 held rows. Its centre, 31.5 / 96, is still short of a third,
    // and by row 40 the strength has begun to drop.
    EXPECT_EQ(m[31 * 16 + 1], 255);
    EXPECT_LT(m[40 * 16 + 1], 255);
    EXPECT_LE(m[95 * 16 + 1], 1);
    EXPECT_EQ(SettingsScrollPocket::blurMaskImage(0, 0), nullptr);
}

// Puts a 420 by 300 scroll view into the fixture's content. Tests call `update` with an offset of
// their choice, so most of them never need to scroll anything.
class ScrollPocket : public settingstest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        scroll = std::make_shared<ns::ScrollView>(cg::Rect{0, 0, 420, 300});
        content->addSubview(scroll);
    }
    void TearDown() override {
        objc::unhideAll();
        ca::Filter::resetTypes();
        DisplayOptions::standIn(std::nullopt);
        SettingsTest::TearDown();
    }
    // `install` has to come first, since `layout` places the views it adds. The result is kept by
    // the caller so that the views can be inspected afterwards.
    std::shared_ptr<SettingsScrollPocket> install(const SettingsPocketEdge& edge) {
        auto pocket = SettingsScrollPocket::make(edge);
        pocket->install(*scroll);
        pocket->layout(*scroll);
        return pocket;
    }
    std::shared_ptr<ns::ScrollView> scroll;
};

TEST_F(ScrollPocket, InstallingSwitchesTheSystemEdgeOffAndWrapsTheClipView) {
    const auto pocket = install(SettingsPocketEdge::withPreview());
    EXPECT_EQ(scroll->allowedPocketEdges(), 0);
    const auto& subviews = scroll->subviews();
    // Gives a view's index among the subviews, where a later index draws on top. A view that is
    // not there yields the subview count.
    const auto at = [&](const std::shared_ptr<ns::View>& v) { return std::find(subviews.begin(), subviews.end(), v) - subviews.begin(); };
    // The capture view sits directly below the clip view and the pocket directly above it. The
    // capture therefore takes in what lies behind the content, and the pocket can replay that over
    // the content.
    EXPECT_EQ(at(pocket->capture()) + 1, at(scroll->contentView()));
    EXPECT_EQ(at(pocket->pocket()) - 1, at(scroll->contentView()));
    // The scroll view is flipped: both views cover its top strip.
    EXPECT_EQ(pocket->pocket()->frame(), (cg::Rect{0, 0, 420, 96}));
    EXPECT_EQ(pocket->capture()->frame(), (cg::Rect{0, 0, 420, 96}));

    // Each pocket replays its own capture group.
    const auto other = SettingsScrollPocket::make(SettingsPocketEdge::withPreview());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(pocket->capture()->group().rfind("gg.velk.corvane.settings.pocket-", 0), 0u);
    EXPECT_NE(pocket->capture()->group(), other->capture()->group());
    EXPECT_EQ(pocket->capture()->layer()->value("groupName"), ns::Any(pocket->capture()->group()));
    EXPECT_EQ(pocket->pocket()->replay()->value("groupName"), ns::Any(pocket->capture()->group()));
    EXPECT_EQ(pocket->capture()->layer()->value("captureOnly"), ns::Any(true));
}

TEST_F(ScrollPocket, AtRestOnlyTheHitStripRemains) {
    const auto pocket = install(SettingsPocketEdge::withPreview());
    dispatch::mainLoop().runUntilIdle();
    const auto& p = *pocket->pocket();
    EXPECT_TRUE(pocket->capture()->isHidden());
    EXPECT_TRUE(p.blur()->isHidden());
    EXPECT_TRUE(p.replay()->isHidden());
    EXPECT_TRUE(p.separator()->isHidden());

    // Offset 4 is half of the 8 points, so the full opacity of 0.45 becomes 0.225 and the full
    // radius of 1 becomes 0.5.
    pocket->update(DisplayOptions{}, 4);
    EXPECT_FALSE(pocket->capture()->isHidden());
    EXPECT_FALSE(p.blur()->isHidden());
    EXPECT_FALSE(p.replay()->isHidden());
    EXPECT_FLOAT_EQ(p.replay()->opacity(), 0.225f);
    // The key path reaches the filter by its name, so it resolves only while the filter in the
    // layer's list is called `variableBlur`.
    EXPECT_EQ(p.blur()->valueForKeyPath("filters.variableBlur.inputRadius"), ns::Any(0.5));

    // Going back past the top hides everything again, so visibility follows the current offset and
    // not the furthest one reached.
    pocket->update(DisplayOptions{}, -2);
    EXPECT_TRUE(pocket->capture()->isHidden());
    EXPECT_TRUE(p.blur()->isHidden());
    EXPECT_TRUE(p.replay()->isHidden());
}

TEST_F(ScrollPocket, TheSoftFadeSitsUnderTheEdgeWithItsShift) {
    const auto pocket = install(SettingsPocketEdge::withoutPreview());
    pocket->update(DisplayOptions{}, 8);
    // Layer frames here count up from the bottom, unlike the flipped scroll view that holds the
    // pocket. The blur's y of 71 - 56 = 15 makes it end at 71, flush with the top edge.
    const auto& p = *pocket->pocket();
    // H = 71; the fade is 64 of ramp under 7 of solid.
    EXPECT_EQ(p.blur()->frame(), (cg::Rect{0, 71 - 56, 420, 56}));
    EXPECT_EQ(p.replay()->frame(), (cg::Rect{0, 0, 420, 71}));
    EXPECT_EQ(p.solid()->frame(), (cg::Rect{0, 64, 420, 7}));
    EXPECT_EQ(p.ramp()->frame(), (cg::Rect{0, 0, 420, 64}));
    EXPECT_FALSE(p.ramp()->isHidden());
    EXPECT_FLOAT_EQ(p.replay()->opacity(), 1);
    EXPECT_EQ(p.replay()->mask(), p.fadeMask());
    EXPECT_EQ(p.blur()->valueForKeyPath("filters.variableBlur.inputRadius"), ns::Any(2.25));
}

TEST_F(ScrollPocket, IncreaseContrastGivesAnOpaqueBandAndADevicePixelSeparator) {
    const auto pocket = install(SettingsPocketEdge::withPreview());
    pocket->update(with(false, true), 8);
    const auto& p = *pocket->pocket();
    // The half-point separator expected below is one device pixel only at 2x, so the test stops
    // here if the window has another scale.
    ASSERT_DOUBLE_EQ(window->backingScaleFactor(), 2);
    EXPECT_TRUE(p.blur()->isHidden());
    EXPECT_FALSE(p.replay()->isHidden());
    EXPECT_FLOAT_EQ(p.replay()->opacity(), 1);
    // The band is `inset` deep and all solid.
    EXPECT_EQ(p.replay()->frame(), (cg::Rect{0, 96 - 48, 420, 48}));
    EXPECT_EQ(p.solid()->frame(), (cg::Rect{0, 0, 420, 48}));
    EXPECT_TRUE(p.ramp()->isHidden());
    EXPECT_FALSE(p.separator()->isHidden());
    // The line hangs just under the band. The band's lower edge is at 96 - 48 = 48, and one device
    // pixel at 2x is 0.5 points, which puts the line at 47.5.
    EXPECT_EQ(p.separator()->frame(), (cg::Rect{0, 96 - 48 - 0.5, 420, 0.5}));

    // Reduce transparency alone: no blur, the fade as before.
    pocket->update(with(true, false), 8);
    EXPECT_TRUE(p.blur()->isHidden());
    EXPECT_TRUE(p.separator()->isHidden());
    EXPECT_FALSE(p.ramp()->isHidden());
    EXPECT_FLOAT_EQ(p.replay()->opacity(), 0.45f);
    // The preview fade is 83 points deep, so it starts 13 points above the bottom of the 96-point
    // pocket.
    EXPECT_EQ(p.replay()->frame(), (cg::Rect{0, 96 - 83, 420, 83}));
}

TEST_F(ScrollPocket, MovingBetweenScalesResizesTheMaskAndTheSeparator) {
    ns::Screen::Description builtIn;
    ns::Screen::Description external;
    // The second screen starts at x 1512, so a window at x 1700 lies on it and one at x 100 does
    // not.
    external.displayID = 2;
    external.frame = {1512, 0, 1920, 1080};
    external.backingScaleFactor = 1;
    external.builtIn = false;
    ns::Screen::setScreens({builtIn, external});
    const auto pocket = install(SettingsPocketEdge::withPreview());
    pocket->update(with(false, true), 8);
    const auto& p = *pocket->pocket();
    // Reads the row count from the mask image actually set on the filter, to check it against the
    // pocket's own `blurRows`. A missing image or a value of another type gives -1, which no
    // expected count can match.
    const auto maskRows = [&] {
        const auto any = p.blur()->valueForKeyPath("filters.variableBlur.inputMaskImage");
        const auto* image = any.as<std::shared_ptr<cg::Image>>();
        return image && *image ? int((*image)->height()) : -1;
    };
    EXPECT_EQ(p.blurRows(), 96);
    EXPECT_EQ(maskRows(), 96);

    window->setFrameOrigin({1700, 200});
    ASSERT_DOUBLE_EQ(window->backingScaleFactor(), 1);
    // Nothing calls `update` after the move, so the pocket has to notice the change of scale by
    // itself. The mask drops to 48 rows and the separator grows to a whole point, which is one
    // pixel at 1x.
    EXPECT_EQ(p.blurRows(), 48);
    EXPECT_EQ(maskRows(), 48);
    EXPECT_EQ(p.separator()->frame(), (cg::Rect{0, 96 - 48 - 1, 420, 1}));

    window->setFrameOrigin({100, 100});
    EXPECT_EQ(maskRows(), 96);
}

TEST_F(ScrollPocket, ClicksInTheCoverLandOnThePocketAndBelowReachTheContent) {
    auto document = std::make_shared<settingstest::FlippedView>(cg::Rect{0, 0, 420, 600});
    scroll->setDocumentView(document);
    const auto pocket = install(SettingsPocketEdge::withPreview());
    // `hitTest` expects a point in the coordinates of the view's superview, so y is converted out
    // of the content's own coordinates first.
    const auto hit = [&](double y) { return window->contentView()->hitTest(content->convertTo(cg::Point{50, y}, content->superview().get())); };
    EXPECT_EQ(hit(1), pocket->pocket());
    EXPECT_EQ(hit(31), pocket->pocket());
    // Only a strip at the top takes clicks, ending between 31 and 33 points, although the pocket
    // is 96 deep. No offset has been set here, so the strip works at rest too.
    EXPECT_EQ(hit(33), document);
    EXPECT_EQ(hit(90), document);
    EXPECT_TRUE(pocket->pocket()->mouseDownCanMoveWindow());
}

TEST_F(ScrollPocket, WithoutTheBackdropClassOrTheBlurOnlyTheRestDraws) {
    // Both are removed before `install`, because the pocket picks its layer class and builds its
    // filter when it is made and installed.
    objc::unregisterClass(corvane::PrivateCA::backdropLayerClass);
    ca::Filter::unregisterType("variableBlur");
    const auto pocket = install(SettingsPocketEdge::withPreview());
    pocket->update(DisplayOptions{}, 8);
    const auto& p = *pocket->pocket();
    EXPECT_FALSE(p.blur()->responds("setCaptureOnly:"));
    EXPECT_FALSE(pocket->capture()->layer()->responds("setCaptureOnly:"));
    EXPECT_TRUE(p.blur()->filters().empty());
    // The offset is at full strength, so the blur is hidden for want of a filter and not because
    // the pane is at rest.
    EXPECT_TRUE(p.blur()->isHidden());
    EXPECT_EQ(p.blurRows(), 0);
    EXPECT_FALSE(p.replay()->isHidden());

    pocket->update(with(false, true), 8);
    EXPECT_FALSE(p.separator()->isHidden());
}

TEST_F(ScrollPocket, ARoundedWindowMasksThePocketByItsShape) {
    auto effect = std::make_shared<ns::VisualEffectView>(cg::Rect{0, 0, 420, 300});
    auto shape = ns::Image::make({40, 40});
    // The insets run top, left, bottom, right. The stretchable middle is 40 - 12 - 6 = 22 wide and
    // 40 - 10 - 8 = 22 high, and its origin is the left inset of 12 and the bottom inset of 8,
    // each as a fraction of 40.
    shape->setCapInsets({10, 12, 8, 6});
    effect->setMaskImage(shape);
    window->setContentView(effect);
    // Adding the scroll view here takes it out of its former parent, which is no longer in the
    // window.
    effect->addSubview(scroll);
    const auto pocket = install(SettingsPocketEdge::withoutPreview());
    pocket->update(DisplayOptions{}, 8);
    const auto& p = *pocket->pocket();
    ASSERT_EQ(p.layer()->mask(), p.windowShape());
    EXPECT_DOUBLE_EQ(p.windowShape()->contentsScale(), 2);
    const cg::Rect centre = p.windowShape()->contentsCenter();
    EXPECT_DOUBLE_EQ(centre.origin.x, 12.0 / 40);
    EXPECT_DOUBLE_EQ(centre.origin.y, 8.0 / 40);
    EXPECT_DOUBLE_EQ(centre.size.width, 22.0 / 40);
    EXPECT_DOUBLE_EQ(centre.size.height, 22.0 / 40);
    // The window's content in the pocket's own coordinates (the pocket is the top 71 points).
    EXPECT_EQ(p.windowShape()->frame(), (cg::Rect{0, 71 - 300, 420, 300}));

    // The window's shape is read again on `update`, so dropping the mask image takes effect with
    // the next call.
    effect->setMaskImage(nullptr);
    pocket->update(DisplayOptions{}, 4);
    EXPECT_EQ(p.layer()->mask(), nullptr);
}

// The colour has to be resolved again on each change of appearance, with no `update` in between:
// near black in light, near white in dark.
TEST_F(ScrollPocket, TheSeparatorFollowsTheAppearance) {
    const auto pocket = install(SettingsPocketEdge::withPreview());
    const auto& p = *pocket->pocket();
    window->setAppearance(ns::Appearance::aqua());
    const auto light = p.separator()->backgroundColor();
    window->setAppearance(ns::Appearance::darkAqua());
    const auto dark = p.separator()->backgroundColor();
    ASSERT_NE(light, nullptr);
    ASSERT_NE(dark, nullptr);
    EXPECT_LT(light->components()[0], 0.01);
    EXPECT_GT(dark->components()[0], 0.99);
    EXPECT_NEAR(dark->components()[3], 12.0 / 255, 1e-6);
}

} // namespace

namespace {

// Dark bars under the pocket, so the fade and the blur have something to show.
class Stripes final : public settingstest::FlippedView {
public:
    using FlippedView::FlippedView;
    // Bars 12 points high repeat every 24 and leave 16 points free on either side of the 420-point
    // width.
    void draw(const cg::Rect&) override {
        // The local `cg` does not hide the namespace, because a name before `::` is looked up only
        // among namespaces and types.
        auto& cg = ns::GraphicsContext::current()->cgContext();
        cg.setFillColor(cg::Color::srgb(0.2, 0.35, 0.8, 1));
        for (double y = 0; y < bounds().size.height; y += 24) cg.fill(cg::Rect{16, y, 388, 12});
    }
};

// Checks only that each picture could be written; no pixels are compared. The second pass with the
// dark appearance, for example, writes `settings-pocket-contrast-dark.png`.
TEST_F(ScrollPocket, ScrolledContentIsPicturedUnderThePocketInLightAndDark) {
    auto document = std::make_shared<Stripes>(cg::Rect{0, 0, 420, 900});
    scroll->setDocumentView(document);
    for (const bool hard : {false, true}) {
        const auto pocket = SettingsScrollPocket::make(SettingsPocketEdge::withoutPreview());
        pocket->install(*scroll);
        pocket->layout(*scroll);
        // The scroll position and the offset given to `update` are set separately and have to
        // agree, or the picture would show an effect that does not match its content.
        scroll->contentView()->setBoundsOrigin({0, 30});
        pocket->update(with(false, hard), 30);
        for (auto [appearance, name] : {std::pair{ns::Appearance::aqua(), "light"}, std::pair{ns::Appearance::darkAqua(), "dark"}}) {
            window->setAppearance(appearance);
            dispatch::mainLoop().runUntilIdle();
            const std::string file = std::string("settings-pocket-") + (hard ? "contrast-" : "") + name + ".png";
            EXPECT_TRUE(window->writeSnapshotPNG(settingstest::picturePath(file))) << file;
        }
        // The scroll view outlives the pass, so both views are taken out before the next pocket is
        // installed. Otherwise the hard edge would be drawn together with the soft one.
        pocket->capture()->removeFromSuperview();
        pocket->pocket()->removeFromSuperview();
    }
}

} // namespace
