/*
 * Drives the grid view with made-up mouse events and checks what it reports back. The fixture lays
 * out four apps on a 7 by 5 grid and hooks the view's callbacks so that they append lines to one
 * shared log. Tests send presses, drags and releases at slot centres, then compare the log, the
 * view's stats and the state of single cells. Order matters throughout: a press sets up the state
 * that later drags, context clicks and the release act on, so tests that reuse the view release
 * one press before starting the next.
 */
#include "CellsFixture.h"

#include "Cells/CellClick.h"
#include "Cells/CellReflow.h"
#include "Cells/CellHit.h"
#include "QuartzCore/MediaTime.h"
#include <cmath>
#include "Icons/IconPlacement.h"

namespace corvane::test {
namespace {

class GridPointer : public CellsTest {
protected:
    // The base SetUp has to run first because it creates the view. The closures read allow and
    // lifts when they are called, so a test can flip either flag after SetUp and change the next
    // answer.
    void SetUp() override
    {
        CellsTest::SetUp();
        update(contents, grid);
        view->onPagesRelease = [this](double, double, double) { return allow; };
        view->onActivate = [this](long slot, const Content& c) { log.push_back("open " + std::to_string(slot) + " " + c.key()); };
        view->onCellPress = [this](const std::optional<Content>& c) { log.push_back("press " + (c ? c->key() : "nil")); };
        view->onBackgroundClick = [this] { log.push_back("background"); };
        view->onLift = [this](long slot, const Content&, cg::Point, const ns::Event&) {
            log.push_back("lift " + std::to_string(slot));
            return lifts;
        };
    }

    // Works from the grid's geometry and the view's current offset, not from a built cell, so it
    // also gives a point for empty slots such as 10. It gives the slot's resting place, even while
    // the cell is drawn elsewhere.
    cg::Point centre(long slot) const
    {
        const cg::Rect icon = IconPlacement::frame(CellHit::cellFrame(slot, grid, view->offset()), grid, 2);
        return {icon.midX(), icon.midY()};
    }
    // Takes a point in the view's coordinates and converts it to the window's, which is what mouse
    // events carry. Any type other than the three left-button ones goes to rightMouseDown.
    void send(ns::EventType type, cg::Point p, std::uint64_t flags = 0)
    {
        const auto e = ns::Event::mouse(type, view->convertTo(p, nullptr), nullptr, flags);
        if (type == ns::EventType::leftMouseDown)
            view->mouseDown(*e);
        else if (type == ns::EventType::leftMouseDragged)
            view->mouseDragged(*e);
        else if (type == ns::EventType::leftMouseUp)
            view->mouseUp(*e);
        else
            view->rightMouseDown(*e);
    }
    // Only for slots 0 to 3: there is no bounds check, and the slot must hold content.
    std::string key(long slot) const { return contents[std::size_t(slot)]->key(); }

