// Linked text: the link covers only its line rectangles, draws its own glyphs so that a press
// dims it alone, and answers the pointer, the keyboard and accessibility; the footer places
// its wrapping text at the bottom and its link at the top.

#include "SettingsFixture.h"

#include "Settings/SettingsFooterLink.h"
#include "Settings/SettingsFooterView.h"
#include "Settings/SettingsInlineLink.h"
#include "Settings/SettingsLinkedText.h"

#include <cmath>

namespace {

using corvane::SettingsFooter;
using corvane::SettingsFooterView;
using corvane::SettingsLinkedText;
using settingstest::SettingsTest;

// The link words occur exactly once in this notice, so the link's place in it is unambiguous.
constexpr const char* notice = "The system already uses this gesture. Turn it off in Trackpad Settings to use it here.";
constexpr const char* words = "Trackpad Settings";

// Each test puts a linked text into the window's content, takes its link view, and sends events at
// points inside the link's line rectangles. Those rectangles are in the link's own coordinates, so
// points are converted before a hit test or an ink measurement. The action given to make() only
// counts its runs, which lets a test tell a click that ran the link from one that did not.
class LinkedText : public SettingsTest {
protected:
    // A width at which the link's two words fall on two lines.
    std::shared_ptr<SettingsLinkedText> make(const std::string& text, const std::string& link, cg::Float width = 240) {
        auto view = SettingsLinkedText::make(text, link, ns::Font::systemFont(12), width, [this] { ++runs; });
        view->setFrameOrigin({20, 20});
        content->addSubview(view);
        return view;
    }
    // A width that breaks the line between the link's words.
    std::shared_ptr<SettingsLinkedText> makeTwoLines() {
        // Searching from 300 points downwards avoids a fixed width that would depend on the font's
        // metrics. The probes are never added to the window; only the widest width that splits the
        // link is used for the real view.
        for (cg::Float width = 300; width > 60; width -= 1) {
            auto probe = SettingsLinkedText::make(notice, words, ns::Font::systemFont(12), width, {});
            if (probe->link()->lines().size() == 2) return make(notice, words, width);
        }
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and a usable view is still returned.
        ADD_FAILURE() << "no width splits the link over two lines";
        return make(notice, words);
    }
    int runs = 0;
};

TEST_F(LinkedText, ALinkOverTwoLinesIsHitOnlyOnItsLineRectangles) {
    auto text = makeTwoLines();
    auto link = text->link();
    ASSERT_EQ(link->lines().size(), 2u);
    const cg::Rect first = link->lines()[0], second = link->lines()[1];
    // The first line runs to the right edge of the link's frame, the second starts at its left.
    EXPECT_LT(second.minY(), link->bounds().maxY());
    EXPECT_GE(first.minY(), 0);
    // The second line ends short of the first, which leaves an empty corner inside the link's
    // frame for the checks below.
    EXPECT_LT(second.maxX(), first.maxX());

    // A hit test takes its point in the superview's coordinates, and the text's superview is the
    // content view.
    const auto inContent = [&](cg::Point inLink) { return link->convertTo(inLink, content.get()); };
    const auto hits = [&](cg::Point inLink) { return text->hitTest(inContent(inLink)) == link; };
    EXPECT_TRUE(hits({first.midX(), first.midY()}));
    EXPECT_TRUE(hits({second.midX(), second.midY()}));
    // Beside the second line's end (inside the link's frame, under the first line): the text's.
    const cg::Point gap{(second.maxX() + first.maxX()) / 2, second.midY()};
    // At least 4 points of gap keep its middle 2 points or more from either edge, so the miss does
    // not depend on rounding.
    ASSERT_GT(first.maxX() - second.maxX(), 4);
    EXPECT_FALSE(hits(gap));
    // The point falls through the link to the text itself, not to nothing.
    EXPECT_EQ(text->hitTest(inContent(gap)), text);

    // A click in the gap runs nothing; a click on either line runs the action.
    click(*link, gap);
    EXPECT_EQ(runs, 0);
    click(*link, {first.midX(), first.midY()});
    click(*link, {second.midX(), second.midY()});
    EXPECT_EQ(runs, 2);
}

TEST_F(LinkedText, TheHoverCursorFollowsBothLines) {
    auto text = makeTwoLines();
    auto link = text->link();
    // One tracking area for each line, not one for the frame, keeps the empty corner from counting
    // as the link.
    ASSERT_EQ(link->trackingAreas().size(), 2u);
    for (const auto& area : link->trackingAreas()) EXPECT_EQ(area->options(), 0x83u);
    const cg::Rect first = link->lines()[0], second = link->lines()[1];
    moveTo(*link, {first.midX(), first.midY()});
    EXPECT_EQ(ns::Cursor::current()->name(), ns::Cursor::pointingHand()->name());
    moveTo(*link, {(second.maxX() + first.maxX()) / 2, second.midY()});
    EXPECT_EQ(ns::Cursor::current()->name(), ns::Cursor::arrow()->name());
    moveTo(*link, {second.midX(), second.midY()});
    EXPECT_EQ(ns::Cursor::current()->name(), ns::Cursor::pointingHand()->name());
    // Leaving the window with the hand showing puts the arrow back.
    text->removeFromSuperview();
    // No pointer event is sent after the removal, so the link must restore the cursor itself when
    // it leaves the window.
    EXPECT_EQ(ns::Cursor::current()->name(), ns::Cursor::arrow()->name());
}

TEST_F(LinkedText, APressDimsOnlyTheLinkAndADragOutsideRunsNothing) {
    auto text = makeTwoLines();
    auto link = text->link();
    const cg::Rect first = link->lines()[0];
    const cg::Point on{first.midX(), first.midY()};
    press(*link, on);
    EXPECT_TRUE(link->isPressed());
    EXPECT_DOUBLE_EQ(link->alphaValue(), 0.5);
    // Only the link's own alpha drops. If the whole text view dimmed, the words around the link
    // would fade too.
    EXPECT_DOUBLE_EQ(text->alphaValue(), 1);
    // 40 points below the first line is past the second one as well, so the pointer is off the
    // link altogether.
    drag(*link, {first.midX(), first.maxY() + 40});
    EXPECT_FALSE(link->isPressed());
    EXPECT_DOUBLE_EQ(link->alphaValue(), 1);
    // Coming back while the button is still down presses the link again without a new mouse down.
    drag(*link, on);
    EXPECT_DOUBLE_EQ(link->alphaValue(), 0.5);
    drag(*link, {first.midX(), first.maxY() + 40});
    // What counts is where the release happens: the link was pressed twice on the way, yet the
    // action does not run.
    release(*link, {first.midX(), first.maxY() + 40});
    EXPECT_EQ(runs, 0);
    EXPECT_DOUBLE_EQ(link->alphaValue(), 1);
}

TEST_F(LinkedText, TheTextLeavesTheLinksGlyphsToTheLink) {
    auto text = makeTwoLines();
    auto link = text->link();
    const auto ink = [&](const cg::Rect& inLink) { return settingstest::inkIn(*window, link->convertTo(inLink, nullptr)); };
    const cg::Rect first = link->lines()[0];
    // Text before the link on its first line.
    const cg::Rect before = text->convertTo(cg::Rect{0, first.minY(), 30, first.size.height}, link.get());
    // With the link hidden, any ink left in its rectangles would have to come from the text. Blank
    // rectangles prove that the glyphs are not drawn twice, which would spoil the dimming.
    link->setHidden(true);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_GT(ink(before), 0.3);
    for (const auto& line : link->lines()) EXPECT_LT(ink(line), 0.02);
    link->setHidden(false);
    // The redraw happens in the main loop, so it has to run before the ink is measured again.
    dispatch::mainLoop().runUntilIdle();
    for (const auto& line : link->lines()) EXPECT_GT(ink(line), 0.3);
}

TEST_F(LinkedText, OnlyTheFirstOccurrenceOfTheWordsIsTheLink) {
    auto text = make("Open Settings, then Settings again.", "Settings");
    // "Open " takes indexes 0 to 4, so the first "Settings" is at 5 with a length of 8. The second
    // starts at 20 and must keep the colour of the plain text at 0.
    EXPECT_EQ(text->linkGlyphs().location, 5);
    EXPECT_EQ(text->linkGlyphs().length, 8);
    ASSERT_EQ(text->link()->lines().size(), 1u);
    const auto& a = text->storage()->attributedString();
    const auto colorAt = [&](long i) { return a.attributes(i).foregroundColor->components(); };
    EXPECT_NE(colorAt(5), colorAt(0));
    EXPECT_EQ(colorAt(20), colorAt(0));
}

TEST_F(LinkedText, WordsThatDoNotOccurGiveATextWithoutALinkThatStillPressesForAccessibility) {
    // The notice has "system" and "Trackpad Settings" but never these two words together, so the
    // search finds nothing. The link view still exists, with no lines and an empty frame.
    auto text = make(notice, "System Settings");
    auto link = text->link();
    EXPECT_TRUE(link->lines().empty());
    EXPECT_EQ(link->frame(), cg::Rect(0, 0, 0, 0));
    EXPECT_EQ(text->linkGlyphs().length, 0);
    click(*text, {10, 5});
    EXPECT_EQ(runs, 0);
    text->display();
    // With no link range to leave out, the text must draw all of its glyphs itself.
    EXPECT_EQ(long(text->layoutManager()->lastDrawnGlyphs().size()), text->layoutManager()->numberOfGlyphs());
    EXPECT_TRUE(link->accessibilityPerformPress());
    EXPECT_EQ(runs, 1);
}

TEST_F(LinkedText, TheFrameIsTheUsedTextRoundedUpAndAccessibilityReadsTheWholeText) {
    auto text = make(notice, words);
    const cg::Rect used = text->layoutManager()->usedRectForTextContainer(*text->layoutManager()->textContainers()[0]);
    // The far edges are rounded up, not the width and height, so an offset of the used rectangle
    // from the origin is included and nothing is cut off.
    EXPECT_EQ(text->frame().size, cg::Size(std::ceil(used.maxX()), std::ceil(used.maxY())));
    EXPECT_LE(text->frame().size.width, 240);
    EXPECT_EQ(text->accessibilityRole(), ns::accessibilityrole::staticText);
    // The value includes the link's words although the link view draws them, and the link is
    // offered as a child besides.
    EXPECT_EQ(text->accessibilityValue(), ns::Any(std::string(notice)));
    ASSERT_EQ(text->accessibilityChildren().size(), 1u);
    EXPECT_EQ(text->accessibilityChildren()[0], text->link());
    EXPECT_EQ(text->link()->accessibilityRole(), ns::accessibilityrole::link);
    EXPECT_EQ(text->link()->accessibilityLabel(), words);
}

TEST_F(LinkedText, SpaceRunsTheLinkOnlyWithFullKeyboardAccess) {
    auto text = make(notice, words);
    auto link = text->link();
    // Without full keyboard access the link refuses focus. The setting is read on each call, since
    // the same link accepts it once access is on.
    EXPECT_FALSE(link->acceptsFirstResponder());
    ns::Application::shared()->setFullKeyboardAccessEnabled(true);
    ASSERT_TRUE(link->acceptsFirstResponder());
    // Key events go to the first responder, so without this step neither key would reach the link.
    ASSERT_TRUE(window->makeFirstResponder(link));
    // Another key goes first, to show that having focus is not enough to run the action.
    ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, "x", 7, window));
    EXPECT_EQ(runs, 0);
    ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, " ", 49, window));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(link->focusRingMaskBounds(), link->bounds());
}

