// Minis flying into folder faces: which places a face hides while icons are in flight, and the
// work that waits for a face to be drawn.

#include "CellsFixture.h"

#include "Platform/DisplayOptions.h"

namespace corvane::test {
namespace {

class MiniLandings : public FacesTest {
protected:
    std::set<long> held(const std::string& id) const { return face(id)->held(); }

    // Glass minis make a face ready at once: they need no drawn picture.
    void makeReady(const std::string& id) const { face(id)->setGlassMinis(FolderFaceLayer::Layers{ca::Layer::make()}); }
};

} // namespace

TEST_F(MiniLandings, OnlyAnAppOnTheShownPageCanBeHeld)
{
    const auto apps = urls(12, "a");
    update({folder("F", apps)});
    EXPECT_FALSE(view->holdMini(apps[9].path(), "F")) << "the tenth app is on page 1";
    EXPECT_TRUE(held("F").empty());
    EXPECT_FALSE(view->holdMini(apps[0].path(), "nobody"));

    DisplayOptions options;
    options.reduceMotion = true;
    DisplayOptions::standIn(options);
    view->setRevealsGaps(true, true);
    view->turnFace("F", 0.4, {});
    ASSERT_EQ(view->shownPage("F"), 1);
    EXPECT_TRUE(view->holdMini(apps[9].path(), "F"));
    EXPECT_EQ(held("F"), std::set<long>{0});
}

TEST_F(MiniLandings, EachLandingShowsItsOwnPlaceAgain)
{
    const auto a = urls(5, "a");
    auto b = urls(2, "b");
    b.push_back(a[3]); // one app in two folders at once
    update({folder("F", a), folder("G", b)});

    ASSERT_TRUE(view->holdMini(a[1].path(), "F"));
    ASSERT_TRUE(view->holdMini(a[3].path(), "F"));
    ASSERT_TRUE(view->holdMini(a[3].path(), "G"));
    EXPECT_EQ(held("F"), (std::set<long>{1, 3}));
    EXPECT_EQ(held("G"), std::set<long>{2});

    view->landMini(a[1].path());
    EXPECT_EQ(held("F"), std::set<long>{3}) << "the other stays hidden";
    view->landMini("/Applications/Elsewhere.app");
    EXPECT_EQ(held("F"), std::set<long>{3});
    view->landMini(a[3].path());
    EXPECT_TRUE(held("F").empty());
    EXPECT_TRUE(held("G").empty()) << "one landing clears the path from both folders";

    // Presenting a folder drops its landing.
    ASSERT_TRUE(view->holdMini(a[0].path(), "F"));
    view->presentFolder("F");
    EXPECT_TRUE(held("F").empty());
}

TEST_F(MiniLandings, WaitingWorkRunsInOrderWhenItsFaceIsDrawnOrAfterOneSecond)
{
    update({folder("F", urls(3, "a")), folder("G", urls(3, "b"))});
    // The face cache draws nothing more, so only the test makes a face ready.
    faces->letGo();
    std::vector<std::string> ran;
    view->afterFaceDrawn("nobody", [&] { ran.push_back("at once"); });
    EXPECT_EQ(ran, std::vector<std::string>{"at once"});
    ran.clear();
    ASSERT_FALSE(view->isFaceReady("F"));

    view->afterFaceDrawn("F", [&] { ran.push_back("F1"); });
    view->afterFaceDrawn("G", [&] { ran.push_back("G"); });
    view->afterFaceDrawn("F", [&] { ran.push_back("F2"); });
    clock.advance(0.4);
    EXPECT_TRUE(ran.empty());
    makeReady("F");
    view->runReadyWaits();
    EXPECT_EQ(ran, (std::vector<std::string>{"F1", "F2"}));

    clock.advance(0.59);
    EXPECT_EQ(ran.size(), 2u) << "G waits for its face or its second";
    clock.advance(0.02);
    EXPECT_EQ(ran, (std::vector<std::string>{"F1", "F2", "G"}));
    clock.advance(2);
    EXPECT_EQ(ran.size(), 3u) << "each runs once";
}

TEST_F(MiniLandings, DroppingLandingsShowsEveryPlaceAndDiscardsTheWaitingWork)
{
    const auto a = urls(4, "a");
    update({folder("F", a), folder("G", urls(3, "b"))});
    ASSERT_TRUE(view->holdMini(a[2].path(), "F"));
    int ran = 0;
    view->afterFaceDrawn("G", [&] { ++ran; });

    view->dropLandings();
    EXPECT_TRUE(held("F").empty());
    clock.advance(2);
    EXPECT_EQ(ran, 0);
    makeReady("G");
    view->runReadyWaits();
    EXPECT_EQ(ran, 0);
}

} // namespace corvane::test
