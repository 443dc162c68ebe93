/*
 * Checks the store that draws and keeps folder faces, page pictures and turn pictures. A test
 * configures a geometry, says which folders a client shows, and waits while jobs are drawn on the
 * drawer's queue and land on the main queue. Many tests stop between those two steps, with a job
 * drawn but not landed, and then change what is wanted. Running totals in the stats show how much
 * was drawn, and cells are compared byte for byte to show what was left alone. Nothing is drawn
 * before a geometry is set.
 */
#include "Folders/FolderFaces.h"

#include "Dispatch/MainLoop.h"
#include "Dispatch/TestClock.h"
#include "Folders/FolderApps.h"
#include "Icons/IconBitmap.h"
#include "Icons/PressureRelief.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::FolderApps;

namespace {

// Holds a store with a default icon style and a record of each set of folder identifiers its
// listener was told about. No geometry is set here, since some tests need to see what happens
// without one.
class FolderFacesTest : public ::testing::Test {
protected:
    dispatch::TestClock clock;
    FolderApps apps;
    // A 70-pixel picture of 20-pixel minis 25 apart on a 100-pixel plate.
    const FolderFacePlacement placement{100, 1.5, 1};
    std::shared_ptr<FolderFaces> faces = FolderFaces::make();
    std::vector<std::set<std::string>> heard;

    void SetUp() override
    {
        // The style is supplied as a function, set before any test can ask for drawing.
        faces->style = [] { return IconArt::Style(); };
        faces->listen([this](const std::set<std::string>& ids) { heard.push_back(ids); });
    }

    // Requires that the geometry was in fact a change. A second call with the same values would
    // fail, because the store then answers false.
    void configure() { ASSERT_TRUE(faces->configure(placement, cg::ColorSpace::sRGB())); }

    // Runs the main loop, on which landings arrive, until the condition holds or the limit of 30
    // is reached. Drawing takes real time, so tests wait on a condition and not on the test clock,
    // and the result must be checked.
    static bool settle(const std::function<bool()>& done) { return dispatch::mainLoop().runUntil(done, 30); }

    // Lets the drawer finish what it holds; its landings then wait on the main queue, their
    // jobs still in flight.
    void drawerDone() { faces->drawer()->queue().sync([] {}); }

    // Everything drawn and landed.
    void quiet()
    {
        // One pass is not enough, because a landing can itself ask for more drawing. A cell that
        // was owed while another job ran, for example, is sent to the drawer when that job lands
        // and needs a second pass to be drawn and to land.
        for (int i = 0; i < 3; ++i) {
            drawerDone();
            dispatch::mainLoop().runUntilIdle();
        }
    }

    static LaunchpadFolder folder(std::string id, std::vector<ns::URL> urls)
    {
        return {std::move(id), "Folder", std::move(urls)};
    }

    std::vector<std::uint8_t> cell(const std::shared_ptr<cg::Image>& image, long i) const
    {
        // Raw bytes, for showing that a cell was not touched at all. A redrawn cell is compared by
        // colour in shows, with some tolerance.
        return test::cellBytes(*image, placement, i);
    }
    bool shows(const std::shared_ptr<cg::Image>& image, long i, int colourIndex) const
    {
        return test::near(test::cellColour(*image, placement, i), FolderApps::colour(colourIndex));
    }
};

} // namespace

TEST_F(FolderFacesTest, ReplacingTheThirdAppPatchesOnlyItsCell)
{
    configure();
    auto urls = apps.make("app", 9);
    faces->show({folder("f", urls)}, "grid");
    ASSERT_TRUE(settle([&] { return faces->isFresh(folder("f", urls)); }));
    const auto before = faces->image("f");
    ASSERT_TRUE(before);
    // The first drawing of a face counts its nine minis but no patches. Patches are counted when a
    // face that already exists has cells changed.
    EXPECT_EQ(faces->stats().minis, 9u);
    EXPECT_EQ(faces->stats().patched, 0u);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), (std::set<std::string>{"f"}));

    // Replacing one URL brings the totals to 9 + 1 = 10 minis and one patched cell. A full redraw
    // would have given 18 minis.
    urls[2] = apps.make("other", FolderApps::colour(10));
    faces->show({folder("f", urls)}, "grid");
    ASSERT_TRUE(settle([&] { return faces->isFresh(folder("f", urls)); }));
    const auto after = faces->image("f");
    EXPECT_EQ(faces->stats().minis, 10u);
    EXPECT_EQ(faces->stats().patched, 1u);
    EXPECT_TRUE(shows(after, 2, 10));
    for (long i : {0, 1, 3, 4, 5, 6, 7, 8})
        EXPECT_EQ(cell(after, i), cell(before, i)) << "cell " << i;
}

