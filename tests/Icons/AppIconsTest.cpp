/*
 * Drives the icon cache with client lists, size and style changes and altered bundles, and checks
 * which icons it draws, in which batches and when. Icons are drawn away from the main queue and
 * land on it, so a test changes something, serves the main loop with settle() or heardFrom(), then
 * reads the stats and the key sets its listener collected. Delays move only when a test advances
 * the clock. Bracketing calls with beginChanges() and endChanges() turns them into one request,
 * which makes the batches predictable.
 */
#include "Icons/AppIcons.h"

#include "AppKit/Application.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/DistributedNotificationCenter.h"
#include "Foundation/ProcessInfo.h"
#include "Icons/IconArt.h"
#include "Icons/PressureRelief.h"
#include "Private/IconServices/IconServices.h"
#include "Private/SkyLight/IconAppearance.h"

#include "AppBundles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

using namespace corvane;

namespace {

// Starts each test with a cache that has no size yet; nothing is drawn until the test calls
// configure(). Every listener call adds one set to heard, so its length counts landings and its
// order shows which came first.
class AppIconsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        skylight::resetIconAppearanceForTesting();
        iconservices::resetForTesting();
        icons = AppIcons::make();
        icons->listen([this](const std::set<std::string>& keys) {
            heard.push_back(keys);
            // What a listener reads is always of the size in force.
            for (const auto& k : keys) {
                if (auto image = icons->image(k)) {
                    EXPECT_EQ(long(image->width()), icons->pixels(1)) << k;
                }
            }
        });
    }
    void TearDown() override
    {
        // The listener writes to heard, which is declared after icons and so destroyed before it.
        // Dropping the cache here keeps the listener from outliving the vector.
        icons.reset();
        // One test raises the system version to 27, so the usual one is put back for the tests
        // that follow.
        ns::ProcessInfo::processInfo().setOperatingSystemVersion({26, 0, 0});
        skylight::resetIconAppearanceForTesting();
        iconservices::resetForTesting();
    }

    // The mini size stands before the colour space here, the reverse of AppIcons::configure(), so
    // a test can give a mini size and leave the space at sRGB. The defaults give 16 pixel icons
    // and no mini picture.
    void configure(double points = 16, double scale = 1, long mini = 0,
                   std::shared_ptr<const cg::ColorSpace> space = cg::ColorSpace::sRGB())
    {
        icons->configure(points, scale, std::move(space), mini);
    }
    // Serves the main queue until every wanted icon is current.
    bool settle()
    {
        // Both counts must be zero: a waiting icon has no current picture yet, while a stale one
        // still shows its old picture. The result is false if the limit runs out first, so callers
        // assert it.
        return dispatch::mainLoop().runUntil(
            [&] {
                const auto s = icons->stats();
                return s.waiting == 0 && s.stale == 0;
            },
            30);
    }
    // Waits for landings and not for the stats. Just after recheck() nothing need be waiting or
    // stale yet, so settle() could return before the answer arrives.
    bool heardFrom(std::size_t calls)
    {
        return dispatch::mainLoop().runUntil([&] { return heard.size() >= calls; }, 30);
    }
    // A set drops order and repeats, which suits batches because listeners get their keys as a set
    // too.
    static std::set<std::string> keysOf(const std::vector<ns::URL>& urls)
    {
        std::set<std::string> keys;
        for (const auto& url : urls)
            keys.insert(AppIcons::key(url));
        return keys;
    }

    test::TempHome home;
    dispatch::TestClock clock;
    test::AppBundles apps;
    std::shared_ptr<AppIcons> icons;
    std::vector<std::set<std::string>> heard;
};

} // namespace

TEST_F(AppIconsTest, ShownItemsLandFirst)
{
    const auto urls = apps.make("app", 45);
    // Without the bracket, drawing could start from the list alone, before the preferred icons are
    // known, and the first batch would not be the three shown ones.
    icons->beginChanges();
    configure();
    icons->show(urls, "grid");
    // The 3 says how many leading entries are on screen. The fourth, urls[23], is preferred but
    // not shown, so it misses the first batch and leads the second.
    icons->prefer({urls[20], urls[21], urls[22], urls[23]}, 3);
    icons->endChanges();
    ASSERT_TRUE(settle());
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard[0], keysOf({urls[20], urls[21], urls[22]}));
    // Then the unshown preferred one leads the rest, 35 at a time.
    EXPECT_EQ(heard[1].size(), 35u);
    EXPECT_TRUE(heard[1].count(AppIcons::key(urls[23])));
    // The 45 icons split into batches of 3, 35 and 7.
    EXPECT_EQ(heard[2].size(), 45u - 3 - 35);
    const auto s = icons->stats();
    EXPECT_EQ(s.apps, 45u);
    EXPECT_EQ(s.drawn, 45u);
    EXPECT_EQ(s.missing, 0u);
    EXPECT_EQ(s.pool.held, 45u);
    EXPECT_EQ(s.batches, 3u);
}

