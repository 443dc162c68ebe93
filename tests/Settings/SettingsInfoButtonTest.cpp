// The (i) button: hovering opens its popover at once with the haptic, leaving closes it (at
// once without a link, after the grace with one), clicks toggle it without the haptic, and
// key-window changes and leaving the window close it; the button sits after its title.

#include "SettingsFixture.h"

#include "Platform/DisplayOptions.h"
#include "Settings/SettingsInfoButton.h"
#include "Settings/SettingsInlineLink.h"
#include "Settings/SettingsLinkedText.h"

#include <cmath>

namespace {

using corvane::SettingsInfo;
using corvane::SettingsInfoButton;
using settingstest::SettingsTest;

// Each test builds one button with make(), sends it pointer events or clicks, moves a hand-driven
// clock, and then reads the popover, the tint and the haptic count. The button's popover() is null
// while nothing is open, so a null check means closed and isShown() is asked only of one that
// exists. The helpers dereference the button, so make() has to come first.
class InfoButton : public SettingsTest {
protected:
    // Without the fade a closed popover is gone at once, so "still shown" means not closing.
    void SetUp() override {
        SettingsTest::SetUp();
        reduceMotion(true);
    }
    // Fresh options are built on each call, so the other settings stay at their defaults whatever
    // an earlier call chose.
    static void reduceMotion(bool on) {
        corvane::DisplayOptions options;
        options.reduceMotion = on;
        corvane::DisplayOptions::standIn(options);
    }
    void TearDown() override {
        corvane::DisplayOptions::standIn(std::nullopt);
        SettingsTest::TearDown();
    }

    // The link's title also occurs inside the info text, which is where the linked text looks for
    // the words to turn into a link. Without a link, info.link stays unset and the popover has
    // nothing to click.
    std::shared_ptr<SettingsInfoButton> make(bool withLink) {
        SettingsInfo info("info.circle.fill", "Turn it off in Trackpad Settings first.");
        if (withLink) info.link = SettingsInfo::Link{"Trackpad Settings", [this] { ++linkRuns; }};
        button = SettingsInfoButton::make(info, "Pinch to open");
        button->setFrameOrigin({100, 40});
        content->addSubview(button);
        return button;
    }
    cg::Point middle() const { return {button->bounds().midX(), button->bounds().midY()}; }
    void hover() { moveTo(*button, middle()); }
    // The button is 18 points high, so from its middle at 9 this goes to 129, well outside it.
    void leave() { moveTo(*button, {middle().x, middle().y + 120}); }
    // Lets a closing popover finish its fade: its frames are cut to whole nanoseconds, so the
    // last one may come a frame after the duration.
    void settle() { clock.advance(ns::Popover::fadeDuration + 1.0 / 60 + 0.01); }
    // A point of the popover's content, in its window.
    void moveInPopover(cg::Point p) {
        // The event carries the popover's own window, because the content is not in the test's
        // main window. The point is in the content view's coordinates, so negative values lie
        // outside it, which is how the tests leave the popover. A popover must be open.
        auto w = button->popover()->popoverWindow();
        auto view = button->popover()->contentViewController()->view();
        ns::Application::shared()->sendEvent(ns::Event::mouse(ns::EventType::mouseMoved, view->convertTo(p, nullptr), w));
    }
    // A colour without a system name gives "?", so a wrong tint fails the comparison with a
    // readable value instead of throwing.
    std::string tint() const { return button->contentTintColor()->systemName().value_or("?"); }