TEST_F(FolderFacesTest, GrowingAndShrinkingDrawOrClearExactlyTheChangedCells)
{
    configure();
    const auto nine = apps.make("app", 9);
    // All the lists are prefixes of the same nine apps, so a cell filled in two of them holds the
    // same app in both.
    const std::vector<ns::URL> four(nine.begin(), nine.begin() + 4), six(nine.begin(), nine.begin() + 6),
        seven(nine.begin(), nine.begin() + 7);

    faces->show({folder("f", four)}, "grid");
    ASSERT_TRUE(settle([&] { return faces->isFresh(folder("f", four)); }));
    const auto small = faces->image("f");

    faces->show({folder("f", six)}, "grid");
    ASSERT_TRUE(settle([&] { return faces->isFresh(folder("f", six)); }));
    const auto grown = faces->image("f");
    // The patched count is a running total over the whole test: 2 here, 5 after growing to nine, 7
    // after shrinking to seven, and 9 at the end.
    EXPECT_EQ(faces->stats().patched, 2u); // cells 4 and 5
    for (long i = 0; i < 4; ++i)
        EXPECT_EQ(cell(grown, i), cell(small, i)) << i;
    EXPECT_TRUE(shows(grown, 4, 4));
    EXPECT_TRUE(shows(grown, 5, 5));
    for (long i = 6; i < 9; ++i)
        EXPECT_TRUE(test::isClear(cell(grown, i))) << i;

    faces->show({folder("f", nine)}, "grid");
    ASSERT_TRUE(settle([&] { return faces->isFresh(folder("f", nine)); }));
    const auto full = faces->image("f");
    EXPECT_EQ(faces->stats().patched, 5u); // and 6, 7, 8

    faces->show({folder("f", seven)}, "grid");
    ASSERT_TRUE(settle([&] { return faces->isFresh(folder("f", seven)); }));
    const auto shrunk = faces->image("f");
    // Clearing a cell counts as a patch too, although no mini is drawn for it.
    EXPECT_EQ(faces->stats().patched, 7u); // 7 and 8 cleared
    for (long i = 0; i < 7; ++i)
        EXPECT_EQ(cell(shrunk, i), cell(full, i)) << i;
    EXPECT_TRUE(test::isClear(cell(shrunk, 7)));
    EXPECT_TRUE(test::isClear(cell(shrunk, 8)));

    // Apps past the ninth are not on the face: adding a tenth draws nothing.
    auto ten = nine;
    ten.push_back(apps.make("tenth", FolderApps::colour(11)));
    // Taken before the face goes back to nine apps, so the one extra batch expected below is that
    // return and the tenth app adds none.
    const auto batches = faces->stats().batches;
    faces->show({folder("f", nine)}, "grid");
    quiet();
    faces->show({folder("f", ten)}, "grid");
    quiet();
    // Freshness looks at what the face can show: the list of ten counts as drawn although no
    // picture was made for it.
    ASSERT_TRUE(settle([&] { return faces->isFresh(folder("f", ten)); }));
    EXPECT_EQ(faces->stats().patched, 9u); // back to nine: cells 7 and 8 again, then nothing
    EXPECT_EQ(faces->stats().batches, batches + 1);
}

TEST_F(FolderFacesTest, BundlesThatChangedAreRepatchedInTheirCellsOnRecheck)
{
    configure();
    const auto urls = apps.make("app", 5);
    faces->show({folder("f", urls)}, "grid");
    ASSERT_TRUE(settle([&] { return faces->isFresh(folder("f", urls)); }));
    const auto before = faces->image("f");

    faces->recheck(); // nothing changed: nothing drawn
    quiet();
    EXPECT_EQ(faces->stats().minis, 5u);

    // The app keeps its URL and only the bundle behind it changes, so the list given to show would
    // look the same as before. It takes a recheck to find this.
    FolderApps::repaint(urls[3], FolderApps::colour(9), "2");
    faces->recheck();
    // The folder's list has not changed, so the wait is on the patch count, which tells directly
    // that the new cell has landed.
    ASSERT_TRUE(settle([&] { return faces->stats().patched == 1; }));
    const auto after = faces->image("f");
    EXPECT_TRUE(shows(after, 3, 9));
    for (long i : {0, 1, 2, 4})
        EXPECT_EQ(cell(after, i), cell(before, i)) << i;
    // The new stamp was kept: a second look finds nothing.
    faces->recheck();
    quiet();
    EXPECT_EQ(faces->stats().patched, 1u);
}