TEST_F(AppIconsTest, CurrentPreferredIconsAreSkippedAndTheirPlacesStillCount)
{
    const auto urls = apps.make("app", 5); // A B C D E
    configure();
    // Draws B alone beforehand, so it is already current when the full list arrives.
    icons->show({urls[1]}, "grid");
    ASSERT_TRUE(settle());
    heard.clear();

    icons->beginChanges();
    // All five are in the list, but only A, C, D and E still need drawing.
    icons->show(urls, "grid");
    // B is current: A is drawn alone as shown; C sits at place 2, past the shown count.
    icons->prefer({urls[0], urls[1], urls[2]}, 2);
    icons->endChanges();
    ASSERT_TRUE(settle());
    // The shown count of 2 covers places 0 and 1, A and B. Skipping B does not move C up into the
    // shown batch, so C lands with D and E.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], keysOf({urls[0]}));
    EXPECT_EQ(heard[1], keysOf({urls[2], urls[3], urls[4]}));
}

TEST_F(AppIconsTest, EditedListsDrawEveryKeyTheyGainAndNoKeyTwice)
{
    // After a walk that found everything drawn, a request looks only at keys gained since; two
    // edits in different places, a stale mark or a new list make it walk the whole list again.
    const auto urls = apps.make("app", 12);
    configure();
    std::vector<ns::URL> list(urls.begin(), urls.begin() + 6);
    icons->show(list, "grid");
    ASSERT_TRUE(settle());
    heard.clear();

    // Each step edits the list left by the one before it, so their order matters. The expected set
    // names only what that step has to draw.
    struct Step {
        const char* name;
        std::function<void()> edit;
        std::set<std::string> drawn;
    };
    // The list starts as apps 0 to 5. After app 6 goes in front, place 2 holds app 1, so the
    // second step drops app 1 and a later step can gain it back.
    const std::vector<Step> steps = {
        {"one gained at the front", [&] { list.insert(list.begin(), urls[6]); icons->show(list, "grid"); },
         keysOf({urls[6]})},
        {"one lost and none gained", [&] { list.erase(list.begin() + 2); icons->show(list, "grid"); }, {}},
        {"gained at both ends within one change",
         [&] {
             // The two gains lie at opposite ends of the list but are served by one request, so
             // finding the first must not end the search for the second.
             icons->beginChanges();
             list.insert(list.begin(), urls[7]);
             icons->show(list, "grid");
             list.push_back(urls[8]);
             icons->show(list, "grid");
             icons->endChanges();
         },
         keysOf({urls[7], urls[8]})},
        {"one gained in the middle", [&] { list.insert(list.begin() + 3, urls[9]); icons->show(list, "grid"); },
         keysOf({urls[9]})},
        {"a lost one gained back", [&] { list.push_back(urls[1]); icons->show(list, "grid"); }, keysOf({urls[1]})},
        {"one replaced by a caller that names its edit",
         [&] {
             // The arguments are the place, how many entries go and what comes in. Place 2 holds
             // app 0 by now; the test's own list is changed to match, since later steps and the
             // final counts use it.
             icons->edit("grid", 2, 1, std::vector<ns::URL>{urls[10]});
             list[2] = urls[10];
         },
         keysOf({urls[10]})},
        {"an edit that replaces one with itself", [&] { icons->edit("grid", 0, 1, std::vector<ns::URL>{list[0]}); }, {}},
        {"one gained at the end by an edit, then the whole list shown",
         [&] {
             // The edit already adds the app, so showing the same list whole must find nothing
             // further to draw.
             icons->beginChanges();
             icons->edit("grid", list.size(), 0, std::vector<ns::URL>{urls[11]});
             list.push_back(urls[11]);
             icons->show(list, "grid");
             icons->endChanges();
         },
         keysOf({urls[11]})},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        heard.clear();
        step.edit();
        ASSERT_TRUE(settle());
        // The batches are merged, because a step fixes which keys are drawn and not how they are
        // split.
        std::set<std::string> drawn;
        for (const auto& keys : heard)
            drawn.insert(keys.begin(), keys.end());
        EXPECT_EQ(drawn, step.drawn);
        const auto s = icons->stats();
        // The list never holds an app twice, so its length is also the number of cache entries.
        // Apps that left must be gone from both counts.
        EXPECT_EQ(s.apps, list.size());
        EXPECT_EQ(s.drawn, list.size());
        EXPECT_EQ(s.missing, 0u);
    }
}

