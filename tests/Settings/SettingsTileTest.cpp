// Tiles: their colours from the worked examples, the glyph's size, snapping and cache, the
// device scale a view rounds to, and the alone look following the appearance.

#include "SettingsFixture.h"

#include "CoreGraphics/BitmapInfo.h"
#include "CoreGraphics/ColorSpace.h"
#include "Settings/SettingsTile.h"
#include "Settings/SettingsTileGlyph.h"
#include "Settings/SettingsTileView.h"

namespace {

using corvane::SettingsTile;
using corvane::SettingsTileView;
namespace Glyph = corvane::SettingsTileGlyph;
using settingstest::SettingsTest;

// The first hex value is the top colour and the second the base colour, as the colour test below
// confirms. No other values are needed, so every caller gets an equal tile.
SettingsTile gear() { return SettingsTile::makeHex("gearshape.fill", nullptr, 0xA9AFBD, 0x6C7385, 0.58, ct::fontweight::semibold); }

// Draws a view into a bitmap of side × scale pixels the way a window would (flipped, scaled).
std::shared_ptr<cg::Context> drawAt(ns::View& view, double scale) {
    // The bitmap is rounded up to whole pixels, so a fractional size loses no edge: 22 points at
    // 1.5 give 33 pixels.
    const cg::Size s = view.bounds().size;
    auto context = cg::Context::make(nullptr, std::size_t(std::ceil(s.width * scale)), std::size_t(std::ceil(s.height * scale)),
                                     8, 0, cg::ColorSpace::named(cg::colorspacename::sRGB), cg::bitmapinfo::premultipliedLast);
    // The shift is in pixels, so it has to come before the scaling. At scale 2 a 22-point view
    // moves by 44 and is then flipped, which puts its y = 0 in the bitmap's first row. The pixel
    // checks below rely on that row being the top.
    context->translateBy(0, s.height * scale);
    context->scaleBy(scale, -scale);
    ns::GraphicsContext::with(ns::GraphicsContext::make(context, true), [&] { view.draw(view.bounds()); });
    return context;
}

// The colour of the most covered pixel, unpremultiplied.
std::array<double, 3> inkColour(const cg::Context& c) {
    const auto* p = static_cast<const std::uint8_t*>(c.data());
    std::size_t best = 0;
    for (std::size_t y = 0; y < c.height(); ++y)
        for (std::size_t x = 0; x < c.width(); ++x) {
            const std::size_t i = y * c.bytesPerRow() + x * 4;
            // The comparison is strict, so among equally covered pixels the first in row order
            // wins.
            if (p[i + 3] > p[best + 3]) best = i;
        }
    // Colour and alpha are both bytes, so their ratio is already between 0 and 1: a stored 100 at
    // alpha 200 gives 0.5. The picture must hold some ink, since an empty one would divide zero by
    // zero.
    const double a = p[best + 3];
    return {p[best] / a, p[best + 1] / a, p[best + 2] / a};
}

class Tile : public SettingsTest {};

TEST_F(Tile, ColoursComeFromComponentsOrHexValues) {
    const auto blue = SettingsTile::make("hand.tap.fill", nullptr, 0.039, 0.478, 1, 0.6);
    const auto c = blue.colors();
    // With no top colour given, the top is the base moved 16 percent of the way to white: 0.039 +
    // 0.16 × 0.961 = 0.19276, and 0.478 + 0.16 × 0.522 = 0.56152. A component already at 1 stays
    // there.
    EXPECT_NEAR(c.top[0], 0.19276, 1e-9);
    EXPECT_NEAR(c.top[1], 0.56152, 1e-9);
    EXPECT_NEAR(c.top[2], 1.0, 1e-9);
    EXPECT_EQ(blue.weight, ct::fontweight::semibold);
    EXPECT_FALSE(blue.top);

    const auto g = gear();
    // The bytes 6C, 73 and 85 are 108, 115 and 133. Each is divided by 255, and the comparison is
    // exact.
    EXPECT_EQ(g.colors().base, (SettingsTile::RGB{108 / 255.0, 115 / 255.0, 133 / 255.0}));
    EXPECT_EQ(g.colors().top, (SettingsTile::RGB{0xA9 / 255.0, 0xAF / 255.0, 0xBD / 255.0}));
    EXPECT_EQ(SettingsTile::components(0x000000), (SettingsTile::RGB{0, 0, 0}));
    EXPECT_EQ(SettingsTile::components(0xFFFFFFFF), (SettingsTile::RGB{1, 1, 1}));  // bits above 24 are ignored
}

TEST_F(Tile, APlateTileAtTwiceHasCornerSixAndA44PixelGlyph) {
    auto view = SettingsTileView::make(gear(), SettingsTileView::Look::plate, 22);
    EXPECT_EQ(view->frame(), cg::Rect(0, 0, 22, 22));
    EXPECT_EQ(view->layer()->cornerRadius(), 6);
    EXPECT_EQ(view->layer()->cornerCurve(), "continuous");
    EXPECT_TRUE(view->layer()->masksToBounds());
    EXPECT_FALSE(view->isAccessibilityElement());
    // A tile takes no clicks, so they can reach whatever lies under it.
    EXPECT_EQ(view->hitTest({5, 5}), nullptr);
    // The view has to be in the window and the loop has to run before it draws by itself; only
    // then is there a drawn scale to read.
    content->addSubview(view);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(view->drawnScale(), 2);
    const auto glyph = Glyph::image(gear(), 22, 2);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->width(), 44u);
    EXPECT_EQ(glyph->height(), 44u);
    EXPECT_FALSE(glyph->shouldInterpolate());
    // The symbol is drawn at 352 × its scale before the reduction.
    EXPECT_DOUBLE_EQ(*gear().symbolImage(22 * 2 * 8)->symbolConfiguration().pointSize, 352 * 0.58);
    // A plate's top edge takes the top colour.
    auto shot = drawAt(*view, 2);
    // The first four bytes are the top left pixel. The corner radius belongs to the layer and this
    // drawing bypasses the layer, so even the corner pixel carries the plate's colour.
    const auto* p = static_cast<const std::uint8_t*>(shot->data());
    EXPECT_NEAR(p[0] / 255.0, 0xA9 / 255.0, 0.02);
    EXPECT_NEAR(p[2] / 255.0, 0xBD / 255.0, 0.02);
}

