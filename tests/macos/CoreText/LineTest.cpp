/*
 * Covers a single laid-out line: its metrics, its glyph runs and their string indices, caret
 * positions, truncation and drawing. Layout splits an attributed string into runs wherever the
 * attributes or the font change; glyph positions count from the line's start and string indices
 * count UTF-16 units. Most expected values come from the font or from a second line, so few
 * absolute widths are fixed. The drawing tests render into plain BGRA buffers and compare the ink
 * with imageBounds, and the last one repeats this on several threads.
 */
#include "CoreText/CoreText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

namespace {

// White is set explicitly because a drawing test below looks for pure white pixels.
ct::AttributedString text(const std::string& s, double size = 13, double weight = ct::fontweight::regular) {
    ct::Attributes a;
    a.font = ct::Font::systemFont(size, weight);
    a.foregroundColor = cg::Color::white();
    return ct::AttributedString(s, a);
}

// Joins the runs' indices in run order. An index may repeat when one character yields several
// glyphs, and callers have to allow for that.
std::vector<long> indicesOf(const ct::Line& line) {
    std::vector<long> out;
    for (const auto& run : line.glyphRuns())
        out.insert(out.end(), run->stringIndices().begin(), run->stringIndices().end());
    return out;
}

TEST(Line, TypographicBoundsAreTheFontsAndTheAdvances) {
    auto line = ct::Line::make(text("Safari"));
    auto font = ct::Font::systemFont(13);
    const ct::TypographicBounds b = line->typographicBounds();
    EXPECT_DOUBLE_EQ(b.ascent, font->ascent());
    EXPECT_DOUBLE_EQ(b.descent, font->descent());
    EXPECT_DOUBLE_EQ(b.leading, font->leading());
    double sum = 0;
    for (const auto& run : line->glyphRuns())
        for (const auto& a : run->advances())
            sum += a.width;
    // The width has to be exactly the sum of the advances, so a caller adding them up reaches the
    // same end point.
    EXPECT_DOUBLE_EQ(b.width, sum);
    EXPECT_GT(b.width, 30);
    EXPECT_LT(b.width, 45);
    EXPECT_EQ(line->stringRange(), (ct::Range{0, 6}));
    // The same text twice gives the same numbers, bit for bit.
    auto again = ct::Line::make(text("Safari"));
    // Compared without tolerance, because layout of the same text must be repeatable to the last
    // bit.
    EXPECT_EQ(again->typographicBounds(), b);
    EXPECT_EQ(again->glyphRuns()[0]->positions(), line->glyphRuns()[0]->positions());
}

TEST(Line, WidthGrowsWithSizeAndWeight) {
    const double regular13 = ct::Line::make(text("System Settings"))->width();
    // 19 points is still below the switch to the display design at 20, so the width scales
    // linearly from 13.
    EXPECT_NEAR(ct::Line::make(text("System Settings", 19))->width(), regular13 * 19 / 13, 1e-9);
    // From 20 points up the system font's display design sets tighter, as the platform's does,
    // and scales on its own.
    const double display20 = ct::Line::make(text("System Settings", 20))->width();
    // The display design is narrower than the text design scaled to 20 points, but not by more
    // than 15 percent. The lower bound catches a wrong face or a wrong scale.
    EXPECT_LT(display20, regular13 * 20 / 13 * 0.97);
    EXPECT_GT(display20, regular13 * 20 / 13 * 0.85);
    EXPECT_NEAR(ct::Line::make(text("System Settings", 40))->width(), 2 * display20, 1e-9);
    EXPECT_GT(ct::Line::make(text("System Settings", 13, ct::fontweight::bold))->width(), regular13);
    EXPECT_LT(ct::Line::make(text("System Settings", 13, ct::fontweight::light))->width(), regular13);
}

TEST(Line, TrailingWhitespaceIsMeasuredApart) {
    auto plain = ct::Line::make(text("Mail"));
    auto spaced = ct::Line::make(text("Mail   "));
    EXPECT_DOUBLE_EQ(plain->trailingWhitespaceWidth(), 0);
    EXPECT_GT(spaced->trailingWhitespaceWidth(), 5);
    // width() includes trailing whitespace. Taking it off must give the width of the bare word, so
    // callers can wrap or align by the visible part.
    EXPECT_NEAR(spaced->width() - spaced->trailingWhitespaceWidth(), plain->width(), 1e-9);
    auto blank = ct::Line::make(text("   "));
    // When the line is nothing but spaces, its whole width counts as trailing and there is no ink
    // to bound.
    EXPECT_DOUBLE_EQ(blank->trailingWhitespaceWidth(), blank->width());
    EXPECT_TRUE(blank->imageBounds().isNull());
}

TEST(Line, TabsAndControlCharactersDrawNoMissingGlyphBoxes) {
    // The tab is measured like a space and the control character takes no width, so the line is as
    // wide as "a b". Both still count in the string range, which stays 4 units long so that
    // indices keep matching the text.
    auto line = ct::Line::make(text("a\tb\x01"));
    for (const auto& run : line->glyphRuns())
        for (auto g : run->glyphs())
            EXPECT_NE(g, 0) << "no .notdef glyph";
    EXPECT_NEAR(line->width(), ct::Line::make(text("a b"))->width(), 1e-9);
    EXPECT_EQ(line->stringRange().length, 4);
}

TEST(Line, EmptyStringGivesAnEmptyLine) {
    auto line = ct::Line::make(text(""));
    EXPECT_EQ(line->glyphCount(), 0);
    // Empty text gives default bounds, not the font's ascent and descent. A caller that needs a
    // line height for empty text has to take it from the font.
    EXPECT_EQ(line->typographicBounds(), ct::TypographicBounds{});
    EXPECT_TRUE(line->imageBounds().isNull());
    EXPECT_DOUBLE_EQ(line->offsetForStringIndex(0), 0);
}

TEST(Line, InkLiesInsideTheTypographicBox) {
    auto line = ct::Line::make(text("Hxg", 40));
    const cg::Rect ink = line->imageBounds();
    const auto b = line->typographicBounds();
    ASSERT_FALSE(ink.isNull());
    // Ink is measured with the baseline at y = 0 and y upwards, so the tail of the g has a
    // negative minY and is compared with the negated descent.
    EXPECT_GE(ink.minX(), 0);
    EXPECT_LE(ink.maxX(), b.width);
    EXPECT_LT(ink.minY(), -5) << "the g descends below the baseline";
    EXPECT_GE(ink.minY(), -b.descent);
    EXPECT_LE(ink.maxY(), b.ascent);
    auto font = ct::Font::systemFont(40);
    EXPECT_NEAR(ink.maxY(), font->capHeight(), 1) << "the H is the tallest";
    // Lower case only: the ink does not reach the cap height.
    EXPECT_LT(ct::Line::make(text("xo", 40))->imageBounds().maxY(), font->capHeight() - 5);
}

TEST(Line, StringIndicesAreUTF16OffsetsOfEachGlyph) {
    struct Case {
        const char* text;
        std::vector<long> indices;  // the distinct indices that carry glyphs
        long length;
    };
    // In the emoji case the "b" stands in a literal of its own because b is a hex digit and would
    // be read as part of \x80. The emoji fills units 1 and 2, so the b after it has index 3, and
    // the length is 4 although there are three characters.
    const std::vector<Case> cases = {
        {"abc", {0, 1, 2}, 3},
        // A combining acute stays in its letter's cluster: no glyph starts at index 1.
        {"e\xCC\x81x", {0, 2}, 3},
        // An emoji outside the basic plane is two UTF-16 units.
        {"a\xF0\x9F\x98\x80" "b", {0, 1, 3}, 4},
        // Two-byte UTF-8, one UTF-16 unit.
        {"\xC3\xA9t\xC3\xA9", {0, 1, 2}, 3},
    };
    for (const auto& c : cases) {
        auto line = ct::Line::make(text(c.text));
        EXPECT_EQ(line->stringRange().length, c.length) << c.text;
        auto idx = indicesOf(*line);
        // Duplicates are removed, since the accented cluster may be drawn with one glyph or with
        // two.
        std::set<long> distinct(idx.begin(), idx.end());
        EXPECT_EQ(std::vector<long>(distinct.begin(), distinct.end()), c.indices) << c.text;
        // Checked on the full list with its repeats: in left-to-right text the indices must not
        // step back.
        EXPECT_TRUE(std::is_sorted(idx.begin(), idx.end())) << c.text;
    }
}

TEST(Line, CharactersInterLacksComeFromTheFallbackFont) {
    // U+2603 SNOWMAN is in DejaVu Sans but not in Inter.
    auto line = ct::Line::make(text("a\xE2\x98\x83" "b"));
    // The font change cuts the line in three even though the attributes are the same throughout.
    ASSERT_EQ(line->glyphRuns().size(), 3u);
    EXPECT_EQ(line->glyphRuns()[0]->font()->familyName(), "Inter");
    EXPECT_EQ(line->glyphRuns()[1]->font()->familyName(), "DejaVu Sans");
    // Glyph 0 is the missing-glyph box, so the fallback font must really hold the character.
    EXPECT_NE(line->glyphRuns()[1]->glyphs()[0], 0);
    // The snowman takes three UTF-8 bytes but a single UTF-16 unit, hence length 1.
    EXPECT_EQ(line->glyphRuns()[1]->stringRange(), (ct::Range{1, 1}));
    EXPECT_EQ(line->glyphRuns()[2]->font()->familyName(), "Inter");
}

TEST(Line, RunsFollowAttributeChanges) {
    auto s = text("Hello World");
    // Ranges are a start and a length. The bold part covers units 6 to 10 and the black part unit
    // 0, so the runs break at 1 and at 6, and the space stays with the middle run.
    s.setFont({6, 5}, ct::Font::systemFont(13, ct::fontweight::bold));
    s.setForegroundColor({0, 1}, cg::Color::black());
    auto line = ct::Line::make(s);
    ASSERT_EQ(line->glyphRuns().size(), 3u);
    EXPECT_EQ(line->glyphRuns()[0]->stringRange(), (ct::Range{0, 1}));
    EXPECT_EQ(line->glyphRuns()[1]->stringRange(), (ct::Range{1, 5}));
    EXPECT_EQ(line->glyphRuns()[2]->stringRange(), (ct::Range{6, 5}));
    EXPECT_EQ(line->glyphRuns()[2]->font()->postScriptName(), "Inter-Bold");
    // Positions continue across runs.
    const auto& r1 = *line->glyphRuns()[1];
    const auto& r2 = *line->glyphRuns()[2];
    // Positions count from the start of the line, not of the run. The bold run begins where the
    // last advance of the run before it ends.
    EXPECT_NEAR(r2.positions()[0].x, r1.positions().back().x + r1.advances().back().width, 1e-9);
}

TEST(Line, KernAddsAfterEveryCharacter) {
    auto plain = text("abcd");
    auto kerned = text("abcd");
    kerned.setKern({0, 4}, 1.5);
    // Four characters at 1.5 each add 6 points: the last character gets its kern too, not just the
    // gaps between letters.
    EXPECT_NEAR(ct::Line::make(kerned)->width(), ct::Line::make(plain)->width() + 6, 1e-9);
}

TEST(Line, OffsetForStringIndexWalksTheCarets) {
    auto line = ct::Line::make(text("Notes"));
    const auto& run = *line->glyphRuns()[0];
    // Each of the five letters has one glyph here, so the glyph number can stand in for the string
    // index.
    for (long i = 0; i < 5; ++i)
        EXPECT_NEAR(line->offsetForStringIndex(i), run.positions()[std::size_t(i)].x, 1e-9) << i;
    double secondary = -1;
    // Index 5 is the caret after the last letter. The secondary offset starts at -1 to show that
    // the call writes it, and in text of one direction it equals the primary one.
    EXPECT_DOUBLE_EQ(line->offsetForStringIndex(5, &secondary), line->width());
    EXPECT_DOUBLE_EQ(secondary, line->width());
    // An index past the end is held to the line's end instead of failing.
    EXPECT_DOUBLE_EQ(line->offsetForStringIndex(99), line->width());
    // Hit testing is clamped at both ends: left of the line gives 0 and right of it gives the
    // length, 5. A point just past the caret at 2 still belongs to 2.
    EXPECT_EQ(line->stringIndexForPosition({-3, 0}), 0);
    EXPECT_EQ(line->stringIndexForPosition({line->offsetForStringIndex(2) + 0.1, 0}), 2);
    EXPECT_EQ(line->stringIndexForPosition({line->width() + 1, 0}), 5);
    // The offset is the free space times the flush factor. When the line is wider than the given
    // width the free space would be negative, and the result is 0, so the line starts at the left
    // edge.
    EXPECT_DOUBLE_EQ(line->penOffsetForFlush(0.5, 100), (100 - line->width()) / 2);
    EXPECT_DOUBLE_EQ(line->penOffsetForFlush(1, 100), 100 - line->width());
    EXPECT_DOUBLE_EQ(line->penOffsetForFlush(1, 1), 0);
    // Past an emoji's two units the caret is after the whole emoji.
    auto emoji = ct::Line::make(text("\xF0\x9F\x98\x80x"));
    // The emoji occupies units 0 and 1, so index 2 is the x that follows, and the caret sits at
    // that glyph's position.
    EXPECT_GT(emoji->offsetForStringIndex(2), 0);
    EXPECT_NEAR(emoji->offsetForStringIndex(2), emoji->glyphRuns().back()->positions().back().x, 1e-9);
}

struct TruncationCase {
    ct::LineTruncationType type;
    const char* kept;  // a fragment that must survive
};

TEST(Line, TruncationEndsInTheTokenAndFits) {
    const std::string label = "A very long application name that cannot fit";
    auto line = ct::Line::make(text(label));
    // The token is an ellipsis written as UTF-8, set in the same font as the label. That lets its
    // glyph id be compared with those in the cut line.
    auto token = ct::Line::make(text("\xE2\x80\xA6"));
    const double width = 80;
    for (auto type : {ct::LineTruncationType::end, ct::LineTruncationType::middle, ct::LineTruncationType::start}) {
        auto cut = line->createTruncatedLine(width, type, token);
        ASSERT_TRUE(cut);
        EXPECT_LE(cut->width(), width + 1e-9);
        // An upper limit alone would also pass for a line cut far too short, so at most 15 points
        // may go unused.
        EXPECT_GT(cut->width(), width - 15) << "it keeps as much as fits";
        // The cut line still stands for the whole original text, although some of its characters
        // have no glyph left.
        EXPECT_EQ(cut->stringRange(), line->stringRange());
        // The token's glyph is there exactly once.
        const ct::Glyph ellipsis = token->glyphRuns()[0]->glyphs()[0];
        // The label holds no ellipsis of its own, so each match is a token.
        int tokens = 0;
        std::vector<ct::Glyph> glyphs;
        for (const auto& run : cut->glyphRuns())
            for (auto g : run->glyphs()) {
                tokens += g == ellipsis;
                glyphs.push_back(g);
            }
        EXPECT_EQ(tokens, 1);
        if (type == ct::LineTruncationType::end) {
            EXPECT_EQ(glyphs.back(), ellipsis);
        }
        if (type == ct::LineTruncationType::start) {
            EXPECT_EQ(glyphs.front(), ellipsis);
        }
        if (type == ct::LineTruncationType::middle) {
            EXPECT_NE(glyphs.front(), ellipsis);
            EXPECT_NE(glyphs.back(), ellipsis);
            // Cutting in the middle keeps the first and the last character. The label is plain
            // ASCII, so its byte count equals its UTF-16 length: 44 units, with 43 as the last
            // index.
            EXPECT_EQ(indicesOf(*cut).front(), 0);
            EXPECT_EQ(indicesOf(*cut).back(), long(label.size()) - 1);
        }
        // Glyph positions keep increasing: nothing overlaps.
        double last = -1;
        for (const auto& run : cut->glyphRuns())
            for (const auto& p : run->positions()) {
                EXPECT_GT(p.x, last);
                last = p.x;
            }
    }
}

TEST(Line, TruncationKeepsAFittingLineAndRefusesATooWideToken) {
    auto line = ct::Line::make(text("Maps"));
    auto token = ct::Line::make(text("\xE2\x80\xA6"));
    // A line that already fits is returned as the same object, not as a copy.
    EXPECT_EQ(line->createTruncatedLine(200, ct::LineTruncationType::end, token), line);
    // No line comes back when the token itself is wider than the limit, nor when text that is too
    // wide is cut without a token. Callers have to check for null.
    EXPECT_FALSE(line->createTruncatedLine(1, ct::LineTruncationType::middle, token));
    EXPECT_FALSE(line->createTruncatedLine(10, ct::LineTruncationType::end, nullptr));
    // Room for the token only.
    auto only = line->createTruncatedLine(token->width(), ct::LineTruncationType::end, token);
    ASSERT_TRUE(only);
    EXPECT_EQ(only->glyphCount(), 1);
}

TEST(Line, TruncationDropsWhiteSpaceAtTheCut) {
    auto line = ct::Line::make(text("aaaa bbbbbbbbbbbbbbbb"));
    auto token = ct::Line::make(text("\xE2\x80\xA6"));
    // Index 5 is the caret after the space. The limit therefore has room for "aaaa ", the token
    // and half a point more, which is too little for a b.
    const double upToSpace = line->offsetForStringIndex(5);
    auto cut = line->createTruncatedLine(upToSpace + token->width() + 0.5, ct::LineTruncationType::end, token);
    ASSERT_TRUE(cut);
    // The token follows the last letter directly and stands for the cut from the space on.
    const auto& tokenRun = *cut->glyphRuns().back();
    // The space would fit but is dropped, so the token begins at the caret before it. It also
    // takes the space's index, 4, as its own, and four letters plus the token make five glyphs.
    EXPECT_NEAR(tokenRun.positions()[0].x, line->offsetForStringIndex(4), 1e-9);
    EXPECT_EQ(tokenRun.stringIndices()[0], 4);
    EXPECT_EQ(cut->glyphCount(), 5);
}

// The rendered ink must land where the image bounds say, at the text position.
TEST(Line, DrawingPutsInkInsideTheImageBounds) {
    const int w = 120, h = 40;
    std::vector<std::uint8_t> pixels(std::size_t(w * h * 4), 0);
    auto ctx = cg::Context::make(pixels.data(), w, h, 8, w * 4, cg::ColorSpace::sRGB(),
                                 cg::bitmapinfo::premultipliedFirst32Little);
    ASSERT_TRUE(ctx);
    auto line = ct::Line::make(text("Hello", 20));
    ctx->setTextMatrix(cg::AffineTransform::identity());
    ctx->setTextPosition(10, 12);
    line->draw(*ctx);
    // The pixels are read after the flush, so pending drawing has to have reached the buffer by
    // then.
    ctx->flush();
    // This form adds the context's text position to the bounds. It is called after drawing, so the
    // check also needs draw to have left that position at (10, 12).
    const cg::Rect ink = line->imageBounds(*ctx);
    EXPECT_NEAR(ink.minX(), 10 + line->imageBounds().minX(), 1e-9);
    int inside = 0, outside = 0, white = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &pixels[std::size_t((y * w + x) * 4)];
            if (p[3] == 0)
                continue;
            // Row 0 is the top of the picture, so its centre lies at y = 40 - 0 - 0.5 = 39.5 in
            // the context's space.
            const double cx = x + 0.5, cy = h - y - 0.5;  // pixel centre, y up
            // The one-pixel margin takes in partly covered pixels at the glyph edges.
            if (ink.insetBy(-1, -1).contains({cx, cy}))
                ++inside;
            else
                ++outside;
            // Fully opaque white is found inside strokes, not at their smoothed edges. It shows
            // that the run's own colour was used.
            if (p[3] == 255 && p[0] == 255 && p[1] == 255 && p[2] == 255)
                ++white;
        }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(white, 20) << "solid white strokes in the run's colour";
}

