/*
 * Drives a search pill with keys, presses, focus changes and glass samples, and checks its text
 * reports, the place of its content and its look. Two records carry most results: reports gets
 * each text told to the host, slides the duration of each animated move. Taking the keyboard moves
 * the content from its centred place to offset 0, and ending editing without text moves it back.
 * That return can be queued for the next main loop turn, so tests call settle() before expecting
 * it. Animation time moves through the fixture's clock, which tests advance themselves.
 */
#include "Search/LiquidGlassSearchBarView.h"

#include "AppKit/Appearance.h"
#include "AppKit/Font.h"
#include "ObjC/Runtime.h"
#include "Platform/DisplayOptions.h"
#include "Platform/GlyphInk.h"
#include "QuartzCore/Transaction.h"
#include "Search/SearchPill.h"
#include "macos/AppKit/AppKitFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace corvane;

namespace {

using Reports = std::vector<std::string>;

// True when v falls on a device pixel edge: 10.5 does at scale 2, where it is pixel 21, but not at
// scale 1. The small tolerance absorbs floating-point error.
bool onPixels(double v, double scale)
{
    return std::fabs(v * scale - std::round(v * scale)) < 1e-9;
}

// sRGB red of a colour: 1 for the white look, 0 for the black one.
double redOf(const std::shared_ptr<ns::Color>& c)
{
    // A missing colour gives -1, so it can pass for neither look.
    return c ? c->srgbComponents()[0] : -1;
}

double redOf(const std::shared_ptr<const cg::Color>& c)
{
    return c ? c->srgbComponents()[0] : -1;
}

// A view that holds the keyboard and will not give it up.
class Clinging final : public ns::View {
public:
    Clinging() : ns::View(cg::Rect{0, 0, 10, 10}) {}
    bool acceptsFirstResponder() const override { return true; }
    // A window asks its first responder to resign before giving the keyboard to another view; this
    // refusal makes that request fail.
    bool resignFirstResponder() override { return false; }
};

// Holds a window with one bar in it and the records its callbacks fill. The bar is 280 by 36
// points, so {140, 18} in its own coordinates is its middle.
class SearchBar : public appkittest::AppKitTest {
protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        window = makeWindow({100, 100, 400, 200});
        window->makeKeyAndOrderFront();
        build();
    }

    void TearDown() override
    {
        // The display options and the hidden classes outlive the fixture, so they are put back
        // here or they would affect later tests.
        DisplayOptions::standIn(std::nullopt);
        objc::unhideAll();
        AppKitTest::TearDown();
    }

    // Replaces the bar, for tests that must change the window or the class list before it is made.
    // The records are kept, so a test that builds again and counts entries has to clear them
    // itself.
    void build()
    {
        if (bar)
            bar->removeFromSuperview();
        bar = LiquidGlassSearchBarView::make({60, 120, 280, 36});
        bar->onQueryChange = [this](const std::string& q) { reports.push_back(q); };
        bar->onSlide = [this](double d) { slides.push_back(d); };
        window->contentView()->addSubview(bar);
        settle();
    }

    void settle() { dispatch::mainLoop().runUntilIdle(); }

    // Goes through the application like a real key press, so it reaches whatever holds the
    // keyboard and not the bar directly.
    void key(const std::string& chars, std::uint16_t code = 0)
    {
        ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, chars, code, window));
    }
    void type(const std::string& text)
    {
        // One event per char, so "ab" is reported as "a" and then "ab". Text outside ASCII would
        // be split into single bytes.
        for (char c : text)
            key(std::string(1, c));
    }
    void backspace() { key("\x7f", 51); }
    // Takes a point in the bar's coordinates and converts it to the window's, which mouse events
    // carry. Press and release fall on the same spot.
    void press(cg::Point inBar)
    {
        const cg::Point p = bar->convertTo(inBar, nullptr);
        ns::Application::shared()->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, p, window));
        ns::Application::shared()->sendEvent(ns::Event::mouse(ns::EventType::leftMouseUp, p, window));
    }

    // Reads the layer's own value, which jumps to the target as soon as a slide starts. What is on
    // screen during a slide comes from the presentation layer.
    double translation() const { return bar->pillContent()->layer()->sublayerTransform().m41; }

    std::shared_ptr<ns::Window> window;
    std::shared_ptr<LiquidGlassSearchBarView> bar;
    Reports reports;
    std::vector<double> slides;
};

} // namespace