TEST_F(Tile, AScaleOfOneAndAHalfIsRoundedToTwoByTheView) {
    auto view = SettingsTileView::make(gear(), SettingsTileView::Look::plate, 22);
    drawAt(*view, 1.5);
    EXPECT_EQ(view->drawnScale(), 2);
    // Asked directly, the glyph keeps the scale it is given, 22 × 1.5 = 33 pixels. The rounding to
    // 2 is the view's own step.
    const auto direct = Glyph::image(gear(), 22, 1.5);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->width(), 33u);
}

TEST_F(Tile, TheSameTileInTwoSizesMakesTwoCacheEntriesAndRepeatsHitTheCache) {
    // The cache outlives a single test, so this tile has colours that no other test here uses and
    // the counts are compared with the one taken beforehand.
    auto tile = SettingsTile::make("gearshape.fill", nullptr, 0.2, 0.3, 0.4, 0.58);
    const std::size_t before = Glyph::cacheCount();
    auto small = SettingsTileView::make(tile, SettingsTileView::Look::plate, 22);
    auto large = SettingsTileView::make(tile, SettingsTileView::Look::plate, 30);
    drawAt(*small, 2);
    drawAt(*large, 2);
    EXPECT_EQ(Glyph::cacheCount(), before + 2);
    drawAt(*small, 2);
    EXPECT_EQ(Glyph::cacheCount(), before + 2);
    // These are pointers, so equality means that the same image object comes back, not merely an
    // equal picture.
    EXPECT_EQ(Glyph::image(tile, 22, 2), Glyph::image(tile, 22, 2));
    // Another colour is another entry.
    auto other = tile;
    // Only the red component differs from the tile already cached at this size and scale, so the
    // colour must be part of the cache key.
    other.red = 0.9;
    drawAt(*SettingsTileView::make(other, SettingsTileView::Look::plate, 22), 2);
    EXPECT_EQ(Glyph::cacheCount(), before + 3);
}

TEST_F(Tile, AnUnknownSymbolGivesNoGlyphAndCachesNothing) {
    const std::size_t before = Glyph::cacheCount();
    const auto tile = SettingsTile::make("no.such.symbol", nullptr, 0.5, 0.5, 0.5, 0.6);
    EXPECT_EQ(Glyph::image(tile, 22, 2), nullptr);
    EXPECT_EQ(Glyph::cacheCount(), before);
    // A bare tile still shows its outline in the base colour.
    auto bare = SettingsTileView::make(tile, SettingsTileView::Look::bare, 22);
    EXPECT_EQ(bare->layer()->borderWidth(), 1);
    EXPECT_EQ(bare->layer()->borderColor()->components(), (std::vector<double>{0.5, 0.5, 0.5, 1}));
    // Nothing is expected of the pixels; the call shows that drawing copes with a null glyph.
    drawAt(*bare, 2);
}

