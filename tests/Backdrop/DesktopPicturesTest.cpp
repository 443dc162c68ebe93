/*
 * Tests the store behind the backdrop views: desktop() answers which picture a screen has,
 * picture() loads one and calls back, and invalidate() and refreshViews() make the shown views ask
 * again. The records, loads and read counter are shared by the whole process, so the fixture
 * resets them around each test. Time rules are checked by advancing the fixture's clock, and loads
 * by running the main loop until their actions have run.
 */
#include "BackdropTestSupport.h"

#include "AppKit/Appearance.h"
#include "Foundation/FileManager.h"

#include <gtest/gtest.h>

using namespace backdroptest;
using corvane::DesktopBackdropView;
using Kind = dp::Lookup::Kind;

namespace {

// shownView() returns as soon as show() does, so its picture may still be loading; a test that
// needs it on screen waits for the wallpaper source.
class DesktopPictures : public BackdropTest {
protected:
    // A view showing the screen's desktop at 100 x 50 points, scale 2.
    std::shared_ptr<DesktopBackdropView> shownView()
    {
        auto view = DesktopBackdropView::make({0, 0, 100, 50});
        view->show(screen, false, {100, 50}, {0, 0}, 2);
        return view;
    }
};

} // namespace

TEST_F(DesktopPictures, RecordsComeFromTheCacheWhileTheStoreIsUnchanged)
{
    desktopPicture(pictureFile("Pictures/one.png"));
    const auto first = dp::desktop(*screen, false);
    ASSERT_TRUE(first.url);
    EXPECT_FALSE(first.aerial);
    EXPECT_FALSE(first.store);
    // No store file: absent dates count as equal, so the record is kept.
    desktopPicture(pictureFile("Pictures/two.png"));
    // The workspace already has two.png, yet the record still names one.png: an unforced read
    // trusts the cache until the store's date changes.
    EXPECT_EQ(dp::desktop(*screen, false).url->path(), first.url->path());
    EXPECT_EQ(dp::desktopReads(), 1);
    // A forced read within 0.1 s is still served from the cache; later it reads.
    EXPECT_EQ(dp::desktop(*screen, true).url->path(), first.url->path());
    // The limit itself counts as late enough: at exactly 0.1 s a forced read goes through and
    // finds two.png.
    clock.advance(0.1);
    EXPECT_NE(dp::desktop(*screen, true).url->path(), first.url->path());
    EXPECT_EQ(dp::desktopReads(), 2);
    // An invalidation forgets the records.
    dp::invalidate();
    dp::desktop(*screen, false);
    EXPECT_EQ(dp::desktopReads(), 3);
}

TEST_F(DesktopPictures, TwoViewsReshownTogetherShareOneRead)
{
    desktopPicture(pictureFile("Pictures/one.png"));
    auto a = shownView();
    auto b = shownView();
    // The re-show forces a read, but the second view's comes within 0.1 s of the first's.
    clock.advance(1);
    const int before = dp::desktopReads();
    dp::refreshViews();
    EXPECT_EQ(dp::desktopReads(), before + 1);
}

TEST_F(DesktopPictures, AReshowTakesTheFirstScreenWithTheViewsDisplay)
{
    // Two screens that answer the same display number: the re-show goes to the first.
    auto descriptions = std::vector<ns::Screen::Description>{ns::Screen::Description{}, ns::Screen::Description{}};
    descriptions[1].frame = {1512, 0, 1920, 1080};
    ns::Screen::setScreens(descriptions);
    const auto screens = ns::Screen::screens();
    ASSERT_EQ(screens.size(), 2u);
    desktopPicture(pictureFile("Pictures/one.png"));
    auto view = DesktopBackdropView::make({0, 0, 100, 50});
    view->show(screens[1], false, {100, 50}, {0, 0}, 2);
    dp::refreshViews();
    ASSERT_TRUE(view->lastShow());
    // The view was last shown on screens[1]. Finding screens[0] here proves that the re-show looks
    // the screen up by display number instead of reusing the stored one.
    EXPECT_EQ(view->lastShow()->screen, screens[0]);
}

TEST_F(DesktopPictures, ARunningLoadAnswersPendingAndItsActionRunsOnce)
{
    const auto url = pictureFile("Pictures/one.png");
    int ready = 0;
    // The second request for the same key joins this load instead of failing or replacing it, and
    // both actions run when it ends, so `ready` reaches 2.
    const auto first = dp::picture(url, "resizeAspectFill", 64, 48, [&] { ++ready; });
    EXPECT_EQ(first.kind, Kind::pending);
    EXPECT_EQ(dp::picture(url, "resizeAspectFill", 64, 48, [&] { ++ready; }).kind, Kind::pending);
    ASSERT_TRUE(until([&] { return ready == 2; }));
    // Nobody showed it: cached and dropped again in the same turn.
    EXPECT_EQ(dp::picture(url, "resizeAspectFill", 64, 48, [&] { ++ready; }).kind, Kind::pending);
    ASSERT_TRUE(until([&] { return ready == 3; }));
}

TEST_F(DesktopPictures, ShownPicturesStayCachedAndARewriteMakesANewKey)
{
    const auto url = pictureFile("Pictures/one.png");
    desktopPicture(url);
    auto view = shownView();
    ASSERT_TRUE(until([&] { return view->source() == DesktopBackdropView::Source::wallpaper; }));
    const auto shownImage = view->picture()->contentsSurface();
    ASSERT_TRUE(shownImage);

    // Rewritten under the same name: a new key, a new load; the old picture goes with trim().
    pictureFile("Pictures/one.png", 32, 32);
    int ready = 0;
    EXPECT_EQ(dp::picture(url, "resizeAspectFill", 50, 25, [&] { ++ready; }).kind, Kind::pending);
    ASSERT_TRUE(until([&] { return ready == 1; }));
    view->letGo();
    // The view has let go and no view took the picture just loaded at 50 x 25, so the cache did
    // not keep it and this request has to load again.
    EXPECT_EQ(dp::picture(url, "resizeAspectFill", 50, 25, [] {}).kind, Kind::pending);
}

