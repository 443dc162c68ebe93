// New contents on built pages: which cells slide, shrink out and grow in, how they look while
// they do, and what the host is told.

#include "CellsFixture.h"

#include "Cells/CellReflow.h"

#include "Platform/DisplayOptions.h"
#include "Platform/SurfaceBitmap.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/KeyframeAnimation.h"
#include "QuartzCore/SpringAnimation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace corvane::test {
namespace {

// Goes through the same app() helper as the tests' contents, so key(2) equals the key of the third
// app in apps(10) without a path being spelled out here.
std::string key(int i)
{
    return app("App" + std::to_string(i)).key();
}

// Works on its own copy, so the caller's list stays whole and several shortened lists can be made
// from one. The slot must be below the size, since erasing at the end is undefined. Items after it
// move down by one.
Contents without(Contents contents, std::size_t slot)
{
    contents.erase(contents.begin() + long(slot));
    return contents;
}

// Slides are found by prefix because a number follows it, which lets several run on one layer
// together. The grow and fade animations have other keys and are left out.
std::vector<std::string> slideKeys(const ca::Layer& layer)
{
    std::vector<std::string> out;
    for (const auto& k : layer.animationKeys())
        if (k.starts_with("reflow.slide."))
            out.push_back(k);
    return out;
}

// Reads the presentation layer, so running animations count. For a sliding cell the layer's own
// position() is the final place as soon as the update returns, and the two agree again once its
// slides are over.
cg::Point drawnAt(const ca::Layer& layer)
{
    return layer.presentation()->position();
}

// Records what the view tells its host: told takes the seconds passed to onMoves, landed the page
// numbers passed to onNamesLanded. Both keep growing, so a test clears them before the part it
// wants to check.
class Reflow : public CellsTest {
protected:
    void SetUp() override
    {
        // The base comes first, as the callbacks below are set on the view it provides.
        CellsTest::SetUp();
        view->onMoves = [this](double d) { told.push_back(d); };
        view->onNamesLanded = [this](long p) { landed.push_back(p); };
    }

    void TearDown() override
    {
        DisplayOptions::standIn(std::nullopt);
        CellsTest::TearDown();
    }

    // Dereferences the frame unchecked, so the slot must be one the current layout has a frame
    // for. The value comes from the layout and not from a cell, which makes it fit to check cell
    // positions against.
    cg::Point origin(long slot) const { return view->slotFrame(slot)->origin; }