TEST_F(FolderFacesTest, ABundleChangeFoundWhileItsFaceIsPatchedIsPatchedAfterThatLands)
{
    configure();
    auto urls = apps.make("app", 5);
    faces->show({folder("f", urls)}, "grid");
    ASSERT_TRUE(settle([&] { return faces->isFresh(folder("f", urls)); }));

    // In one main-thread turn: the fourth app's bundle changes and is found, and the second
    // app is replaced. The bundle check runs first on the drawer's queue, but its patch reaches
    // the drawer only while the replacement's job is in flight.
    FolderApps::repaint(urls[3], FolderApps::colour(9), "2");
    faces->recheck();
    urls[1] = apps.make("other", FolderApps::colour(10));
    faces->show({folder("f", urls)}, "grid");
    // The replacement lands first, and the cell owed for the changed bundle is drawn after it. If
    // the second patch were lost, cell 3 would keep its old colour.
    quiet();
    const auto after = faces->image("f");
    EXPECT_TRUE(faces->isFresh(folder("f", urls)));
    EXPECT_TRUE(shows(after, 1, 10));
    EXPECT_TRUE(shows(after, 3, 9));
    // One patch for the replaced app and one for the changed bundle, neither of them drawn twice.
    EXPECT_EQ(faces->stats().patched, 2u);
    EXPECT_EQ(faces->drawer()->inFlightCount(), 0u);
    // Owed cells go once drawn: nothing more is asked for.
    const auto batches = faces->stats().batches;
    // Asks for whatever is still missing. An unchanged batch count shows that nothing was left
    // marked as owed.
    faces->refill();
    quiet();
    EXPECT_EQ(faces->stats().batches, batches);
}

TEST_F(FolderFacesTest, ConfiguringTheSameGeometryTwiceChangesNothing)
{
    EXPECT_EQ(faces->generation(), 0);
    configure();
    EXPECT_EQ(faces->generation(), 1);
    const auto urls = apps.make("app", 3);
    faces->show({folder("f", urls)}, "grid");
    ASSERT_TRUE(settle([&] { return faces->isFresh(folder("f", urls)); }));
    const auto batches = faces->stats().batches;
    // The placement and the colour space are built anew here, so they must be compared by value.
    // Comparing objects would start a new generation and redraw every face for nothing.
    EXPECT_FALSE(faces->configure(FolderFacePlacement(100, 1.5, 1), cg::ColorSpace::named(cg::colorspacename::sRGB)));
    quiet();
    EXPECT_EQ(faces->generation(), 1);
    EXPECT_EQ(faces->stats().batches, batches);
    EXPECT_TRUE(faces->isFresh(folder("f", urls)));
    // Another colour space is a change.
    EXPECT_TRUE(faces->configure(placement, cg::ColorSpace::named(cg::colorspacename::displayP3)));
    EXPECT_EQ(faces->generation(), 2);
    EXPECT_EQ(faces->space()->name(), cg::colorspacename::displayP3);
}

