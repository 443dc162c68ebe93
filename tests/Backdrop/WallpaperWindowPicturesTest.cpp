/*
 * Drives the capture of the wallpaper window through a simulated window server and checks what is
 * cached, what the views show and when they fall back. A request answers at once with a picture,
 * pending or unavailable, while the capture runs on its own and is handled on the main loop; the
 * tests therefore wait with until or drain the loop before they check. A usable capture replaces
 * the cached one, and an unusable one is weighed against it and the store's date.
 */
#include "BackdropTestSupport.h"

#include "AppKit/Displays.h"
#include "Foundation/FileManager.h"

#include <gtest/gtest.h>

using namespace backdroptest;
using corvane::DesktopBackdropView;
using Kind = dp::Lookup::Kind;

namespace {

enum class Look { good, otherGood, uniform, clear };

// The good looks have two colours, so they are neither uniform nor clear; they differ in the red
// of the left half. For clear nothing is drawn, and the new context's pixels stay transparent.
std::shared_ptr<cg::Image> capture(Look look, std::size_t w = 64, std::size_t h = 32)
{
    auto ctx = cg::Context::make(nullptr, w, h, 8, 0, cg::ColorSpace::sRGB(), 8194);
    switch (look) {
    case Look::good:
    case Look::otherGood:
        ctx->setFillColor(0.1, 0.5, 0.9, 1);
        ctx->fill(cg::Rect(0, 0, double(w), double(h)));
        ctx->setFillColor(look == Look::good ? 0.9 : 0.2, 0.2, 0.1, 1);
        ctx->fill(cg::Rect(0, 0, double(w) / 2, double(h)));
        break;
    case Look::uniform:
        ctx->setFillColor(0.3, 0.3, 0.3, 1);
        ctx->fill(cg::Rect(0, 0, double(w), double(h)));
        break;
    case Look::clear:
        break;
    }
    return ctx->makeImage();
}

class WindowPictures : public BackdropTest {
protected:
    bool capturesWindows() const override { return true; }

    void SetUp() override
    {
        // The base goes first, as the window's bounds are taken from its screen. The number 7 must
        // match the one in captures(), and the bounds cover the whole display so that the window
        // qualifies as its wallpaper.
        BackdropTest::SetUp();
        cg::WindowInfo wallpaper;
        wallpaper.number = 7;
        wallpaper.layer = -2147483624;
        wallpaper.name = "Wallpaper-";
        wallpaper.bounds = cg::displayBounds(screen->displayID());
        cg::windowserver::setWindows(std::vector<cg::WindowInfo>{wallpaper});
    }

    void captures(Look look) { skylight::setWindowCapture(7, capture(look)); }

    // Asks for the window picture and waits for the capture it starts to be handled.
    dp::Lookup ask(bool force, double width = 64, double height = 32)
    {
        const auto answer = dp::windowPicture(*screen, force, width, height, [this] { ++ready; });
        // The answer was taken before this wait, so it tells what was known when the request was
        // made, not what the capture brought.
        EXPECT_TRUE(until([] { return dp::loadsRunning() == 0; }));
        return answer;
    }

    // A view that keeps the capture of a 32 x 16-point show at scale 2 (64 x 32 pixels) shown,
    // so it stays cached.
    std::shared_ptr<DesktopBackdropView> keeper()
    {
        auto view = DesktopBackdropView::make({0, 0, 32, 16});
        view->setBlurs(false);
        // Forced, as the views' re-shows are: a key that failed is captured again.
        view->show(screen, true, {32, 16}, {0, 0}, 2);
        EXPECT_TRUE(until([&] { return view->readsWindow(); }));
        return view;
    }

    void writeStore(int value)
    {
        const std::string folder = home.path() + "/Library/Application Support/com.apple.wallpaper/Store";
        ASSERT_TRUE(ns::FileManager::defaultManager().createDirectory(ns::URL::fileURL(folder, true), true).ok());
        ASSERT_TRUE(ns::plist::writeFile(ns::Value(ns::Value::Dictionary{{"n", ns::Value(value)}}), dp::storePath()));
    }

