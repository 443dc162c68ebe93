// The thumbnail row: its geometry, choosing by click, arrows and accessibility (and what does
// not choose), the quiet program choice, the ring's colour and fade, and the keyboard stop.

#include "SettingsFixture.h"

#include "AppKit/AccessibilityElement.h"
#include "AppKit/Color.h"
#include "QuartzCore/Animation.h"
#include "Settings/SettingsThumbnailRow.h"

namespace {

using corvane::SettingsThumbnailRow;
using settingstest::SettingsTest;

// Builds rows whose handler writes each reported index to reports, so a test can tell a choice
// that was sent from one that only moved the ring.
class ThumbnailRow : public SettingsTest {
protected:
    std::shared_ptr<SettingsThumbnailRow> place(int count = 3, int selected = 0) {
        std::vector<SettingsThumbnailRow::Choice> choices;
        for (int i = 0; i < count; ++i) {
            auto picture = std::make_shared<settingstest::FlippedView>();
            // Set on purpose, so that the accessibility test can see the thumbnail switch it off
            // again.
            picture->setAccessibilityElement(true);
            choices.push_back({"Style " + std::to_string(i + 1), picture});
        }
        auto row = SettingsThumbnailRow::make("Dock icon", choices, selected, [this](int i) { reports.push_back(i); });
        row->setFrame({16, 16, 363, row->height(363)});
        content->addSubview(row);
        row->layoutSubtreeIfNeeded();
        return row;
    }
    // The reference points into the row's strip, so the row must be kept alive while it is used.
    static const SettingsThumbnailRow::Thumbnail& thumb(const SettingsThumbnailRow& row, std::size_t i) {
        return *row.stripView()->thumbnails()[i];
    }
    // The chosen thumbnail's ring has alpha 1 and the others 0, so {0, 0, 1} means the third is
    // chosen.
    static std::vector<double> ringAlphas(const SettingsThumbnailRow& row) {
        std::vector<double> alphas;
        for (const auto& t : row.stripView()->thumbnails()) alphas.push_back(t->ring()->alphaValue());
        return alphas;
    }
    void key(std::uint16_t code) {
        ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, "", code, window));
    }
    std::vector<int> reports;
};

TEST_F(ThumbnailRow, ThreeChoicesSitRightAlignedWithTheTitleBeforeThem) {
    auto row = place();
    EXPECT_EQ(row->height(363), 58);
    // The height does not depend on the width.
    EXPECT_EQ(row->height(100), 58);
    // Three thumbnails of 40 with two gaps of 6 make 132, and the strip ends 8 before the row's
    // edge: 363 - 8 - 132 = 223. One thumbnail starts 46 after the other.
    EXPECT_EQ(row->stripView()->frame(), (cg::Rect{223, 9, 132, 40}));
    const cg::Float xs[] = {223, 269, 315};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(row->stripView()->convertTo(thumb(*row, i).frame(), row.get()), (cg::Rect{xs[i], 9, 40, 40}));
    const cg::Rect title = row->titleLabel()->frame();
    EXPECT_EQ(title.minX(), 12);
    // From 12 to 215, which leaves 8 points before the strip.
    EXPECT_EQ(title.width(), 203);
    // The title is centred on the first 42 points of the row, not on its full 58.
    EXPECT_EQ(title.minY(), std::round((42 - title.height()) * 0.5));

    // On a 2x screen the shade is inset to whole pixels and the ring grows four points round it.
    ASSERT_EQ(window->backingScaleFactor(), 2);
    EXPECT_EQ(thumb(*row, 0).shade()->frame(), (cg::Rect{4, 4, 32, 32}));
    EXPECT_EQ(thumb(*row, 0).ring()->frame(), (cg::Rect{0, 0, 40, 40}));
    EXPECT_EQ(thumb(*row, 0).contentView()->frame(), (cg::Rect{0, 0, 40, 40}));

    // No choices: no strip to speak of, and the title takes what is left.
    auto empty = SettingsThumbnailRow::make("Nothing", {}, 0, {});
    empty->setFrame({0, 0, 363, 58});
    empty->layoutSubtreeIfNeeded();
    EXPECT_EQ(empty->stripView()->frame(), (cg::Rect{}));
    EXPECT_EQ(empty->titleLabel()->frame().width(), 0);
}

TEST_F(ThumbnailRow, ASelectionOutsideTheChoicesStartsAtTheFirst) {
    // 3 is the first index past the end; together with 2, accepted below, it marks the exact
    // limit.
    for (const int given : {5, -1, 3}) {
        SCOPED_TRACE(given);
        auto row = place(3, given);
        EXPECT_EQ(row->selection(), 0);
        EXPECT_EQ(ringAlphas(*row), (std::vector<double>{1, 0, 0}));
        EXPECT_TRUE(thumb(*row, 0).isChosen());
        // The next row lands on the same spot, so the old one is taken away first.
        row->removeFromSuperview();
    }
    EXPECT_EQ(place(3, 2)->selection(), 2);
}