TEST_F(Tile, TheInkIsCentredAndSnappedToWholePixels) {
    // The worked example: ink 100 supersampled pixels wide in a 44-pixel square.
    EXPECT_EQ(Glyph::snapOffset(0, 100, 44), 128);
    // The 44-pixel square is 352 wide at eight times the size. Ink 100 wide leaves 126 on each
    // side, or 15.75 final pixels, which snaps to 16, that is 128. The ink's own start is rounded
    // and taken off: 10.4 becomes 10 and gives 118, while 10.5 becomes 11 and gives 117.
    EXPECT_EQ(Glyph::snapOffset(10.4, 100, 44), 118);
    EXPECT_EQ(Glyph::snapOffset(10.5, 100, 44), 117);  // half away from zero
    // Partly covered end cells count by their coverage. The ink starts halfway through cell 1, at
    // 1.5, and ends a quarter into cell 4, at 4.25, which makes it 2.75 long.
    const auto e = Glyph::edges({0, 0.5, 1, 1, 0.25, 0});
    ASSERT_TRUE(e);
    EXPECT_DOUBLE_EQ(e->start, 1.5);
    EXPECT_DOUBLE_EQ(e->length, 2.75);
    EXPECT_FALSE(Glyph::edges({0, 0, 0}));
    EXPECT_FALSE(Glyph::edges({}));
    EXPECT_FALSE(Glyph::inkRect(2, 2, {0, 0, 0, 0}));
    // Three columns by two rows: only the middle column has ink, so x is 1 and the width 1. The
    // second row is covered by 128/255, so the height is about 1.5.
    const auto r = Glyph::inkRect(3, 2, {0, 255, 0, 0, 128, 0});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, cg::Rect(1, 0, 1, 2 - (1 - 128 / 255.0)));

    // The rendered glyph: its ink box lies centred within a pixel either way.
    const auto glyph = Glyph::image(gear(), 22, 2);
    ASSERT_NE(glyph, nullptr);
    std::vector<std::uint8_t> alpha(44 * 44);
    for (std::size_t y = 0; y < 44; ++y)
        for (std::size_t x = 0; x < 44; ++x) alpha[y * 44 + x] = std::uint8_t(glyph->pixel(x, y).value()[3] * 255 + 0.5);
    const auto ink = Glyph::inkRect(44, 44, alpha);
    ASSERT_TRUE(ink);
    // Snapping to whole pixels can move the centre a little. In the example above, ink 12.5 pixels
    // wide starting at 16 has its centre at 22.25 instead of 22.
    EXPECT_NEAR(ink->midX(), 22, 1);
    EXPECT_NEAR(ink->midY(), 22, 1);
}

TEST_F(Tile, AnAloneTileFollowsTheAppearance) {
    const auto tile = SettingsTile::make("gearshape.fill", nullptr, 0.039, 0.478, 1, 0.7);
    auto view = SettingsTileView::make(tile, SettingsTileView::Look::alone, 22);
    EXPECT_EQ(view->layer()->cornerRadius(), 0);
    EXPECT_FALSE(view->layer()->masksToBounds());
    const auto c = tile.colors();
    view->setAppearance(ns::Appearance::aqua());
    auto light = inkColour(*drawAt(*view, 2));
    view->setAppearance(ns::Appearance::darkAqua());
    auto dark = inkColour(*drawAt(*view, 2));
    // The light appearance draws the glyph in the base colour and the dark one in the top colour.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(light[i], c.base[i], 0.02) << i;
        EXPECT_NEAR(dark[i], c.top[i], 0.02) << i;
    }
    // In a window an appearance change redraws it.
    content->addSubview(view);
    // The view's own appearance must be cleared first, or it would go on overriding the one set on
    // the window below.
    view->setAppearance(nullptr);
    dispatch::mainLoop().runUntilIdle();
    // The count is taken after the loop has gone idle, so draws caused by adding the view are not
    // mistaken for the redraw.
    const int draws = view->drawCount();
    window->setAppearance(ns::Appearance::darkAqua());
    dispatch::mainLoop().runUntilIdle();
    EXPECT_GT(view->drawCount(), draws);
}

TEST_F(Tile, TilesAreDrawnInTheirThreeLooks) {
    // Each tile starts 12 points after the one before it, so the left edges are 20, 54, 96, 130,
    // 172 and 206.
    cg::Float x = 20;
    for (const auto look : {SettingsTileView::Look::plate, SettingsTileView::Look::bare, SettingsTileView::Look::alone})
        for (const cg::Float side : {22.0, 30.0}) {
            auto v = SettingsTileView::make(gear(), look, side);
            v->setFrameOrigin({x, 20});
            content->addSubview(v);
            x += side + 12;
        }
    for (auto [appearance, name] : {std::pair{ns::Appearance::aqua(), "light"}, std::pair{ns::Appearance::darkAqua(), "dark"}}) {
        // The tiles have no appearance of their own and take the window's, so one change here
        // reaches all six before the picture is written.
        window->setAppearance(appearance);
        dispatch::mainLoop().runUntilIdle();
        EXPECT_TRUE(window->writeSnapshotPNG(settingstest::picturePath(std::string("settings-tiles-") + name + ".png")));
    }
}

} // namespace
