// The play button: hovering shows its hint with one tick, a click plays once and hides the
// hint while playing, and it sits after its row's title.

#include "SettingsFixture.h"

#include "Platform/DisplayOptions.h"
#include "Settings/SettingsPlayButton.h"

#include <cmath>

namespace {

using corvane::SettingsPlayButton;
using settingstest::SettingsTest;

class PlayButton : public SettingsTest {
protected:
    // The options are set before the button exists. The closures capture the fixture, so their
    // counters belong to a single test.
    void SetUp() override {
        SettingsTest::SetUp();
        // Closed popovers go at once, without their fade.
        corvane::DisplayOptions options;
        options.reduceMotion = true;
        corvane::DisplayOptions::standIn(options);
        button = SettingsPlayButton::make("Open with a pinch");
        // Replaces the default tick with a counter; the default itself is tested on a separate
        // button.
        button->tick = [this] { ++ticks; };
        // Keeps the completion instead of calling it, which leaves the button in its playing state
        // until a test calls finish().
        button->onPlay = [this](std::function<void()> completion) {
            ++plays;
            finish = std::move(completion);
        };
        button->setFrameOrigin({100, 40});
        content->addSubview(button);
    }
    void TearDown() override {
        corvane::DisplayOptions::standIn(std::nullopt);
        SettingsTest::TearDown();
    }
    cg::Point middle() const { return {button->bounds().midX(), button->bounds().midY()}; }
    void hover() { moveTo(*button, middle()); }
    // Points are in the button's own coordinates; 120 past the middle is well outside it.
    void leave() { moveTo(*button, {middle().x, middle().y + 120}); }
    // The popover may not exist before the first hover, hence the null check.
    bool hintShown() const { return button->popover() && button->popover()->isShown(); }
    // A colour without a system name reads as "?", so a comparison fails with a readable value.
    std::string tint() const { return button->contentTintColor()->systemName().value_or("?"); }

