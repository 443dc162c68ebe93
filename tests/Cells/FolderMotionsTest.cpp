// The folder motions a reflow plays: a folder made from a drop (the target's art flies into its
// mini place while the face grows in) and a folder ungrouped (the folder dissolves while its
// apps spring out of their minis).

#include "CellsFixture.h"

#include "Icons/IconPlacement.h"
#include "Names/NameFade.h"
#include "Platform/DisplayOptions.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/SpringAnimation.h"

#include <cmath>

namespace corvane::test {
namespace {

std::string key(const std::string& name)
{
    return app(name).key();
}

ns::URL url(const std::string& name)
{
    return ns::URL::fileURL("/Applications/" + name + ".app", true);
}

// The default scale of 2 has to match the scale the view draws at, because the tests compare these
// rectangles with real layer frames down to 1e-9.
FolderFacePlacement placementFor(const LaunchpadLayout& grid, double scale = 2)
{
    return FolderFacePlacement(IconPlacement::pixels(grid, scale), grid.iconArtRatio, scale);
}

// Where a layer's point lands in its superlayer under its own transform.
cg::Point through(const ca::Layer& layer, const ca::Transform3D& t, cg::Point local)
{
    // Only the scale and translation terms enter the sum, so t must hold no rotation or skew. With
    // the identity, local (0, 0) lands on the layer's position, so local has to be measured from
    // the anchor point.
    const cg::Point p = layer.position();
    return {p.x + local.x * t.m11 + t.m41, p.y + local.y * t.m22 + t.m42};
}

// Several tests call SetUp and TearDown themselves for each case of a table, on top of the calls
// GoogleTest makes around the test body. Both therefore have to bear being run more than once on
// the same fixture object.
class FolderMotions : public CellsTest {
protected:
    void SetUp() override
    {
        CellsTest::SetUp();
        // Collects each duration the view announces to its host. Neither SetUp nor TearDown
        // empties the list, so a test that loops over cases and reads the front entry has to clear
        // it itself.
        view->onMoves = [this](double d) { told.push_back(d); };
    }
    void TearDown() override
    {
        DisplayOptions::standIn(std::nullopt);
        CellsTest::TearDown();
    }
    std::vector<double> told;
};

// ---- making a folder ----

// App1 carried onto App3: the folder takes App3's place, App3 third among its apps.
struct Drop {
    // App3 starts in slot 3. With App1 gone from slot 1 everything behind it moves up by one, so
    // the folder that replaces App3 stands in slot 2. Inside the folder App3 has index 2, which is
    // the mini the tests expect to be held back.
    Contents before = apps(6);
    Contents after = {app("App0"), app("App2"), folder("f", {url("X"), url("Y"), url("App3"), url("App1")}),
                      app("App4"), app("App5")};
};

TEST_F(FolderMotions, ADroppedOnTargetFliesIntoItsMiniPlaceWhileTheFaceGrowsIn)
{
    const Drop drop;
    update(drop.before);
    // Cell and art are kept from before the update, because App3 is no longer an item of the grid
    // afterwards while its layers still have to be followed.
    const auto target = view->cells().at(key("App3"));
    const auto art = target->art->layer();
    // A stiff flight that settles well inside the reflow's length.
    view->prepareFolderMade("f", key("App3"), 1000, 60);
    // Arming alone moves nothing. The animated update that brings in folder "f" plays the motion,
    // so prepareFolderMade has to come first.
    update(drop.after, layout(), true);

    const auto cell = view->cells().at("f");
    const auto face = *cell->art->faceLayer();
    EXPECT_EQ(art->superlayer(), cell->root) << "the art rides on the folder's cell";
    // While the art is in flight the face leaves out mini 2, or the same icon would show twice:
    // once flying and once already in place.
    EXPECT_EQ(face->held(), (std::set<long>{2})) << "its mini place waits for it";
    const auto flight = std::dynamic_pointer_cast<ca::SpringAnimation>(art->animation("corvane.folderMade"));
    ASSERT_TRUE(flight);
    EXPECT_EQ(flight->stiffness(), 1000);
    EXPECT_TRUE(art->animation("corvane.folderMade.whole"));
    // The model transform already holds the landing place, and the animation covers the way there.
    // So the presentation reads identity at the start, while frame() below gives the end of the
    // flight.
    EXPECT_TRUE(art->presentation()->transform().isIdentity()) << "at full size when the flight starts";
    // miniRect counts from the face's corner, but the art now hangs on the cell's root, so the
    // face's own origin is added before the two frames are compared.
    const cg::Rect mini = placementFor(layout()).miniRect(2).offsetBy(face->root()->frame().minX(),
                                                                      face->root()->frame().minY());
    const cg::Rect landed = art->frame();
    EXPECT_NEAR(landed.minX(), mini.minX(), 1e-9);
    EXPECT_NEAR(landed.minY(), mini.minY(), 1e-9);
    EXPECT_NEAR(landed.width(), mini.width(), 1e-9);

    const auto grow = std::dynamic_pointer_cast<ca::BasicAnimation>(face->root()->animation("corvane.folderMade.grow"));
    ASSERT_TRUE(grow);
    EXPECT_DOUBLE_EQ(grow->duration(), 0.225);
    EXPECT_NEAR(grow->fromValue().as<ca::Transform3D>()->m11, 1.2, 1e-12);
    EXPECT_TRUE(face->root()->animation("corvane.folderMade.fade"));
    EXPECT_FALSE(cell->root->animation("reflow.grow")) << "the folder does not grow in like an arrival";
    ASSERT_TRUE(cell->name);
    EXPECT_TRUE(cell->name->animation("nameRoll.rise")) << "its name rolls in";

    // The flight is shorter than the 0.67 s reflow, as checked below, and the host must still be
    // told at least 0.67 s, or it would take the grid to be at rest while other cells are moving.
    ASSERT_FALSE(told.empty());
    for (double d : told)
        EXPECT_GE(d, 0.67) << "never shorter than a reflow";
    EXPECT_LT(flight->duration(), 0.67);

    // Brackets the moment the old cell leaves: still in the tree at 0.27 s, gone at 0.28 s. The
    // art moved to the folder's cell earlier, so it outlives the cell it came from.
    clock.advance(0.27);
    EXPECT_TRUE(target->root->superlayer()) << "its name still fading";
    clock.advance(0.01);
    EXPECT_FALSE(target->root->superlayer());

    // Drawn or not, the art lets go within a second of the spring and the mini shows again.
    clock.advance(flight->duration() + 1);
    EXPECT_FALSE(art->superlayer());
    EXPECT_TRUE(face->held().empty());
}

TEST_F(FolderMotions, TheMotionTakesOverTheTargetsGlowAndLetsOnlyItsPlateFade)
{
    const Drop drop;
    update(drop.before);
    const auto target = view->cells().at(key("App3"));
    view->setDropGlow(key("App3"));
    ASSERT_TRUE(view->dropGlow());
    // Held by the test itself, since dropGlow() is empty once the motion has taken the glow over,
    // while the plate lives on until its fade ends.
    const auto plate = view->dropGlow()->plate;
    clock.advance(0.3); // the glow fully up: the icon dimmed, the names faded
    view->prepareFolderMade("f", key("App3"), 1000, 60);
    EXPECT_FALSE(view->dropGlow()) << "the motion holds the glow now";
    update(drop.after, layout(), true);

    const auto fade = std::dynamic_pointer_cast<ca::BasicAnimation>(plate->animation("opacity"));
    ASSERT_TRUE(fade);
    // The model value is 0 from the start and the animation alone keeps the plate visible, so
    // nothing flashes back when the animation is removed.
    EXPECT_EQ(plate->opacity(), 0);
    EXPECT_DOUBLE_EQ(fade->duration(), DropGlow::duration());
    EXPECT_TRUE(plate->superlayer()) << "the plate fades before it goes";

    // Past the plate's fade, before the target leaves: the target's name stays hidden.
    clock.advance(DropGlow::duration() + 0.01);
    EXPECT_FALSE(plate->superlayer());
    // These checks need the plate's fade to finish before the target's cell leaves, which happens
    // between 0.27 and 0.28 s after the update.
    ASSERT_TRUE(target->root->superlayer());
    ASSERT_TRUE(target->name);
    EXPECT_EQ(target->name->opacity(), 0);
    // Model and presentation are both read: a model of 0 under a running fade-in would still show
    // the name on screen.
    EXPECT_EQ(target->name->presentation()->opacity(), 0);
}

// A taken glow has left dropGlow() but its plate is still in the tree, so each case watches the
// plate. Whatever cancels or refuses the motion must also remove the plate, since no fade will
// come to do it.
TEST_F(FolderMotions, AGlowNoMotionTakesGoesAtOnce)
{
    struct Case {
        const char* name;
        std::function<void()> first; // the glow is still shown after this
        std::function<void()> then;  // and gone after this
        bool flies;                  // the animated reflow after it plays the motion
    };
    const Drop drop;
    const std::vector<Case> cases = {
        {"reduce motion", [] { DisplayOptions::standIn(DisplayOptions{true}); },
         [&] { view->prepareFolderMade("f", key("App3"), 300, 30); }, false},
        {"armed twice", [&] { view->prepareFolderMade("g", key("App3"), 300, 30); },
         [&] { view->prepareFolderMade("f", key("App3"), 300, 30); }, true},
        {"a reflow without animation", [&] { view->prepareFolderMade("f", key("App3"), 300, 30); },
         [&] { update(drop.after, layout(), false); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each case, so that neither an arming nor a plate from the case before
        // can affect the result.
        SetUp();
        update(drop.before);
        const auto art = view->cells().at(key("App3"))->art->layer();
        view->setDropGlow(key("App3"));
        ASSERT_TRUE(view->dropGlow());
        const auto plate = view->dropGlow()->plate;
        c.first();
        EXPECT_TRUE(plate->superlayer());
        c.then();
        EXPECT_FALSE(plate->superlayer());
        EXPECT_FALSE(view->dropGlow());
        // The third case has already brought the folder in without animation. The first two still
        // need the animated reflow, which shows whether an arming was left: none under reduce
        // motion, the second one after arming twice.
        if (view->cells().count("f") == 0) {
            update(drop.after, layout(), true);
            // The art hangs on the folder's root exactly when the motion played, so one comparison
            // covers both outcomes.
            EXPECT_EQ(art->superlayer() == view->cells().at("f")->root, c.flies);
        }
        TearDown();
    }
}

// The roll puts the name in its final state when it ends. If a newer fade has taken the name
// meanwhile, that late step must leave it alone, or a name hidden on purpose would come back.
TEST_F(FolderMotions, TheMadeFoldersNameSettlesAfterItsRollUnlessSomethingNewerTookIt)
{
    for (const bool overtaken : {false, true}) {
        SCOPED_TRACE(overtaken ? "hidden mid-roll" : "left alone");
        SetUp();
        const Drop drop;
        update(drop.before);
        view->prepareFolderMade("f", key("App3"), 300, 30);
        update(drop.after, layout(), true);
        const auto name = view->cells().at("f")->name;
        ASSERT_TRUE(name);
        ASSERT_TRUE(name->animation("nameRoll.blur"));
        EXPECT_TRUE(NameFade::blurFilter(*name)) << "the roll wears the name fade's blur";
        if (overtaken) {
            clock.advance(0.1);
            // Hides the name 0.1 s into the roll. Two seconds later the roll's end is long past,
            // and the name must still be at opacity 0 and wear the blur of a hidden name.
            NameFade::fade({name}, true, std::nullopt);
        }
        clock.advance(2);
        EXPECT_EQ(name->opacity(), overtaken ? 0 : 1);
        EXPECT_EQ(NameFade::blurFilter(*name) != nullptr, overtaken) << "a settled name drops the blur";
        TearDown();
    }
}

// Two things must both have happened before the art lets go: the spring has ended, and the face
// has drawn the new mini. A face that is never drawn ends the wait one second after the spring, so
// the art cannot hang there for good.
TEST_F(FolderMotions, TheFlyingArtSettlesOnceTheFaceShowsItsNewMini)
{
    enum class Drawn { beforeTheSpringEnds, afterIt, never };
    struct Case {
        const char* name;
        Drawn drawn;
        double settlesAfter; // past the spring's end
    };
    const std::vector<Case> cases = {
        {"drawn before the spring ends", Drawn::beforeTheSpringEnds, 0},
        {"drawn 0.5 s after it", Drawn::afterIt, 0.5},
        {"never drawn", Drawn::never, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const Drop drop;
        update(drop.before);
        const auto art = view->cells().at(key("App3"))->art->layer();
        view->prepareFolderMade("f", key("App3"), 1000, 60);
        update(drop.after, layout(), true);
        // The face cache draws nothing more: only the test makes the face ready.
        faces->letGo();
        ASSERT_FALSE(view->isFaceReady("f"));
        const auto face = *view->cells().at("f")->art->faceLayer();
        // Stands in for the face cache: giving the face its minis makes it ready, and
        // runReadyWaits then lets those waiting for it go on.
        const auto ready = [&] {
            face->setGlassMinis(FolderFaceLayer::Layers{ca::Layer::make()});
            view->runReadyWaits();
        };
        const auto flight = art->animation("corvane.folderMade");
        ASSERT_TRUE(flight);
        if (c.drawn == Drawn::beforeTheSpringEnds)
            ready();
        // Stops 0.01 s short of the expected moment. For the face drawn late that is 0.49 s past
        // the spring's end, for the one never drawn 0.99 s, and in both the art must still be
        // there.
        clock.advance(flight->duration() + c.settlesAfter - 0.01);
        EXPECT_EQ(art->superlayer(), view->cells().at("f")->root) << "still flying or waiting";
        EXPECT_EQ(face->held(), (std::set<long>{2}));
        // The late face becomes ready exactly 0.5 s after the spring, and the art must go in that
        // same call. The other two cases only need the clock to pass their moment by 0.01 s.
        if (c.drawn == Drawn::afterIt) {
            clock.advance(0.01);
            ready();
        } else {
            clock.advance(0.02);
        }
        EXPECT_FALSE(art->superlayer());
        EXPECT_TRUE(face->held().empty()) << "the mini shows in the face again";
        TearDown();
    }
}

// In every case the folder still appears, but the target's art must not move onto its cell. The
// target then leaves as any removed cell does, with the usual departure animation if the update is
// animated and motion is not reduced.
TEST_F(FolderMotions, TargetsThatCannotFlyDepartLikeAnyCell)
{
    struct Case {
        const char* name;
        std::function<Contents()> before;
        std::function<void()> arm;
        bool animated;
    };
    const Drop drop;
    const std::vector<Case> cases = {
        {"reduce motion", [&] { return drop.before; },
         [&] {
             DisplayOptions::standIn(DisplayOptions{true});
             view->prepareFolderMade("f", key("App3"), 300, 30);
         },
         true},
        {"not animated", [&] { return drop.before; }, [&] { view->prepareFolderMade("f", key("App3"), 300, 30); }, false},
        {"armed for another folder", [&] { return drop.before; },
         [&] {
             view->prepareFolderMade("f", key("App3"), 300, 30);
             // One arming is held at a time, so this one replaces the arming for "f". No folder
             // "g" ever appears, and "f" comes in without a flight.
             view->prepareFolderMade("g", key("App3"), 300, 30); // the second arming wins
         },
         true},
        {"a target on another page",
         [&] {
             Contents c = drop.before;
             // Six empty slots fill page 0 and push App3 from index 3 to index 9, onto the next
             // page and out of sight.
             c.insert(c.begin(), 6, std::nullopt);
             return c;
         },
         [&] { view->prepareFolderMade("f", key("App3"), 300, 30); }, true},
        {"never armed", [&] { return drop.before; }, [] {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Contents before = c.before();
        update(before);
        const auto target = view->cells().at(key("App3"));
        const auto art = target->art->layer();
        c.arm();
        Contents after = drop.after;
        // The new contents get the same six empty slots, so that folder "f" takes the target's
        // place on page 1 and the gap itself causes no movement.
        if (before.size() > 6)
            after.insert(after.begin(), 6, std::nullopt);
        update(after, layout(), c.animated);
        EXPECT_NE(art->superlayer(), view->cells().at("f")->root);
        // The key belongs to the departing cell here, not to an arriving one. It is missing when
        // the update is not animated or motion is reduced, and present in the rest, the target on
        // the other page included.
        EXPECT_EQ(target->root->animation("reflow.grow") != nullptr, c.animated && !DisplayOptions::currentReduceMotion());
        TearDown();
    }
}

// The target here is itself a folder, so its art is a whole face and not a single icon that could
// fly into a mini place.
TEST_F(FolderMotions, AFaceTargetIsNotArmed)
{
    Contents before = {app("App0"), folder("g", {url("A"), url("B")}), app("App2")};
    update(before);
    const auto face = view->cells().at("g")->art->layer();
    view->prepareFolderMade("f", "g", 300, 30);
    update({app("App0"), folder("f", {url("A"), url("B"), url("App2")}), app("App2")}, layout(), true);
    EXPECT_NE(face->superlayer(), view->cells().at("f")->root);
}

TEST_F(FolderMotions, ASecondMakingOfTheSameFolderEndsTheFirst)
{
    const Drop drop;
    Contents after = drop.after;
    // App3 is now mini 0 and App4 mini 1. App4 also keeps its own cell in the grid, so it can
    // serve as the second target without another update.
    after[2] = folder("f", {url("App3"), url("App4")});
    update(drop.before);
    const auto firstArt = view->cells().at(key("App3"))->art->layer();
    view->prepareFolderMade("f", key("App3"), 300, 30);
    update(after, layout(), true);
    ASSERT_EQ(firstArt->superlayer(), view->cells().at("f")->root);

    // App4 joins the same folder before the first art has landed.
    // A soft spring: still flying when the first one's time is up.
    const LaunchpadCellsView::FolderMade again{"f", key("App4"), 50, 5, nullptr};
    const auto second = view->cells().at(key("App4"));
    // The two inner steps are called directly, since another update would also reflow the grid.
    // folderMadeArt can come back empty, so its result is checked before makeFolder uses it.
    auto art = view->folderMadeArt(again, second);
    ASSERT_TRUE(art);
    view->makeFolder(again, *art);
    EXPECT_FALSE(firstArt->superlayer()) << "the first art goes at once";
    EXPECT_EQ(art->layer->superlayer(), view->cells().at("f")->root);
    // Place 0 is still held from the first making and place 1 joins it for the second.
    EXPECT_EQ((*view->cells().at("f")->art->faceLayer())->held(), (std::set<long>{0, 1}));

    // The first flight's end finds its art replaced and lands nothing.
    clock.advance(0.8);
    EXPECT_EQ(art->layer->superlayer(), view->cells().at("f")->root);
    EXPECT_EQ((*view->cells().at("f")->art->faceLayer())->held(), (std::set<long>{0, 1}));
}

TEST_F(FolderMotions, SlidesCountOnlyWhenTheyMoveAndBoxesMapByWidth)
{
    auto layer = ca::Layer::make();
    view->slide(*layer, {10, 0}, {0, 0});
    view->slide(*layer, {5, 5}, {5, 5});
    view->slide(*layer, {0, 10}, {0, 0});
    // The move from (5, 5) to itself adds no animation and uses up no number, so the third call
    // gets key 2. Separate keys let two slides run on one layer, where a shared key would make the
    // later one replace the earlier.
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"reflow.slide.1", "reflow.slide.2"}));

    struct Case {
        const char* name;
        cg::Rect from, to;
        cg::Point anchor;
        double scale;
    };
    // The scale is target width over source width, 15 / 60 = 0.25. The translation depends on the
    // anchor: with the top-left anchor the box shrinks about (10, 20) and needs a shift of 30 each
    // way to reach (40, 50). With the centred anchor it shrinks about (40, 50) to a corner at
    // (32.5, 42.5) and needs only 7.5.
    for (const Case& c : {Case{"shrinks, top-left anchor", {10, 20, 60, 60}, {40, 50, 15, 15}, {0, 0}, 0.25},
                          Case{"shrinks, centred anchor", {10, 20, 60, 60}, {40, 50, 15, 15}, {0.5, 0.5}, 0.25},
                          Case{"grows", {0, 0, 10, 20}, {-5, -10, 20, 40}, {0.5, 0.5}, 2}}) {
        SCOPED_TRACE(c.name);
        auto box = ca::Layer::make();
        box->setAnchorPoint(c.anchor);
        // Anchor before frame: setting the frame works out the position from the anchor point, so
        // changing the anchor afterwards would move the box.
        box->setFrame(c.from);
        const auto t = LaunchpadCellsView::boxTransform(c.from, c.to, *box);
        EXPECT_DOUBLE_EQ(t.m11, c.scale);
        box->setTransform(t);
        EXPECT_NEAR(box->frame().minX(), c.to.minX(), 1e-9);
        EXPECT_NEAR(box->frame().minY(), c.to.minY(), 1e-9);
        EXPECT_NEAR(box->frame().width(), c.to.width(), 1e-9);
    }
    auto flat = ca::Layer::make();
    // Dividing by a width of 0 would give an infinite scale, so the scale stays 1.
    EXPECT_EQ(LaunchpadCellsView::boxTransform({0, 0, 0, 10}, {0, 0, 30, 30}, *flat).m11, 1) << "a source of width 0";
}

// ---- ungrouping ----

// "U0", "U1"...: appended, since "U" + a temporary string makes GCC 12 warn (-Wrestrict), wrongly.
std::string memberName(int i)
{
    std::string name = "U";
    name += std::to_string(i);
    return name;
}

// App0, a folder of `count` apps U0, U1... and App1.
Contents folderOf(int count)
{
    std::vector<ns::URL> urls;
    for (int i = 0; i < count; ++i)
        urls.push_back(url(memberName(i)));
    // The folder always stands in slot 1, between App0 and App1. The tests below count slots from
    // there.
    return {app("App0"), folder("f", urls), app("App1")};
}

Contents ungrouped(int count)
{
    // The folder's apps take slots 1 to count, and App1 moves from slot 2 to slot count + 1. U0
    // therefore lands exactly where the folder stood.
    Contents out = {app("App0")};
    for (int i = 0; i < count; ++i)
        out.emplace_back(app(memberName(i)));
    out.emplace_back(app("App1"));
    return out;
}

TEST_F(FolderMotions, AnUngroupedFolderDissolvesWhileItsAppsSpringOut)
{
    const auto grid = layout(5, 4); // twenty a page: all twelve stay on page 0
    update(folderOf(12), grid);
    const auto folderCell = view->cells().at("f");
    // Read before the update, because the start places checked below are relative to where the
    // folder stood.
    const cg::Point folderAt = folderCell->root->position();
    // Has to be called while the folder still has a cell. The next animated update then starts the
    // apps from it.
    view->prepareUngroup("f", 0.4);
    update(ungrouped(12), grid, true);

    EXPECT_EQ(view->stats().flown, 12);
    const auto shrink = std::dynamic_pointer_cast<ca::BasicAnimation>(folderCell->root->animation("corvane.ungroup"));
    ASSERT_TRUE(shrink);
    EXPECT_DOUBLE_EQ(shrink->duration(), 0.34);
    EXPECT_DOUBLE_EQ(folderCell->root->transform().m11, 0.9);
    const auto fade = folderCell->root->animation("reflow.fade");
    ASSERT_TRUE(fade);
    // The fade waits 0.08 s while the shrink starts at once.
    EXPECT_NEAR(fade->beginTime(), ca::currentMediaTime() + 0.08, 1e-9);
    EXPECT_FALSE(folderCell->name) << "its name was handed on";

    // Each app starts as its mini: the first nine in their own places, the rest together at
    // the plate's centre.
    const auto fp = placementFor(grid);
    std::vector<cg::Point> centres;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const auto cell = view->cells().at(key("U" + std::to_string(i)));
        const auto spring = std::dynamic_pointer_cast<ca::SpringAnimation>(cell->root->animation("corvane.ungroup"));
        ASSERT_TRUE(spring);
        const auto from = *spring->fromValue().as<ca::Transform3D>();
        const cg::Rect artFrame = cell->art->layer()->frame();
        // At the start the scaled art is exactly as wide as a mini, so the change from face to
        // single icons shows no jump in size.
        EXPECT_NEAR(artFrame.width() * from.m11, fp.miniPoints(), 1e-9);
        // Art centres are compared in the coordinates of the roots' superlayer, so apps from
        // different slots can be measured against each other.
        centres.push_back(through(*cell->root, from, {artFrame.midX(), artFrame.midY()}));
        ASSERT_TRUE(cell->name);
        if (i == 0)
            EXPECT_TRUE(view->nameRolls().count(cell->key)) << "the folder's name rolls into the app in its slot";
        else
            EXPECT_TRUE(cell->name->animation("corvane.ungroup")) << "names fade in together";
    }
    // Exact equality holds although the three end in different slots: each start transform cancels
    // its own cell's position.
    EXPECT_EQ(centres[9], centres[10]);
    EXPECT_EQ(centres[10], centres[11]);
    EXPECT_NE(centres[0], centres[1]);
    // The ninth app (index 8) still springs from its own mini's place, as the first does.
    const auto miniCentre = [&](long n) { return cg::Point{fp.miniRect(n).midX(), fp.miniRect(n).midY()}; };
    // Differences between two centres drop the face's offset, which is the same for both. The
    // tolerance of 0.5 points is one pixel at scale 2.
    EXPECT_NEAR(centres[8].x - centres[0].x, miniCentre(8).x - miniCentre(0).x, 0.5);
    EXPECT_NEAR(centres[8].y - centres[0].y, miniCentre(8).y - miniCentre(0).y, 0.5);
    EXPECT_NE(centres[8], centres[9]);
    // The icon box is worked out for slot 1. Adding the folder's position less the slot's origin
    // carries it to where the folder really stood, and its middle is where the apps without a mini
    // of their own must start.
    const cg::Rect box = IconPlacement::frame(view->slotFrame(1)->cell, grid, 2);
    EXPECT_NEAR(centres[9].x, box.midX() + (folderAt.x - view->slotFrame(1)->origin.x), 0.5);
    EXPECT_NEAR(centres[9].y, box.midY() + (folderAt.y - view->slotFrame(1)->origin.y), 0.5);

    // The dissolved folder leaves the tree between 0.38 and 0.40 s, after its 0.34 s shrink is
    // over.
    clock.advance(0.38);
    EXPECT_TRUE(folderCell->root->superlayer());
    clock.advance(0.02);
    EXPECT_FALSE(folderCell->root->superlayer());
}

TEST_F(FolderMotions, TheSpringsResponseAndTheHostsNews)
{
    struct Case {
        double response;
        double told; // besides the reflow's own 0.67
        double lasts;
    };
    // A response r gives the angular frequency 2π / r, and the spring lasts 9.3 over that. For 0.6
    // this is about 0.89 s, longer than the 0.34 s dissolve, so the host is told 0.89. A response
    // of 0 is raised to 0.01, the spring lasts about 0.015 s, and the dissolve's 0.34 is told
    // instead.
    for (const Case& c : {Case{0, 0.34, 9.3 / (2 * M_PI / 0.01)}, Case{0.6, 9.3 / (2 * M_PI / 0.6), 9.3 / (2 * M_PI / 0.6)}}) {
        SCOPED_TRACE(c.response);
        SetUp();
            update(folderOf(3), layout(5, 4));
        view->prepareUngroup("f", c.response);
        update(ungrouped(3), layout(5, 4), true);
        ASSERT_FALSE(told.empty());
        EXPECT_NEAR(told.front(), c.told, 1e-9);
        const auto spring = std::dynamic_pointer_cast<ca::SpringAnimation>(
            view->cells().at(key("U0"))->root->animation("corvane.ungroup"));
        ASSERT_TRUE(spring);
        EXPECT_NEAR(spring->duration(), c.lasts, 1e-9);
        EXPECT_NEAR(spring->damping(), 2 * std::sqrt(spring->stiffness()), 1e-9) << "critically damped";
        TearDown();
        // Without this the second case would read the first case's duration at the front.
        told.clear();
    }
}

TEST_F(FolderMotions, AppsLandingOnTheNextPageStayStill)
{
    const auto grid = layout(5, 2); // ten a page: U9 to U11 land on page 1
    update(folderOf(12), grid);
    view->prepareUngroup("f", 0.4);
    update(ungrouped(12), grid, true);
    // App0 holds slot 0 and U0 to U8 fill slots 1 to 9, so nine apps spring. U9 to U11 take slots
    // 10 to 12, out of sight, and must carry neither the spring nor the name fade.
    EXPECT_EQ(view->stats().flown, 9);
    for (int i : {9, 10, 11}) {
        const auto cell = view->cells().at(key("U" + std::to_string(i)));
        EXPECT_FALSE(cell->root->animation("corvane.ungroup")) << i;
        EXPECT_FALSE(cell->name && cell->name->animation("corvane.ungroup")) << i;
    }
}

TEST_F(FolderMotions, NamesLandingLaterJoinTheFadeUntilItIsOver)
{
    update(folderOf(3), layout(5, 4));
    view->prepareUngroup("f", 0.4);
    update(ungrouped(3), layout(5, 4), true);
    const double start = ca::currentMediaTime();
    const auto sprung = view->cells().at(key("U1"));
    const auto still = view->cells().at(key("App1"));
    ASSERT_TRUE(sprung->name && still->name);
    EXPECT_FALSE(still->name->animation("corvane.ungroup")) << "only sprung apps fade";

    // A name landing 0.1 s in joins the shared fade where it stands.
    clock.advance(0.1);
    // Taking the animation off puts the name in the state of one that has just been set, so that
    // fadeUngroupName has to add the fade anew.
    sprung->name->removeAnimation("corvane.ungroup");
    view->fadeUngroupName(*sprung);
    const auto fade = sprung->name->animation("corvane.ungroup");
    ASSERT_TRUE(fade);
    // The fade begins at the time of the ungroup, not of the call, so a late name is as visible as
    // its neighbours. The start is converted because beginTime counts in the layer's own time.
    EXPECT_NEAR(fade->beginTime(), sprung->name->convertTime(start, nullptr), 1e-9);
    EXPECT_DOUBLE_EQ(fade->duration(), 0.34);
    EXPECT_GT(sprung->name->presentation()->opacity(), 0);

    // One landing after the fade is over shows at once, and ends the shared timeline.
    clock.advance(0.4);
    sprung->name->removeAnimation("corvane.ungroup");
    view->fadeUngroupName(*sprung);
    EXPECT_FALSE(sprung->name->animation("corvane.ungroup"));
    EXPECT_FLOAT_EQ(sprung->name->opacity(), 1);
}

// Names coming back with a relayout while apps spring out of a folder: the ungroup's fade is the
// last word, so a sprung app's name shows on the spread's timeline.
TEST_F(FolderMotions, ASprungAppsNameFollowsTheUngroupFadeOverARelayoutFade)
{
    const auto large = layout(3, 2, 1512, true);
    const auto small = layout(3, 2, 1512, false);
    update(folderOf(2), large);
    view->prepareUngroup("f", 0.4);
    update(ungrouped(2), large, true);
    // Comes after the ungroup has started and before the new layout, so both fades end up on the
    // same name.
    view->prepareRelayout();
    update(ungrouped(2), small);
    const auto sprung = view->cells().at(key("U1"));
    ASSERT_TRUE(sprung->name);
    ASSERT_TRUE(sprung->name->animation("corvane.ungroup"));
    ASSERT_TRUE(sprung->name->animation("corvane.relayout"));

    clock.advance(0.1);
    // The fade added last decides the presented value. Removing the relayout's fade must change
    // nothing, which proves that the ungroup's is the one on top. 0.1 s is still inside its 0.34
    // s.
    const double both = sprung->name->presentation()->opacity();
    sprung->name->removeAnimation("corvane.relayout");
    EXPECT_DOUBLE_EQ(both, sprung->name->presentation()->opacity());
}

// The folder's name rolls into the cell that takes slot 1, but only if that cell holds one of the
// folder's own apps. For any other app the text would change under an icon that had nothing to do
// with the folder.
TEST_F(FolderMotions, TheFolderNameGoesOnlyToASprungApp)
{
    struct Case {
        const char* name;
        Contents after;
        std::optional<std::string> rolls; // the key whose name rolls from the folder's
    };
    const std::vector<Case> cases = {
        {"an app of the folder takes its slot", ungrouped(3), key("U0")},
        // App1 slides into the folder's slot; the folder's apps spring out after it.
        {"another app slides into its slot", {app("App0"), app("App1"), app("U0"), app("U1"), app("U2")}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        update(folderOf(3), layout(5, 4));
        view->prepareUngroup("f", 0.4);
        update(c.after, layout(5, 4), true);
        ASSERT_EQ(view->stats().flown, 3);
        std::vector<std::string> rolling;
        for (const auto& [k, layer] : view->nameRolls())
            rolling.push_back(k);
        EXPECT_EQ(rolling, c.rolls ? std::vector<std::string>{*c.rolls} : std::vector<std::string>{});
        // Picks whichever app now stands in slot 1, U0 in the first case and App1 in the second.
        const auto inSlot = view->cells().at(*view->content(1) == app("App1") ? key("App1") : key("U0"));
        ASSERT_TRUE(inSlot->name);
        EXPECT_EQ(inSlot->name->opacity(), c.rolls ? 0 : 1) << "a rolling name waits hidden under its roll";
        TearDown();
    }
}

TEST_F(FolderMotions, UngroupingsThatCannotPlayRecordNothing)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool departs; // the update removes the folder
    };
    const std::vector<Case> cases = {
        {"reduce motion",
         [&] {
             DisplayOptions::standIn(DisplayOptions{true});
             view->prepareUngroup("f", 0.4);
         },
         true},
        {"an unknown folder", [&] { view->prepareUngroup("nope", 0.4); }, true},
        {"a folder that stays", [&] { view->prepareUngroup("f", 0.4); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
            update(folderOf(3), layout(5, 4));
        const auto folderCell = view->cells().at("f");
        c.prepare();
        Contents next = c.departs ? ungrouped(3) : folderOf(3);
        // Dropping App1 makes this a real change of contents in which the folder stays. That
        // update must throw the recorded start away, so the ungrouping after it plays as an
        // ordinary reflow.
        if (!c.departs)
            next.pop_back();
        update(next, layout(5, 4), true);
        if (!c.departs) // the dropped start does not wait for a later update
            update(ungrouped(3), layout(5, 4), true);
        EXPECT_FALSE(folderCell->root->animation("corvane.ungroup"));
        EXPECT_EQ(view->stats().flown, 0);
        // With no start recorded, neither the folder nor any app may carry the ungroup animation.
        for (const auto& [k, cell] : view->cells())
            EXPECT_FALSE(cell->root->animation("corvane.ungroup")) << k;
        TearDown();
    }
}

// Six apps fill page 0, so the folder has index 6 and stands on page 1. Its cell exists, which
// shows that having a cell is not enough: the folder must be on the current page for its apps to
// spring out.
TEST_F(FolderMotions, AFolderOffThePageRecordsNothing)
{
    Contents before = apps(6);
    before.emplace_back(folder("f", {url("U0"), url("U1")}));
    update(before);
    ASSERT_TRUE(view->cells().count("f")) << "page 1 is built";
    view->prepareUngroup("f", 0.4);
    Contents after = apps(6);
    after.emplace_back(app("U0"));
    after.emplace_back(app("U1"));
    update(after, layout(), true);
    EXPECT_EQ(view->stats().flown, 0);
    EXPECT_TRUE(view->cells().at(key("U0"))->root->animation("reflow.grow")) << "an ordinary arrival";
}

} // namespace
} // namespace corvane::test
