/*
 * Checks that pictures drawn for apps come back through a callback on the main thread, in call
 * order and at points times scale pixels, and that a size the services cannot draw yields a null
 * surface. The fixture resets the process-wide icon appearance and services, then turns the
 * asynchronous draw into a blocking one by running the main loop until the callback has fired. The
 * last test skips the callback and calls the job's art directly, changing the glass setting on one
 * job between calls to compare masks with the plain icon.
 */
#include "Icons/AppPicture.h"

#include "Dispatch/Dispatch.h"
#include "Icons/IconArt.h"
#include "Private/IconServices/IconServices.h"
#include "Private/SkyLight/IconAppearance.h"

#include "AppBundles.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace corvane;

namespace {

class AppPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        skylight::resetIconAppearanceForTesting();
        iconservices::resetForTesting();
    }
    void TearDown() override { skylight::resetIconAppearanceForTesting(); }

    // Draws and serves the main queue until `done` ran.
    std::shared_ptr<io::Surface> drawn(const ns::URL& app, double points, double scale,
                                       std::optional<std::uint32_t> theme = std::nullopt)
    {
        bool finished = false;
        std::shared_ptr<io::Surface> result;
        AppPicture::draw(app, points, scale, cg::ColorSpace::sRGB(), theme, [&](std::shared_ptr<io::Surface> s) {
            EXPECT_TRUE(dispatch::isMainThread());
            result = std::move(s);
            finished = true;
        });
        EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return finished; }, 30));
        return result;
    }

    // The surface's middle pixel, B G R A.
    static std::array<int, 4> middle(const io::Surface& surface)
    {
        const auto* base = static_cast<const std::uint8_t*>(surface.baseAddress());
        // Rows are stepped by bytesPerRow, since a row may be padded beyond width times 4. For a
        // 32 x 32 surface this is row 16, then 64 bytes in, at column 16.
        const std::uint8_t* p = base + surface.height() / 2 * surface.bytesPerRow() + surface.width() / 2 * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    test::AppBundles apps;
};

} // namespace

TEST_F(AppPictureTest, SurfacesComeInCallOrderAtTheirPixelSize)
{
    const auto a = apps.make("Alpha");
    const auto b = apps.make("Beta");
    std::vector<std::pair<char, std::shared_ptr<io::Surface>>> done;
    AppPicture::draw(a, 100, 2, cg::ColorSpace::sRGB(), std::nullopt, [&](auto s) { done.emplace_back('a', s); });
    AppPicture::draw(b, 30.2, 1, cg::ColorSpace::sRGB(), std::nullopt, [&](auto s) { done.emplace_back('b', s); });
    AppPicture::draw(b, 0, 2, cg::ColorSpace::sRGB(), std::nullopt, [&](auto s) { done.emplace_back('z', s); });
    // No callback may run inside draw itself, not even for the job of zero points; results arrive
    // only once the main loop runs below.
    EXPECT_TRUE(done.empty());
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return done.size() == 3; }, 30));
    EXPECT_EQ(done[0].first, 'a');
    EXPECT_EQ(done[1].first, 'b');
    EXPECT_EQ(done[2].first, 'z');
    ASSERT_TRUE(done[0].second && done[1].second);
    EXPECT_EQ(done[0].second->width(), 200u);
    // 30.2 points at scale 1 give 30.2 pixels, which come out as 30.
    EXPECT_EQ(done[1].second->width(), 30u);
    // Points 0 make a job of one pixel, which the services cannot draw at that size.
    EXPECT_FALSE(done[2].second);
}

TEST_F(AppPictureTest, AThemeTheStyleCannotTakeDrawsWithTheCurrentStyle)
{
    const auto app = apps.make("Themed");
    // The current style must differ from theme 1, or the last comparison could not tell a theme
    // that was applied from one that fell back.
    skylight::setCurrentIconAppearance({2, false, std::nullopt}); // dark
    const auto current = drawn(app, 32, 1);
    const auto nine = drawn(app, 32, 1, 9u);
    const auto light = drawn(app, 32, 1, 1u);
    ASSERT_TRUE(current && nine && light);
    EXPECT_EQ(middle(*nine), middle(*current));
    EXPECT_NE(middle(*light), middle(*current));
}

TEST_F(AppPictureTest, WithoutAPictureDoneReceivesNothing)
{
    // The services draw nothing above 4096 pixels, and an icon object that draws nothing gives
    // no fallback picture.
    const auto app = apps.make("Huge");
    // 2100 points at scale 2 ask for 4200 pixels, just over the limit.
    EXPECT_FALSE(drawn(app, 2100, 2));
}

TEST(LargeJob, ClearGlassMasksAreTaggedWithTheJobSpaceAndScreenMasksComeAsDrawn)
{
    test::AppBundles apps;
    skylight::resetIconAppearanceForTesting();
    const auto app = apps.make("Masked");
    auto p3 = cg::ColorSpace::named(cg::colorspacename::displayP3);
    LargeJob job{app, 32, 1, 32, p3, IconStyle{IconArt::currentStyle()}, IconGlassBlend::clear};
    const auto clear = job.art();
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->colorSpace()->name(), p3->name());
    job.glass = IconGlassBlend::screen;
    const auto screen = job.art();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->colorSpace()->name(), cg::ColorSpace::sRGB()->name());
    // Equal components under different space names show that the clear mask was only relabelled as
    // Display P3; a conversion would have changed the numbers.
    EXPECT_EQ(screen->pixel(16, 16), clear->pixel(16, 16)) << "the same components, told apart only by space";
    job.glass.reset();
    const auto icon = job.art();
    ASSERT_TRUE(icon);
    EXPECT_NE(icon->pixel(16, 16), screen->pixel(16, 16));

    // Without a settable background there is no mask, even though the icon draws.
    iconservices::Switches sw;
    sw.backgroundSettable = false;
    iconservices::setSwitches(sw);
    // The glass was cleared above, so it has to be set again: without it the job would return the
    // icon, not a mask.
    job.glass = IconGlassBlend::clear;
    EXPECT_FALSE(job.art());
    // This test has no fixture to restore the switches, and they would carry over into later tests
    // in the process.
    iconservices::resetForTesting();
}