TEST_F(AppIconsTest, NothingIsAskedForWhileChangingOrBeforeConfiguration)
{
    const auto urls = apps.make("app", 3);
    // The cache takes in the list before it has a size, so the apps count at once although none
    // can be drawn.
    icons->show(urls, "grid");
    EXPECT_EQ(icons->stats().apps, 3u);
    // The brackets nest. After the first endChanges() one is still open, so even a configured
    // cache must stay quiet.
    icons->beginChanges();
    icons->beginChanges();
    configure();
    icons->endChanges();
    // The counter belongs to icon services and not to this cache, so it is compared with its
    // earlier value.
    const long before = iconservices::picturesDrawn();
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(iconservices::picturesDrawn(), before);
    EXPECT_TRUE(heard.empty());
    // Closing the outer bracket lets the held-back request go out.
    icons->endChanges();
    ASSERT_TRUE(settle());
    EXPECT_EQ(icons->stats().drawn, 3u);
}

TEST_F(AppIconsTest, ResultsOfAnOldGenerationNeverReachListeners)
{
    // A new size before the first batch could land, either while it is drawn or once it has been
    // drawn and waits to land: its results are dropped on landing. (The listener checks sizes.)
    for (const bool drawnFirst : {false, true}) {
        SCOPED_TRACE(drawnFirst);
        // A new cache starts each pass with its own stats, and it needs its own listener because
        // the old one went with the old cache.
        icons = AppIcons::make();
        heard.clear();
        icons->listen([this](const std::set<std::string>& keys) {
            heard.push_back(keys);
            for (const auto& k : keys) {
                if (auto image = icons->image(k)) {
                    EXPECT_EQ(long(image->width()), icons->pixels(1)) << k;
                }
            }
        });
        // Another name per pass gives the second pass new bundles, so it does not rewrite those of
        // the first.
        const auto urls = apps.make(drawnFirst ? "drawn" : "app", 10);
        configure(16);
        icons->show(urls, "grid");
        // The empty block returns once the drawing queued before it has finished. The main queue
        // has not been served yet, so the finished batch is still waiting to land when the size
        // changes.
        if (drawnFirst)
            icons->drawer()->queue().sync([] {});
        configure(24);
        ASSERT_TRUE(settle());
        std::set<std::string> all;
        for (const auto& keys : heard)
            all.insert(keys.begin(), keys.end());
        EXPECT_EQ(all, keysOf(urls));
        for (const auto& url : urls)
            EXPECT_EQ(icons->image(url)->width(), 24u);
        // Ten icons fit in one batch of up to 35. Only the batch of the new size counts, as the
        // dropped one never landed.
        EXPECT_EQ(icons->stats().batches, 1u);
    }
}

TEST_F(AppIconsTest, AStaleEntryStaysShownUntilRedrawnUnderTheNewStyle)
{
    const auto urls = apps.make("app", 4);
    configure();
    icons->show(urls, "grid");
    ASSERT_TRUE(settle());
    // Holding the old picture keeps its address in use, so the later inequality really means a new
    // picture.
    const auto old = icons->image(urls[0]);
    const auto generation = icons->generation();
    heard.clear();

    skylight::setCurrentIconAppearance({2, false, std::nullopt}); // dark icons
    // The style is compared at once here, with no notification or delay. The entries turn from
    // drawn to stale, but keep handing out their old picture until the new one lands.
    EXPECT_TRUE(icons->restyleIfMoved());
    EXPECT_EQ(icons->generation(), generation + 1);
    auto s = icons->stats();
    EXPECT_EQ(s.stale, 4u);
    EXPECT_EQ(s.drawn, 0u);
    EXPECT_EQ(icons->image(urls[0]), old);

    ASSERT_TRUE(settle());
    std::set<std::string> all;
    for (const auto& keys : heard)
        all.insert(keys.begin(), keys.end());
    EXPECT_EQ(all, keysOf(urls));
    EXPECT_NE(icons->image(urls[0]), old);
    EXPECT_EQ(icons->stats().restyles, 1u);
}