TEST_F(SearchBar, TypingALetterThenDeletingItReportsTheLetterThenTheEmptyText)
{
    bar->focus();
    ASSERT_TRUE(bar->isEditing());
    EXPECT_TRUE(bar->clearGlyph()->isHidden());
    type("m");
    EXPECT_EQ(reports, (Reports{"m"}));
    EXPECT_FALSE(bar->clearGlyph()->isHidden());
    backspace();
    EXPECT_EQ(reports, (Reports{"m", ""}));
    EXPECT_TRUE(bar->clearGlyph()->isHidden());
    // A change that leaves the text as last told tells nothing.
    bar->controlTextDidChange(ns::Notification{});
    type("ma");
    bar->controlTextDidChange(ns::Notification{});
    EXPECT_EQ(reports, (Reports{"m", "", "m", "ma"}));
    EXPECT_EQ(bar->query(), "ma");
}

TEST_F(SearchBar, ReturnWithTheToldTextReportsNothingAndKeepsTheKeyboard)
{
    bar->focus();
    type("ab");
    key("\r", 36);
    EXPECT_EQ(reports, (Reports{"a", "ab"}));
    // The field did send its action, so the missing third report is the bar's choice: the text
    // equals what the host was last told.
    EXPECT_EQ(bar->field()->actionsSent(), 1);
    EXPECT_TRUE(bar->isEditing());
    EXPECT_FALSE(bar->isCentred());
}

TEST_F(SearchBar, TheCancelButtonAfterEditingRecentresButWhileEditingLeavesTheContent)
{
    bar->focus();
    type("a");
    key("\x1b", 53);  // Escape: the field's cancel, while still being edited
    EXPECT_EQ(reports, (Reports{"a", ""}));
    EXPECT_TRUE(bar->isEditing());
    EXPECT_FALSE(bar->isCentred());

    type("b");
    bar->unfocus();
    settle();
    clock.advance(1);  // the first slide is over
    EXPECT_FALSE(bar->isCentred());  // editing ended with text kept
    // Drops the slide made by focusing, so only the return is counted.
    slides.clear();
    bar->field()->cancel();
    EXPECT_EQ(reports, (Reports{"a", "", "b", ""}));
    // Centred without settle(): editing had already ended, so the cancel itself has to bring the
    // content back.
    EXPECT_TRUE(bar->isCentred());
    EXPECT_EQ(slides, (std::vector<double>{0.24}));
    EXPECT_TRUE(bar->clearGlyph()->isHidden());
}

TEST_F(SearchBar, CancellingAnEmptyEditedFieldEndsEditingAndSlidesBackOneTurnLater)
{
    bar->focus();
    ASSERT_FALSE(bar->isCentred());
    clock.advance(1);
    // False means there was no text to remove. Editing still ends, and the host hears nothing
    // because the text did not change.
    EXPECT_FALSE(bar->cancelSearch());
    EXPECT_FALSE(bar->isEditing());
    EXPECT_TRUE(reports.empty());
    // The return waits in the main loop, so right after the call the content is still off centre.
    EXPECT_FALSE(bar->isCentred());
    settle();
    EXPECT_TRUE(bar->isCentred());
    // One slide out on focus and one back.
    EXPECT_EQ(slides.size(), 2u);
}