TEST_F(ThumbnailRow, ClickingAnotherThumbnailSendsItOnceAndFadesTheRingOver) {
    auto row = place();
    // The first thumbnail is already chosen, so a click in its middle reports nothing.
    click(thumb(*row, 0), {20, 20});
    EXPECT_TRUE(reports.empty());

    click(thumb(*row, 2), {20, 20});
    EXPECT_EQ(reports, (std::vector<int>{2}));
    EXPECT_EQ(row->selection(), 2);
    EXPECT_TRUE(thumb(*row, 2).isChosen());
    EXPECT_FALSE(thumb(*row, 0).isChosen());
    // The window is visible, so the rings fade over 0.2 s.
    const auto fade = thumb(*row, 2).ring()->layer()->animation("opacity");
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->duration(), 0.2);
    // The view's alpha already has its final value while the layer is still fading.
    EXPECT_EQ(ringAlphas(*row), (std::vector<double>{0, 0, 1}));

    // A second click on the thumbnail just chosen is not sent again, so reports still holds a
    // single 2.
    click(thumb(*row, 2), {20, 20});
    EXPECT_EQ(reports, (std::vector<int>{2}));
}

TEST_F(ThumbnailRow, AChoiceInAHiddenWindowMovesTheRingAtOnce) {
    auto row = place();
    window->orderOut();
    // choose() reports just as a click does; only the fade depends on the window being visible.
    row->stripView()->choose(1);
    EXPECT_EQ(reports, (std::vector<int>{1}));
    EXPECT_EQ(thumb(*row, 1).ring()->layer()->animation("opacity"), nullptr);
    EXPECT_EQ(ringAlphas(*row), (std::vector<double>{0, 1, 0}));
}

TEST_F(ThumbnailRow, PressingAndReleasingOutsideChoosesNothingAndHidesTheShade) {
    auto row = place();
    const auto& t = thumb(*row, 1);
    press(t, {20, 20});
    EXPECT_TRUE(t.isPressed());
    EXPECT_FALSE(t.shade()->isHidden());
    // Points are in the thumbnail's own coordinates, and it is 40 wide, so x = 60 is outside.
    drag(t, {60, 20});
    EXPECT_FALSE(t.isPressed());
    EXPECT_TRUE(t.shade()->isHidden());
    // Coming back with the button still down presses it again. What counts is where the button is
    // released.
    drag(t, {20, 20});
    EXPECT_FALSE(t.shade()->isHidden());
    release(t, {60, 20});
    EXPECT_TRUE(t.shade()->isHidden());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(row->selection(), 0);

    // The picture never gets the mouse: the thumbnail answers for all of its frame.
    EXPECT_EQ(row->stripView()->hitTest(t.convertTo(cg::Point{20, 20}, row.get())).get(), &t);
}

TEST_F(ThumbnailRow, TheArrowsStepAndStopAtTheEndsWithoutSending) {
    ns::Application::shared()->setFullKeyboardAccessEnabled(true);
    auto row = place(3, 0);
    ASSERT_TRUE(window->makeFirstResponder(row->stripView()));
    // 123 is the left arrow and 124 the right one. Left at the first thumbnail does nothing.
    key(123);
    EXPECT_TRUE(reports.empty());
    key(124);
    // The row moves its own selection with each choice, so a second press goes on from 1 to 2
    // without the test writing anything in between.
    key(124);
    EXPECT_EQ(reports, (std::vector<int>{1, 2}));
    key(124);
    EXPECT_EQ(reports, (std::vector<int>{1, 2}));
    EXPECT_EQ(row->selection(), 2);
    key(123);
    EXPECT_EQ(reports, (std::vector<int>{1, 2, 1}));
    // The focus ring is the chosen thumbnail's ring, in the strip.
    EXPECT_EQ(row->stripView()->focusRingMaskBounds(), (cg::Rect{46, 0, 40, 40}));
}