    // Fills slots 0 to 3 and leaves 4 to 34 empty, which is why slot 10 serves as background
    // below.
    Contents contents = apps(4);
    LaunchpadLayout grid = layout(7, 5);
    bool allow = true;
    bool lifts = true;
    std::vector<std::string> log;
};

using ns::EventType;

TEST_F(GridPointer, APressReleasedInPlaceOpensOnceAndEndsThePress)
{
    const cg::Point p = centre(2);
    send(EventType::leftMouseDown, p);
    EXPECT_EQ(view->stats().pressed, 2);
    // The pointer has gone about 4.1 points in a straight line, but neither axis reaches 3, so
    // this drag must not lift.
    send(EventType::leftMouseDragged, {p.x + 2.9, p.y + 2.9});
    send(EventType::leftMouseUp, p);
    EXPECT_EQ(log, (std::vector<std::string>{"press " + key(2), "open 2 " + key(2), "press nil"}));
    EXPECT_EQ(view->stats().released, (LaunchpadCellsView::Released{2, true}));
}

TEST_F(GridPointer, MovingThreePointsLiftsOnceAndARefusedLiftStillClicks)
{
    struct Case {
        cg::Point by;
        bool lifts;
    };
    // Reaching exactly 3 on one axis is enough, in either direction. The last case fails if the
    // distance is measured diagonally, and also if an earlier release left the view still
    // carrying.
    for (const Case& c : std::vector<Case>{{{3, 0}, true}, {{0, -3}, true}, {{2.9, 2.9}, false}}) {
        log.clear();
        const cg::Point p = centre(1);
        send(EventType::leftMouseDown, p);
        send(EventType::leftMouseDragged, {p.x + c.by.x, p.y + c.by.y});
        EXPECT_EQ(view->isCarrying(), c.lifts) << c.by.x << "," << c.by.y;
        send(EventType::leftMouseUp, p);
    }
    // A refused lift keeps the press; later drags never ask again; the release opens.
    lifts = false;
    log.clear();
    const cg::Point p = centre(1);
    send(EventType::leftMouseDown, p);
    // Both drags are well past the 3 points, yet the log expected below holds a single "lift 1".
    send(EventType::leftMouseDragged, {p.x + 10, p.y});
    send(EventType::leftMouseDragged, {p.x + 20, p.y});
    EXPECT_EQ(view->stats().pressed, 1);
    send(EventType::leftMouseUp, p);
    EXPECT_EQ(log, (std::vector<std::string>{"press " + key(1), "lift 1", "open 1 " + key(1), "press nil"}));
}

TEST(CellClick, LiftDistances)
{
    struct Case {
        cg::Point to;
        double slop;
        bool lifts;
    };
    // The comparison includes the limit itself, so a slop of 0 lifts without any movement. With a
    // slop of 50, (49, 49) stays a click although its diagonal is about 69.
    for (const Case& c : std::vector<Case>{{{3, 0}, 3, true}, {{0, -3}, 3, true}, {{2.9, -2.9}, 3, false},
                                           {{0, 0}, 0, true}, {{49, 49}, 50, false}})
        EXPECT_EQ(CellClick::lifts({0, 0}, c.to, c.slop), c.lifts) << c.to.x << "," << c.to.y << " slop " << c.slop;
}

TEST_F(GridPointer, ReleasesThatAreNoClicks)
{
    // Another slot, the control key, no release closure: nothing opens, no background click.
    send(EventType::leftMouseDown, centre(0));
    send(EventType::leftMouseUp, centre(1));
    send(EventType::leftMouseDown, centre(0));
    send(EventType::leftMouseUp, centre(0), ns::modifierflag::control);
    // Without this closure nothing grants the release, so even a press and release on the same
    // slot counts as no click.
    view->onPagesRelease = nullptr;
    send(EventType::leftMouseDown, centre(0));
    send(EventType::leftMouseUp, centre(0));
    // The slot is still recorded along with the refusal: slot 0 was released, but not as a click.
    EXPECT_EQ(view->stats().released, (LaunchpadCellsView::Released{0, false}));
    for (const auto& line : log)
        EXPECT_TRUE(line.starts_with("press")) << line;
    EXPECT_FALSE(CellClick::isClick(1, 1, true, true));
    EXPECT_FALSE(CellClick::isClick(std::nullopt, std::nullopt, true, false));
    EXPECT_EQ(CellClick::isClick(1, 1, true, false), 1);
}

TEST_F(GridPointer, BackgroundPressesClickOnlyWhenAllowed)
{
    send(EventType::leftMouseDown, centre(10)); // empty slot
    send(EventType::leftMouseUp, centre(10));
    allow = false;
    send(EventType::leftMouseDown, centre(10));
    send(EventType::leftMouseUp, centre(10));
    // One entry for two clicks: the second was refused by allow. The missing "press" lines also
    // show that an empty slot reports no cell press.
    EXPECT_EQ(log, (std::vector<std::string>{"background"}));
}

TEST_F(GridPointer, ContextClicksNeverInterruptAPress)
{
    std::vector<std::optional<long>> asked;
    view->onContextClick = [&](std::optional<long> slot, cg::Point, const ns::Event&) { asked.push_back(slot); };
    send(EventType::rightMouseDown, centre(3));
    send(EventType::leftMouseDown, centre(10), ns::modifierflag::control);
    send(EventType::leftMouseDown, centre(1));
    send(EventType::rightMouseDown, centre(3));
    send(EventType::leftMouseDown, centre(3), ns::modifierflag::control);
    // Only the first two clicks are asked about, slot 3 and then the empty slot as nullopt. The
    // two sent while slot 1 is pressed are dropped, and the press stays on slot 1.
    EXPECT_EQ(asked, (std::vector<std::optional<long>>{3, std::nullopt}));
    EXPECT_EQ(view->stats().pressed, 1);
    EXPECT_EQ(view->menuForEvent(*ns::Event::mouse(EventType::rightMouseDown, {}, nullptr)), nullptr);
    // Without the closure a control press is an ordinary press.
    view->onContextClick = nullptr;
    // Ends the press on slot 1 first, so that the control press on slot 2 starts a new one.
    send(EventType::leftMouseUp, centre(1));
    send(EventType::leftMouseDown, centre(2), ns::modifierflag::control);
    EXPECT_EQ(view->stats().pressed, 2);
}

TEST_F(GridPointer, ASlidingCellIsCaughtWhereDrawnAndSlidesHomeAfter)
{
    auto cell = view->cells().at(key(1));
    const cg::Point home = cell->root->position();
    const cg::Point away = view->slotFrame(2)->origin;
    cell->root->setPosition(away);
    // A running slide from slot 2's place back home.
    cell->root->setPosition(home);
    // Additive values are offsets from the layer's own position. The slide starts at away.x -
    // home.x, which draws the cell at slot 2's x, and ends at 0, which is home. The y offset is 0
    // because slots 1 and 2 share a row.
    auto slide = CellReflow::spring("position", ns::Any::of(cg::Point{away.x - home.x, 0}), ns::Any::of(cg::Point{0, 0}));
    slide->setAdditive(true);
    cell->root->add(slide, "reflow.slide.1");
    cell->movesUntil = ca::currentMediaTime() + 5;
    const cg::Point drawn = cell->root->presentation()->position();
    // Guards the test's premise: if the slide were not showing, the checks below would pass or
    // fail for the wrong reason.
    ASSERT_NE(drawn, home);

    send(EventType::leftMouseDown, centre(2));
    EXPECT_TRUE(cell->isPinned);
    EXPECT_EQ(cell->root->position(), drawn);
    // Goes past the 5 seconds in movesUntil, so the hit below can't come from the slide still
    // running; it rests on the pin.
    clock.advance(10);
    EXPECT_EQ(view->hitSlot(centre(2)), 1); // still held where it was caught
    send(EventType::leftMouseUp, centre(2));
    EXPECT_EQ(log.back(), "press nil");
    // The release is over slot 2's place, but what opens is slot 1, the slot of the cell caught
    // there.
    EXPECT_NE(std::find(log.begin(), log.end(), "open 1 " + key(1)), log.end());
    EXPECT_FALSE(cell->isPinned);
    EXPECT_EQ(cell->root->position(), home);
    EXPECT_NE(cell->root->presentation()->position(), home); // on its way
    clock.advance(5);
    EXPECT_EQ(cell->root->presentation()->position(), home);
}

TEST_F(GridPointer, ACellLetGoIsLaidOutAtItsSlotAgain)
{
    auto cell = view->cells().at(key(1));
    ASSERT_TRUE(cell->art);
    const auto art = cell->art->layer();
    ASSERT_TRUE(art);
    const cg::Rect laid = art->frame();
    // Marks the cell as still moving, so that the press catches and pins it.
    cell->movesUntil = ca::currentMediaTime() + 5;
    send(EventType::leftMouseDown, centre(1));
    ASSERT_TRUE(cell->isPinned);
    art->setFrame(laid.offsetBy(7, 7)); // drawn elsewhere while it was held
    send(EventType::leftMouseUp, centre(1));
    EXPECT_FALSE(cell->isPinned);
    EXPECT_EQ(art->frame(), laid);
}

TEST_F(GridPointer, TheMenuHighlightLeavesAPressedCellPressed)
{
    send(EventType::leftMouseDown, centre(1));
    // Slot 1 is held by the mouse as well, so ending the menu highlight must not end its pressed
    // look. Slot 2 is lit by the menu alone and goes back.
    view->setMenuSlot(1);
    view->setMenuSlot(std::nullopt);
    EXPECT_TRUE(view->cells().at(key(1))->isPressed);
    view->setMenuSlot(2);
    EXPECT_TRUE(view->cells().at(key(2))->isPressed);
    view->setMenuSlot(std::nullopt);
    EXPECT_FALSE(view->cells().at(key(2))->isPressed);
    // An empty slot and a negative one are both refused with false.
    EXPECT_FALSE(view->activate(10));
    EXPECT_FALSE(view->activate(-1));
}

} // namespace
} // namespace corvane::test