TEST_F(SearchBar, CancellingAFieldWithTextEmptiesItReportsAndSlidesBackAtOnce)
{
    bar->focus();
    type("ab");
    // Lets the slide out finish, so that the slide back is expected to start at exactly 0 further
    // down.
    clock.advance(1);
    slides.clear();
    EXPECT_TRUE(bar->cancelSearch());
    EXPECT_EQ(bar->query(), "");
    EXPECT_EQ(reports, (Reports{"a", "ab", ""}));
    EXPECT_TRUE(bar->isCentred());
    // This flag goes with the centred state: the pill's content takes presses itself until the
    // field is in use again.
    EXPECT_TRUE(bar->pillContent()->takesEveryPress);
    EXPECT_TRUE(bar->clearGlyph()->isHidden());
    EXPECT_EQ(slides, (std::vector<double>{0.24}));
    ASSERT_TRUE(bar->lastSlide());
    EXPECT_EQ(bar->lastSlide()->fromValue().number(), 0);
    EXPECT_EQ(bar->lastSlide()->toValue().number(), bar->centringOffset());
    settle();  // the end of editing's own re-centring finds nothing to do
    EXPECT_EQ(slides.size(), 1u);
    // Nothing left to cancel.
    EXPECT_FALSE(bar->cancelSearch());
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(SearchBar, ResetOnAnIdleBarChangesNothingAndOnAnEditedOneLandsAtOnce)
{
    const double centred = translation();
    // Nothing is being edited and there is no text, so a reset must neither report an empty text
    // nor move anything.
    bar->reset();
    settle();
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(slides.empty());
    EXPECT_TRUE(bar->isCentred());
    EXPECT_EQ(translation(), centred);

    bar->focus();
    type("xy");
    slides.clear();
    bar->reset();
    // The host hears about the emptied text, although the move back is not animated.
    EXPECT_EQ(reports, (Reports{"x", "xy", ""}));
    EXPECT_FALSE(bar->isEditing());
    EXPECT_TRUE(bar->isCentred());
    EXPECT_TRUE(slides.empty());
    EXPECT_FALSE(bar->lastSlide());
    // The clock has not moved since focus(), so the slide out would still be running. It has to be
    // removed, or it would keep showing the content off its new place.
    EXPECT_EQ(bar->pillContent()->layer()->animation(LiquidGlassSearchBarView::slideKey), nullptr);
    EXPECT_EQ(translation(), centred);
    // Ending the edit may have queued a return; it must find the content already centred.
    settle();
    EXPECT_TRUE(slides.empty());
}

TEST_F(SearchBar, FocusingSlidesOnceWithAnEasedAnimationOfTheContentsTranslation)
{
    const double offset = bar->centringOffset();
    ASSERT_GT(offset, 0);
    EXPECT_EQ(translation(), offset);
    // Counted before focusing, to show that focus() sends the change to the screen itself and does
    // not leave it for the end of the turn.
    const int flushes = ca::Transaction::flushCount();
    bar->focus();
    EXPECT_GT(ca::Transaction::flushCount(), flushes);
    bar->focus();
    ASSERT_TRUE(window->makeFirstResponder(bar->field()));  // the field's own route: already off centre
    // Three ways of asking for focus, one slide: once off centre, further requests do not start it
    // again.
    EXPECT_EQ(slides, (std::vector<double>{0.24}));
    // The layer already has its final value, so the content stays put when the animation is
    // removed at its end.
    EXPECT_EQ(translation(), 0);
    const auto slide = bar->lastSlide();
    ASSERT_TRUE(slide);
    EXPECT_EQ(slide->keyPath(), "sublayerTransform.translation.x");
    EXPECT_EQ(slide->fromValue().number(), offset);
    EXPECT_EQ(slide->toValue().number(), 0);
    EXPECT_EQ(slide->duration(), 0.24);
    // With a backwards fill the start value shows even before the animation begins, so the content
    // does not flash at its target first.
    EXPECT_EQ(slide->fillMode(), ca::FillMode::backwards);
    ASSERT_TRUE(slide->timingFunction());
    EXPECT_EQ(slide->timingFunction()->name(), "easeInEaseOut");
    // Half-way, the content is shown between its two places.
    clock.advance(0.12);
    const double shown = bar->pillContent()->layer()->presentation()->sublayerTransform().m41;
    // 0.12 is half of 0.24, so the shown offset must lie strictly between both ends while the
    // animation is still attached.
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, offset);
    EXPECT_NE(bar->pillContent()->layer()->animation(LiquidGlassSearchBarView::slideKey), nullptr);
}

