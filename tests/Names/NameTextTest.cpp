// The one rule of a name: middle truncation past the widest, the pixel rectangle by the margin
// rule, a name in its own picture, where its letters start, and the folder title's fit.

#include "CoreGraphics/ColorSpace.h"
#include "Names/FolderNameText.h"
#include "Names/FolderTitleText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace corvane {
namespace {

// Long enough to be truncated, and its first and last letters, W and e, are the ones looked for at
// the two ends of the shortened line.
const std::string wide = "Wonderful Application Name";

// The glyphs of a line, in order.
std::vector<ct::Glyph> glyphs(const ct::Line& line)
{
    // Gathered across all runs, because a line may be split into several and an ellipsis need not
    // share a run with the letters around it.
    std::vector<ct::Glyph> out;
    for (const auto& run : line.glyphRuns())
        out.insert(out.end(), run->glyphs().begin(), run->glyphs().end());
    return out;
}

TEST(NameText, TruncatesInTheMiddleOnlyPastTheWidestWithOneEllipsis)
{
    // A limit this large never truncates, so this is the natural width from which the cases below
    // take their limits.
    const double full = FolderNameText::measure(wide, 1e9);
    ASSERT_GT(full, 60);
    const auto& font = *FolderNameText::font();
    const ct::Glyph ellipsis = font.glyph(U'\u2026');

    // The limit is inclusive: a line equal to it is not cut.
    const auto exact = FolderNameText::line(wide, full);
    EXPECT_EQ(exact->width(), full) << "exactly as wide as allowed stays whole";
    const auto whole = glyphs(*exact);
    EXPECT_EQ(std::count(whole.begin(), whole.end(), ellipsis), 0);

    // One point less is enough to force the cut. The result may come out narrower than the limit,
    // since whole glyphs are removed, but never wider.
    const auto cut = FolderNameText::line(wide, full - 1);
    const auto g = glyphs(*cut);
    EXPECT_LE(FolderNameText::measure(wide, full - 1), full - 1);
    EXPECT_EQ(std::count(g.begin(), g.end(), ellipsis), 1);
    EXPECT_EQ(g.front(), font.glyph(U'W')) << "the start stays";
    EXPECT_EQ(g.back(), font.glyph(U'e')) << "the end stays";

    // Nothing fits in no width: the line is left whole rather than lost.
    EXPECT_EQ(FolderNameText::measure(wide, 0), full);
    // A negative width is treated like zero: the whole line comes back, so callers can get a line
    // wider than they asked for.
    EXPECT_EQ(FolderNameText::measure(wide, -5), full);
}

TEST(NameText, PreparedRectanglesFollowTheMarginRule)
{
    struct Case {
        std::string label;
        double scale;
        std::optional<double> margin;
    };
    for (const Case& c : std::vector<Case>{{"Safari", 2, std::nullopt},
                                           {"Safari", 1, std::nullopt},
                                           {"gyp", 3, 2.0},
                                           {wide, 2, 0.0},
                                           {"  Mail  ", 2, std::nullopt}}) {
        SCOPED_TRACE(c.label + " @" + std::to_string(c.scale));
        const auto p = FolderNameText::prepare(c.label, 1e9, c.margin, c.scale);
        ASSERT_TRUE(p);
        const double m = c.margin.value_or(4.5), s = c.scale;
        const cg::Rect ink = p->line->imageBounds();
        // Edges round outward, left and top down, right and bottom up, so no ink is clipped. With
        // ink from 0.7, the default margin of 4.5 and scale 2, the left edge is 2 * (0.7 - 4.5) =
        // -7.6, which becomes -8.
        EXPECT_EQ(p->left, int(std::floor(s * (ink.minX() - m))));
        // Ink bounds have y pointing up and the rectangle has it pointing down, hence the changed
        // signs. The margin is one point smaller above and one larger below: 3.5 and 5.5 for the
        // default 4.5.
        EXPECT_EQ(p->top, int(std::floor(s * (-ink.maxY() - (m - 1)))));
        EXPECT_EQ(p->left + p->width, int(std::ceil(s * (ink.maxX() + m))));
        EXPECT_EQ(p->top + p->height, int(std::ceil(s * (m - ink.minY() + 1))));
        // Trailing spaces are left out of the text width but leading ones count, which is what the
        // padded "  Mail  " is there to show.
        EXPECT_DOUBLE_EQ(p->textWidth, p->line->width() - p->line->trailingWhitespaceWidth());
        // The default margin at scale 2 is exactly 9 pixels, a whole number, so rounding down
        // cannot make it any smaller.
        if (!c.margin && s == 2) {
            EXPECT_LE(p->left, int(std::floor(2 * ink.minX())) - 9) << "9 pixels or more left of the ink";
        }
    }
}

TEST(NameText, NothingWithoutTextInkOrScale)
{
    EXPECT_FALSE(FolderNameText::prepare("", 100, std::nullopt, 2));
    // Spaces have width but no ink, so there is no rectangle to draw; the empty label above fails
    // for the same lack of ink.
    EXPECT_FALSE(FolderNameText::prepare("    ", 100, std::nullopt, 2));
    EXPECT_FALSE(FolderNameText::prepare("Mail", 100, std::nullopt, 0));
    EXPECT_FALSE(FolderNameText::prepare("Mail", 100, std::nullopt, -1));
    EXPECT_FALSE(FolderNameText::draw("    ", 100, std::nullopt, std::nullopt, true, 2));
    // Where there is nothing to draw, the starts are an empty list, which a caller can loop over
    // without a check.
    EXPECT_TRUE(FolderNameText::glyphStarts("    ", 100, 2).empty());
    EXPECT_TRUE(FolderNameText::glyphStarts("Mail", 100, 0).empty());
}

TEST(NameText, GlyphStartsAreDistinctAscendingAndNeverNegative)
{
    for (const std::string& label : {std::string("Safari"), std::string("iiii"), wide, std::string("Jo")}) {
        SCOPED_TRACE(label);
        const auto starts = FolderNameText::glyphStarts(label, 80, 2);
        ASSERT_FALSE(starts.empty());
        EXPECT_GE(starts.front(), 0);
        // The search looks for a neighbour that is not greater than the one before it. Finding
        // none proves the starts strictly ascending, so equal starts fail as well as falling ones.
        EXPECT_TRUE(std::adjacent_find(starts.begin(), starts.end(), std::greater_equal<int>()) == starts.end());
        const auto p = FolderNameText::prepare(label, 80, std::nullopt, 2);
        // Starts are pixels from the rectangle's left edge, so each must fall inside its width to
        // be of use as a cut.
        EXPECT_LT(starts.back(), p->width);
    }
    // The first letter starts where its pen does: the margin in, at the rectangle's scale.
    const auto p = FolderNameText::prepare("Safari", 80, std::nullopt, 2);
    // The left edge is measured from the pen's start and is negative here because of the margin.
    // If it is -8, the pen starts 8 pixels into the picture.
    EXPECT_EQ(FolderNameText::glyphStarts("Safari", 80, 2).front(), -p->left);
    EXPECT_EQ(FolderNameText::glyphStarts("Safari", 80, 2).size(), 6u);
}

TEST(NameText, ANameInItsOwnPictureIsWhiteOverItsShadow)
{
    // Prepared with the same label, width and scale as the drawing, so its pixel rectangle
    // foretells the surface's size; halved, it gives the size and text origin in points.
    const auto p = FolderNameText::prepare("Mail", 100, std::nullopt, 2);
    const auto drawn = FolderNameText::draw("Mail", 100, std::nullopt, std::nullopt, true, 2);
    ASSERT_TRUE(p && drawn);
    EXPECT_EQ(drawn->surface->width(), std::size_t(p->width));
    EXPECT_EQ(drawn->surface->height(), std::size_t(p->height));
    EXPECT_EQ(drawn->size, (cg::Size{p->width / 2.0, p->height / 2.0}));
    EXPECT_EQ(drawn->textOrigin, (cg::Point{-p->left / 2.0, -p->top / 2.0}));
    EXPECT_TRUE(drawn->surface->value(io::colorSpaceKey)) << "tagged sRGB";
    EXPECT_FALSE(drawn->surface->isLocked());

    // Opaque text is white; with the shadow, a row under the text holds dark translucent pixels.
    const auto* base = static_cast<const std::uint8_t*>(drawn->surface->baseAddress());
    int white = 0, shade = 0;
    for (std::size_t y = 0; y < drawn->surface->height(); ++y)
        for (std::size_t x = 0; x < drawn->surface->width(); ++x) {
            // Rows are stepped by the surface's own row length, which may be longer than four
            // bytes times the width.
            const auto* px = base + y * drawn->surface->bytesPerRow() + 4 * x;
            if (px[3] == 255 && px[0] == 255 && px[1] == 255 && px[2] == 255)
                ++white;
            // The fourth byte is coverage. White text has colour equal to its coverage, however
            // faint, while shadow has far less: at coverage 40 the colour must be below 10.
            // Coverage under 4 never counts, because the division gives 0.
            if (px[3] > 0 && px[3] < 80 && px[1] < px[3] / 4)
                ++shade;
        }
    EXPECT_GT(white, 0);
    EXPECT_GT(shade, 0);

    const auto bare = FolderNameText::draw("Mail", 100, std::nullopt, std::nullopt, false, 2);
    const auto* plain = static_cast<const std::uint8_t*>(bare->surface->baseAddress());
    int bareShade = 0;
    for (std::size_t y = 0; y < bare->surface->height(); ++y)
        for (std::size_t x = 0; x < bare->surface->width(); ++x) {
            const auto* px = plain + y * bare->surface->bytesPerRow() + 4 * x;
            // There is no upper limit on coverage this time, so a dark pixel of any strength from
            // 4 up would be caught.
            if (px[3] > 0 && px[1] < px[3] / 4)
                ++bareShade;
        }
    EXPECT_EQ(bareShade, 0) << "without the shadow every pixel is white at some coverage";
}

TEST(FolderTitle, ShrinksByHalfPointsToTheFirstSizeThatFits)
{
    const std::string label = "A Rather Long Folder Title";
    // Limits are measured from the font itself, so the expected sizes hold whatever the widths of
    // its glyphs.
    auto width = [&](double size) { return FolderTitleText::line(label, nullptr, size)->width(); };
    // If half a point made no difference to the width, the steps below could not be told apart.
    ASSERT_GT(width(29.5), width(29));

    struct Case {
        const char* name;
        double maxWidth, size, minimum, expected;
    };
    // Sizes go down along multiples of a half: 30.25 is followed by 30 and then 29.5, not by
    // 29.75. The minimum is returned even if the title is still too wide there. A size at or under
    // the minimum comes back as given, so 15 is not raised to 20.
    for (const Case& c : std::vector<Case>{
             {"fits at once", width(30), 30, 12, 30},
             {"one step", width(29.5), 30, 12, 29.5},
             {"two steps", width(29) + 0.01, 30, 12, 29},
             {"off the half-point grid", width(29.5), 30.25, 12, 29.5},
             {"never fits: the minimum", 10, 30, 20, 20},
             {"at the minimum: unmeasured", 10, 20, 20, 20},
             {"below the minimum: unchanged", 10, 15, 20, 15},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FolderTitleText::fitSize(label, c.maxWidth, c.size, c.minimum), c.expected);
    }
}

TEST(FolderTitle, DrawsAtScaleOneWhenGivenNone)
{
    // A scale of 0 is taken as 1, so pixels and points are the same in the checks below.
    const auto drawn = FolderTitleText::draw("Games", cg::ColorSpace::sRGB(), 400, 24, 12, 0);
    ASSERT_TRUE(drawn);
    const auto bounds = FolderTitleText::line("Games", nullptr, 24)->typographicBounds();
    // Three points of room on each side add 6 to both dimensions, and rounding up keeps the last
    // partial pixel.
    EXPECT_EQ(drawn->surface->width(), std::size_t(std::ceil(bounds.width + 6)));
    EXPECT_EQ(drawn->surface->height(), std::size_t(std::ceil(bounds.ascent + bounds.descent + 6)));
    EXPECT_EQ(drawn->fontSize, 24);
    EXPECT_EQ(drawn->textLeft, 3);
    // The baseline lies the top margin plus the ascent down, rounded to a whole pixel.
    EXPECT_EQ(drawn->baseline, std::round(bounds.ascent + 3));

    // Too wide even at the minimum: cut at the end, never wider than the room.
    const auto cut = FolderTitleText::draw("An Extremely Long Folder Title", cg::ColorSpace::sRGB(), 80, 24, 20, 2);
    ASSERT_TRUE(cut);
    // Shrinking comes first and stops at the minimum; only then is the title cut to fit the 80
    // points.
    EXPECT_EQ(cut->fontSize, 20);
    EXPECT_LE(cut->textWidth, 80);
}

} // namespace
} // namespace corvane