// Each test builds its own footer, gives it a frame and forces a layout before reading the frames
// of its text and link.
class Footer : public SettingsTest {};

TEST_F(Footer, WithoutALinkOnlyTheCentredTextShowsAtTheBottom) {
    auto footer = SettingsFooterView::make({"Corvane keeps its settings in the launcher.", std::nullopt});
    footer->setFrame({0, 0, 363, 80});
    content->addSubview(footer);
    footer->layoutSubtreeIfNeeded();
    ASSERT_EQ(footer->subviews().size(), 1u);
    EXPECT_EQ(footer->link(), nullptr);
    const cg::Rect t = footer->text()->frame();
    // The frame is 80 points high, more than one line of text needs, so ending at 80 shows that
    // the text sits at the bottom and does not merely fill the footer.
    EXPECT_EQ(t.maxY(), 80);
    EXPECT_EQ(t.minX(), 0);
    EXPECT_EQ(t.size.width, 363);
    EXPECT_EQ(footer->text()->alignment(), ct::TextAlignment::center);
}

TEST_F(Footer, TheTextWrapsAtTheWidthAndTheLinkAddsItsHeight) {
    const std::string words =
        "Corvane keeps its settings in the launcher, and every change you make here goes to it at once.";
    auto plain = SettingsFooterView::make({words, std::nullopt});
    // The height is asked for before the footer has a frame or a window. At about a third of the
    // width the text needs more than twice the height.
    const cg::Float wide = plain->height(363), narrow = plain->height(120);
    EXPECT_GT(wide, 0);
    EXPECT_GT(narrow, wide * 2);

    int runs = 0;
    auto linked = SettingsFooterView::make({words, SettingsFooter::Link{"Acknowledgements", [&] { ++runs; }}});
    const cg::Float linkHeight = linked->link()->label()->fittingSize().height;
    // The link adds its label's height and a gap of 4 points to the height of the wrapped text.
    EXPECT_DOUBLE_EQ(linked->height(363), wide + linkHeight + 4);

    // The link first, then the text; the link centred at the top.
    ASSERT_EQ(linked->subviews().size(), 2u);
    EXPECT_EQ(linked->subviews()[0], linked->link());
    linked->setFrame({0, 0, 363, linked->height(363)});
    content->addSubview(linked);
    linked->layoutSubtreeIfNeeded();
    const cg::Rect l = linked->link()->frame();
    EXPECT_EQ(l.minY(), 0);
    // The centred position is rounded to whole points: a link 96 wide would start at 134, not
    // 133.5.
    EXPECT_EQ(l.minX(), std::round((363 - l.size.width) / 2));
    // With the frame set to exactly height(363), link, gap and text fill it from top to bottom.
    EXPECT_EQ(linked->text()->frame().maxY(), linked->frame().size.height);
}