    // Counts how often the action passed by ask() has run; requests made by views do not touch it.
    int ready = 0;
};

} // namespace

TEST_F(WindowPictures, AGoodCaptureIsCachedAndAnIdenticalOneChangesNothing)
{
    captures(Look::good);
    const auto view = keeper();
    const auto first = dp::windowPicture(*screen, false, 64, 32, [] {});
    ASSERT_EQ(first.kind, Kind::picture);
    EXPECT_TRUE(dp::surface(*first.image));
    EXPECT_EQ(view->picture()->contentsSurface(), dp::surface(*first.image));

    // Forced: the cached capture answers at once while a new one runs; the same pixels again
    // run no action and change nothing.
    const auto forced = ask(true);
    EXPECT_EQ(forced.kind, Kind::picture);
    EXPECT_EQ(forced.image, first.image);
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(dp::windowPicture(*screen, false, 64, 32, [] {}).image, first.image);
    // One load came from the keeper's show and one from the forced request. The unforced requests
    // were answered from the cache.
    EXPECT_EQ(dp::windowLoads(), 2);
}

TEST_F(WindowPictures, AViewShowsTheCaptureAndReadsTheWindow)
{
    captures(Look::good);
    auto view = DesktopBackdropView::make({0, 0, 200, 100});
    view->show(screen, false, {200, 100}, {0, 0}, 2);
    // The middle part of the variant tells the capture's state: first pending, then a value
    // starting with 0x once the picture is there.
    EXPECT_EQ(view->shown()->variant, "window|pending|true");
    ASSERT_TRUE(until([&] { return view->readsWindow(); }));
    EXPECT_EQ(view->source(), DesktopBackdropView::Source::wallpaper);
    EXPECT_TRUE(view->shown()->variant.starts_with("window|0x"));
    EXPECT_TRUE(view->shown()->variant.ends_with("|true"));
    EXPECT_FALSE(view->shown()->url);
}

TEST_F(WindowPictures, AUniformCaptureAfterAGoodOneKeepsItWhileTheStoreIsUnchanged)
{
    captures(Look::good);
    auto view = DesktopBackdropView::make({0, 0, 128, 64});
    view->setBlurs(false);
    view->show(screen, false, {32, 16}, {0, 0}, 2);
    ASSERT_TRUE(until([&] { return view->readsWindow(); }));
    const auto good = view->picture()->contents();

    captures(Look::uniform);
    view->show(screen, true, {32, 16}, {0, 0}, 2);
    ASSERT_TRUE(until([&] { return dp::uniformWindows() == 1; }));
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(view->picture()->contents(), good);

    // Every view is re-shown after 1, 3, 6 and 11 s, each time capturing afresh.
    const int loads = dp::windowLoads();
    // Each pair is a step in seconds and the repeats expected so far. The steps add up to 0.9,
    // 1.1, 3.1, 6.1, 11.1 and 41.1 s, just before and just after the first repeat, after each
    // later one, and long after the last, when no more may come.
    const std::vector<std::pair<double, int>> steps = {{0.9, 0}, {0.2, 1}, {2, 2}, {3, 3}, {5, 4}, {30, 4}};
    for (const auto& [step, expected] : steps) {
        clock.advance(step);
        ASSERT_TRUE(until([&] { return dp::uniformWindows() == 1 + expected; })) << expected;
        dispatch::mainLoop().runUntilIdle();
        EXPECT_EQ(dp::windowLoads(), loads + expected);
    }
    EXPECT_EQ(view->picture()->contents(), good);
}

