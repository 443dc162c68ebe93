#include "Platform/GlyphInk.h"

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/DataProvider.h"
#include "CoreGraphics/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvane {

// A scale that is no usable number measures like scale 1 (NaN, like anything below 1) or finds
// no ink (infinity, a picture too large to draw); it never asks for an absurd bitmap.
TEST(GlyphInk, ScalesThatAreNoUsableNumberMeasureAtOneOrFindNothing)
{
    const std::size_t width = 8, height = 10;
    ns::Data bytes(width * height * 4, 0);
    bytes[(0 * width + 3) * 4 + 3] = 255;  // one opaque pixel, column 3 of the top row
    auto image = cg::Image::make(width, height, 8, 32, width * 4, cg::ColorSpace::sRGB(), 1,
                                 cg::DataProvider::make(std::move(bytes)));
    auto picture = ns::Image::withCGImage(image, cg::Size{double(width), double(height)});

    const auto atOne = GlyphInk::rect(*picture, 1);
    ASSERT_TRUE(atOne);
    EXPECT_EQ(*atOne, cg::Rect(3, 9, 1, 1));
    struct Row {
        const char* name;
        double scale;
        bool found;
    };
    const Row rows[] = {
        {"notANumber", std::numeric_limits<double>::quiet_NaN(), true},
        {"negativeInfinity", -std::numeric_limits<double>::infinity(), true},
        {"infinity", std::numeric_limits<double>::infinity(), false},
        {"huge", 1e300, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto ink = GlyphInk::rect(*picture, row.scale);
        EXPECT_EQ(ink.has_value(), row.found);
        if (row.found && ink) {
            EXPECT_EQ(*ink, *atOne);
        }
    }
}

} // namespace corvane
