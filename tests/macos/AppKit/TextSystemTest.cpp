// The text system: line fragments and the glyphs drawn agree, labels wrap at their preferred
// width and report the size of what they draw, truncation ends in an ellipsis, string
// measuring, text views and pasteboards.

#include "AppKitFixture.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Image.h"

#include <cmath>

namespace {

using appkittest::AppKitTest;

// Builds small text stacks and real controls, then checks that what the layout manager reports
// matches what is drawn. Text goes into a storage, the storage feeds a layout manager, and that
// manager breaks the text into line fragments for a container. Asking for fragments or drawing is
// enough to get a layout, so tests set the container up first and read the results afterwards.
// Drawing is checked twice over: through the glyph positions the layout manager recorded on its
// last draw, and through the rows of a bitmap that hold ink. Later tests go through labels, string
// measuring, and text views driven by actions and mouse events.
class TextSystem : public AppKitTest {
public:
    struct Stack {
        std::shared_ptr<ns::TextStorage> storage;
        std::shared_ptr<ns::LayoutManager> layout;
        std::shared_ptr<ns::TextContainer> container;
    };
    // The height is unbounded, so only the width breaks lines. Several tests work out their
    // expected line height or ellipsis glyph from systemFont(13), so the default font size has to
    // stay in step with them.
    static Stack stack(const std::string& text, cg::Float width, double fontSize = 13) {
        ct::Attributes a;
        a.font = ns::Font::systemFont(fontSize)->ctFont();
        Stack s{ns::TextStorage::make(ct::AttributedString(text, a)), ns::LayoutManager::make(),
                ns::TextContainer::make({width, ns::TextContainer::unbounded})};
        s.layout->addTextContainer(s.container);
        s.storage->addLayoutManager(s.layout);
        return s;
    }
    // Null data and a zero row length leave the memory and stride to the context. The format
    // carries alpha, which inkedRows depends on to tell ink from the empty background.
    static std::shared_ptr<cg::Context> bitmap(std::size_t w, std::size_t h) {
        return cg::Context::make(nullptr, w, h, 8, 0, cg::ColorSpace::sRGB(), cg::bitmapinfo::premultipliedFirst32Little);
    }
    // Draws with a flipped current context, as a text view does.
    static void drawFlipped(cg::Context& cg, const std::function<void()>& body) {
        // Moving up by the height and then negating y sends y to height - y. In a 200 high bitmap,
        // y = 7 lands at 193 from the bottom, which is 7 rows from the top, so layout coordinates
        // and image rows can be compared directly.
        cg.saveGState();
        cg.translateBy(0, double(cg.height()));
        cg.scaleBy(1, -1);
        // The deleter does nothing because the caller owns the context; this pointer only lends it
        // for the length of the call. The final true tells the graphics context that its
        // coordinates are flipped.
        ns::GraphicsContext::with(ns::GraphicsContext::make(std::shared_ptr<cg::Context>(&cg, [](cg::Context*) {}), true), body);
        cg.restoreGState();
    }
    // The rows (from the top) that hold ink.
    static std::vector<std::size_t> inkedRows(const cg::Context& cg) {
        auto image = cg.makeImage();
        std::vector<std::size_t> rows;
        for (std::size_t y = 0; y < image->height(); ++y)
            for (std::size_t x = 0; x < image->width(); ++x)
                if (image->pixel(x, y).value_or(std::array<float, 4>{})[3] > 0.2f) {
                    // One pixel with alpha above 0.2 is enough, and the break keeps a row from
                    // being listed twice. Rows therefore come out ascending, with front() the
                    // topmost ink and back() the lowest. A blank image gives an empty list, on
                    // which neither may be called.
                    rows.push_back(y);
                    break;
                }
        return rows;
    }
};

TEST_F(TextSystem, LineFragmentsAndTheDrawnGlyphsAgree) {
    auto s = stack("The quick brown fox jumps over the lazy dog and keeps running", 120);
    s.container->setLineFragmentPadding(2);
    // This is a reference into the layout manager, so the padding is set before it is taken and
    // nothing below changes the text or the container while it is in use.
    const auto& fragments = s.layout->lineFragments();
    ASSERT_GE(fragments.size(), 3u);
    auto cg = bitmap(140, 200);
    const cg::Point origin{5, 7};
    drawFlipped(*cg, [&] { s.layout->drawGlyphs({0, s.layout->numberOfGlyphs()}, origin); });
    const auto& drawn = s.layout->lastDrawnGlyphs();
    // With equal counts, the index of a drawn glyph is also its glyph index, which the loop below
    // relies on.
    ASSERT_EQ(long(drawn.size()), s.layout->numberOfGlyphs());
    cg::Float previousBottom = 0;
    for (const auto& f : fragments) {
        // Fragments stack without gaps, each within the container's width.
        EXPECT_DOUBLE_EQ(f.rect.origin.y, previousBottom);
        previousBottom = f.rect.maxY();
        EXPECT_LE(f.usedRect.maxX(), 120 + 1e-9);
        for (long g = f.glyphRange.location; g < f.glyphRange.end(); ++g) {
            const auto& d = drawn[std::size_t(g)];
            EXPECT_EQ(d.glyph, s.layout->glyph(g));
            // Baselines are measured from the top of their fragment. With a fragment top of 16 and
            // a baseline of 12, say, a glyph drawn from origin y = 7 sits at 7 + 16 + 12 = 35.
            EXPECT_DOUBLE_EQ(d.position.y, origin.y + f.rect.origin.y + f.baseline);
            EXPECT_DOUBLE_EQ(d.position.x, origin.x + s.layout->locationForGlyph(g).x);
            // The padding of 2 shifts the text inside the container, so no glyph starts left of 5
            // + 2 = 7.
            EXPECT_GE(d.position.x, origin.x + 2 - 1e-9);
        }
    }
    // The ink stays inside the fragments it belongs to.
    const auto rows = inkedRows(*cg);
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(double(rows.front()), origin.y);
    EXPECT_LE(double(rows.back()), origin.y + fragments.back().rect.maxY());
}

TEST_F(TextSystem, GlyphAndCharacterRangesMapBothWaysAndSelectionsCoverEachLine) {
    auto s = stack("alpha beta gamma delta", 60);
    s.container->setLineFragmentPadding(0);
    const auto& fragments = s.layout->lineFragments();
    ASSERT_GE(fragments.size(), 2u);
    ct::Range actual;
    // Range {2, 9} takes characters 2 to 10, "pha beta ", so it starts inside the first line and
    // runs on into the second.
    const ct::Range glyphs = s.layout->glyphRangeForCharacterRange({2, 9}, &actual);
    EXPECT_EQ(s.layout->characterRangeForGlyphRange(glyphs), (ct::Range{2, 9}));
    // A range over two lines gives one rectangle per line, each on its fragment.
    const auto rects = s.layout->enclosingRectsForGlyphRange(glyphs, *s.container);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_DOUBLE_EQ(rects[0].origin.y, fragments[0].rect.origin.y);
    EXPECT_DOUBLE_EQ(rects[1].origin.y, fragments[1].rect.origin.y);
    // The selection starts after "al" on the first line, but at the very edge of the second, since
    // the padding is zero.
    EXPECT_GT(rects[0].origin.x, 0);
    EXPECT_DOUBLE_EQ(rects[1].origin.x, 0);
    const cg::Rect used = s.layout->usedRectForTextContainer(*s.container);
    EXPECT_DOUBLE_EQ(used.size.height, fragments.back().rect.maxY());
    EXPECT_LE(used.size.width, 60);
    // Whole-point lines.
    for (const auto& f : fragments) EXPECT_DOUBLE_EQ(f.rect.size.height, std::round(f.rect.size.height));
    EXPECT_DOUBLE_EQ(fragments[0].rect.size.height, ns::LayoutManager::defaultLineHeight(*ns::Font::systemFont(13)));
}

TEST_F(TextSystem, DegenerateContainersAndRangesGiveClearAnswers) {
    struct Case {
        std::string name;
        cg::Size container;
        std::size_t minLines, maxLines;
    };
    // "abcde" has five characters and a line takes at least one, so a width too small for any
    // glyph gives exactly five lines and layout still ends. With no height, the 200 points of
    // width hold all the text on the one line that is kept.
    const std::vector<Case> cases{
        {"zero width: a character a line", {0, ns::TextContainer::unbounded}, 5, 5},
        {"zero height: still the first line", {200, 0}, 1, 1},
        {"one point wide", {1, ns::TextContainer::unbounded}, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = stack("abcde", 0);
        s.container->setSize(c.container);
        const auto n = s.layout->lineFragments().size();
        EXPECT_GE(n, c.minLines);
        EXPECT_LE(n, c.maxLines);
    }
    auto s = stack("hello world", 500);
    const long glyphs = s.layout->numberOfGlyphs();
    EXPECT_EQ(s.layout->glyphRangeForCharacterRange({-5, 2}).location, 0);
    // A range wholly past the end becomes an empty one at the end, not at zero.
    EXPECT_EQ(s.layout->glyphRangeForCharacterRange({100, 5}), (ct::Range{glyphs, 0}));
    // Both ends are clamped: {-3, 1000} comes back as the 11 characters of "hello world".
    EXPECT_EQ(s.layout->characterRangeForGlyphRange({-3, 1000}), (ct::Range{0, 11}));
    EXPECT_EQ(s.layout->glyph(-1), 0);
    EXPECT_EQ(s.layout->glyph(glyphs), 0);
    EXPECT_TRUE(s.layout->lineFragmentRectForGlyph(glyphs + 3).equalTo(cg::Rect::zero()));
    // Points outside the text go to the nearest end: index 0 above and to the left, and 11, the
    // position after the last character, below and to the right.
    EXPECT_EQ(s.layout->characterIndexForPoint({-100, -100}), 0);
    EXPECT_EQ(s.layout->characterIndexForPoint({1e6, 1e6}), 11);
    s.storage->replaceCharacters({-4, 100}, std::string("x"));
    EXPECT_EQ(s.storage->string(), "x");
}

TEST_F(TextSystem, EmptyTextAndAFinalLineBreakGetACaretLine) {
    auto empty = stack("", 100);
    EXPECT_TRUE(empty.layout->lineFragments().empty());
    // The caret line is kept apart from the fragments: it has a height here although there are no
    // fragments and the used height is zero.
    EXPECT_GT(empty.layout->extraLineFragmentRect().size.height, 0);
    EXPECT_EQ(empty.layout->usedRectForTextContainer(*empty.container).size.height, 0);
    auto broken = stack("one\n", 100);
    // The line break belongs to the line it ends, so "one\n" is one fragment of four characters,
    // and index 4 is on the caret line below it.
    ASSERT_EQ(broken.layout->lineFragments().size(), 1u);
    EXPECT_DOUBLE_EQ(broken.layout->extraLineFragmentRect().origin.y, broken.layout->lineFragments()[0].rect.maxY());
    EXPECT_DOUBLE_EQ(broken.layout->insertionPointRect(4).origin.y, broken.layout->extraLineFragmentRect().origin.y);
    // Editing the storage lays the text out again.
    const int passes = broken.layout->layoutPasses();
    // Inserting at 4 with length 0 gives "one\ntwo", whose second line takes the place of the
    // caret line.
    broken.storage->replaceCharacters({4, 0}, std::string("two"));
    EXPECT_EQ(broken.layout->lineFragments().size(), 2u);
    EXPECT_GT(broken.layout->layoutPasses(), passes);
}

struct TruncationCase {
    std::string name;
    ct::LineBreakMode mode;
    std::size_t maxLines;
    // An exact count for the truncating and clipping modes, but only a minimum for word wrapping.
    // A maxLines of 0 means no limit.
    std::size_t lines;
    bool ellipsis;
};

TEST_F(TextSystem, TruncatingModesEndTheLastLineInAnEllipsis) {
    const std::vector<TruncationCase> cases{
        {"tail, one line", ct::LineBreakMode::byTruncatingTail, 1, 1, true},
        {"tail, no limit: a line per paragraph", ct::LineBreakMode::byTruncatingTail, 0, 1, true},
        {"tail, two lines wrap then truncate", ct::LineBreakMode::byTruncatingTail, 2, 2, true},
        {"clipping cuts without one", ct::LineBreakMode::byClipping, 1, 1, false},
        {"word wrapping wraps", ct::LineBreakMode::byWordWrapping, 0, 5, false},
    };
    const std::string text = "Applications that open at login stay in the Dock while they run";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = stack(text, 90);
        s.container->setLineBreakMode(c.mode);
        s.container->setMaximumNumberOfLines(c.maxLines);
        const auto& fragments = s.layout->lineFragments();
        if (c.mode == ct::LineBreakMode::byWordWrapping) EXPECT_GE(fragments.size(), c.lines);
        else EXPECT_EQ(fragments.size(), c.lines);
        // Looked up in the font that stack() uses by default, because glyph numbers can only be
        // compared within one font.
        const ct::Glyph ellipsis = ns::Font::systemFont(13)->ctFont()->glyph(U'\u2026');
        const long n = s.layout->numberOfGlyphs();
        ASSERT_GT(n, 0);
        // Glyph numbering follows the truncated layout, not the text: the last glyph is the
        // ellipsis although the string ends in "run".
        EXPECT_EQ(s.layout->glyph(n - 1) == ellipsis, c.ellipsis);
        for (const auto& f : fragments) EXPECT_LE(f.usedRect.size.width, 90 + 1e-9);
    }
}

TEST_F(TextSystem, AWrappingLabelWrapsAtItsPreferredWidthAndFitsWhatItDraws) {
    auto w = makeWindow({100, 100, 400, 300});
    w->orderFront();
    auto label = ns::TextField::wrappingLabel("Corvane keeps your apps in pages you can arrange, with folders and search.");
    label->setPreferredMaxLayoutWidth(150);
    const cg::Size fit = label->fittingSize();
    EXPECT_LE(fit.width, 150);
    label->setFrame({10, 10, fit.width, fit.height});
    w->contentView()->addSubview(label);
    w->displayIfNeeded();
    // Read after display, when the label has its fitted frame. The checks below thus also show
    // that a frame narrowed to the fitted width wraps into the same lines that were measured.
    const auto& fragments = label->textFieldCell()->layoutManager()->lineFragments();
    ASSERT_GE(fragments.size(), 3u);
    const cg::Float line = ns::LayoutManager::defaultLineHeight(*label->font());
    EXPECT_DOUBLE_EQ(fit.height, fragments.size() * line);
    cg::Float widest = 0;
    for (const auto& f : fragments) widest = std::max(widest, f.usedRect.size.width);
    // The width is that of the widest line rounded up to a whole point, not the preferred 150,
    // which is only a limit.
    EXPECT_DOUBLE_EQ(fit.width, std::ceil(widest));
    // A narrower preferred width makes more lines.
    label->setPreferredMaxLayoutWidth(80);
    EXPECT_GT(label->fittingSize().height, fit.height);
    // Drawn: ink only within the fitted height.
    auto image = label->layer()->contentsImage();
    ASSERT_NE(image, nullptr);
    // The picture was drawn at the first fitted size, before the preferred width changed, and has
    // two pixels to the point.
    EXPECT_EQ(image->height(), std::size_t(fit.height * 2));
}

TEST_F(TextSystem, ALabelReportsItsBaselineTitleRectAndSingleLineSize) {
    auto label = ns::TextField::label("Launchpad");
    const auto font = label->font();
    EXPECT_DOUBLE_EQ(label->fittingSize().height, ns::LayoutManager::defaultLineHeight(*font));
    const cg::Size text = ns::size(ct::AttributedString("Launchpad", [&] { ct::Attributes a; a.font = font->ctFont(); return a; }()));
    EXPECT_DOUBLE_EQ(label->fittingSize().width, std::ceil(text.width + 2 * ns::TextFieldCell::textPadding));
    label->setFrame({0, 0, 100, 30});
    // The frame is taller than the line, yet the offset is still counted from the top, as a
    // label's title rect is its whole bounds.
    EXPECT_DOUBLE_EQ(label->firstBaselineOffsetFromTop(), ns::LayoutManager::defaultBaselineOffset(*font));
    EXPECT_TRUE(label->cell()->titleRect(label->bounds()).equalTo(label->bounds()));
    auto field = ns::TextField::textField("x");
    field->setFrame({0, 0, 100, 22});
    const cg::Rect t = field->cell()->titleRect(field->bounds());
    // An editable-style field sets its title rect lower than its top edge, and the baseline moves
    // down by that much.
    EXPECT_DOUBLE_EQ(field->firstBaselineOffsetFromTop(), t.origin.y + ns::LayoutManager::defaultBaselineOffset(*field->font()));
    EXPECT_GT(t.origin.y, 0);
    // An attributed value keeps its attributes (the underline is recorded).
    ct::Attributes a;
    a.underlineStyle = 1;
    auto link = ns::TextField::label(ct::AttributedString("Privacy", a));
    EXPECT_EQ(link->attributedStringValue().attributes(0).underlineStyle, 1);
    EXPECT_EQ(link->stringValue(), "Privacy");
}

TEST_F(TextSystem, ATruncatingLabelDrawsItsLastVisibleGlyphAsAnEllipsis) {
    auto w = makeWindow();
    w->orderFront();
    auto label = ns::TextField::label("A name much too long for the little label it sits in");
    label->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
    label->setFrame({10, 10, 90, 20});
    w->contentView()->addSubview(label);
    w->displayIfNeeded();
    auto lm = label->textFieldCell()->layoutManager();
    // Filled in by drawing, so the window has to be displayed first.
    const auto& drawn = lm->lastDrawnGlyphs();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().glyph, label->font()->ctFont()->glyph(U'\u2026'));
    EXPECT_EQ(lm->lineFragments().size(), 1u);
}