TEST_F(WindowPictures, AUniformCaptureAfterTheStoreChangedDropsTheGoodOne)
{
    desktopPicture(pictureFile("Pictures/one.png"));
    captures(Look::good);
    auto view = DesktopBackdropView::make({0, 0, 128, 64});
    view->setBlurs(false);
    view->show(screen, false, {32, 16}, {0, 0}, 2);
    ASSERT_TRUE(until([&] { return view->readsWindow(); }));

    // There was no store file when the good capture was made, so its appearance alone is the
    // change. A uniform capture is now believed, since the wallpaper may really be plain.
    writeStore(1);
    captures(Look::uniform);
    view->show(screen, true, {32, 16}, {0, 0}, 2);
    // The views fall back to the desktop picture.
    ASSERT_TRUE(until([&] { return !view->readsWindow() && view->shown() && view->shown()->url; }));
    // The failure is remembered for this size, 64 x 32 pixels, so an unforced request is turned
    // down instead of starting another capture.
    EXPECT_EQ(dp::windowPicture(*screen, false, 32 * 2, 16 * 2, [] {}).kind, Kind::unavailable);
}

TEST_F(WindowPictures, ATransparentCaptureFailsButKeepsAGoodOne)
{
    captures(Look::clear);
    EXPECT_EQ(ask(false).kind, Kind::pending);
    // The action runs after a failed capture too, so that whoever waits can ask again and learn
    // that there is none.
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(dp::windowPicture(*screen, false, 64, 32, [] {}).kind, Kind::unavailable);

    captures(Look::good);
    const auto view = keeper();
    const auto good = view->picture()->contents();
    captures(Look::clear);
    const int before = ready;
    EXPECT_EQ(ask(true).kind, Kind::picture);
    EXPECT_EQ(ready, before);
    EXPECT_EQ(dp::windowPicture(*screen, false, 64, 32, [] {}).kind, Kind::picture);
    EXPECT_EQ(view->picture()->contents(), good);
}

TEST_F(WindowPictures, FractionsOfAPixelShareAKeyAndSharpFollowsThePixelWidth)
{
    captures(Look::good);
    const double points = screen->frame().width();
    // Both widths drop their fraction and share one key, so the second request joins the running
    // capture. With a whole width in points, rounding would have parted 0.9 from 0.2.
    EXPECT_EQ(dp::windowPicture(*screen, false, 2 * points + 0.9, 32, [] {}).kind, Kind::pending);
    EXPECT_EQ(dp::windowPicture(*screen, false, 2 * points + 0.2, 32, [] {}).kind, Kind::pending);
    EXPECT_EQ(dp::windowLoads(), 1);
    dp::windowPicture(*screen, true, points, 32, [] {});
    ASSERT_TRUE(until([&] { return skylight::captureCalls().size() == 2; }));
    const auto calls = skylight::captureCalls();
    // Compared as a set, because the two captures may reach the server in either order.
    std::set<std::uint32_t> options{calls[0].options, calls[1].options};
    EXPECT_EQ(options, (std::set<std::uint32_t>{0x80900u, 0x80a00u}));
    // Lets the finished captures be handled before the fixture goes away.
    dispatch::mainLoop().runUntilIdle();
}

TEST_F(WindowPictures, BelowOneHalfTheWallpaperWindowIsNeverAsked)
{
    ns::UserDefaults::standard()->set("corvane.wallpaperWindow", 0.4);
    captures(Look::good);
    // Even a forced request is turned down before a capture starts. The next test shows that the
    // limit of 0.5 itself is enough.
    EXPECT_EQ(dp::windowPicture(*screen, true, 64, 32, [] {}).kind, Kind::unavailable);
    EXPECT_EQ(dp::windowLoads(), 0);
}

TEST_F(WindowPictures, AtOneHalfItIs)
{
    ns::UserDefaults::standard()->set("corvane.wallpaperWindow", 0.5);
    captures(Look::good);
    EXPECT_EQ(dp::windowPicture(*screen, true, 64, 32, [] {}).kind, Kind::pending);
    EXPECT_EQ(dp::windowLoads(), 1);
    ASSERT_TRUE(until([] { return dp::loadsRunning() == 0; }));
}