TEST_F(AppIconsTest, TouchingAnInfoPlistOrReplacingABundleRedrawsJustThatApplication)
{
    const auto urls = apps.make("app", 3);
    configure();
    icons->show(urls, "grid");
    ASSERT_TRUE(settle());

    // Each case changes one bundle in its own way and names the only application that may be
    // redrawn.
    struct Case {
        std::function<void(const ns::URL&)> change;
        std::size_t app;
    };
    const std::vector<Case> cases = {
        {[](const ns::URL& url) {
             const auto plist = std::filesystem::path(url.path()) / "Contents" / "Info.plist";
             // Moving the time forward by two seconds makes it differ even where file times are
             // coarse, and leaves the contents as they were.
             std::filesystem::last_write_time(plist, std::filesystem::last_write_time(plist) + std::chrono::seconds(2));
         },
         1},
        {[](const ns::URL& url) { test::AppBundles::replaceByCopy(url); }, 2},
    };
    for (const auto& c : cases) {
        heard.clear();
        const auto old = icons->image(urls[c.app]);
        // A recheck before the change finds nothing to redraw; its answer comes back before the
        // second one's, so anything it wrongly flagged would be heard too.
        icons->recheck();
        c.change(urls[c.app]);
        icons->recheck();
        ASSERT_TRUE(heardFrom(1));
        ASSERT_TRUE(settle());
        // Comparing the whole vector demands exactly one landing with exactly one key, so a
        // redrawn neighbour or a second landing fails.
        EXPECT_EQ(heard, (std::vector<std::set<std::string>>{{AppIcons::key(urls[c.app])}}));
        EXPECT_NE(icons->image(urls[c.app]), old);
    }
}

TEST_F(AppIconsTest, AnUnsupportedIconIsDrawnAgainOnEveryRecheck)
{
    const auto urls = apps.make("app", 2);
    // Marked before the list is shown, so the first drawing already finds the icon unsupported.
    iconservices::setUnsupported(urls[0].path(), true);
    configure();
    icons->show(urls, "grid");
    ASSERT_TRUE(settle());
    EXPECT_EQ(icons->stats().unsupported, 1u);
    // Two rounds show that redrawing does not end the retries. The other application is supported
    // and unchanged, so it stays out of the landing.
    for (int round = 0; round < 2; ++round) {
        heard.clear();
        icons->recheck();
        ASSERT_TRUE(heardFrom(1));
        EXPECT_EQ(heard[0], keysOf({urls[0]}));
    }
}

TEST_F(AppIconsTest, ClientsShareEntriesAndAnAppLeavesWithItsLastClient)
{
    const auto urls = apps.make("app", 3);
    configure();
    // The lists overlap in urls[1], which gets one entry and one place in the pool: four listed
    // places make 3 apps. The empty client adds nothing.
    icons->show({urls[0], urls[1]}, "grid");
    icons->show({urls[1], urls[2]}, "preview");
    icons->show({}, "empty");
    ASSERT_TRUE(settle());
    EXPECT_EQ(icons->stats().apps, 3u);
    EXPECT_EQ(icons->stats().pool.held, 3u);

    icons->show({urls[0]}, "grid");
    EXPECT_TRUE(icons->image(urls[1])); // still in "preview"
    icons->show({urls[2]}, "preview");
    // No main loop turn is needed: the entry and its pool place go as soon as the last list
    // without it is shown.
    EXPECT_FALSE(icons->image(urls[1]));
    EXPECT_EQ(icons->stats().apps, 2u);
    EXPECT_EQ(icons->stats().pool.held, 2u);
}