TEST(Line, DrawingHonoursTheScaledCTMAndTheContextColour) {
    const int w = 64, h = 64;
    std::vector<std::uint8_t> pixels(std::size_t(w * h * 4), 0);
    auto ctx = cg::Context::make(pixels.data(), w, h, 8, w * 4, cg::ColorSpace::sRGB(),
                                 cg::bitmapinfo::premultipliedFirst32Little);
    // The scale applies to the text position as well: (2, 4) in points lands at pixel (4, 8).
    ctx->scaleBy(2, 2);
    ctx->setFillColor(0, 0, 1, 1);
    ct::Attributes a;
    a.font = ct::Font::systemFont(12, ct::fontweight::bold);
    // The run takes the context's fill colour, here blue, in place of a colour of its own.
    a.foregroundColorFromContext = true;
    auto line = ct::Line::make(ct::AttributedString("H", a));
    ctx->setTextPosition(2, 4);
    line->draw(*ctx);
    const cg::Rect ink = line->imageBounds().offsetBy(2, 4);
    // In pixels the H spans twice its point box.
    int minX = w, maxX = -1, minY = h, maxY = -1;
    bool blue = true;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &pixels[std::size_t((y * w + x) * 4)];
            // Pixels less than half covered are skipped, which keeps the measured edges close to
            // the true outline; the tolerance of 1.5 pixels covers the rest.
            if (p[3] < 128)
                continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, h - 1 - y), maxY = std::max(maxY, h - 1 - y);
            // In BGRA byte 0 is blue. The values are premultiplied, so at the lowest accepted
            // alpha of 128 pure blue is about 128, not 255, and the threshold of 100 lies below
            // that.
            blue = blue && p[2] == 0 && p[1] == 0 && p[0] > 100;
        }
    EXPECT_TRUE(blue);
    EXPECT_NEAR(minX, 2 * ink.minX(), 1.5);
    // maxX is the index of the last inked pixel and the ink's right edge lies one further, hence
    // the + 1.
    EXPECT_NEAR(maxX + 1, 2 * ink.maxX(), 1.5);
    EXPECT_NEAR(minY, 2 * ink.minY(), 1.5);
    EXPECT_NEAR(maxY + 1, 2 * ink.maxY(), 1.5);
}

} // namespace

namespace {

// The atlas draws names on worker threads: shared fonts must give the same pixels on each.
TEST(Line, DrawingOnManyThreadsGivesTheSamePixels) {
    // Each call makes its own buffer, context and line, so the threads share no drawing target,
    // and what they do share lies behind the font and layout calls.
    auto render = [] {
        std::vector<std::uint8_t> pixels(64 * 24 * 4, 0);
        auto ctx = cg::Context::make(pixels.data(), 64, 24, 8, 64 * 4, cg::ColorSpace::sRGB(),
                                     cg::bitmapinfo::premultipliedFirst32Little);
        ctx->setTextPosition(2, 6);
        ct::Line::make(text("Mail 42", 13, ct::fontweight::medium))->draw(*ctx);
        return pixels;
    };
    // Rendered once before the threads start. They compare whole buffers with it, so one differing
    // byte counts as a mismatch.
    const auto expected = render();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i)
                if (render() != expected)
                    ++mismatches;
        });
    // The threads use render, expected and mismatches by reference, so they have to finish before
    // the count is checked and these go out of scope.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
