/*
 * Tests how text is broken into lines, placed in a rectangle, measured and drawn. A framesetter
 * built from an attributed string makes frames, whose lines carry ranges into that same string and
 * whose origins are baselines in a space where y grows upwards. Expected heights are built from
 * the font's ascent, descent and leading, and expected widths from separately made lines. The text
 * helper supplies one system font throughout, so the lines of a test share one height.
 */
#include "CoreText/CoreText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

ct::AttributedString text(const std::string& s, double size = 13) {
    ct::Attributes a;
    a.font = ct::Font::systemFont(size);
    return ct::AttributedString(s, a);
}

// The line's range counts into the string it was set from, so s has to be that string.
std::string lineText(const ct::AttributedString& s, const ct::Line& line) {
    return s.substring(line.stringRange()).string();
}

TEST(Framesetter, WrapsAtSpacesWithinTheWidth) {
    const auto s = text("The quick brown fox jumps over the lazy dog");
    auto setter = ct::Framesetter::make(s);
    const double width = 100;
    // An empty range stands for the whole string, as the visible range below confirms. The height
    // of 1000 is ample, so the width alone decides the lines.
    auto frame = setter->createFrame({}, {0, 0, width, 1000});
    ASSERT_GE(frame->lines().size(), 3u);
    std::string joined;
    for (const auto& line : frame->lines()) {
        // The space at a break may hang past the edge, so it is left out of the comparison with
        // the width.
        EXPECT_LE(line->width() - line->trailingWhitespaceWidth(), width + 1e-9);
        joined += lineText(s, *line);
        // Lines break after a space, never inside a word.
        const std::string t = lineText(s, *line);
        // The last line is recognised by its address, which works because the loop variable is a
        // reference into the same vector.
        if (&line != &frame->lines().back()) {
            EXPECT_EQ(t.back(), ' ') << t;
        }
    }
    EXPECT_EQ(joined, s.string());
    EXPECT_EQ(frame->visibleStringRange(), (ct::Range{0, s.length()}));
    // Origins go down by one line height each, from the top of the rectangle.
    auto font = ct::Font::systemFont(13);
    const double lineHeight = font->ascent() + font->descent() + font->leading();
    // The first baseline lies one ascent below the rectangle's top edge at 1000, and later ones go
    // down from there.
    EXPECT_NEAR(frame->lineOrigins()[0].y, 1000 - font->ascent(), 1e-9);
    EXPECT_NEAR(frame->lineOrigins()[0].y - frame->lineOrigins()[1].y, lineHeight, 1e-9);
}

TEST(Framesetter, SuggestedSizeCountsLinesAndTheWidestLine) {
    auto font = ct::Font::systemFont(13);
    const double lineHeight = font->ascent() + font->descent() + font->leading();
    auto setter = ct::Framesetter::make(text("One\nTwo two\n\nFour"));
    // A zero in either direction of the size means no limit there: the four lines are all counted
    // and the widest one is not wrapped.
    const cg::Size size = setter->suggestFrameSize({}, {0, 0});
    EXPECT_NEAR(size.height, 4 * lineHeight, 1e-9) << "an empty paragraph still takes a line";
    EXPECT_NEAR(size.width, ct::Line::make(text("Two two"))->width(), 1e-9);
    // A height limit keeps only the lines that fit, and says how far it got.
    ct::Range fit;
    // Room for two and a half lines gives two, as a line that fits in part is left out. The range
    // covers "One\n" with 4 units and "Two two\n" with 8, so 12 with the line breaks counted.
    const cg::Size two = setter->suggestFrameSize({}, {200, 2.5 * lineHeight}, &fit);
    EXPECT_NEAR(two.height, 2 * lineHeight, 1e-9);
    EXPECT_EQ(fit, (ct::Range{0, 12}));
}

TEST(Framesetter, AWordWiderThanTheLineBreaksBetweenCharacters) {
    const auto s = text("Supercalifragilistic");
    auto setter = ct::Framesetter::make(s);
    auto frame = setter->createFrame({}, {0, 0, 40, 500});
    ASSERT_GT(frame->lines().size(), 2u);
    for (const auto& line : frame->lines())
        EXPECT_LE(line->width(), 40 + 1e-9);
    // Even a width of zero makes progress, one character per line.
    EXPECT_EQ(setter->suggestLineBreak(0, 0), 1);
    EXPECT_EQ(setter->suggestLineBreak(s.length(), 50), 0);
}