TEST_F(AppIconsTest, AnEditedListStaysWholeWhenAnotherClientArrives)
{
    // A lone client's edits live in the cache's order alone; a second client, and the first
    // one's next whole list, still meet every app of it.
    const auto urls = apps.make("app", 4);
    configure();
    icons->show({urls[0], urls[1]}, "grid");
    // Takes B out at place 1 and puts C and B there, giving A, C, B. B leaves and returns within
    // one edit.
    icons->edit("grid", 1, 1, std::vector<ns::URL>{urls[2], urls[1]});
    ASSERT_TRUE(settle());
    icons->show({urls[3]}, "preview");
    ASSERT_TRUE(settle());
    EXPECT_EQ(icons->stats().apps, 4u);
    for (const auto& url : {urls[0], urls[1], urls[2]})
        EXPECT_TRUE(icons->image(url));

    // The new whole list drops C, which came in only through the edit, as well as B. A and the
    // other client's D remain, which makes 2.
    icons->show({urls[0]}, "grid");
    EXPECT_FALSE(icons->image(urls[2]));
    EXPECT_EQ(icons->stats().apps, 2u);
}

TEST_F(AppIconsTest, EachClientsListStaysItsOwnBesideAnother)
{
    // Shown whole, then edited by name beside another client: the edit reaches this client's
    // list alone, so the other's apps go with the other.
    const auto urls = apps.make("app", 4);
    configure();
    icons->show({urls[0], urls[1]}, "grid");
    icons->show({urls[3]}, "preview");
    // With nothing removed this is a pure insertion at place 1, giving A, C, B for this client,
    // while the other still has D alone.
    icons->edit("grid", 1, 0, std::vector<ns::URL>{urls[2]});
    ASSERT_TRUE(settle());
    EXPECT_EQ(icons->stats().apps, 4u);
    // Emptying the other list takes away D only; the count falls from 4 to 3.
    icons->show({}, "preview");
    EXPECT_FALSE(icons->image(urls[3]));
    EXPECT_EQ(icons->stats().apps, 3u);
    for (const auto& url : {urls[0], urls[1], urls[2]})
        EXPECT_TRUE(icons->image(url));
}

TEST_F(AppIconsTest, ConfigureReportsChangesAndSizesFollowTheEffectiveScale)
{
    EXPECT_EQ(icons->pixels(1), 0);
    EXPECT_TRUE(icons->configure(60, 2, cg::ColorSpace::sRGB(), 0));
    EXPECT_FALSE(icons->configure(60, 2, cg::ColorSpace::sRGB(), 0));
    // Taken after the repeated call, which changed nothing. The colour space and then the mini
    // size each add one generation, hence the 2 below.
    const auto generation = icons->generation();
    EXPECT_EQ(icons->stats().pixels, 120);
    EXPECT_TRUE(icons->configure(60, 2, cg::ColorSpace::named(cg::colorspacename::displayP3), 0));
    EXPECT_TRUE(icons->configure(60, 2, cg::ColorSpace::named(cg::colorspacename::displayP3), 30));
    EXPECT_EQ(icons->generation(), generation + 2);

    struct Case {
        double points, scale;
        long pixels;
    };
    // A scale of 0 or NaN counts as 1, so 60.4 gives 60 and 60.5 rounds up to 61. A size of 0.2 is
    // raised to one pixel, and 61.3 at scale 2 is 122.6, rounded to 123.
    for (const Case& c : std::vector<Case>{{60.4, 0, 60}, {60.5, std::nan(""), 61}, {0.2, 1, 1}, {61.3, 2, 123}}) {
        icons->configure(c.points, c.scale, cg::ColorSpace::sRGB(), 0);
        EXPECT_EQ(icons->pixels(1), c.pixels) << c.points << " at " << c.scale;
    }
    // Repeats the last case of the loop, so it reports no change.
    EXPECT_FALSE(icons->configure(61.3, 2, cg::ColorSpace::sRGB(), 0));
}

TEST_F(AppIconsTest, MemoryIsGivenBackOnceAboutASecondAfterTheLastWantedIconLanded)
{
    const auto urls = apps.make("app", 40);
    configure();
    icons->show(urls, "grid");
    // The count is shared by the whole process, so only its growth is checked.
    const std::size_t before = PressureRelief::count();
    ASSERT_TRUE(settle());
    EXPECT_GE(icons->stats().batches, 2u);
    // Another landing while the give-back is pending asks for no second one.
    clock.advance(0.5);
    auto more = urls;
    more.push_back(apps.make("late"));
    icons->show(more, "grid");
    ASSERT_TRUE(settle());
    // This brings the time to 0.99 seconds since the first icons settled, and the next step to
    // 1.01. The give-back in between shows that the landing at 0.5 did not restart the delay,
    // which would have moved it to about 1.5.
    clock.advance(0.49);
    EXPECT_EQ(PressureRelief::count(), before);
    clock.advance(0.02);
    EXPECT_EQ(PressureRelief::count(), before + 1);
    clock.advance(5);
    EXPECT_EQ(PressureRelief::count(), before + 1);
}