TEST_F(SearchBar, TheFieldTakingTheKeyboardByAnotherRouteLeavesTheCentre)
{
    ASSERT_TRUE(window->makeFirstResponder(bar->field()));
    EXPECT_FALSE(bar->isCentred());
    // The field now has the keyboard, so presses must reach it for placing the caret and
    // selecting.
    EXPECT_FALSE(bar->pillContent()->takesEveryPress);
    EXPECT_EQ(slides.size(), 1u);
    // The caret takes the accent colour.
    ASSERT_TRUE(bar->field()->currentEditor());
    // Resolved in the pill's own (dark) look.
    const auto caret = bar->field()->currentEditor()->insertionPointColor();
    std::shared_ptr<ns::Color> accent;
    // The accent colour is dynamic and depends on the appearance in force when it is resolved, so
    // the expected value is worked out under the dark one too.
    ns::Appearance::darkAqua()->performAsCurrentDrawingAppearance(
        [&] { accent = ns::Color::controlAccentColor()->usingSRGB(); });
    ASSERT_TRUE(caret && accent);
    EXPECT_EQ(caret->srgbComponents(), accent->srgbComponents());
}

TEST_F(SearchBar, ARefusedKeyboardSlidesBack)
{
    auto clinging = std::make_shared<Clinging>();
    window->contentView()->addSubview(clinging);
    // From here the window cannot move the keyboard elsewhere, so focus() starts its slide and is
    // then refused.
    ASSERT_TRUE(window->makeFirstResponder(clinging));
    bar->focus();
    EXPECT_FALSE(bar->isEditing());
    EXPECT_TRUE(bar->isCentred());
    EXPECT_TRUE(bar->pillContent()->takesEveryPress);
    // Back at once: the slide out had not moved it yet, so nothing is left animating.
    EXPECT_EQ(slides.size(), 1u);
    EXPECT_EQ(translation(), bar->centringOffset());
    EXPECT_EQ(bar->pillContent()->layer()->animation(LiquidGlassSearchBarView::slideKey), nullptr);

}

TEST_F(SearchBar, WithReduceMotionEverySlideLandsAtOnce)
{
    DisplayOptions options;
    options.reduceMotion = true;
    // Must be in place before focus(), which chooses between an animated slide and a landing.
    DisplayOptions::standIn(options);
    bar->focus();
    EXPECT_FALSE(bar->isCentred());
    EXPECT_EQ(translation(), 0);
    type("q");
    EXPECT_TRUE(bar->cancelSearch());
    EXPECT_TRUE(bar->isCentred());
    EXPECT_EQ(translation(), bar->centringOffset());
    settle();
    // Landings do not call onSlide. The translation checks above show that the content did move
    // both ways.
    EXPECT_TRUE(slides.empty());
    EXPECT_FALSE(bar->lastSlide());
}

TEST_F(SearchBar, APressOnTheIdlePillStartsEditingAndLaterPressesGoToTheField)
{
    // hitTest takes a point in the superview's coordinates, so the middle of the bar is converted
    // first. While idle, the pill's content answers in place of the field.
    EXPECT_EQ(bar->hitTest(bar->convertTo(cg::Point{140, 18}, bar->superview().get())), bar->pillContent());
    press({140, 18});
    EXPECT_TRUE(bar->isEditing());
    EXPECT_FALSE(bar->isCentred());
    const auto hit = bar->hitTest(bar->convertTo(cg::Point{140, 18}, bar->superview().get()));
    EXPECT_NE(hit, bar->pillContent());
    // During editing the field's editor lies over its text, so either of the two may be hit.
    EXPECT_TRUE(hit == bar->field() || hit == bar->field()->currentEditor());
    // Neither glass view is ever hit.
    EXPECT_EQ(bar->underGlass()->hitTest({10, 10}), nullptr);
    EXPECT_EQ(bar->overGlass()->hitTest({10, 10}), nullptr);
    EXPECT_FALSE(bar->acceptsFirstResponder());
}