TEST(Framesetter, CentredAndRightAlignedLinesSitByTheirWidth) {
    // The factor is the share of the free space that goes to the left of the line. If a line were
    // 40 wide in the 200, centring would put it at 80 and right alignment at 160.
    for (auto [alignment, factor] : {std::pair{ct::TextAlignment::center, 0.5}, std::pair{ct::TextAlignment::right, 1.0}}) {
        auto s = text("Short");
        ct::ParagraphStyle style;
        style.alignment = alignment;
        s.setParagraphStyle({0, s.length()}, style);
        auto frame = ct::Framesetter::make(s)->createFrame({}, {0, 0, 200, 40});
        ASSERT_EQ(frame->lines().size(), 1u);
        EXPECT_NEAR(frame->lineOrigins()[0].x, (200 - frame->lines()[0]->width()) * factor, 1e-9);
    }
}

TEST(Framesetter, DrawnFrameInkStaysInItsRectangle) {
    const int w = 100, h = 80;
    // The context draws straight into this vector, so the ink can be inspected afterwards. It is
    // declared first and so outlives the context.
    std::vector<std::uint8_t> pixels(std::size_t(w * h * 4), 0);
    auto ctx = cg::Context::make(pixels.data(), w, h, 8, w * 4, cg::ColorSpace::sRGB(),
                                 cg::bitmapinfo::premultipliedFirst32Little);
    auto frame = ct::Framesetter::make(text("Wrapped words in a box"))->createFrame({}, {10, 10, 60, 60});
    frame->draw(*ctx);
    int ink = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (pixels[std::size_t((y * w + x) * 4 + 3)]) {
                ++ink;
                // The rectangle runs from 10 to 70. One extra pixel on each side allows for
                // smoothed glyph edges.
                EXPECT_GE(x, 9);
                EXPECT_LT(x, 71);
                // Memory rows go down from the top while the frame's y goes up, hence h - 1 - y.
                EXPECT_GE(h - 1 - y, 7);  // descenders may dip below the last baseline's box
                EXPECT_LT(h - 1 - y, 71);
            }
    EXPECT_GT(ink, 100);
    // Drawing the frame must leave the context's text position as it was.
    EXPECT_EQ(ctx->textPosition(), (cg::Point{0, 0}));
}

} // namespace

namespace {

TEST(Measure, SizeAndBoundingRectAgreeWithTheLines) {
    auto font = ct::Font::systemFont(13);
    const double lineHeight = font->ascent() + font->descent() + font->leading();
    const auto one = text("Show in Finder ");
    const cg::Size s = ct::size(one);
    // The trailing space in "Show in Finder " is not part of the measured width.
    EXPECT_NEAR(s.width, ct::Line::make(text("Show in Finder"))->width(), 1e-9);
    EXPECT_NEAR(s.height, lineHeight, 1e-9);
    // With the first flag false the box is placed around a baseline at y = 0, so it starts one
    // descent below it. With the flag true, as in the wrapped case further down, the box starts at
    // the origin.
    const cg::Rect single = ct::boundingRect(one, {0, 0}, false, true);
    EXPECT_NEAR(single.minY(), -font->descent(), 1e-9);
    EXPECT_NEAR(single.height(), lineHeight, 1e-9);
    // Wrapped to a width, the rectangle grows by whole lines and never gets wider.
    const auto note = text("Launchpad shows every application you have, in pages you can arrange.");
    // The height of 0 again means no limit, otherwise the wrapped text could not exceed two lines.
    const cg::Rect wrapped = ct::boundingRect(note, {120, 0}, true, true);
    EXPECT_EQ(wrapped.origin, (cg::Point{0, 0}));
    EXPECT_LE(wrapped.width(), 120);
    EXPECT_GT(wrapped.height(), 2.5 * lineHeight);
    // std::remainder measures the signed distance to the nearest multiple. A height a hair under
    // three lines gives nearly 0, where fmod would give nearly a whole line height.
    EXPECT_NEAR(std::remainder(wrapped.height(), lineHeight), 0, 1e-6);
    EXPECT_EQ(ct::size(text("")), (cg::Size{0, 0}));
}

} // namespace