TEST_F(Footer, TheLinkTakesTheClickDimsItsLabelAndRunsOnlyOnAReleaseInside) {
    int runs = 0;
    auto footer = SettingsFooterView::make({"Made with care.", SettingsFooter::Link{"Acknowledgements", [&] { ++runs; }}});
    footer->setFrame({20, 20, 363, footer->height(363)});
    content->addSubview(footer);
    footer->layoutSubtreeIfNeeded();
    auto link = footer->link();
    const cg::Point mid{link->bounds().midX(), link->bounds().midY()};
    // The label under the point never takes the click.
    EXPECT_EQ(footer->hitTest(link->convertTo(mid, content.get())), link);
    EXPECT_FALSE(link->mouseDownCanMoveWindow());

    press(*link, mid);
    // Here the label is dimmed, unlike the inline link, which lowers its own alpha.
    EXPECT_DOUBLE_EQ(link->label()->alphaValue(), 0.5);
    drag(*link, {mid.x, mid.y + 200});
    EXPECT_DOUBLE_EQ(link->label()->alphaValue(), 1);
    EXPECT_FALSE(link->isPressed());
    drag(*link, mid);
    EXPECT_DOUBLE_EQ(link->label()->alphaValue(), 0.5);
    drag(*link, {mid.x, mid.y + 200});
    release(*link, {mid.x, mid.y + 200});
    // Two presses and one return to the link have happened, but the release was outside, so
    // nothing ran.
    EXPECT_EQ(runs, 0);
    click(*link, mid);
    EXPECT_EQ(runs, 1);
    EXPECT_DOUBLE_EQ(link->label()->alphaValue(), 1);

    EXPECT_EQ(link->accessibilityRole(), ns::accessibilityrole::link);
    EXPECT_EQ(link->accessibilityLabel(), "Acknowledgements");
    // The label is kept out of the accessibility tree, since the link already carries the same
    // words.
    EXPECT_TRUE(link->accessibilityChildren().empty());
    EXPECT_TRUE(link->accessibilityPerformPress());
    // The accessibility press runs the action directly, so the count goes from the single click to
    // 2.
    EXPECT_EQ(runs, 2);
}

} // namespace