    std::shared_ptr<SettingsPlayButton> button;
    int ticks = 0, plays = 0;
    std::function<void()> finish;
};

TEST_F(PlayButton, HoveringShowsTheHintWithOneTickAndLeavingClosesIt) {
    EXPECT_EQ(tint(), "tertiaryLabelColor");
    hover();
    EXPECT_TRUE(hintShown());
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(tint(), "secondaryLabelColor");
    EXPECT_EQ(button->popover()->behavior(), ns::PopoverBehavior::applicationDefined);
    EXPECT_EQ(button->popover()->shownEdge(), ns::RectEdge::maxY);
    // Moving by a point within the button is not a new hover, so the tick count stays at 1.
    moveTo(*button, {middle().x + 1, middle().y});
    EXPECT_EQ(ticks, 1);
    leave();
    EXPECT_FALSE(hintShown());
    EXPECT_EQ(tint(), "tertiaryLabelColor");

    // The hint says what a click does.
    hover();
    auto view = button->popover()->contentViewController()->view();
    ASSERT_EQ(view->subviews().size(), 1u);
    auto text = std::dynamic_pointer_cast<ns::TextField>(view->subviews()[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->stringValue(), "Click to preview the animation.");
}

// No tick closure is set here, so the hover reaches the default one, which the fixture's haptics()
// counts.
TEST_F(PlayButton, ByDefaultTheTickIsTheKitsAlignmentHaptic) {
    auto plain = SettingsPlayButton::make("Row");
    plain->setFrameOrigin({200, 40});
    content->addSubview(plain);
    moveTo(*plain, {plain->bounds().midX(), plain->bounds().midY()});
    EXPECT_EQ(haptics(), 1);
}

// The first click starts playing and disables the button. The second click and the direct call to
// pressed() must both be ignored, since a second start would overlap the first.
TEST_F(PlayButton, AClickPlaysOnceAndHidesTheHintUntilTheAnimationEnds) {
    hover();
    ASSERT_TRUE(hintShown());
    click(*button, middle());
    click(*button, middle());
    button->pressed();
    EXPECT_EQ(plays, 1);
    EXPECT_TRUE(button->isPlaying());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(hintShown());

    // Hovering while playing changes the tint only.
    leave();
    hover();
    EXPECT_EQ(tint(), "secondaryLabelColor");
    EXPECT_FALSE(hintShown());
    // Still the tick from the first hover: hovering during play gives none.
    EXPECT_EQ(ticks, 1);

    ASSERT_TRUE(finish);
    finish();
    EXPECT_FALSE(button->isPlaying());
    EXPECT_TRUE(button->isEnabled());
    // A second play after finish() shows that the button really is usable again and not merely
    // marked as enabled.
    click(*button, middle());
    EXPECT_EQ(plays, 2);
}

// Without a closure nobody would ever call a completion, so entering the playing state would leave
// the button disabled for good.
TEST_F(PlayButton, WithoutAnOwnerAClickDoesNothing) {
    button->onPlay = nullptr;
    button->pressed();
    EXPECT_FALSE(button->isPlaying());
    EXPECT_TRUE(button->isEnabled());
}

// The superview's reference and the fixture's are both dropped before finish() runs, so the
// completion must not rely on the button being alive. Getting past the call without a crash is the
// whole test.
TEST_F(PlayButton, ACompletionAfterTheButtonIsGoneDoesNothing) {
    click(*button, middle());
    ASSERT_TRUE(finish);
    button->removeFromSuperview();
    button.reset();
    finish();
    SUCCEED();
}

// No mouse event is sent on removal, so the button has to clear its hover state and close the
// popover itself.
TEST_F(PlayButton, LeavingTheWindowClosesTheHint) {
    hover();
    ASSERT_TRUE(hintShown());
    button->removeFromSuperview();
    EXPECT_FALSE(hintShown());
    EXPECT_FALSE(button->isHovered());
}

TEST_F(PlayButton, ItIsSizedFromItsSymbolAndDescribesItself) {
    auto image = ns::Image::systemSymbol("questionmark.video.fill");
    ASSERT_NE(image, nullptr);
    ASSERT_NE(button->image(), nullptr);
    const cg::Size s = button->image()->size();
    // The symbol's size plus 6 in each direction, rounded up to whole points.
    EXPECT_EQ(button->box(), cg::Size(std::ceil(s.width + 6), std::ceil(s.height + 6)));
    EXPECT_EQ(button->frame().size, button->box());
    EXPECT_EQ(button->image()->symbolConfiguration().pointSize, 14);
    EXPECT_EQ(button->accessibilityLabel(), "Preview Open with a pinch");
    EXPECT_EQ(button->accessibilityHelp(), "Plays the animation on the preview above.");
    EXPECT_FALSE(button->mouseDownCanMoveWindow());
    ASSERT_EQ(button->trackingAreas().size(), 1u);
    EXPECT_EQ(button->trackingAreas()[0]->options(), 0x221u);
}

// place() changes the label as well as the button. A long title gives up width so that the button
// ends where the label used to, at 12 + 160 = 172; a short one shrinks to its text so that the
// button follows closely. The button overlaps the label's end by 0.5.
TEST_F(PlayButton, ItSitsAfterTheTitleOnTheMiddleOfItsCapitals) {
    auto row = std::make_shared<settingstest::FlippedView>(cg::Rect{0, 100, 363, 42});
    content->addSubview(row);
    struct Case { const char* title; bool shortened; };
    for (const Case c : {Case{"Open with a pinch of four fingers on the trackpad", true}, Case{"Pinch", false}}) {
        SCOPED_TRACE(c.title);
        auto label = ns::TextField::label(c.title);
        label->setFont(ns::Font::systemFont(13));
        label->setFrame({12, 12, 160, label->fittingSize().height});
        row->addSubview(label);
        row->addSubview(button);
        const cg::Float fitting = label->fittingSize().width;
        button->place(*label, *row);
        const cg::Rect l = label->frame(), b = button->frame();
        EXPECT_EQ(l.size.width, c.shortened ? 160 + 0.5 - button->box().width : fitting);
        EXPECT_NEAR(b.minX(), l.maxX() - 0.5, 0.25);
        // The row is flipped, so y grows downwards: the baseline lies below the label's top, and
        // half the capital height above it is the middle of the capitals.
        const cg::Float capsMiddle = l.minY() + label->firstBaselineOffsetFromTop() - label->font()->capHeight() / 2;
        EXPECT_NEAR(b.midY(), capsMiddle, 0.25);
        // Every edge must fall on a half point, a whole pixel at double scale. That snapping is
        // why the positions above are allowed to be 0.25 off.
        for (const cg::Float edge : {b.minX(), b.minY(), b.maxX(), b.maxY()}) EXPECT_EQ(edge * 2, std::round(edge * 2));
        label->removeFromSuperview();
    }
}

} // namespace