TEST_F(DesktopPictures, DarkAndLightMakeTwoKeys)
{
    const auto url = pictureFile("Pictures/one.png");
    auto view = DesktopBackdropView::make({0, 0, 64, 48});
    int ready = 0;
    dp::picture(url, "resizeAspectFill", 64, 48, [&] { ++ready; });
    // isDark() follows the application's appearance at once. The first light request is still
    // running here, and its action must run as well as the dark one's.
    ns::Application::shared()->setAppearance(ns::Appearance::darkAqua());
    EXPECT_TRUE(dp::isDark());
    EXPECT_EQ(dp::picture(url, "resizeAspectFill", 64, 48, [&] { ++ready; }).kind, Kind::pending);
    ASSERT_TRUE(until([&] { return ready == 2; }));
}

TEST_F(DesktopPictures, ASizeBelowOneFailsTheKeyAndRunsTheAction)
{
    const auto url = pictureFile("Pictures/one.png");
    bool ready = false;
    // The file is good, so the width of 0.5 alone makes this fail. The first answer is still
    // pending, and the caller learns of the failure by asking again once its action has run.
    EXPECT_EQ(dp::picture(url, "resizeAspectFill", 0.5, 48, [&] { ready = true; }).kind, Kind::pending);
    ASSERT_TRUE(until([&] { return ready; }));
    // The failure is remembered for this key, so a view that asks again from its action gets a
    // final answer instead of starting another load.
    EXPECT_EQ(dp::picture(url, "resizeAspectFill", 0.5, 48, [] {}).kind, Kind::unavailable);
}

TEST_F(DesktopPictures, ALaterInvalidationCancelsTheEarlierReshows)
{
    desktopPicture(pictureFile("Pictures/one.png"));
    auto view = shownView();
    ASSERT_TRUE(until([&] { return view->source() == DesktopBackdropView::Source::wallpaper; }));
    dp::invalidate();
    // Short of 0.25 s, so none of the first invalidation's re-shows has run when the second one
    // replaces them. Counted from the first, the new ones are due at 0.45, 1.2 and 2.7 s.
    clock.advance(0.2);
    dp::invalidate();
    const int before = dp::desktopReads();
    // The first one's 0.25, 1 and 2.5 s re-shows do nothing; the second one's each read once.
    clock.advance(0.06);
    EXPECT_EQ(dp::desktopReads(), before);
    // At 0.46 s the second invalidation's first re-show has run; the 3 s below take in its other
    // two, for three reads in all.
    clock.advance(0.2);
    EXPECT_EQ(dp::desktopReads(), before + 1);
    clock.advance(3);
    EXPECT_EQ(dp::desktopReads(), before + 3);
}

TEST_F(DesktopPictures, ProtectedLocations)
{
    const std::string h = home.path();
    struct Case {
        std::string path;
        bool protectedHere;
    };
    // None of these files is made, so the path alone decides. "Downloadsish" guards against
    // comparing bare prefixes: a folder must match by its whole name.
    const std::vector<Case> cases = {
        {h + "/Downloads/a.png", true},
        {h + "/Documents/a.png", true},
        {h + "/Desktop/a.png", true},
        {h + "/Library/Mobile Documents/a.png", true},
        {h + "/Library/CloudStorage/x/a.png", true},
        {h + "/Library/Containers/a.png", true},
        {h + "/Library/Group Containers/a.png", true},
        {"/Volumes/Disk/a.png", true},
        {h + "/a.png", false},
        {h + "/Downloadsish/a.png", false},
        {h + "/Pictures/a.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(dp::isProtectedLocation(ns::URL::fileURL(c.path, false)), c.protectedHere);
    }
    // A link into a private folder is followed.
    pictureFile("Downloads/real.png");
    // The real file is made first so that the link can be resolved; the link's own path, directly
    // in the home folder, would count as unprotected.
    ASSERT_EQ(::symlink((h + "/Downloads/real.png").c_str(), (h + "/link.png").c_str()), 0);
    EXPECT_TRUE(dp::isProtectedLocation(ns::URL::fileURL(h + "/link.png", false)));
}

TEST_F(DesktopPictures, GravityFromTheDesktopOptions)
{
    struct Case {
        std::optional<std::int64_t> scaling;
        std::optional<bool> clipping;
        const char* gravity;
    };
    // Scaling 1 and 2 decide alone. Otherwise clipping decides, and a missing value counts as
    // true: {3, nullopt} fills, while {3, false} fits the picture inside. A missing scaling or 0
    // behaves like 3.
    const std::vector<Case> cases = {
        {1, true, "resize"},   {1, false, "resize"},          {2, false, "center"},
        {3, true, "resizeAspectFill"}, {3, std::nullopt, "resizeAspectFill"}, {3, false, "resizeAspect"},
        {std::nullopt, std::nullopt, "resizeAspectFill"}, {0, false, "resizeAspect"},
    };
    for (const auto& c : cases) {
        ns::DesktopImageOptions options;
        options.scaling = c.scaling;
        options.allowClipping = c.clipping;
        EXPECT_EQ(dp::gravity(options), c.gravity);
    }
}
