// The changelog: which sections start expanded, toggling with its animation, revealing an
// opened section, the edge fades and blurs, counts, bullets, and going without the private
// blur classes.

#include "UpdateViewFixture.h"

#include "AppKit/ClipView.h"
#include "Foundation/Log.h"
#include "ObjC/Runtime.h"
#include "QuartzCore/BasicAnimation.h"
#include "Updates/UpdateChangelogView.h"

namespace {

using namespace corvane;
using Section = UpdateReleaseNotes::Section;

// Moves the sections in, so callers can pass a braced list of name and notes pairs.
UpdateReleaseNotes notesOf(std::vector<Section> sections) {
    UpdateReleaseNotes n;
    n.sections = std::move(sections);
    return n;
}

std::vector<std::string> many(std::size_t n, const std::string& text = "A short note") { return std::vector<std::string>(n, text); }

// Each test calls show() once it has its notes, then drives the view through its public parts.
// Time moves only when settle() advances the clock, which lets the tests look at the moments
// before, during and after an animation.
class Changelog : public updatetest::UpdateViewTest {
public:
    // Some tests take classes or selectors out of the runtime. That change outlives the view, so
    // it is undone here, before the base class tears down, even when a test stops at a failed
    // ASSERT.
    void TearDown() override {
        objc::unhideAll();
        UpdateViewTest::TearDown();
    }
    // The height applies to the window and the view, while the hint that decides which sections
    // start open stays at 434.5. A lower height therefore gives a short visible area without
    // changing the rule for the initial sections.
    void show(UpdateReleaseNotes notes, double height = 434.5) {
        window = makeWindow({100, 100, 500, height});
        view = UpdateChangelogView::make(std::move(notes), 434.5);
        view->setFrame({0, 0, 500, height});
        window->contentView()->addSubview(view);
        window->makeKeyAndOrderFront();
        settle(0);
    }
    // The clock must move before the loop runs, as work due by the new time is only then ready.
    // With zero seconds this just drains what is already queued.
    void settle(double seconds) {
        clock.advance(seconds);
        dispatch::mainLoop().runUntilIdle();
    }
    // Moves the clip view directly, with no scroll event or animation, then drains the loop so
    // that work queued by the move is finished before the checks.
    void scrollTo(double y) {
        view->scroll->contentView()->setBoundsOrigin({0, y});
        dispatch::mainLoop().runUntilIdle();
    }
    std::shared_ptr<ns::Window> window;
    std::shared_ptr<UpdateChangelogView> view;
};

TEST_F(Changelog, TheSectionsThatFitTheHeightHintStartExpandedAndTheFirstAlways) {
    const auto three = notesOf({{"New Features", many(2)}, {"Fixes", many(2)}, {"Changes", many(2)}});
    EXPECT_EQ(UpdateChangelogView::initialExpanded(three.sections, 434.5), (std::set<std::string>{"New Features", "Fixes", "Changes"}));
    // Each short note is estimated at more than 21 points, so twenty take over 420 of the 434.5.
    // The two notes of the next section need over 42 more, which no longer fits, and it stays
    // closed.
    const auto longFirst = notesOf({{"New Features", many(20)}, {"Fixes", many(2)}});
    EXPECT_EQ(UpdateChangelogView::initialExpanded(longFirst.sections, 434.5), std::set<std::string>{"New Features"});
    // A single note far taller than the hint shows that the first section opens whether or not it
    // fits.
    const auto huge = notesOf({{"Important", {std::string(20000, 'x')}}, {"Fixes", many(1)}});
    EXPECT_EQ(UpdateChangelogView::initialExpanded(huge.sections, 434.5), std::set<std::string>{"Important"});
    // With no sections there is no first one to open, so the result is an empty set.
    EXPECT_TRUE(UpdateChangelogView::initialExpanded({}, 434.5).empty());
    // A short note estimates one line plus 21.
    EXPECT_GT(UpdateChangelogView::estimate("A short note"), 21);
    EXPECT_LT(UpdateChangelogView::estimate("A short note"), 50);
}

TEST_F(Changelog, AHeaderClickOpensASectionOverAQuarterSecondAndMovesTheOthersDown) {
    // Twenty notes in the first section use up the height hint, so the two sections to be tested
    // start collapsed.
    show(notesOf({{"New Features", many(20)}, {"Fixes", many(3)}, {"Changes", many(1)}}));
    ASSERT_EQ(view->sections.size(), 3u);
    auto& fixes = view->sections[1];
    // The count includes the header, which is row 0. One shown row means collapsed, and four means
    // the header plus three notes; rows()[1] is the first note.
    EXPECT_EQ(fixes.view->shown, 1u);
    EXPECT_TRUE(fixes.view->rows()[1]->isHidden());
    EXPECT_DOUBLE_EQ(fixes.view->frame().height(), 40);
    // Read before the press, to measure how far the section below is pushed.
    const double changesTop = view->sections[2].view->frame().minY();
    EXPECT_EQ(fixes.header->accessibilityRole(), "AXButton");
    EXPECT_EQ(fixes.header->accessibilityLabel(), "Fixes");
    ASSERT_NE(fixes.header->accessibilityValue().string(), nullptr);
    EXPECT_EQ(*fixes.header->accessibilityValue().string(), "collapsed");

    // Nothing settles after this press, so the checks below see final frames and values set at
    // once, with the animations only covering the visible change.
    fixes.header->accessibilityPerformPress();
    EXPECT_EQ(fixes.view->shown, 4u);
    EXPECT_FALSE(fixes.view->rows()[1]->isHidden());
    auto spin = std::dynamic_pointer_cast<ca::BasicAnimation>(fixes.header->chevron->layer()->animation("spin"));
    ASSERT_NE(spin, nullptr);
    EXPECT_DOUBLE_EQ(spin->duration(), 0.25);
    // The turned chevron is kept in the layer itself. With the animation alone it would snap back
    // after the quarter second.
    EXPECT_FALSE(fixes.header->chevron->layer()->sublayerTransform().isIdentity());
    EXPECT_NE(fixes.header->count->layer()->animation("opacity"), nullptr);
    // The count belongs to the collapsed look: it ends at alpha 0 once the section is open, and
    // the opacity animation fades it there.
    EXPECT_DOUBLE_EQ(fixes.header->count->alphaValue(), 0);
    EXPECT_DOUBLE_EQ(fixes.view->rows()[1]->alphaValue(), 1);
    // Three notes have to push the next section down by more than 108 points, 36 for each note.
    EXPECT_GT(view->sections[2].view->frame().minY(), changesTop + 3 * 36);
    EXPECT_EQ(*fixes.header->accessibilityValue().string(), "expanded");
}

TEST_F(Changelog, ClosingHidesTheNotesAfterTheAnimationUnlessReopenedMeanwhile) {
    show(notesOf({{"New Features", many(2)}, {"Fixes", many(2)}}));
    auto& first = view->sections[0];
    EXPECT_EQ(first.view->shown, 3u);
    // A real mouse event on the header, where the other tests press through accessibility; both
    // ways must toggle the section.
    first.header->mouseDown(*ns::Event::mouse(ns::EventType::leftMouseDown, {30, 30}, window));
    // The row count and the height drop at once, but the note rows stay visible so they can be
    // seen leaving. They are hidden only after the animation.
    EXPECT_EQ(first.view->shown, 1u);
    EXPECT_DOUBLE_EQ(first.view->frame().height(), 40);
    EXPECT_FALSE(first.view->rows()[1]->isHidden());
    // Just past the quarter second of the animation.
    settle(0.26);
    EXPECT_TRUE(first.view->rows()[1]->isHidden());

    auto& second = view->sections[1];
    second.header->accessibilityPerformPress();  // closes
    settle(0.1);
    second.header->accessibilityPerformPress();  // opens again within the animation
    // The reopening came 0.1 s after the close, so the close would have hidden its rows at 0.25 s.
    // This wait reaches 0.4 s, past that moment, and proves that the outdated step no longer hides
    // them.
    settle(0.3);
    EXPECT_FALSE(second.view->rows()[1]->isHidden());
    EXPECT_DOUBLE_EQ(second.view->rows()[1]->alphaValue(), 1);
}

TEST_F(Changelog, RevealScrollsDownJustEnoughAndNeverUp) {
    // The view is 300 points high while the hint stays 434.5, so opened sections run past the
    // visible area and there is something to reveal.
    show(notesOf({{"New Features", many(8)}, {"Fixes", many(8)}, {"Changes", many(8)}}), 300);
    // Only the first is open; opening the last one, below the visible area, scrolls down.
    ASSERT_EQ(view->expanded, std::set<std::string>{"New Features"});
    auto clip = view->scroll->contentView();
    EXPECT_DOUBLE_EQ(clip->bounds().minY(), 0);
    view->sections[2].header->accessibilityPerformPress();
    settle(1);
    // Kept as the position that the second opening must not scroll back from.
    const double scrolled = clip->bounds().minY();
    EXPECT_GT(scrolled, 0);
    // Revealing stops at the latest with the section's top 30 points below the visible top, so a
    // section taller than the view still shows its header. The half point allows for rounding.
    EXPECT_LE(scrolled, view->sections[2].view->frame().minY() - 30 + 0.5);
    // Opening one above the visible top leaves the position alone.
    view->sections[1].header->accessibilityPerformPress();
    settle(1);
    EXPECT_GE(clip->bounds().minY(), scrolled - 0.5);
}

TEST_F(Changelog, EdgeAmountsStepByTwentiethsAndSmallScrollsTouchNoMask) {
    // Thirty notes overflow the view, so at the start there is hidden content below but none
    // above: the bottom edge is at full strength and the top edge at zero.
    show(notesOf({{"New Features", many(30)}}));
    EXPECT_EQ(view->edges.top, 0);
    EXPECT_EQ(view->edges.bottom, 1);
    EXPECT_DOUBLE_EQ(view->topBlur->alphaValue(), 0);
    // The mask's outermost colour has an alpha of 1 minus the edge amount. At the top that is the
    // first colour, and 1 hides nothing; at the bottom it is the fifth, and 0 fades the edge out
    // completely.
    EXPECT_DOUBLE_EQ(view->topFade->colors()[0]->alpha(), 1);
    EXPECT_DOUBLE_EQ(view->bottomFade->colors()[4]->alpha(), 0);
    EXPECT_EQ(view->topFade->frame(), cg::Rect(0, 0, 500, 28));
    EXPECT_EQ(view->bottomFade->frame(), cg::Rect(0, 434.5 - 28, 500, 28));
    // The amount is the scrolled distance over the 28 points of the strip: 14 / 28 = 0.5.
    scrollTo(14);
    EXPECT_DOUBLE_EQ(view->edges.top, 0.5);
    EXPECT_DOUBLE_EQ(view->topBlur->alphaValue(), 0.5);
    EXPECT_DOUBLE_EQ(view->topFade->colors()[0]->alpha(), 0.5);
    const auto colors = view->topFade->colors();
    // 14.5 / 28 is about 0.518, which is 10.36 twentieths. It rounds to 10, still 0.5, so the mask
    // is left alone.
    scrollTo(14.5);
    EXPECT_EQ(view->topFade->colors(), colors);  // the same colour objects: nothing was set
    scrollTo(28);
    EXPECT_DOUBLE_EQ(view->edges.top, 1);
    // 60 points are more than the strip's height, and the amount stays clamped at 1.
    scrollTo(60);
    EXPECT_DOUBLE_EQ(view->edges.top, 1);
    // Inner colours lose only a share of the amount: at 0.5 the second has alpha 0.578125 and the
    // fourth 0.921875. The two shares add up to 1, so the fade is symmetrical about its middle.
    const auto alphas = fadeColors(0.5);
    EXPECT_DOUBLE_EQ(alphas[1]->alpha(), 1 - 0.5 * 0.84375);
    EXPECT_DOUBLE_EQ(alphas[3]->alpha(), 1 - 0.5 * 0.15625);
}

TEST_F(Changelog, CountsUseTheLocalesGroupingAndBulletsFollowTheStyle) {
    // One section for each rule: a count that needs a grouping separator, an empty name that gets
    // a fallback title, and a name whose notes carry no bullet.
    show(notesOf({{"Fixes", many(1234)}, {"", many(1)}, {"Important", many(1)}}));
    EXPECT_EQ(view->sections[0].header->count->stringValue(), "1,234");
    EXPECT_EQ(view->sections[1].header->title->stringValue(), "Release Notes");
    // Row 1 is the section's first note. The cast gives null if its block is of another kind,
    // hence the check before the first use.
    auto line = [&](std::size_t section) {
        return std::dynamic_pointer_cast<UpdateNoteLine>(view->sections[section].view->rows()[1]->blockView());
    };
    ASSERT_NE(line(0), nullptr);
    EXPECT_NE(line(0)->bullet, nullptr);
    EXPECT_EQ(line(1)->bullet, nullptr);
    EXPECT_EQ(line(2)->bullet, nullptr);
    for (std::size_t s : {0u, 1u, 2u}) {
        // Laid out by hand at a known size, so the result does not depend on whether the section
        // is open.
        line(s)->setFrame({0, 0, 440, 20});
        line(s)->layout();
        // The text starts at 26 with or without a bullet, so notes line up across sections.
        EXPECT_DOUBLE_EQ(line(s)->text->frame().minX(), 26) << s;
    }
}

TEST_F(Changelog, WithoutThePrivateClassesTheStripsAreEmptyButTheFadesWork) {
    // First with the private classes in place, to show that the null results further down come
    // from their absence.
    EXPECT_NE(makeEdgeBlurLayer(true), nullptr);
    auto mask = edgeBlurMask(true);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->width(), 1u);
    EXPECT_EQ(mask->height(), 64u);
    // Collects log lines from before the classes go away until the end, because doing without the
    // blur has to be silent.
    ns::LogSink sink;
    // This must come before show(), as the view makes its blur strips while it is being built.
    objc::unregisterClass("CABackdropLayer");
    show(notesOf({{"New Features", many(30)}}));
    EXPECT_EQ(view->topBlur->backdrop, nullptr);
    EXPECT_EQ(view->bottomBlur->backdrop, nullptr);
    // The edge amounts and the masks do not depend on the backdrop: a full 28 points still bring
    // the top colour down to alpha 0.
    scrollTo(28);
    EXPECT_DOUBLE_EQ(view->edges.top, 1);
    EXPECT_DOUBLE_EQ(view->topFade->colors()[0]->alpha(), 0);
    objc::unhideAll();
    // The second gap is a missing filter factory method. The result is again null instead of a
    // call to a selector that is not there.
    objc::hideSelector("CAFilter", "filterWithType:");
    EXPECT_EQ(makeEdgeBlurLayer(false), nullptr);
    EXPECT_TRUE(sink.lines().empty());
}

TEST_F(Changelog, NoNotesShowNoSectionsAndADocumentAsHighAsTheView) {
    show(notesOf({}));
    EXPECT_TRUE(view->sections.empty());
    // The document is stretched to the view's height, not shrunk to its missing content.
    EXPECT_DOUBLE_EQ(view->document->frame().height(), 434.5);
}

} // namespace