TEST_F(AppIconsTest, ClearGlassMasksKeepComponentValuesWhileScreenMasksAreColourMatched)
{
    ns::ProcessInfo::processInfo().setOperatingSystemVersion({27, 0, 0});
    const auto url = apps.make("Glass");
    // Light tinted glass blends clear on the newer generation; dark tinted glass blends screen.
    struct Case {
        std::int64_t theme;
        IconGlassBlend blend;
    };
    for (const Case& c : std::vector<Case>{{7, IconGlassBlend::clear}, {8, IconGlassBlend::screen}}) {
        // The style is set before the cache is made and configured, so the look it reports belongs
        // to this case.
        skylight::setCurrentIconAppearance({c.theme, false, std::array<double, 4>{0.2, 0.5, 0.9, 1}});
        icons = AppIcons::make();
        // Linear sRGB shares the primaries of the art but not its curve: matching changes greys.
        configure(32, 1, 20, cg::ColorSpace::named(cg::colorspacename::linearSRGB));
        ASSERT_TRUE(icons->glassLook());
        ASSERT_EQ(icons->glassLook()->blend(), c.blend);
        icons->show({url}, "grid");
        ASSERT_TRUE(settle());
        const auto glass = icons->glass(url);
        ASSERT_TRUE(glass);
        ASSERT_TRUE(glass->mini());
        EXPECT_EQ(glass->mini()->width(), 20u);
        EXPECT_EQ(glass->look(), *icons->glassLook());
        EXPECT_EQ(icons->stats().masks, 1u);
        EXPECT_EQ(icons->stats().maskPixels, 32);

        // Draws the same art directly at the same size and style, as a reference that has not gone
        // through the cache's colour matching.
        const auto art = IconArt::render(IconArt::icon(url), 32, 1, icons->drawingStyle(), true);
        ASSERT_TRUE(art);
        const auto drawn = glass->mask()->pixel(16, 16);
        const auto source = art->pixel(16, 16);
        ASSERT_TRUE(drawn && source);
        // Compares the first component at the centre. The limit of 1.5/255, about 0.006, leaves
        // room for 8-bit rounding, while a matched value must move by more than 0.05, about 13
        // steps, so no difference can pass both checks.
        const double difference = std::abs((*drawn)[0] - (*source)[0]);
        if (c.blend == IconGlassBlend::clear)
            EXPECT_LT(difference, 1.5 / 255) << "components reach the glass unchanged";
        else
            EXPECT_GT(difference, 0.05) << "the mask was matched into linear sRGB";
    }
}

TEST_F(AppIconsTest, ThreeStyleNotificationsGiveOneCheckAfterAFifteenthOfASecondAndAMovedKeyRestyles)
{
    const auto urls = apps.make("app", 3);
    configure();
    icons->show(urls, "grid");
    ASSERT_TRUE(settle());
    const auto generation = icons->generation();
    int restyled = 0;
    icons->onRestyle = [&] { ++restyled; };
    heard.clear();

    skylight::setCurrentIconAppearance({2, false, std::nullopt});
    auto& distributed = *ns::DistributedNotificationCenter::defaultCenter();
    skylight::postIconAppearanceChange();
    // Serves the post before time moves, so the delay is counted from this first notification.
    dispatch::mainLoop().runUntilIdle();
    clock.advance(0.05);
    distributed.deliverAsFromAnotherProcess({AppIcons::styleNotification(), std::nullopt, std::nullopt});
    clock.advance(0.05);
    distributed.deliverAsFromAnotherProcess({"AppleInterfaceThemeChangedNotification", std::nullopt, std::nullopt});
    // The steps add up to 0.149 seconds since the first post, and the next one makes 0.151. The
    // check therefore comes about 0.15 seconds after the first notification, and the two later
    // ones do not push it back.
    clock.advance(0.049);
    EXPECT_EQ(icons->generation(), generation);
    EXPECT_EQ(restyled, 0);
    clock.advance(0.002);
    EXPECT_EQ(icons->generation(), generation + 1);
    EXPECT_EQ(restyled, 1);

    // No second check follows from the same burst, even with the style moved again.
    skylight::setCurrentIconAppearance({1, false, std::nullopt});
    // Long enough for a second check to show itself, had the later notifications started one.
    clock.advance(0.5);
    EXPECT_EQ(restyled, 1);

    ASSERT_TRUE(settle());
    std::set<std::string> all;
    for (const auto& keys : heard)
        all.insert(keys.begin(), keys.end());
    EXPECT_EQ(all, keysOf(urls)) << "every shown icon is redrawn";
}