TEST_F(ThumbnailRow, WritingTheSelectionMovesTheRingAtOnceAndSendsNothing) {
    auto row = place();
    // Setting the selection from code skips both the handler and the fade, even though the window
    // is visible.
    row->setSelection(2);
    EXPECT_EQ(row->selection(), 2);
    EXPECT_EQ(ringAlphas(*row), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(thumb(*row, 2).ring()->layer()->animation("opacity"), nullptr);
    // An index outside the choices is ignored here and the selection stays at 2, whereas make()
    // falls back to the first.
    for (const int ignored : {7, -1}) row->setSelection(ignored);
    EXPECT_EQ(row->selection(), 2);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ThumbnailRow, AnAccentColourChangeRecoloursEveryRing) {
    auto row = place();
    ns::Color::setControlAccentColor(ns::Color::RGBA{1, 0.5, 0, 1});
    // The loop is run until idle so that anything the colour change has queued is done before the
    // rings are read.
    dispatch::mainLoop().runUntilIdle();
    // The rings that are not showing are checked too: a later choice fades one of them in, and it
    // must not appear in the old colour.
    for (const auto& t : row->stripView()->thumbnails()) {
        const auto border = t->ring()->layer()->borderColor();
        ASSERT_NE(border, nullptr);
        EXPECT_NEAR(border->components()[0], 1, 1e-6);
        EXPECT_NEAR(border->components()[1], 0.5, 1e-6);
        EXPECT_NEAR(border->components()[2], 0, 1e-6);
    }
    EXPECT_EQ(thumb(*row, 0).ring()->layer()->borderWidth(), 2.5);
}

TEST_F(ThumbnailRow, TabSkipsTheStripUnlessFullKeyboardAccessIsOn) {
    auto row = place();
    auto before = std::make_shared<ns::TextField>(cg::Rect{16, 100, 100, 22});
    content->addSubview(before);
    // The two views form a closed loop, so the search for the next key view can reach the strip,
    // or pass over it and come round again.
    before->setNextKeyView(row->stripView());
    row->stripView()->setNextKeyView(before);
    EXPECT_FALSE(row->stripView()->canBecomeKeyView());
    EXPECT_NE(before->nextValidKeyView(), row->stripView());
    // The strip looks at this setting whenever it is asked, so the answer changes without a
    // refresh.
    ns::Application::shared()->setFullKeyboardAccessEnabled(true);
    EXPECT_TRUE(row->stripView()->canBecomeKeyView());
    EXPECT_EQ(before->nextValidKeyView(), row->stripView());
}

TEST_F(ThumbnailRow, TheStripIsARadioGroupOfThumbnails) {
    auto row = place(3, 1);
    const auto& strip = row->stripView();
    // The row itself is not an element; the strip stands for it and carries its title as the
    // label.
    EXPECT_FALSE(row->isAccessibilityElement());
    EXPECT_TRUE(strip->isAccessibilityElement());
    EXPECT_EQ(strip->accessibilityRole(), ns::accessibilityrole::radioGroup);
    EXPECT_EQ(strip->accessibilityLabel(), "Dock icon");
    ASSERT_EQ(strip->accessibilityChildren().size(), 3u);
    const auto& t = thumb(*row, 1);
    EXPECT_EQ(strip->accessibilityChildren()[1].get(), &t);
    EXPECT_EQ(t.accessibilityRole(), ns::accessibilityrole::radioButton);
    EXPECT_EQ(t.accessibilityLabel(), "Style 2");
    EXPECT_EQ(t.toolTip(), "Style 2");
    EXPECT_EQ(t.accessibilityValue().number(), std::optional<double>(1));
    EXPECT_TRUE(t.isAccessibilitySelected());
    // place() had made the picture an element. Within the thumbnail it is none, so only the radio
    // button is read.
    EXPECT_FALSE(t.contentView()->isAccessibilityElement());
    EXPECT_EQ(thumb(*row, 0).accessibilityValue().number(), std::optional<double>(0));

    // An accessibility press takes the same way as a click and reports its index.
    EXPECT_TRUE(row->stripView()->thumbnails()[2]->accessibilityPerformPress());
    EXPECT_EQ(reports, (std::vector<int>{2}));
}

TEST_F(ThumbnailRow, TheRowOutlivesNoneOfItsPartsHolds) {
    // Weak pointers do not keep the parts alive, so they expire only if the row, strip and
    // thumbnails do not hold each other in a cycle.
    std::weak_ptr<SettingsThumbnailRow> gone;
    std::weak_ptr<SettingsThumbnailRow::Strip> strip;
    {
        // A choice without a picture and an empty handler are both accepted.
        auto row = SettingsThumbnailRow::make("Dock icon", {{"One", nullptr}}, 0, {});
        gone = row;
        strip = row->stripView();
    }
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(strip.expired());
    // A colour change after the strip went reaches nobody.
    ns::Color::setControlAccentColor(ns::Color::RGBA{0, 1, 0, 1});
    // Runs whatever the colour change has queued, now that the strip is gone.
    dispatch::mainLoop().runUntilIdle();
}

} // namespace