TEST_F(SearchBar, AnInertBarTakesNoPressAndNoKeyboard)
{
    bar->setInert(true);
    const cg::Point inside = bar->convertTo(cg::Point{140, 18}, bar->superview().get());
    EXPECT_EQ(bar->hitTest(inside), nullptr);
    // Asking in code is refused as well, and without a slide, as the empty record further down
    // shows.
    bar->focus();
    EXPECT_FALSE(bar->isEditing());
    // What a user sees, whatever makeFirstResponder answers: no editor, no focus anywhere.
    window->makeFirstResponder(bar->field());
    EXPECT_EQ(bar->field()->currentEditor(), nullptr);
    EXPECT_EQ(window->firstResponder(), window);
    EXPECT_FALSE(bar->field()->hasKeyboardFocus());
    EXPECT_FALSE(bar->isEditing());
    // Both must be off: a field that is selectable but not editable could still take the keyboard
    // for selecting text.
    EXPECT_FALSE(bar->field()->isEditable());
    EXPECT_FALSE(bar->field()->isSelectable());
    EXPECT_FALSE(bar->field()->isAccessibilityElement());
    EXPECT_FALSE(bar->isAccessibilityElement());
    EXPECT_TRUE(bar->pillContent()->takesEveryPress);
    EXPECT_TRUE(slides.empty());

    // Everything switched off by inertness has to come back, including the ability to take focus.
    bar->setInert(false);
    EXPECT_TRUE(bar->field()->isEditable());
    EXPECT_TRUE(bar->field()->isAccessibilityElement());
    EXPECT_NE(bar->hitTest(inside), nullptr);
    bar->focus();
    EXPECT_TRUE(bar->isEditing());
    type("x");
    bar->unfocus();
    settle();
    // Idle with text: presses go to the field, unless inert.
    EXPECT_FALSE(bar->pillContent()->takesEveryPress);
    // The text alone would let presses through to the field. Inertness overrides that, and lifting
    // it brings back the answer the text gives, not a fixed default.
    bar->setInert(true);
    EXPECT_TRUE(bar->pillContent()->takesEveryPress);
    bar->setInert(false);
    EXPECT_FALSE(bar->pillContent()->takesEveryPress);
}

TEST_F(SearchBar, FocusAtEndPutsTheCaretAfterTheText)
{
    bar->focus();
    type("abc");
    bar->unfocus();
    settle();
    bar->focusAtEnd();
    ASSERT_TRUE(bar->field()->currentEditor());
    // An empty selection at 3, behind the three letters. Taking the keyboard usually selects the
    // whole text of a field, and the next key would then replace it.
    EXPECT_EQ(bar->field()->currentEditor()->selectedRange(), (ct::Range{3, 0}));
}

TEST_F(SearchBar, TheLookIsDarkUntilTheGlassReadsLightOrTheAppearanceTurnsLight)
{
    ASSERT_TRUE(bar->glass());
    // Set before building, to show that a new bar with glass starts dark even in a light window.
    window->setAppearance(ns::Appearance::aqua());
    build();
    EXPECT_EQ(bar->glassSummary(), "dark, no sample");
    EXPECT_EQ(redOf(bar->field()->textColor()), 1);
    ASSERT_TRUE(bar->field()->placeholderAttributedString());
    EXPECT_EQ(bar->field()->placeholderAttributedString()->string(), "App Library");
    EXPECT_EQ(redOf(bar->field()->placeholderAttributedString()->attributes(0).foregroundColor), 1);

    // This value and the 0.5 below lie on either side of the switch: 0.40625 still reads dark, 0.5
    // light. Both are exact in binary, so the summary prints them without rounding noise.
    bar->glass()->backdropLayerDidChangeLuma(0.40625);
    // The texts and colours are checked after the main loop has run, so an update queued by the
    // sample is included.
    settle();
    EXPECT_EQ(bar->glassSummary(), "dark, luma 0.40625");
    EXPECT_EQ(redOf(bar->field()->textColor()), 1);
    bar->glass()->backdropLayerDidChangeLuma(0.5);
    settle();
    EXPECT_EQ(bar->glassSummary(), "light, luma 0.5");
    EXPECT_EQ(redOf(bar->field()->textColor()), 0);
    EXPECT_EQ(redOf(bar->field()->placeholderAttributedString()->attributes(0).foregroundColor), 0);
    bar->glass()->backdropLayerDidChangeLuma(1);
    settle();
    EXPECT_EQ(bar->glassSummary(), "light, luma 1.0");
    // Once sampled, the system appearance no longer decides.
    window->setAppearance(ns::Appearance::darkAqua());
    settle();
    EXPECT_EQ(redOf(bar->field()->textColor()), 0);
}