TEST_F(FolderFacesTest, LandingsAfterAGeometryChangeAreDroppedAndLeaveNothingInFlight)
{
    configure();
    const auto urls = apps.make("app", 4);
    faces->show({folder("f", urls)}, "grid");
    drawerDone(); // the first generation's face waits on the main queue, still in flight
    // A job stays in flight until its landing has run on the main queue, not merely until its
    // drawing is finished.
    EXPECT_EQ(faces->drawer()->inFlightCount(), 1u);

    const FolderFacePlacement larger(160, 0.8, 2);
    // The folders are not shown again afterwards: the store still knows what its clients list and
    // asks for those faces at the new size by itself.
    ASSERT_TRUE(faces->configure(larger, cg::ColorSpace::sRGB()));
    ASSERT_TRUE(settle([&] { return faces->isFresh(folder("f", urls)); }));
    quiet();
    EXPECT_EQ(faces->image("f")->width(), std::size_t(larger.gridSidePixels()));
    // The landing from the old geometry was dropped without being counted or announced, which is
    // also why the listener has heard just one set. It still has to take its job out of flight, or
    // the folder could stay blocked.
    EXPECT_EQ(faces->stats().batches, 1u); // only the second generation's landing counted
    EXPECT_EQ(faces->stats().pixels, larger.gridSidePixels());
    EXPECT_EQ(faces->drawer()->inFlightCount(), 0u);
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(FolderFacesTest, AFaceAskedForAgainWhileItsJobDrawsIsDrawnWithTheNewApps)
{
    configure();
    auto urls = apps.make("app", 6);
    faces->show({folder("f", urls)}, "grid");
    drawerDone(); // drawn for the old apps; the landing has not reached the cache yet

    urls[2] = apps.make("other", FolderApps::colour(10));
    faces->show({folder("f", urls)}, "grid"); // the same job identifier is still in flight
    ASSERT_TRUE(settle([&] { return faces->isFresh(folder("f", urls)); }));
    EXPECT_TRUE(shows(faces->image("f"), 2, 10));
    // The first landing is used although its apps are out of date: it becomes the face, and only
    // the cell that differs is then patched.
    EXPECT_EQ(faces->stats().patched, 1u);
    quiet();
    EXPECT_EQ(faces->drawer()->inFlightCount(), 0u);
}

TEST_F(FolderFacesTest, APageAskedForAgainWithOtherAppsWhileItDrawsLandsOnceWithThoseApps)
{
    configure();
    const auto first = apps.make("a", 12);
    auto second = first;
    // Page 1 begins at app 9, so apps 9, 10 and 11 fill its cells 0, 1 and 2. The two replacements
    // are therefore the first two cells, while app 11 is common to both lists.
    second[9] = apps.make("other", FolderApps::colour(5));
    second[10] = apps.make("more", FolderApps::colour(6));

    int firstCalls = 0, secondCalls = 0;
    std::shared_ptr<cg::Image> landed;
    faces->wantPage(1, folder("f", first), [&](std::shared_ptr<cg::Image>) { ++firstCalls; });
    drawerDone(); // the first page picture waits on the main queue, its job in flight
    // The same page of the same folder is asked for again before the first answer has been
    // delivered, so this request's callback takes the place of the earlier one.
    faces->wantPage(1, folder("f", second), [&](std::shared_ptr<cg::Image> image) {
        ++secondCalls;
        landed = std::move(image);
    });
    ASSERT_TRUE(settle([&] { return secondCalls > 0; }));
    quiet();
    EXPECT_EQ(firstCalls, 0); // replaced before it was called
    EXPECT_EQ(secondCalls, 1);
    ASSERT_TRUE(landed);
    EXPECT_TRUE(shows(landed, 0, 5));
    EXPECT_TRUE(shows(landed, 1, 6));
    EXPECT_TRUE(shows(landed, 2, 11));
    // Twelve apps leave three for page 1, so its fourth cell has to be empty.
    EXPECT_TRUE(test::isClear(cell(landed, 3)));
    EXPECT_EQ(faces->pageImage(1, "f"), landed);
    EXPECT_EQ(faces->drawer()->inFlightCount(), 0u);
}

TEST_F(FolderFacesTest, PagePicturesAnswerAtOnceWhenTheyCanAndLandOnceOtherwise)
{
    // Twenty apps make three pages: 0 to 8, 9 to 17, and 18 and 19.
    const auto urls = apps.make("app", 20);
    const auto f = folder("f", urls);
    int calls = 0;
    std::shared_ptr<cg::Image> got;
    // Counts each answer and keeps the latest picture. A count that has gone up straight after
    // wantPage shows that the callback ran inside the call.
    const auto receive = [&](std::shared_ptr<cg::Image> image) {
        ++calls;
        got = std::move(image);
    };

    // Page 0 answers at once with the face, or with nothing before there is one.
    faces->wantPage(0, f, receive);
    // Page 0 is the face itself and is never waited for: with no face yet, the answer is an
    // immediate null picture.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(got);
    EXPECT_EQ(faces->stats().pagePicture, 0);

    // Wanted before there is a geometry: drawn once one is configured.
    faces->wantPage(1, f, receive);
    // Still 1: without a geometry the request is kept, not answered with nothing.
    EXPECT_EQ(calls, 1);
    configure();
    faces->show({f}, "grid");
    ASSERT_TRUE(settle([&] { return calls == 2; }));
    ASSERT_TRUE(got);
    EXPECT_TRUE(shows(got, 0, 9));
    EXPECT_TRUE(shows(got, 8, 17));
    // The stat is the page number plus one, which leaves 0 to mean that there is no page picture:
    // 2 stands for page 1, and 3 below for page 2.
    EXPECT_EQ(faces->stats().pagePicture, 2);
    EXPECT_EQ(faces->pageImage(1, "f"), got);
    EXPECT_FALSE(faces->pageImage(2, "f"));

    // The current picture answers at once.
    const auto page1 = got;
    faces->wantPage(1, f, receive);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(got, page1);

    faces->wantPage(2, f, receive);
    ASSERT_TRUE(settle([&] { return calls == 4; }));
    EXPECT_EQ(faces->stats().pagePicture, 3);
    EXPECT_TRUE(shows(got, 1, 19));
    // Page 2 holds only apps 18 and 19, in cells 0 and 1.
    EXPECT_TRUE(test::isClear(cell(got, 2)));

    ASSERT_TRUE(settle([&] { return faces->isFresh(f); }));
    faces->wantPage(0, f, receive);
    EXPECT_EQ(calls, 5);
    // The same image object as the face, so page 0 is not drawn a second time.
    EXPECT_EQ(got, faces->image("f"));
    EXPECT_EQ(faces->pageImage(0, "f"), faces->image("f"));

    faces->forgetPage();
    EXPECT_EQ(faces->stats().pagePicture, 0);
    EXPECT_FALSE(faces->pageImage(2, "f"));
}

TEST_F(FolderFacesTest, TurnPicturesTellNotDrawnYetFromNothingToShow)
{
    configure();
    const auto urls = apps.make("app", 12);
    const auto f = folder("f", urls);
    faces->show({f}, "grid");

    // The answer has two levels. No value means that the picture is still to be drawn, while a
    // value holding a null picture means that there is nothing to draw. A caller that tested only
    // one level would confuse the two.
    const auto beyond = faces->picture(2, f);
    ASSERT_TRUE(beyond.has_value());
    EXPECT_FALSE(*beyond); // page 2 of twelve apps: nothing to show
    EXPECT_FALSE(faces->picture(1, f).has_value()); // not drawn yet
    // This has a value even though the face may not have landed yet. For page 0 the store hands
    // over whatever it has and does not report it as waiting.
    ASSERT_TRUE(faces->picture(0, f).has_value());  // the face as stored

    faces->wantTurns({{f, 1}, {f, 2}}); // the empty page is not wanted; the later pair would win
    EXPECT_EQ(faces->stats().turnedWaiting, 1u);
    ASSERT_TRUE(settle([&] { return faces->picture(1, f).has_value(); }));
    const auto turned = *faces->picture(1, f);
    ASSERT_TRUE(turned);
    EXPECT_TRUE(shows(turned, 0, 9));
    EXPECT_TRUE(shows(turned, 2, 11));
    EXPECT_TRUE(test::isClear(cell(turned, 3)));
    const auto stats = faces->stats();
    EXPECT_EQ(stats.turned, 1u);
    EXPECT_EQ(stats.turnedWaiting, 0u);
    // One picture is held, so the total is the size of a single bitmap at the grid's side.
    EXPECT_EQ(stats.turnedBytes, IconBitmap::bytes(placement.gridSidePixels()));

    // Another set of apps on that page is not drawn yet.
    auto changed = urls;
    // App 10 is in cell 1 of page 1. A picture is given out only for the apps it was drawn from,
    // so the changed list gets no stale answer.
    changed[10] = apps.make("other", FolderApps::colour(3));
    EXPECT_FALSE(faces->picture(1, folder("f", changed)).has_value());

    faces->forgetTurns();
    EXPECT_FALSE(faces->picture(1, f).has_value());
    EXPECT_EQ(faces->stats().turned, 0u);
}

TEST_F(FolderFacesTest, ATurnPictureNoLongerWantedIsDroppedWhenItLands)
{
    configure();
    const auto f = folder("f", apps.make("app", 10));
    // The folder is not shown by any client: turn pictures are wanted separately from faces.
    faces->wantTurns({{f, 1}});
    drawerDone();
    // An empty list withdraws the earlier wish while its picture is already drawn and waiting to
    // land. The landing must then store nothing, yet still clear its job.
    faces->wantTurns({});
    quiet();
    EXPECT_FALSE(faces->picture(1, f).has_value());
    EXPECT_EQ(faces->stats().turned, 0u);
    EXPECT_EQ(faces->drawer()->inFlightCount(), 0u);

    // Wanted again, it is drawn again.
    faces->wantTurns({{f, 1}});
    // If the dropped landing had left its job marked as in flight, this second request would never
    // be drawn.
    ASSERT_TRUE(settle([&] { return faces->picture(1, f).has_value(); }));
    EXPECT_TRUE(shows(*faces->picture(1, f), 0, 9));
}

TEST_F(FolderFacesTest, ClientsShareOneFacePerFolderAndTheFirstClientsValueWins)
{
    configure();
    const auto mine = apps.make("mine", 2);
    // The third argument shifts the colours, so these two apps start at colour 5 and cannot be
    // mistaken for the first client's, which start at 0.
    const auto theirs = apps.make("theirs", 2, 5);

    // A client that lists nothing from the start adds no faces.
    faces->show({}, "nobody");
    EXPECT_EQ(faces->stats().faces, 0u);

    faces->show({folder("f", mine)}, "grid");
    // Both clients list folder f but with different apps. It keeps one face, drawn from the
    // earlier client's list, so this call adds only g.
    faces->show({folder("f", theirs), folder("g", theirs)}, "preview");
    EXPECT_EQ(faces->stats().faces, 2u);
    ASSERT_TRUE(settle([&] { return faces->isFresh(folder("f", mine)) && faces->isFresh(folder("g", theirs)); }));
    EXPECT_TRUE(shows(faces->image("f"), 0, 0));
    EXPECT_TRUE(shows(faces->image("g"), 0, 5));
    // Two minis for f and two for g. Drawing f again for the second client would have raised this
    // to six.
    EXPECT_EQ(faces->stats().minis, 4u);

    // An emptied client stays; its folders' faces go when no client lists them.
    faces->show({}, "preview");
    // Folder f stays because the grid still lists it. Only g, which no client lists any more,
    // loses its face.
    EXPECT_EQ(faces->stats().faces, 1u);
    EXPECT_FALSE(faces->image("g"));
    EXPECT_TRUE(faces->image("f"));
    faces->show({folder("g", theirs)}, "preview");
    EXPECT_EQ(faces->stats().faces, 2u);
    ASSERT_TRUE(settle([&] { return faces->isFresh(folder("g", theirs)); }));
}

TEST_F(FolderFacesTest, RestyleKeepsOldFacesShownUntilRedrawnAndLetGoDropsThem)
{
    configure();
    const auto urls = apps.make("app", 3);
    const auto f = folder("f", urls);
    faces->show({f}, "grid");
    // Folder t is wanted only as a turn picture, to show that restyling and letting go reach those
    // as well as the faces.
    faces->wantTurns({{folder("t", apps.make("turn", 10)), 1}});
    ASSERT_TRUE(settle([&] { return faces->isFresh(f); }));

    faces->restyle();
    EXPECT_EQ(faces->stats().restyles, 1u);
    // The old picture stays available but is no longer current, so it counts as stale until its
    // replacement lands.
    EXPECT_FALSE(faces->isFresh(f));
    EXPECT_TRUE(faces->image("f"));
    EXPECT_EQ(faces->stats().stale, 1u);
    ASSERT_TRUE(settle([&] { return faces->isFresh(f) && faces->stats().turnedWaiting == 0; }));
    EXPECT_EQ(faces->stats().drawn, 1u);

    // Unlike a restyle, this takes the pictures away at once. What is wanted is remembered, so the
    // face counts as waiting, and the batch total starts again from 0.
    faces->letGo();
    const auto stats = faces->stats();
    EXPECT_FALSE(faces->image("f"));
    EXPECT_EQ(stats.drawn + stats.stale, 0u);
    EXPECT_EQ(stats.waiting, 1u);
    EXPECT_EQ(stats.turned, 0u);
    EXPECT_EQ(stats.batches, 0u);
    quiet();
    EXPECT_FALSE(faces->image("f")); // nothing is drawn until asked again

    // The remembered wishes are enough: the face and the turn picture both come back without
    // another show or wantTurns.
    faces->refill();
    ASSERT_TRUE(settle([&] { return faces->isFresh(f) && faces->stats().turned == 1; }));
}

TEST_F(FolderFacesTest, MemoryIsGivenBackASecondAfterEveryFaceIsCurrent)
{
    configure();
    const auto f = folder("f", apps.make("app", 2));
    const auto g = folder("g", apps.make("more", 2, 4));
    // Two landings: f's while g is still waiting to be drawn, which gives nothing back, then g's.
    const auto before = PressureRelief::count();
    faces->show({f}, "grid");
    drawerDone();
    // The landing of f has not run yet, so when it does, g is already listed and still missing.
    faces->show({f, g}, "grid");
    ASSERT_TRUE(settle([&] { return faces->isFresh(f) && faces->isFresh(g); }));
    quiet();
    EXPECT_GE(faces->stats().batches, 2u);
    clock.advance(0.5);
    // The clock has moved only half a second since the last landing. The release comes at the full
    // second, and the five seconds after that show that it does not repeat.
    EXPECT_EQ(PressureRelief::count(), before);
    clock.advance(0.5);
    EXPECT_EQ(PressureRelief::count(), before + 1);
    clock.advance(5);
    EXPECT_EQ(PressureRelief::count(), before + 1);
}

TEST_F(FolderFacesTest, NothingIsDrawnBeforeAGeometryIsConfigured)
{
    const auto f = folder("f", apps.make("app", 2));
    // Each of these four calls could start drawing. Without a geometry they may only record what
    // is wanted, so the folder counts as one waiting face.
    faces->show({f}, "grid");
    faces->prefer({"f"});
    faces->refill();
    faces->restyle();
    quiet();
    EXPECT_FALSE(faces->image("f"));
    const auto stats = faces->stats();
    EXPECT_EQ(stats.faces, 1u);
    EXPECT_EQ(stats.waiting, 1u);
    EXPECT_EQ(stats.pixels, 0);
    // With nothing to redraw, the restyle is not counted either.
    EXPECT_EQ(stats.restyles, 0u);
    EXPECT_EQ(stats.pool, IconPool::Stats{});
    // Setting the geometry is enough to draw the folder listed earlier; no further show is needed.
    configure();
    ASSERT_TRUE(settle([&] { return faces->isFresh(f); }));
    // Three minis 25 pixels apart give 2 * 25 + 20 = 70.
    EXPECT_EQ(faces->stats().pixels, 70);
    EXPECT_EQ(faces->stats().miniPixels, 20);
    EXPECT_EQ(faces->stats().pool.held, 1u);
}

TEST_F(FolderFacesTest, MenuIconCarriesTheFaceAndItsShareOfThePlate)
{
    const auto f = folder("f", apps.make("app", 2));
    // An unknown folder gives an icon with no minis and a share of 0, and asking it for a bitmap
    // gives null. It does not fail.
    const auto none = faces->menuIcon("f");
    EXPECT_FALSE(none.minis);
    EXPECT_EQ(none.share, 0);
    EXPECT_FALSE(none.cgImage(32));

    configure();
    faces->show({f}, "grid");
    ASSERT_TRUE(settle([&] { return faces->isFresh(f); }));
    const auto icon = faces->menuIcon("f");
    // The icon refers to the stored face itself and makes no copy at menu size. The scaling
    // happens when a bitmap is asked for.
    EXPECT_EQ(icon.minis, faces->image("f"));
    EXPECT_DOUBLE_EQ(icon.share, 0.7); // a 70-pixel picture on a 100-pixel plate
    EXPECT_TRUE(icon.showsMinis());
    const auto bitmap = icon.cgImage(32);
    ASSERT_TRUE(bitmap);
    // 0.7 x 28 = 19.6 pixels of minis centred on the plate: app 0's colour at the top left.
    // (Scaled down with high interpolation, so only its hue is compared.)
    const auto p = test::pixel(*bitmap, 9, 9); // RGBA
    EXPECT_GT(p[0], 180);
    EXPECT_LT(p[1], 80);
    EXPECT_LT(p[2], 80);
    EXPECT_EQ(p[3], 255);
    EXPECT_FALSE(faces->menuIcon("unknown").minis);
}