    // Holding the button here keeps it alive after a test takes it out of its superview.
    std::shared_ptr<SettingsInfoButton> button;
    // Counts runs of the link's action from either route: the link in the popover or the button's
    // accessibility action.
    int linkRuns = 0;
};

TEST_F(InfoButton, HoveringOpensAtOnceWithTheHapticAndLeavingWithoutALinkClosesAtOnce) {
    make(false);
    EXPECT_EQ(tint(), "tertiaryLabelColor");
    hover();
    ASSERT_NE(button->popover(), nullptr);
    EXPECT_TRUE(button->popover()->isShown());
    // With this behavior the popover does not close by itself on outside clicks; the button has to
    // close it.
    EXPECT_EQ(button->popover()->behavior(), ns::PopoverBehavior::applicationDefined);
    EXPECT_EQ(button->popover()->shownEdge(), ns::RectEdge::maxY);  // below the flipped button
    EXPECT_EQ(haptics(), 1);
    EXPECT_EQ(tint(), "secondaryLabelColor");
    // Onto the popover, which has no link: it closes anyway.
    leave();
    settle();
    EXPECT_EQ(button->popover(), nullptr);
    EXPECT_EQ(tint(), "tertiaryLabelColor");
}

TEST_F(InfoButton, WithALinkTheGraceLetsThePointerReachThePopover) {
    make(true);
    hover();
    ASSERT_NE(button->popover(), nullptr);
    leave();
    clock.advance(0.2);
    moveInPopover({20, 15});
    EXPECT_TRUE(button->isPopoverHovered());
    // Together with the 0.2 before, 0.4 seconds have passed since leaving the button. That is
    // longer than the grace, so a popover still shown proves that reaching it cancelled the close.
    clock.advance(0.2);
    ASSERT_NE(button->popover(), nullptr);
    EXPECT_TRUE(button->popover()->isShown());
    // Leaving the popover starts the same grace again.
    moveInPopover({-30, -30});
    EXPECT_FALSE(button->isPopoverHovered());
    // 0.29 and then 0.02 more bracket the grace: still open at 0.29, closing by 0.31.
    clock.advance(0.29);
    EXPECT_TRUE(button->popover()->isShown());
    clock.advance(0.02);
    settle();
    EXPECT_EQ(button->popover(), nullptr);
}

TEST_F(InfoButton, WithALinkLeavingForNowhereClosesAfterTheGrace) {
    make(true);
    hover();
    leave();
    clock.advance(0.29);
    ASSERT_NE(button->popover(), nullptr);
    EXPECT_TRUE(button->popover()->isShown());
    clock.advance(0.02);
    settle();
    EXPECT_EQ(button->popover(), nullptr);
}

TEST_F(InfoButton, AKeyboardPressOpensATransientPopoverThatTheGraceLeavesAlone) {
    make(true);
    // No pointer is over the button here, so the press opens a popover that nothing holds, unlike
    // one opened by hovering.
    button->performClick();
    ASSERT_NE(button->popover(), nullptr);
    EXPECT_EQ(button->popover()->behavior(), ns::PopoverBehavior::transient);
    EXPECT_EQ(haptics(), 0);
    moveInPopover({20, 15});
    moveInPopover({-30, -30});
    // A full second is several graces long, so entering and leaving the popover cannot have
    // started a close.
    clock.advance(1);
    EXPECT_TRUE(button->popover()->isShown());
    // Pointing at the button then holds it.
    hover();
    // Hovering changes the behavior of the popover already open instead of opening another, which
    // is why there is still no haptic.
    EXPECT_EQ(button->popover()->behavior(), ns::PopoverBehavior::applicationDefined);
    EXPECT_EQ(haptics(), 0);
    // A click on the button closes it.
    click(*button, middle());
    settle();
    EXPECT_EQ(button->popover(), nullptr);
}

TEST_F(InfoButton, AClickClosesTheOpenPopoverAndOnlyANewHoverReopensIt) {
    make(false);
    hover();
    click(*button, middle());
    settle();
    EXPECT_EQ(button->popover(), nullptr);
    // The pointer moves one point but stays inside the button, so no new hover begins and the
    // closed popover stays closed.
    moveTo(*button, {middle().x + 1, middle().y});
    EXPECT_EQ(button->popover(), nullptr);
    leave();
    hover();
    ASSERT_NE(button->popover(), nullptr);
    // Two hover openings, no haptic for the click.
    EXPECT_EQ(haptics(), 2);
    // A click while hovered with nothing open opens a held popover, without the haptic.
    click(*button, middle());
    // The first click closes the popover; the next one, with the pointer still on the button,
    // opens it again as held rather than transient.
    settle();
    click(*button, middle());
    ASSERT_NE(button->popover(), nullptr);
    EXPECT_EQ(button->popover()->behavior(), ns::PopoverBehavior::applicationDefined);
    EXPECT_EQ(haptics(), 2);
}

TEST_F(InfoButton, TheHapticSwitchSilencesHoverOpening) {
    make(false);
    // The switch is turned off after the button was made, so it must be read when the hover
    // happens.
    corvane::SettingsHaptics::setIsOn(false);
    hover();
    EXPECT_NE(button->popover(), nullptr);
    EXPECT_EQ(haptics(), 0);
}

TEST_F(InfoButton, ThePopoverFadesUnlessMotionIsReduced) {
    reduceMotion(false);
    make(false);
    hover();
    ASSERT_NE(button->popover(), nullptr);
    EXPECT_TRUE(button->popover()->animates());
    leave();
    // The popover still exists because its fade is running and the clock has not moved.
    EXPECT_NE(button->popover(), nullptr);
    settle();
    EXPECT_EQ(button->popover(), nullptr);
    // The same button is used again, so the motion setting has to be read at each opening and not
    // kept from the first.
    reduceMotion(true);
    hover();
    ASSERT_NE(button->popover(), nullptr);
    EXPECT_FALSE(button->popover()->animates());
    leave();
    // Nothing advances the clock before this check: without a fade the close is immediate.
    EXPECT_EQ(button->popover(), nullptr);
}

TEST_F(InfoButton, AnotherKeyWindowClosesThePopoverButThePopoversOwnDoesNot) {
    make(true);
    hover();
    ASSERT_NE(button->popover(), nullptr);
    button->popover()->popoverWindow()->makeKeyWindow();
    EXPECT_TRUE(button->popover()->popoverWindow()->isKeyWindow());
    EXPECT_FALSE(window->isKeyWindow());
    // Running the main loop lets work queued by the key change finish, so the popover is not found
    // open merely because the check came too early.
    dispatch::mainLoop().runUntilIdle();
    settle();
    ASSERT_NE(button->popover(), nullptr);
    EXPECT_TRUE(button->popover()->isShown());

    // The button's window becomes key again first, so the next change goes from it to an unrelated
    // window.
    window->makeKeyWindow();
    auto other = makeWindow({600, 100, 200, 200});
    other->makeKeyAndOrderFront();
    dispatch::mainLoop().runUntilIdle();
    settle();
    EXPECT_EQ(button->popover(), nullptr);
    // The pointer never moved away, so the hover state has to be cleared by the close itself.
    EXPECT_FALSE(button->isHovered());
}

TEST_F(InfoButton, LeavingTheWindowClosesThePopoverAndAButtonInNoWindowShowsNone) {
    make(false);
    hover();
    ASSERT_NE(button->popover(), nullptr);
    button->removeFromSuperview();
    settle();
    EXPECT_EQ(button->popover(), nullptr);
    EXPECT_FALSE(button->isHovered());
    // Nothing is open, so a toggle would normally open the popover; without a window it must do
    // nothing.
    button->toggle();
    EXPECT_EQ(button->popover(), nullptr);
}

TEST_F(InfoButton, TheLinkInThePopoverClosesItAndRunsItsAction) {
    make(true);
    hover();
    ASSERT_NE(button->popover(), nullptr);
    auto content = button->popover()->contentViewController()->view();
    ASSERT_EQ(content->subviews().size(), 1u);
    auto text = std::dynamic_pointer_cast<corvane::SettingsLinkedText>(content->subviews()[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->frame().origin, cg::Point(14, 10));
    // The text's origin doubles as the margin on both sides: 2 × 14 = 28 across and 2 × 10 = 20
    // down, with the sums rounded up to whole points.
    EXPECT_EQ(content->frame().size, cg::Size(std::ceil(text->frame().size.width + 28), std::ceil(text->frame().size.height + 20)));
    EXPECT_TRUE(text->link()->accessibilityPerformPress());
    EXPECT_EQ(linkRuns, 1);
    // The link clears the hover as well, although the pointer is still over the button.
    EXPECT_FALSE(button->isHovered());
    settle();
    EXPECT_EQ(button->popover(), nullptr);
}

TEST_F(InfoButton, TheButtonDescribesItselfAndOffersTheLinkAsAnAction) {
    make(true);
    EXPECT_EQ(button->accessibilityLabel(), "About Pinch to open");
    EXPECT_EQ(button->accessibilityHelp(), "Turn it off in Trackpad Settings first.");
    ASSERT_EQ(button->accessibilityCustomActions.size(), 1u);
    EXPECT_EQ(button->accessibilityCustomActions[0].name, "Open Trackpad Settings");
    // The handler runs the link's action directly, with no popover opened first.
    EXPECT_TRUE(button->accessibilityCustomActions[0].handler());
    EXPECT_EQ(linkRuns, 1);
    ASSERT_NE(button->image(), nullptr);
    EXPECT_EQ(button->image()->symbolConfiguration().pointSize, 12);
    EXPECT_FALSE(button->mouseDownCanMoveWindow());
    ASSERT_EQ(button->trackingAreas().size(), 1u);
    EXPECT_EQ(button->trackingAreas()[0]->options(), 0x221u);

    // A symbol name that cannot be found gives a button without an image, not a failure.
    auto unknown = SettingsInfoButton::make(SettingsInfo("no.such.symbol", "text"), "Row");
    EXPECT_EQ(unknown->image(), nullptr);
}

TEST_F(InfoButton, ThePresetsPickTheirSymbolsSizesAndSides) {
    struct Case { SettingsInfo info; const char* symbol; double size, side; };
    const std::vector<Case> cases{
        {SettingsInfo("info.circle.fill", "t"), "info.circle.fill", 12, 18},
        {SettingsInfo::blocked("t"), "hand.raised.slash.fill", 18, 24},
        {SettingsInfo::lowPower("t"), "battery.25percent", 14, 24},
    };
    // The side does not follow from the symbol size by a fixed margin: 12 gives 18 and 18 gives
    // 24, but 14 also gives 24.
    for (const auto& c : cases) {
        EXPECT_EQ(c.info.symbol, c.symbol);
        EXPECT_EQ(c.info.symbolSize, c.size) << c.symbol;
        const auto b = SettingsInfoButton::make(c.info, "Row");
        EXPECT_EQ(b->frame(), cg::Rect(0, 0, c.side, c.side)) << c.symbol;
    }
}

TEST_F(InfoButton, ATooLongTitleIsShortenedAndTheButtonCentresOnItsCapitals) {
    make(false);
    auto row = std::make_shared<settingstest::FlippedView>(cg::Rect{0, 100, 363, 42});
    content->addSubview(row);
    struct Case { const char* title; bool shortened; };
    for (const Case c : {Case{"Open with a pinch of four fingers on the trackpad", true}, Case{"Pinch", false}}) {
        auto label = ns::TextField::label(c.title);
        label->setFont(ns::Font::systemFont(13));
        label->setFrame({12, 12, 160, label->fittingSize().height});
        row->addSubview(label);
        row->addSubview(button);
        // Measured before place(), which changes the label's width.
        const cg::Float fitting = label->fittingSize().width;
        button->place(*label, *row);
        const cg::Rect l = label->frame(), b = button->frame();
        SCOPED_TRACE(c.title);
        // A long title gives up room for the button: 160 + 2 - 18 = 144. The label then ends at 12
        // + 144 = 156, and the button runs from 154 to 172, the label's old right edge. A short
        // title shrinks to its fitting width instead.
        EXPECT_EQ(l.size.width, c.shortened ? 160 + 2 - 18 : fitting);
        EXPECT_LE(b.maxX(), 172.5);
        EXPECT_NEAR(b.minX(), l.maxX() - 2, 0.25);
        // The row is flipped, so going up from the baseline means subtracting. Half the capital
        // height above it is the middle of the capitals. The 0.25 tolerance is half a pixel at
        // scale 2, the most that rounding can shift the button.
        const cg::Float capsMiddle = l.minY() + label->firstBaselineOffsetFromTop() - label->font()->capHeight() / 2;
        EXPECT_NEAR(b.midY(), capsMiddle, 0.25);
        // Whole pixels at scale 2.
        for (const cg::Float edge : {b.minX(), b.minY(), b.maxX(), b.maxY()}) EXPECT_EQ(edge * 2, std::round(edge * 2));
        label->removeFromSuperview();
    }
}

} // namespace