TEST_F(SearchBar, BeforeAnySampleALightAppearanceTurnsTheLookLight)
{
    window->setAppearance(ns::Appearance::aqua());
    build();
    // Building in a light window is not enough: the look changes when the view is told that its
    // appearance changed, which the next call does by hand.
    EXPECT_EQ(redOf(bar->field()->textColor()), 1);
    bar->viewDidChangeEffectiveAppearance();
    EXPECT_FALSE(bar->glass()->isDark);
    EXPECT_EQ(redOf(bar->field()->textColor()), 0);
    EXPECT_EQ(bar->glassSummary(), "light, no sample");
    // Without a sample the appearance keeps deciding, so the look can turn back to dark.
    window->setAppearance(ns::Appearance::darkAqua());
    bar->viewDidChangeEffectiveAppearance();
    EXPECT_EQ(redOf(bar->field()->textColor()), 1);
}

TEST_F(SearchBar, WithoutGlassTheBarWorksOnTheSystemsLook)
{
    // The glass cannot be made without this layer class. It has to be gone before build(), because
    // the bar of SetUp already has its glass; TearDown brings the class back.
    objc::unregisterClass("CASDFLayer");
    window->setAppearance(ns::Appearance::aqua());
    build();
    EXPECT_FALSE(bar->glass());
    EXPECT_EQ(bar->glassSummary(), "none");
    // Both glass views are left out entirely, so positions in the subview list differ from those
    // of a bar with glass.
    ASSERT_EQ(bar->subviews().size(), 2u);
    EXPECT_EQ(bar->subviews()[0], bar->pillContent());
    EXPECT_EQ(bar->subviews()[1], bar->clearGlyph());
    // Black at once, unlike a bar with glass, which starts white in the same light window.
    EXPECT_EQ(redOf(bar->field()->textColor()), 0);
    bar->focus();
    type("z");
    EXPECT_EQ(reports, (Reports{"z"}));
}

TEST_F(SearchBar, TheViewTreeAndTheFieldFollowThePill)
{
    ASSERT_TRUE(bar->glass());
    const auto& views = bar->subviews();
    ASSERT_EQ(views.size(), 4u);
    // Later subviews lie in front, so the order counts: the text lies between the two glass
    // layers, and the clear glyph above the text.
    EXPECT_EQ(views[0], bar->underGlass());
    EXPECT_EQ(views[1], bar->pillContent());
    EXPECT_EQ(views[2], bar->clearGlyph());
    EXPECT_EQ(views[3], bar->overGlass());
    EXPECT_EQ(bar->underGlass()->layer(), bar->glass()->under());
    EXPECT_EQ(bar->overGlass()->layer(), bar->glass()->over());

    struct Case {
        cg::Size pill;
        double inset;
    };
    // The inset follows the height: 36 and 48 give 4 and 10, half of what exceeds 28. At 28 that
    // would be 0, but 2 remain. For the first case the field is 280 - 2 * 4 = 272 points wide.
    for (const Case& c : std::vector<Case>{{{280, 36}, 4}, {{300, 48}, 10}, {{200, 28}, 2}}) {
        bar->setFrameSize(c.pill);
        bar->layoutSubtreeIfNeeded();
        EXPECT_EQ(bar->pillContent()->frame(), bar->bounds());
        EXPECT_EQ(bar->underGlass()->frame(), bar->bounds());
        EXPECT_EQ(bar->pillContent()->layer()->cornerRadius(), c.pill.height / 2);
        EXPECT_EQ(bar->field()->frame(), cg::Rect(c.inset, 0, c.pill.width - 2 * c.inset, c.pill.height))
            << c.pill.width;
        // Idle, the content follows the new centring offset.
        EXPECT_EQ(translation(), bar->centringOffset());
    }
}

TEST_F(SearchBar, TheIdleContentSitsCentredNudgedLeft)
{
    // The magnifier's slot and the placeholder, as one piece, centred in the field's width.
    const double w = bar->field()->frame().width();
    const double f = SearchPill::fontSize();
    const double slotLeft = SearchPill::capCentreX({0, 0, w, 36}) - SearchPill::glyphSlotWidth(f) / 2;
    const auto placeholder = bar->field()->placeholderAttributedString();
    ASSERT_TRUE(placeholder);
    const double end = bar->field()->nativeCell()->searchTextRect({0, 0, w, 36}).minX() +
                       ns::size(*placeholder).width + 2;
    const double offset = bar->centringOffset();
    const double left = slotLeft + offset, right = w - (end + offset);
    // left and right are the gaps beside the content. Moving it left by n takes n from one and
    // adds n to the other, so they differ by 2n. Rounding the offset to a whole point shifts it by
    // up to 0.5, which changes the difference by up to 1.
    EXPECT_NEAR(right - left, 2 * SearchPill::centringNudge(f), 1.01);
    EXPECT_EQ(offset, std::round(offset));
}