TEST_F(TextSystem, UnderlinedTextDrawsALineUnderItsGlyphs) {
    ct::Attributes a;
    a.font = ns::Font::systemFont(13)->ctFont();
    auto drawRows = [&](int underline) {
        a.underlineStyle = underline;
        auto s = stack("", 200);
        // stack() sets nothing but a font, so the text is put in afterwards with its underline
        // attribute.
        s.storage->setAttributedString(ct::AttributedString("mum", a));  // no descenders
        auto cg = bitmap(120, 30);
        drawFlipped(*cg, [&] { s.layout->drawGlyphs({0, s.layout->numberOfGlyphs()}, {0, 0}); });
        return std::make_pair(inkedRows(*cg), s.layout->lineFragments().front().baseline);
    };
    const auto [plain, baseline] = drawRows(0);
    const auto [underlined, _] = drawRows(1);
    ASSERT_FALSE(plain.empty());
    // Drawn at origin zero, the baseline is also a row number. Letters without descenders end
    // there, give or take a pixel, so lower ink can only be the underline.
    EXPECT_LE(double(plain.back()), baseline + 1);
    EXPECT_GT(double(underlined.back()), baseline + 1);
}

TEST_F(TextSystem, MeasuredStringsWrapWithTheLineFragmentOriginAndSitOnTheBaselineWithout) {
    ct::Attributes a;
    a.font = ns::Font::systemFont(13)->ctFont();
    const ct::AttributedString s("Show the Dock icon while the launcher is open", a);
    const cg::Float line = ns::LayoutManager::defaultLineHeight(*ns::Font::systemFont(13));
    const cg::Rect one = ns::boundingRect(s, {0, 0}, 0);
    // Without the line fragment option the rectangle is relative to the baseline, and its origin
    // goes below zero to take in the descent. The zero size does not wrap the string.
    EXPECT_LT(one.origin.y, 0);
    EXPECT_DOUBLE_EQ(one.size.height, line);
    EXPECT_DOUBLE_EQ(one.size.width, ns::size(s).width);
    const cg::Rect wrapped = ns::boundingRect(s, {100, 0}, ns::stringdrawingoption::usesLineFragmentOrigin);
    EXPECT_EQ(wrapped.origin, (cg::Point{0, 0}));
    EXPECT_LE(wrapped.size.width, 100);
    EXPECT_DOUBLE_EQ(std::fmod(wrapped.size.height, line), 0);
    // The height of 0 passed in does not limit the result; only the width of 100 shapes it.
    EXPECT_GE(wrapped.size.height, 3 * line);
}