    std::vector<double> told;
    std::vector<long> landed;
};

TEST_F(Reflow, ARemovedCellShrinksAboutItsIconWhileLaterCellsSlideBack)
{
    const Contents ten = apps(10); // pages 0 and 1 of six
    update(ten);
    const auto before = roots();
    // Taken before the update, because a departed key is no longer in the view's map. The pointer
    // keeps the cell within reach while it shrinks.
    const auto gone = view->cells().at(key(2));
    const cg::Rect icon = gone->art->layer()->frame();

    update(without(ten, 2), layout(), true);

    // One call covers the whole reflow, not one per cell, and the first, unanimated update has
    // told nothing.
    EXPECT_EQ(told, (std::vector<double>{0.67}));
    const auto s = view->stats();
    // Apps 3 to 9 each go down one slot, which makes seven. All ten cells were built: six on page
    // 0 and four on page 1.
    EXPECT_EQ(s.moved, 7);
    EXPECT_EQ(s.departed, 1);
    EXPECT_EQ(s.arrived, 0);
    EXPECT_EQ(s.reflows, 1);

    // Kept keys keep their cells and start where they stood, the one crossing pages included.
    for (int i : {3, 4, 5, 6, 9}) {
        SCOPED_TRACE(i);
        const auto cell = view->cells().at(key(i));
        EXPECT_EQ(cell->root, before.at(key(i)));
        EXPECT_EQ(cell->slot, i - 1);
        // The layer itself is at the new slot at once, while the slide starts with the way back to
        // the old one. App6 goes from slot 6, the first of page 1, to slot 5, the last of page 0.
        EXPECT_EQ(cell->root->position(), origin(i - 1));
        EXPECT_EQ(drawnAt(*cell->root), origin(i));
        const auto keys = slideKeys(*cell->root);
        ASSERT_EQ(keys.size(), 1u);
        const auto spring = std::dynamic_pointer_cast<ca::SpringAnimation>(cell->root->animation(keys[0]));
        ASSERT_TRUE(spring);
        // An additive animation holds an offset on top of the layer's position, so a later slide
        // can run beside this one instead of replacing it.
        EXPECT_TRUE(spring->isAdditive());
        EXPECT_EQ(spring->duration(), 0.67);
        EXPECT_EQ(spring->stiffness(), 168.21126723892476);
    }
    EXPECT_TRUE(slideKeys(*view->cells().at(key(1))->root).empty()) << "earlier cells stay";

    // The removed cell: 0.3 about the icon's centre, opacity held until the last 0.15 s.
    const auto shrink = std::dynamic_pointer_cast<ca::BasicAnimation>(gone->root->animation("reflow.grow"));
    ASSERT_TRUE(shrink);
    EXPECT_DOUBLE_EQ(shrink->duration(), 0.25);
    const ca::Transform3D t = gone->root->transform();
    EXPECT_DOUBLE_EQ(t.m11, 0.3);
    // Scaling by 0.3 about a centre c needs a shift of c - 0.3c = 0.7c. A centre at 100 gives m41
    // = 70, and 100 * 0.3 + 70 is 100 again.
    EXPECT_NEAR(icon.midX() * 0.3 + t.m41, icon.midX(), 1e-9);
    EXPECT_NEAR(icon.midY() * 0.3 + t.m42, icon.midY(), 1e-9);
    const auto fade = std::dynamic_pointer_cast<ca::KeyframeAnimation>(gone->root->animation("reflow.fade"));
    ASSERT_TRUE(fade);
    ASSERT_EQ(fade->keyTimes().size(), 3u);
    // The shrink's 0.25 s less the fade's 0.15 s leaves 0.10 s at full opacity, and 0.10 / 0.25 =
    // 0.4.
    EXPECT_NEAR(fade->keyTimes()[1], 0.4, 1e-12);
    // 0.09 s is just inside the held 0.10 s. The next steps reach 0.19 s, within the fade, and
    // 0.26 s, just past the shrink's 0.25 s.
    clock.advance(0.09);
    EXPECT_FLOAT_EQ(gone->root->presentation()->opacity(), 1);
    clock.advance(0.1);
    EXPECT_LT(gone->root->presentation()->opacity(), 1);
    EXPECT_TRUE(gone->root->superlayer()) << "still shrinking";
    clock.advance(0.07);
    EXPECT_FALSE(gone->root->superlayer()) << "gone once the shrink is over";

    // Brings the total to 1.26 s, past the 0.67 s of the slides, so the cells are drawn where
    // their layers stand.
    clock.advance(1);
    for (int i : {3, 6})
        EXPECT_EQ(drawnAt(*view->cells().at(key(i))->root), origin(i - 1));
}

TEST_F(Reflow, EveryKindOfEditMovesTheBuiltCellsAsTheWholeListsCompareSay)
{
    // The reflow reads only the run an edit changed when no key repeats, and compares the
    // whole lists when one does. Either way the built cells end where the lists say: a key's
    // one cell at its first slot, as building the pages anew would put it. Arrivals and
    // departures are those of the comparison of the whole key lists; a cell that moves counts
    // once, however many slots its key gained.
    const auto keysOf = [](const Contents& contents) {
        // An empty slot stays in the list as nullopt, so an index into the keys is still a slot
        // number.
        CellReflow::Keys keys;
        for (const auto& c : contents)
            keys.push_back(c ? std::optional<std::string>(c->key()) : std::nullopt);
        return keys;
    };
    // The item is taken out before it is put back, so "to" is its final slot: moveSlot(c, 0, 10)
    // leaves App0 in slot 10 and App1 to App10 in slots 0 to 9.
    const auto moveSlot = [](Contents c, std::size_t from, std::size_t to) {
        auto item = c[from];
        c.erase(c.begin() + long(from));
        c.insert(c.begin() + long(to), item);
        return c;
    };
    // base makes the list the pages are built from and edit the one they are updated to, so a key
    // can repeat before the edit as well as after it.
    struct Case {
        const char* name;
        std::function<Contents(Contents)> base; // from twenty apps, pages 0 and 1 built
        std::function<Contents(Contents)> edit;
    };
    const auto same = [](Contents c) { return c; };
    // Two rows traced: adding App7 again at slot 1 makes that its first slot, so its cell goes
    // from 7 to 1. With App9 put in front, it stands in slots 0 and 10; removing slot 0 sends its
    // cell from 0 to 9, while removing slot 10 leaves it in 0.
    const std::vector<Case> cases = {
        {"a removal on the shown page", same, [](Contents c) { return without(c, 2); }},
        {"a removal on a page not built", same, [](Contents c) { return without(c, 15); }},
        {"an insertion", same, [](Contents c) { c.insert(c.begin() + 3, app("Fresh")); return c; }},
        {"a move across pages", same, [&](Contents c) { return moveSlot(c, 0, 10); }},
        {"a swap", same, [](Contents c) { std::swap(c[1], c[4]); return c; }},
        {"a replacement", same, [](Contents c) { c[5] = app("Other"); return c; }},
        {"three removed at the start", same, [](Contents c) { c.erase(c.begin(), c.begin() + 3); return c; }},
        {"a slot emptied", same, [](Contents c) { c[4].reset(); return c; }},
        {"an app added at the end", same, [](Contents c) { c.push_back(app("Last")); return c; }},
        {"a key added a second time", same, [](Contents c) { c.insert(c.begin() + 1, c[7]); return c; }},
        {"a repeated key removed from its first slot",
         [](Contents c) { c.insert(c.begin(), c[9]); return c; }, [](Contents c) { return without(c, 0); }},
        {"a repeated key removed from its last slot",
         [](Contents c) { c.insert(c.begin(), c[9]); return c; }, [](Contents c) { return without(c, 10); }},
        {"a repeated key's first slot replaced",
         [](Contents c) { c[2] = c[0]; return c; }, [](Contents c) { c[0] = app("Other"); return c; }},
        {"a repeated key's first slot emptied",
         [](Contents c) { c[8] = c[1]; return c; }, [](Contents c) { c[1].reset(); return c; }},
        {"a key that repeats swapped with its neighbour",
         [](Contents c) { c[4] = c[3]; return c; }, [](Contents c) { std::swap(c[2], c[3]); return c; }},
        {"every slot new", same, [](Contents) { return apps(20, "New"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without cells, so the slides and counts checked below come from its own
        // edit.
        view->dropCells();
        view->clear();
        const Contents before = c.base(apps(20));
        update(before);
        const Contents after = c.edit(before);
        // The comparison covers the whole lists, but a key without a cell has nothing to shrink.
        // Removing slot 15 is a departure in the lists and none in the view.
        std::set<std::string> built;
        for (const auto& [k, cell] : view->cells())
            built.insert(k);
        // Pages 0 and 1 are built around page 0, so a key's cell goes to its first slot.
        std::map<std::string, long> firstSlot;
        // emplace leaves an entry that is already there, so a repeated key keeps its lowest slot.
        for (std::size_t slot = 0; slot < after.size(); ++slot)
            if (after[slot])
                firstSlot.emplace(after[slot]->key(), long(slot));
        // The expected moves and departures are worked out before the update, because the update
        // changes both the cells' slots and the set of cells.
        const auto diff = CellReflow::diff(keysOf(before), keysOf(after));
        long moved = 0, departed = 0;
        for (const auto& [k, cell] : view->cells())
            if (const auto to = firstSlot.find(k); to != firstSlot.end())
                moved += to->second != cell->slot ? 1 : 0;
        for (const auto& [k, slot] : diff.departed)
            departed += built.count(k) ? 1 : 0;

        update(after, layout(), true);

        const auto s = view->stats();
        EXPECT_EQ(s.moved, moved);
        EXPECT_EQ(s.departed, departed);
        // Arrivals have to be counted after the update, since a new key has a cell only then, and
        // only if it landed on a built page. An app added as slot 20 is on page 3.
        long arrived = 0;
        for (const auto& [k, slot] : diff.arrived)
            arrived += view->cells().count(k) ? 1 : 0;
        EXPECT_EQ(s.arrived, arrived);
        std::map<long, int> cellsIn;
        for (const auto& [k, cell] : view->cells()) {
            ASSERT_GE(cell->slot, 0) << k;
            ASSERT_LT(std::size_t(cell->slot), after.size()) << k;
            const auto& there = after[std::size_t(cell->slot)];
            EXPECT_TRUE(there && there->key() == k) << k << " stands in slot " << cell->slot;
            EXPECT_EQ(cell->slot, firstSlot.at(k)) << k;
            EXPECT_EQ(++cellsIn[cell->slot], 1) << "a second cell in slot " << cell->slot;
        }
        // Cells move in the order of their new slots: their slides are numbered so.
        std::map<long, long> slideBySlot;
        // The rest of the animation key after the prefix is the slide's number. The cells were
        // built anew for this row, so none carries a slide from an earlier one.
        for (const auto& [k, cell] : view->cells())
            for (const auto& slide : slideKeys(*cell->root))
                slideBySlot[cell->slot] = std::stol(slide.substr(std::string("reflow.slide.").size()));
        EXPECT_EQ(long(slideBySlot.size()), moved);
        // The map is walked in slot order, so comparing the numbers alone shows whether they rise
        // with the slot.
        EXPECT_TRUE(std::is_sorted(slideBySlot.begin(), slideBySlot.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; }));
        // The view reads the new list in every slot.
        for (std::size_t slot = 0; slot < after.size(); ++slot) {
            const auto* held = view->content(long(slot));
            EXPECT_EQ(held != nullptr, after[slot].has_value()) << slot;
            if (held && after[slot]) {
                EXPECT_EQ(*held, *after[slot]) << slot;
            }
        }
        // One past the end must read as nothing, also after an edit that made the list shorter.
        EXPECT_EQ(view->content(long(after.size())), nullptr);
    }
}

TEST_F(Reflow, ASecondReflowMidSlideMakesNoJump)
{
    // App5 goes from slot 5 to 4 in the first reflow and from 4 to 3 in the second.
    Contents contents = apps(6);
    update(contents);
    contents = without(contents, 0);
    update(contents, layout(), true);
    clock.advance(0.1);
    const auto cell = view->cells().at(key(5));
    const auto first = slideKeys(*cell->root);
    const cg::Point drawn = drawnAt(*cell->root);
    // Makes sure the slide is still under way; for a cell at rest the check for a jump would not
    // show that two slides add up.
    ASSERT_NE(drawn, origin(4));

    update(without(contents, 0), layout(), true);

    EXPECT_EQ(drawnAt(*cell->root), drawn) << "no jump";
    const auto both = slideKeys(*cell->root);
    // Both slides run on under different keys. Under one key the second would replace the first,
    // and the offset the first still had would vanish in one step.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(both[0], both[1]);
    EXPECT_EQ(std::count(both.begin(), both.end(), first.at(0)), 1);
    clock.advance(1);
    EXPECT_EQ(drawnAt(*cell->root), origin(3));
}

TEST_F(Reflow, WithoutAnimationEverythingLandsAtOnceAndNothingIsTold)
{
    Contents contents = apps(6);
    update(contents);
    update(without(contents, 0), layout(), true); // leaves cells sliding
    told.clear();
    // App1 now stands in slot 0 and App3 in slot 2. The next list is cut from the untouched six
    // and starts with App2, so App1 departs and App3 goes on to slot 1.
    const auto gone = view->cells().at(key(1));
    const auto sliding = view->cells().at(key(3));
    ASSERT_FALSE(slideKeys(*sliding->root).empty());

    contents = without(without(contents, 0), 0);
    contents.push_back(app("Fresh"));
    update(contents, layout(), false);

    EXPECT_FALSE(gone->root->superlayer());
    EXPECT_TRUE(slideKeys(*sliding->root).empty()) << "running slides stop too";
    EXPECT_EQ(drawnAt(*sliding->root), origin(1));
    const auto fresh = view->cells().at(app("Fresh").key());
    EXPECT_TRUE(fresh->root->animationKeys().empty());
    EXPECT_TRUE(told.empty());
    // An unanimated reflow is still counted; it is the call to the host that is left out.
    EXPECT_EQ(view->stats().arrived, 1);
}

TEST_F(Reflow, ArrivalsGrowInOnBuiltPagesAndReduceMotionKeepsOnlyFades)
{
    struct Case {
        bool calm;
        double fade;   // of a departing cell
        bool shrinks;  // and grows in
        double arrive; // fade-in
    };
    for (const Case& c : {Case{false, 0.25, true, 0.15}, Case{true, 0.2, false, 0.2}}) {
        SCOPED_TRACE(c.calm ? "reduce motion" : "full motion");
        SetUp();
        DisplayOptions::standIn(DisplayOptions{c.calm});
        Contents contents = apps(6);
        update(contents);
        const auto gone = view->cells().at(key(2));
        // A replacement in place: App2 departs, Fresh arrives in slot 2 and every other app keeps
        // its slot, so no cell slides.
        contents[2] = app("Fresh");
        update(contents, layout(), true);

        const auto fade = std::dynamic_pointer_cast<ca::KeyframeAnimation>(gone->root->animation("reflow.fade"));
        ASSERT_TRUE(fade);
        EXPECT_DOUBLE_EQ(fade->duration(), c.fade);
        EXPECT_EQ(gone->root->animation("reflow.grow") != nullptr, c.shrinks);
        // The layer's own opacity is 0 from the start and the animation alone keeps the cell
        // visible, so it cannot flash back when the animation ends.
        EXPECT_FLOAT_EQ(gone->root->opacity(), 0);

        const auto fresh = view->cells().at(app("Fresh").key());
        const auto in = std::dynamic_pointer_cast<ca::BasicAnimation>(fresh->root->animation("reflow.fade"));
        ASSERT_TRUE(in);
        EXPECT_DOUBLE_EQ(in->duration(), c.arrive);
        EXPECT_GE(in->duration(), c.calm ? 0.2 : 0);
        const auto growIn = std::dynamic_pointer_cast<ca::SpringAnimation>(fresh->root->animation("reflow.grow"));
        EXPECT_EQ(growIn != nullptr, c.shrinks);
        if (growIn) {
            // With mass 1 and omega = 2 pi / response, the stiffness is omega squared and the
            // damping 2 * ratio * omega. For 0.35 s and 0.8, omega is about 17.95, the stiffness
            // about 322.3 and the damping about 28.7.
            EXPECT_NEAR(growIn->stiffness(), std::pow(2 * M_PI / 0.35, 2), 1e-9);
            EXPECT_NEAR(growIn->damping(), 4 * M_PI * 0.8 / 0.35, 1e-9) << "the damping ratio 0.8 over 0.35 s";
            EXPECT_DOUBLE_EQ(growIn->mass(), 1);
            // The response is not the length of the motion. The animation has to last until the
            // spring settles, or the growth would be cut off with a step.
            EXPECT_DOUBLE_EQ(growIn->duration(), growIn->settlingDuration());
        }
        EXPECT_EQ(view->stats().arrived, 1);
        EXPECT_EQ(told, (std::vector<double>{0.67})) << "an arrival alone is motion too";
        clock.advance(1);
        EXPECT_FALSE(gone->root->superlayer());
        EXPECT_FLOAT_EQ(fresh->root->presentation()->opacity(), 1);
        TearDown();
        told.clear();
    }
}

TEST_F(Reflow, AShortShrinkFadesOverItsWholeLength)
{
    auto defaults = ns::UserDefaults::standard();
    defaults->set("corvane.reflowShrinkDuration", 0.05);
    defaults->set("corvane.reflowShrinkFade", 0.2);
    Contents contents = apps(6);
    update(contents);
    const auto gone = view->cells().at(key(0));
    update(without(contents, 0), layout(), true);
    const auto fade = std::dynamic_pointer_cast<ca::KeyframeAnimation>(gone->root->animation("reflow.fade"));
    ASSERT_TRUE(fade);
    // The held part would be 0.05 - 0.2 s, which is below zero, so it is cut to 0 and the fade
    // starts with the shrink. The usual three key times remain, the first two of them equal.
    EXPECT_EQ(fade->keyTimes(), (std::vector<double>{0, 0, 1}));
    EXPECT_DOUBLE_EQ(fade->duration(), 0.05);
}

TEST_F(Reflow, ACellLaidOutWhereItStandsGetsNoNewSlide)
{
    Contents contents = apps(6);
    update(contents);
    update(without(contents, 0), layout(), true);
    const auto cell = view->cells().at(key(4));
    ASSERT_EQ(slideKeys(*cell->root).size(), 1u);
    // No time has passed, so the cell is still drawn at slot 4, but its layer already stands at
    // slot 3. What counts is where the layer stands, so there is no way left to slide.
    view->moveToSlot(cell, true);
    EXPECT_EQ(slideKeys(*cell->root).size(), 1u) << "the running slide goes on alone";
}

TEST_F(Reflow, APinnedCellKeepsItsPlaceButTakesItsNewSlot)
{
    Contents contents = apps(10);
    update(contents);
    const auto held = view->cells().at(key(6)); // page 1, about to cross to page 0
    held->isPinned = true;
    const cg::Point at = held->root->position();
    update(without(contents, 0), layout(), true);
    EXPECT_EQ(held->slot, 5);
    EXPECT_EQ(held->root->position(), at);
    EXPECT_TRUE(slideKeys(*held->root).empty());
    // App1 to App9 all change slot. The pinned one is among the nine although its layer stays put
    // and gets no slide.
    EXPECT_EQ(view->stats().moved, 9) << "still counted as moved";
}

TEST_F(Reflow, PagesThatAreNotBuiltAnimateNothing)
{
    Contents contents = apps(30); // five pages; 0 and 1 built
    update(contents);
    // Slot 27 is on page 4, and the apps behind it, in slots 28 and 29, are on that page too, so
    // no built cell is touched.
    update(without(contents, 27), layout(), true);
    const auto s = view->stats();
    EXPECT_EQ(s.departed, 0);
    EXPECT_EQ(s.moved, 0);
    EXPECT_TRUE(told.empty());
    for (const auto& [k, cell] : view->cells())
        EXPECT_TRUE(cell->root->animationKeys().empty()) << k;
}

TEST_F(Reflow, OnlyPagesWhoseNamesChangeDrawThemAgain)
{
    Contents contents = apps(12);
    update(contents);
    clock.advance(0);
    // Names land through the main loop some time after the update, with one call for each page.
    // The assert after it catches a wait that ended too early.
    dispatch::mainLoop().runUntil([&] { return landed.size() == 2; }, 10);
    ASSERT_EQ(landed.size(), 2u);
    landed.clear();

    // Two apps of one name swapping on page 1, and an app of page 0 whose name alone changes.
    contents[6] = Content::app(ns::URL::fileURL("/Other/Twin.app", true), "Twin");
    contents[7] = Content::app(ns::URL::fileURL("/Applications/Twin.app", true), "Twin");
    update(contents);
    // The new names in slots 6 and 7 make page 1 land once more. That is waited for here so it
    // cannot be taken for an effect of the swap.
    dispatch::mainLoop().runUntil([&] { return landed.size() == 1; }, 10);
    landed.clear();
    std::swap(contents[6], contents[7]);
    update(contents, layout(), true);
    EXPECT_EQ(view->stats().moved, 2);
    // An unwanted landing could come late, so the loop gets time to deliver one; the wait ends
    // early if it does.
    dispatch::mainLoop().runUntil([&] { return !landed.empty(); }, 0.5);
    EXPECT_TRUE(landed.empty()) << "the same names in the same order stay drawn";

    contents[1] = app("App1", true); // now marked new
    update(contents, layout(), true);
    // The main loop is not run here: page 0 has landed by the time the update returns, and page 1,
    // whose names are unchanged, is not reported.
    EXPECT_EQ(landed, (std::vector<long>{0}));
    EXPECT_TRUE(view->cells().at(key(1))->dot);
}

TEST_F(Reflow, AnArrivalOnAPageOfEqualNamesStillGetsItsName)
{
    Contents contents = apps(6);
    update(contents);
    landed.clear();
    // The other path makes a new key and so a new cell, while the page's names read as before.
    // Going by the names alone would leave that cell without one.
    contents[2] = Content::app(ns::URL::fileURL("/Other/App2.app", true), "App2");
    update(contents, layout(), true);
    EXPECT_EQ(landed, (std::vector<long>{0}));
    EXPECT_TRUE(view->cells().at("/Other/App2.app")->name);
}

TEST_F(Reflow, APageLostByShrinkingIsDropped)
{
    update(apps(10));
    ASSERT_EQ(heldPages(), (std::vector<long>{0, 1}));
    update(apps(5), layout(), true);
    EXPECT_EQ(heldPages(), (std::vector<long>{0}));
    EXPECT_EQ(view->stats().pages, 1);
}

TEST_F(Reflow, APressedCellThatDepartsEndsThePress)
{
    std::vector<bool> presses;
    view->onCellPress = [&](const std::optional<Content>& c) { presses.push_back(c.has_value()); };
    Contents contents = apps(6);
    update(contents);
    // Setting the key reports the pressed content, and the departure of its cell reports an empty
    // one, which gives true and then false.
    view->setPressedKey(key(2));
    update(without(contents, 2), layout(), true);
    EXPECT_EQ(presses, (std::vector<bool>{true, false}));
    EXPECT_FALSE(view->stats().pressed);
}

TEST_F(Reflow, TheAppIconOfASlotIsWhereItIsDrawn)
{
    Contents contents = apps(6);
    // The slots now hold App0 to App3, an empty one, App4, App5 and the folder, which is slot 7.
    contents.insert(contents.begin() + 4, std::nullopt);
    contents.push_back(folder("f"));
    update(contents);
    for (int i = 0; i < 6; ++i)
        view->setLive(SurfaceBitmap::make(8, 8, cg::ColorSpace::sRGB())->surface, key(i));
    const cg::Rect atThree = view->appIcon(3)->frame;

    update(without(contents, 0), layout(), true);
    // App3, which stood in slot 3 and now belongs to slot 2. No time has passed, so its icon is
    // still drawn at the old place.
    const auto sliding = view->appIcon(2);
    ASSERT_TRUE(sliding);
    EXPECT_EQ(sliding->frame, atThree) << "at the start of its slide";
    EXPECT_FALSE(sliding->picture.isEmpty());
    clock.advance(1);
    const cg::Rect landedAt = view->appIcon(2)->frame;
    // The icon travels exactly as far as its cell, wherever in the cell it sits.
    EXPECT_EQ(landedAt.minX() - atThree.minX(), origin(2).x - origin(3).x);
    EXPECT_EQ(landedAt.minY() - atThree.minY(), origin(2).y - origin(3).y);
    // The strip's own shift counts too: on page 0 of a strip scrolled by 10 points.
    view->setOffset(10);
    EXPECT_EQ(view->appIcon(2)->frame.minX(), landedAt.minX() - 10);

    struct Case {
        const char* name;
        long slot;
    };
    // After the removal slots 0 to 2 hold App1 to App3, 3 is empty, 4 and 5 hold App4 and App5,
    // and 6 the folder. The list has seven entries, so 7 is the first slot past its end.
    for (const Case& c : {Case{"an empty slot", 3}, Case{"a folder", 6}, Case{"beyond the end", 7}, Case{"below 0", -1}})
        EXPECT_FALSE(view->appIcon(c.slot)) << c.name;
}

TEST_F(Reflow, ARepeatedKeyGoesWherePagesFilledAroundTheShownOneWouldBuildIt)
{
    // With page 1 shown, page filling builds page 1 before page 0: a key standing on both
    // has its cell on page 1. The reflow must end as a rebuild on the same page does.
    struct Case {
        const char* name;
        std::size_t slot; // takes the key of
        int app;
        long expected; // the key's cell slot
    };
    // Pages take slots 0 to 5, 6 to 11 and 12 to 17. App10 in slots 2 and 10 stays in 10 and App3
    // in 3 and 8 goes to 8, as page 1 comes first. App3 in 3 and 14 stays in 3, as page 0 comes
    // before page 2.
    const std::vector<Case> cases = {
        {"a key of the shown page gains a slot on page 0", 2, 10, 10},
        {"a key of page 0 gains a slot on the shown page", 8, 3, 8},
        {"a key of page 0 gains a slot on page 2", 14, 3, 3},
    };
    for (const bool animated : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (animated ? ", animated" : ""));
            view->clear();
            update(apps(18));
            view->showPage(1);
            Contents after = apps(18);
            after[c.slot] = app("App" + std::to_string(c.app));
            // Shows that the update went through one reflow; otherwise the comparison below could
            // set a rebuild against a rebuild.
            const long reflows = view->stats().reflows;
            update(after, layout(), animated);
            ASSERT_EQ(view->stats().reflows, reflows + 1);
            std::map<std::string, long> reflowed, rebuilt;
            for (const auto& [k, cell] : view->cells())
                reflowed[k] = cell->slot;
            EXPECT_EQ(reflowed.at(key(c.app)), c.expected);
            // The same list with another last argument gives the rebuilt cells to compare with.
            // The update at the end of the row passes 2 before the next row starts.
            update(after, layout(), false, cg::ColorSpace::sRGB(), 1);
            for (const auto& [k, cell] : view->cells())
                rebuilt[k] = cell->slot;
            EXPECT_EQ(reflowed, rebuilt);
            update(after, layout(), false, cg::ColorSpace::sRGB(), 2);
        }
    }
}

TEST_F(Reflow, AnArrivalGrowsForTheSettlingTimeOfTheSpringTunedNow)
{
    // The grow's settling time is worked out again only for a spring tuned otherwise: with the
    // tuning read afresh for each row, every arrival must settle in its own spring's time.
    struct Tune {
        const char* name;
        double response, damping;
    };
    // The second and third rows share a stiffness, and so do the last two. A settling time kept by
    // stiffness alone would be wrong in the later row of each pair.
    const std::vector<Tune> tunes = {
        {"the defaults", 0.35, 0.8},
        {"a slower spring", 0.9, 0.8},
        {"a bouncier spring", 0.9, 0.3},
        {"the defaults again", 0.35, 0.8},
        {"the same stiffness, another damping", 0.35, 0.5},
    };
    auto defaults = ns::UserDefaults::standard();
    Contents contents = apps(6);
    update(contents);
    int fresh = 0;
    for (const auto& tune : tunes) {
        SCOPED_TRACE(tune.name);
        // Tuning values are kept once read, so they must be forgotten before the update for this
        // row's defaults to count.
        Tuning::forgetKeptForTesting();
        defaults->set("corvane.handOffGrowResponse", tune.response);
        defaults->set("corvane.handOffGrowDamping", tune.damping);
        // A new name in each row makes a new key, so slot 2 sees an arrival every time instead of
        // a cell that stays.
        contents[2] = app("Fresh" + std::to_string(++fresh));
        update(contents, layout(), true);
        const auto cell = view->cells().at(contents[2]->key());
        const auto grow = std::dynamic_pointer_cast<ca::SpringAnimation>(cell->root->animation("reflow.grow"));
        ASSERT_TRUE(grow);
        const double omega = 2 * M_PI / tune.response;
        EXPECT_NEAR(grow->stiffness(), omega * omega, 1e-9);
        EXPECT_NEAR(grow->damping(), 4 * M_PI * tune.damping / tune.response, 1e-9);
        // A separate spring with the same mass, stiffness and damping works out its own settling
        // time, so a time left over from an earlier row would show as a difference.
        auto twin = ca::SpringAnimation::make("transform");
        twin->setMass(1);
        twin->setStiffness(grow->stiffness());
        twin->setDamping(grow->damping());
        EXPECT_DOUBLE_EQ(grow->duration(), twin->settlingDuration());
        clock.advance(1);
    }
}

} // namespace
} // namespace corvane::test