TEST_F(SearchBar, TheStockGlyphsAreCapturedOnceAndTintedWithTheText)
{
    const auto cell = bar->field()->nativeCell();
    ASSERT_TRUE(bar->stockGlyphs());
    // Copied before the look changes, so the capture can be compared afterwards.
    const auto stock = *bar->stockGlyphs();
    ASSERT_TRUE(stock.search);
    // The cell shows a tinted image of its own; the captured one stays untouched as the source for
    // later tints.
    EXPECT_NE(cell->searchButtonCell()->image(), stock.search);
    ASSERT_FALSE(cell->searchButtonCell()->image()->symbolConfiguration().paletteColors.empty());
    EXPECT_EQ(redOf(cell->searchButtonCell()->image()->symbolConfiguration().paletteColors.front()), 1);
    // The cancel button stays, invisible, under the clear glyph.
    ASSERT_TRUE(bar->clearGlyph()->symbol());
    EXPECT_EQ(cell->cancelButtonCell()->image()->size(), bar->clearGlyph()->symbol()->size());
    EXPECT_FALSE(cell->cancelButtonCell()->image()->isSymbol());
    // The alternate image shows while the button is pressed. Were it left alone, the stock glyph
    // would appear under the clear glyph during a press.
    EXPECT_EQ(cell->cancelButtonCell()->alternateImage(), cell->cancelButtonCell()->image());

    bar->glass()->backdropLayerDidChangeLuma(0.9);
    settle();
    // Capturing again at this point would pick up the tinted image in place of the stock one.
    EXPECT_EQ(bar->stockGlyphs()->search, stock.search);
    EXPECT_EQ(redOf(cell->searchButtonCell()->image()->symbolConfiguration().paletteColors.front()), 0);
}

TEST_F(SearchBar, TheClearGlyphLandsOnWholePixelsOfEachScale)
{
    bar->focus();
    // The clear glyph is hidden while the field is empty, so there must be text.
    type("ab");
    settle();
    const auto& clear = bar->clearGlyph();
    ASSERT_FALSE(clear->isHidden());
    ASSERT_TRUE(clear->symbol());
    // Run for scales 2, 1 and 3. Whole pixels and a centred glyph can conflict, so the edges are
    // checked exactly and the middle only to one device pixel, 1 / s points.
    auto check = [&](double s) {
        const cg::Rect f = clear->frame();
        EXPECT_TRUE(onPixels(f.minX(), s)) << f.minX() << " at " << s;
        EXPECT_TRUE(onPixels(f.minY(), s)) << f.minY() << " at " << s;
        EXPECT_EQ(clear->glyph()->contentsScale(), s);
        // Its ink sits on the cancel button's centre line.
        const cg::Rect cancel = bar->convertFrom(
            bar->field()->nativeCell()->cancelButtonRect(bar->field()->bounds()), bar->field().get());
        // A symbol's image can have uneven empty margins, so the drawn part is centred, not the
        // image's frame.
        const auto ink = GlyphInk::rect(*clear->symbol(), s);
        ASSERT_TRUE(ink);
        EXPECT_NEAR(f.minX() + ink->midX(), cancel.midX(), 1 / s);
    };
    check(2);
    // Another layout at the same scale must not draw again; a new scale draws exactly once more.
    const int draws = clear->draws();
    bar->setNeedsLayout(true);
    settle();
    EXPECT_EQ(clear->draws(), draws);

    ns::Screen::Description one;
    one.backingScaleFactor = 1;
    ns::Screen::setScreens({one});
    // Same frame, set again so that the window takes over the scale of the new screen.
    window->setFrame(window->frame(), true);
    ASSERT_EQ(window->backingScaleFactor(), 1);
    settle();
    check(1);
    EXPECT_EQ(clear->draws(), draws + 1);

    // Overrides the scale taken from the window, which is still 1, so a third scale can be checked
    // without another screen.
    bar->pixelScale = 3;
    bar->setNeedsLayout(true);
    settle();
    check(3);
}