// The style is changed in System Settings, so the launcher is inactive then: its distributed
// centre is suspended, and the style observers still hear the change at once.
TEST_F(AppIconsTest, TwoStylePostsWhileTheApplicationIsInactiveStillRestyleAtOnce)
{
    const auto urls = apps.make("app", 2);
    configure();
    icons->show(urls, "grid");
    ASSERT_TRUE(settle());
    const auto generation = icons->generation();
    int restyled = 0;
    icons->onRestyle = [&] { ++restyled; };

    auto app = ns::Application::shared();
    // Activating first makes the deactivation a real change, and the assertion below confirms that
    // the centre is suspended before anything is posted.
    app->activate(true);
    app->deactivate();
    auto& distributed = *ns::DistributedNotificationCenter::defaultCenter();
    ASSERT_TRUE(distributed.suspended());
    skylight::setCurrentIconAppearance({2, false, std::nullopt});
    // Posted as the system does, without asking for immediate delivery.
    distributed.deliverAsFromAnotherProcess({AppIcons::styleNotification(), std::nullopt, std::nullopt});
    clock.advance(0.05);
    distributed.deliverAsFromAnotherProcess({"AppleInterfaceThemeChangedNotification", std::nullopt, std::nullopt});
    // Makes 0.151 seconds since the first post, just past the delay. The application is still
    // inactive afterwards, so becoming active cannot be what caused the restyle.
    clock.advance(0.101);
    EXPECT_EQ(icons->generation(), generation + 1);
    EXPECT_EQ(restyled, 1);
    EXPECT_FALSE(app->isActive());
    // This fixture does not reset the application, so the test does it itself; a centre left
    // suspended would carry over into later tests.
    app->resetForTesting();
    EXPECT_FALSE(distributed.suspended());
}

TEST_F(AppIconsTest, AnUnchangedStyleKeyGivesNoNewGeneration)
{
    configure();
    const auto generation = icons->generation();
    skylight::postIconAppearanceChange();
    dispatch::mainLoop().runUntilIdle();
    // Goes past the 0.15 second delay, so the check has run and found the same key.
    clock.advance(0.2);
    EXPECT_EQ(icons->generation(), generation);
    EXPECT_EQ(icons->stats().restyles, 0u);
    EXPECT_FALSE(icons->restyleIfMoved());
}

TEST_F(AppIconsTest, GlassAndStandInSwitchesRestyleOnlyWhenConfigured)
{
    // Without a size these calls only store their values: nothing is restyled, not even by an
    // explicit restyle().
    icons->setGlassLive(false);
    icons->setStandInTheme(2);
    icons->restyle();
    EXPECT_FALSE(icons->restyleIfMoved());
    EXPECT_EQ(icons->stats().restyles, 0u);
    EXPECT_FALSE(icons->glassLive());
    EXPECT_EQ(icons->standInTheme(), 2u);

    // Returns to a glass style with glass on before configuring, so the steps start from a cache
    // that has a glass look.
    skylight::setCurrentIconAppearance({7, false, std::array<double, 4>{0.2, 0.5, 0.9, 1}});
    icons->setStandInTheme(std::nullopt);
    icons->setGlassLive(true);
    configure();
    EXPECT_TRUE(icons->glassLook());
    struct Step {
        std::function<void()> act;
        std::size_t restyles;
    };
    const std::vector<Step> steps = {
        {[&] { icons->setGlassLive(true); }, 0},  // unchanged
        {[&] { icons->setGlassLive(false); }, 1},
        {[&] { icons->setStandInTheme(2); }, 2},
        {[&] { icons->setStandInTheme(2); }, 2},
        {[&] { icons->setStandInTheme(5); }, 3},
        {[&] { icons->setStandInTheme(std::nullopt); }, 4},
        {[&] { icons->restyle(); }, 5},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].act();
        EXPECT_EQ(icons->stats().restyles, steps[i].restyles) << "step " << i;
    }
    EXPECT_FALSE(icons->glassLook()) << "no glass while glass is off";

    // Pictures drawn while glass is off carry no glass art.
    const auto url = apps.make("Plain");
    icons->show({url}, "grid");
    ASSERT_TRUE(settle());
    EXPECT_FALSE(icons->glass(url));
}