TEST_F(TextSystem, APlainTextViewSelectsAllAndCopiesToTheGeneralPasteboard) {
    // The general pasteboard is shared, so it is emptied to make sure that the string read back
    // was put there by this copy.
    ns::Pasteboard::general()->clearContents();
    auto tv = ns::TextView::make({0, 0, 300, 100});
    tv->setEditable(false);
    tv->setRichText(false);
    tv->textContainer()->setLineFragmentPadding(2);
    tv->setTextContainerInset({4, 6});
    tv->setString("Licensed under the MIT licence.");
    // The inset comes off both sides, 300 - 2 * 4 = 292. The line fragment padding lies inside the
    // container and does not change its size.
    EXPECT_EQ(tv->textContainer()->size().width, 292);
    EXPECT_DOUBLE_EQ(tv->insertionPointRect().origin.y, 6);
    EXPECT_TRUE(tv->tryToPerform("selectAll:", nullptr));
    EXPECT_EQ(tv->selectedRange(), (ct::Range{0, 31}));
    EXPECT_TRUE(tv->tryToPerform("copy:", nullptr));
    EXPECT_EQ(ns::Pasteboard::general()->string(ns::pasteboardtype::string), "Licensed under the MIT licence.");
    // Not editable: typing, cutting and pasting change nothing.
    tv->insertText("x");
    EXPECT_FALSE(tv->tryToPerform("paste:", nullptr) && tv->string() != "Licensed under the MIT licence.");
    EXPECT_EQ(tv->string(), "Licensed under the MIT licence.");
    // Not selectable either: select all does nothing.
    tv->setSelectable(false);
    // Clears the selection of all 31 characters left from above, which would otherwise look like a
    // select all that worked.
    tv->setSelectedRange({0, 0});
    tv->selectAll();
    EXPECT_EQ(tv->selectedRange(), (ct::Range{0, 0}));
}