TEST_F(SearchBar, TheTypedLetterIsOnScreenBeforeTheHostHearsIt)
{
    bool drawnFirst = false;
    int flushes = 0;
    // Replaces the recording handler, because the state has to be read at the very moment the host
    // is told. After type() returns, everything might have been drawn anyway.
    bar->onQueryChange = [&](const std::string&) {
        const auto editor = bar->field()->currentEditor();
        // Nothing waits to be drawn in the field or its editor, and the higher flush count below
        // shows that the drawing was also sent on.
        drawnFirst = editor && !editor->needsDisplay() && !bar->field()->needsDisplay();
        flushes = ca::Transaction::flushCount();
    };
    bar->focus();
    const int before = ca::Transaction::flushCount();
    type("k");
    EXPECT_TRUE(drawnFirst);
    EXPECT_GT(flushes, before);
}

TEST_F(SearchBar, AReleasedBarIgnoresItsPendingRecentring)
{
    bar->focus();
    bar->unfocus();  // queues the re-centring
    std::weak_ptr<LiquidGlassSearchBarView> weak = bar;
    // The superview holds the bar as well, so both references must go before it can be freed.
    bar->removeFromSuperview();
    bar.reset();
    // Checked before the loop runs: the queued return must not keep the bar alive.
    EXPECT_TRUE(weak.expired());
    settle();
    // The queued work ran after the bar was gone and did nothing; the one slide is from focus().
    EXPECT_EQ(slides.size(), 1u);
}

// Writes four pictures, dark and light, idle and editing. The test only fails if one cannot be
// written; whether they look right is not compared with anything.
TEST_F(SearchBar, PicturesOfTheBarForAPersonToLookAt)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(CORVANE_BINARY_DIR) / "pictures";
    fs::create_directories(dir);
    struct Case {
        const char* name;
        bool light;
        bool editing;
    };
    for (const Case& c : std::vector<Case>{{"search-bar-dark-idle.png", false, false},
                                           {"search-bar-dark-editing.png", false, true},
                                           {"search-bar-light-idle.png", true, false},
                                           {"search-bar-light-editing.png", true, true}}) {
        reports.clear();
        // A desktop behind the pill: a plain colour with a band the glass can bend.
        auto desk = std::make_shared<ns::View>(window->contentView()->bounds());
        // The band covers 118 to 128 and the bar begins at 120, so it runs under one edge of the
        // pill and partly outside it.
        auto band = std::make_shared<ns::View>(cg::Rect{0, 118, 400, 10});
        // Added before build(), which puts the new bar in front of it. The other way round the
        // desktop would cover the bar.
        window->contentView()->addSubview(desk);
        desk->addSubview(band);
        desk->setWantsLayer(true);
        band->setWantsLayer(true);
        {
            // Switches off implicit layer animations, so the colours apply at once and no
            // half-faded one ends up in the picture.
            ca::ActionsOff quietly;
            desk->layer()->setBackgroundColor(c.light ? cg::Color::srgb(0.85, 0.88, 0.92)
                                                      : cg::Color::srgb(0.12, 0.14, 0.2));
            band->layer()->setBackgroundColor(c.light ? cg::Color::srgb(0.95, 0.7, 0.4)
                                                      : cg::Color::srgb(0.3, 0.2, 0.5));
        }
        build();
        // The layer renderer blends the glow's cut-out against the whole window rather than
        // inside its group, which would erase the picture: the glow is left out here.
        for (const auto& layer : bar->glass()->under()->sublayers())
            if (layer->name() == "@1") {
                ca::ActionsOff quietly;
                layer->setHidden(true);
            }
        if (c.light) {
            // A light sample turns the look; the dark cases need none, since the glass starts
            // dark.
            bar->glass()->backdropLayerDidChangeLuma(0.8);
            settle();
        }
        if (c.editing) {
            bar->focus();
            type("Maps");
        }
        settle();
        // One second is well past the 0.24 of a slide, so the content is at rest. The second
        // settle() then handles whatever the finished animation left to do.
        clock.advance(1);
        settle();
        EXPECT_TRUE(window->writeSnapshotPNG((dir / c.name).string())) << c.name;
        // Takes the band along with it. The bar stays until the next build() replaces it.
        desk->removeFromSuperview();
    }
}