TEST_F(AppIconsTest, AQuietStandInWaitsForTheNextCheck)
{
    configure();
    const auto generation = icons->generation();
    // Stores the theme without a new generation. The style key has moved all the same, so the next
    // restyleIfMoved() finds the difference and restyles once.
    icons->standInQuietly(2);
    EXPECT_EQ(icons->standInTheme(), 2u);
    EXPECT_EQ(icons->generation(), generation);
    EXPECT_EQ(icons->stats().restyles, 0u);
    EXPECT_TRUE(icons->restyleIfMoved());
    EXPECT_EQ(icons->stats().restyles, 1u);
    EXPECT_EQ(IconArt::styleKey(icons->drawingStyle()).theme, 2);
}

TEST_F(AppIconsTest, GlassRecipesAreKeptUntilTheEnvironmentChanges)
{
    int told = 0;
    icons->listenGlass([&] { ++told; });
    const IconGlassLook look(false, false, std::nullopt, GlassRelease::macOS26);
    const auto first = icons->glassRecipe(look, 2);
    // The same look and scale must give the recipe already made.
    EXPECT_EQ(icons->glassRecipe(look, 2), first);

    struct Case {
        double diffusion, used;
    };
    // Diffusion is held to at most 1, so 1.7 becomes 1; NaN falls back to 0.5, and 0.25 passes
    // unchanged.
    for (const Case& c : std::vector<Case>{{1.7, 1}, {std::nan(""), 0.5}, {0.25, 0.25}}) {
        auto values = icons->glassEnvironment()->values();
        values.diffusion = c.diffusion;
        values.reduceTransparency = !values.reduceTransparency; // always a change
        icons->glassEnvironment()->override(values);
        EXPECT_DOUBLE_EQ(icons->glassRecipe(look, 2).state().diffusion, c.used);
    }
    // One call for each of the three overrides.
    EXPECT_EQ(told, 3);
    EXPECT_EQ(icons->glassRecipe(look, 2).state().scale, 2);
}

TEST_F(AppIconsTest, DrawLargeCompletesOncePerCallInCallOrder)
{
    const auto a = apps.make("Alpha");
    const auto b = apps.make("Beta");
    std::vector<std::pair<std::string, std::shared_ptr<io::Surface>>> done;
    // Builds a completion that records its name and surface. The name is copied into it because it
    // runs after note() has returned, and running on the main thread lets it fill the shared
    // vector without a lock.
    auto note = [&](std::string name) {
        return [&done, name](std::shared_ptr<io::Surface> surface, double ms) {
            EXPECT_TRUE(dispatch::isMainThread());
            EXPECT_GE(ms, 0);
            done.emplace_back(name, std::move(surface));
        };
    };
    // Before configuration, and with a factor of 0, the completion runs at once.
    icons->drawLarge(a, 2, note("early"));
    configure(16, 2);
    icons->drawLarge(a, 0, note("zero"));
    // The main loop has not been served yet, so both completions must have run inside their calls,
    // each without a surface.
    ASSERT_EQ(done.size(), 2u);
    EXPECT_FALSE(done[0].second);
    EXPECT_FALSE(done[1].second);

    icons->drawLarge(a, 2, note("a"));
    icons->drawLarge(b, 1.5, note("b"));
    icons->drawLarge(apps.make("Gone"), 1, note("gone"));
    EXPECT_EQ(done.size(), 2u) << "a picture that can start completes on the main queue later";
    // The queue is serial: once the last call completed, every earlier one has.
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return !done.empty() && done.back().first == "gone"; }, 30));
    // The two immediate completions and three later ones make five, so none ran twice.
    ASSERT_EQ(done.size(), 5u);
    EXPECT_EQ(done[2].first, "a");
    EXPECT_EQ(done[3].first, "b");
    ASSERT_TRUE(done[2].second && done[3].second);
    // The side is points times scale times factor: 16 x 2 x 2 is 64, and 16 x 2 x 1.5 is 48.
    EXPECT_EQ(done[2].second->width(), 64u);
    EXPECT_EQ(done[3].second->width(), 48u);
}