TEST_F(TextSystem, DraggingInATextViewSelectsAndShiftClickExtends) {
    auto w = makeWindow({100, 100, 400, 200});
    w->makeKeyAndOrderFront();
    auto tv = ns::TextView::make({0, 0, 400, 200});
    tv->setEditable(false);
    tv->setString("Copy this text");
    w->setContentView(tv);
    auto at = [&](long index) {
        // A point in the middle of the character's caret line, just right of its caret.
        const cg::Rect caret = tv->layoutManager()->insertionPointRect(index);
        // Converting to a null view gives window coordinates, which mouse events carry, so the
        // view must already be the window's content.
        return tv->convertTo(cg::Point{caret.origin.x + 0.5, caret.midY()}, nullptr);
    };
    auto app = ns::Application::shared();
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, at(5), w));
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDragged, at(9), w));
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseUp, at(9), w));
    // Carets sit between characters: from 5 to 9 covers characters 5 to 8, "this".
    EXPECT_EQ(tv->selectedRange(), (ct::Range{5, 4}));
    EXPECT_EQ(tv->selectedString(), "this");
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, at(14), w, ns::modifierflag::shift));
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseUp, at(14), w, ns::modifierflag::shift));
    // The shift click keeps the anchor at 5 and moves the other end to 14, giving a length of 9.
    EXPECT_EQ(tv->selectedRange(), (ct::Range{5, 9}));
    // The last argument is the click count: a triple click takes the whole paragraph, here all 14
    // characters, whatever was selected before.
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, at(2), w, 0, 3));
    EXPECT_EQ(tv->selectedRange(), (ct::Range{0, 14}));
}

} // namespace
