// The drawing paths' fast ways (solid fills written as a byte pattern, half floats converted a
// run at a time with the processor's instructions, the shadow blur sixteen pixels at a time)
// against the plain per-pixel loops and the reference half conversions: the same bytes.

#include "CoreGraphics/ColorMath.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/ContextInternal.h"
#include "CoreGraphics/FastPaths.h"
#include "CoreGraphics/HalfFloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace cg;

namespace {

// Comparing bits rather than values lets a NaN equal an identical NaN and tells -0 from +0,
// neither of which == on floats would do.
std::uint32_t bitsOf(float f) { return std::bit_cast<std::uint32_t>(f); }

// Turns the fast paths back on whatever a test does.
struct FastPathsOff {
    FastPathsOff() { detail::setFastPathsForTesting(false); }
    // This sets the switch on rather than putting back an earlier state, so the end of an inner
    // guard would turn the fast paths on while an outer one is still alive.
    ~FastPathsOff() { detail::setFastPathsForTesting(true); }
};

// Canvas reckons with four components a pixel, so `bpc` / 2 is the size of a pixel in bytes: 8 for
// halves, 16 for floats.
struct Format {
    const char* name;
    std::size_t bpc;
    BitmapInfo info;
    std::string_view space;
};

// The half extended format has to stay first: OpaqueFillsGiveTheColourWhateverWasBelow takes it as
// formats[0] and relies on its 8-byte pixels and on components above 1 being kept.
const std::vector<Format> formats = {
    {"half extended sRGB", 16, bitmapinfo::halfFloatPremultipliedLast16Little, colorspacename::extendedSRGB},
    {"half sRGB (clamped)", 16, bitmapinfo::halfFloatPremultipliedLast16Little, colorspacename::sRGB},
    {"half extended, no alpha", 16, 0x1105, colorspacename::extendedSRGB},
    {"float extended sRGB", 32, 0x2101, colorspacename::extendedSRGB},
};

// Memory the test owns, one byte off alignment and with rows that are no multiple of eight
// pixels, filled with values a bitmap may hold (extended ones, and a few infinities and NaNs).
struct Canvas {
    // The context draws straight into this vector, so it must not be resized once the context
    // exists. Being declared first, it is destroyed after `context`.
    std::vector<std::uint8_t> memory;
    std::shared_ptr<Context> context;
    std::size_t bytes = 0;

    // The generator is seeded with a constant, so two canvases made with the same arguments start
    // out byte for byte equal. The comparison of fast and plain drawing rests on that.
    Canvas(const Format& f, std::size_t w, std::size_t h, bool specials) {
        // The 24 bytes are padding after the last pixel of each row. For 37 half pixels a row is
        // 37 * 16 / 2 + 24 = 320 bytes, of which 296 hold pixels.
        const std::size_t bpr = w * f.bpc / 2 + 24;
        bytes = bpr * h;
        memory.assign(bytes + 1, 0);
        std::mt19937 random(7);
        // Alpha is drawn from this range like the colours, so a pixel's alpha may also be negative
        // or above 1.
        std::uniform_real_distribution<float> value(-0.5f, 2.0f);
        std::uint8_t* data = memory.data() + 1;
        // The count comes from the byte size, not from w * h, so the row padding is filled too and
        // a stray write into it shows up as a difference.
        for (std::size_t i = 0; i < bytes / (f.bpc / 8); ++i) {
            // A value is drawn even where a special replaces it, which keeps all the other
            // components the same with and without `specials`.
            float v = value(random);
            // 97 and 89 both leave 1 when divided by 4, so the infinities and NaNs wander over all
            // four components instead of always landing in the same one. Where both tests hold,
            // the NaN wins.
            if (specials && i % 97 == 3) v = std::numeric_limits<float>::infinity();
            if (specials && i % 89 == 5) v = std::numeric_limits<float>::quiet_NaN();
            if (f.bpc == 16) {
                const std::uint16_t hv = detail::floatToHalf(v);
                // The address is odd, so the value is copied as bytes; storing through a uint16_t
                // or float pointer would need an aligned one.
                std::memcpy(data + i * 2, &hv, 2);
            } else {
                std::memcpy(data + i * 4, &v, 4);
            }
        }
        context = Context::make(data, w, h, f.bpc, bpr, ColorSpace::named(f.space), f.info);
    }
    const std::uint8_t* data() const { return memory.data() + 1; }
};

// A 5 x 3 picture with two opaque columns whose red and blue lie outside 0 to 1, two translucent
// columns, and a fifth that is not painted. Drawing it therefore meets several kinds of source
// pixel in one row.
std::shared_ptr<Image> stripes(const std::shared_ptr<const ColorSpace>& space) {
    auto c = Context::make(nullptr, 5, 3, 16, 0, space, bitmapinfo::halfFloatPremultipliedLast16Little);
    c->setFillColor(Color::make(space, {1.25, 0.5, -0.125, 1}));
    c->fill(Rect(0, 0, 2, 3));
    c->setFillColor(Color::make(space, {0.25, 0.75, 0.5, 0.5}));
    c->fill(Rect(2, 0, 2, 3));
    return c->makeImage();
}

// `draw` is called once per canvas and must do the same each time; a scene that carried state from
// one call to the next would make the two canvases differ for no fault of the paths.
struct Scene {
    const char* name;
    std::function<void(Context&)> draw;
};

// The lambdas outlive this function, so they capture the colour space and the `colour` helper by
// value; captured by reference they would dangle.
std::vector<Scene> scenes() {
    auto ext = ColorSpace::named(colorspacename::extendedSRGB);
    auto colour = [ext](double r, double g, double b, double a) { return Color::make(ext, {r, g, b, a}); };
    return {
        {"opaque fill of the whole bitmap", [=](Context& c) {
             c.setFillColor(colour(0.2, 0.6, 1.5, 1));
             c.fill(Rect(0, 0, 37, 23));
         }},
        {"opaque fill on pixel edges", [=](Context& c) {
             c.setFillColor(colour(0.3, 0.1, 0.9, 1));
             c.fill(Rect(3, 2, 20, 17));
         }},
        {"copy of a translucent colour on pixel edges", [=](Context& c) {
             c.setBlendMode(BlendMode::copy);
             c.setFillColor(colour(0.8, 0.2, 0.1, 0.3));
             // The negative sizes make this the area from x 5 to 30 and y 6 to 20.
             c.fill(Rect(30, 20, -25, -14));
         }},
        {"clear on pixel edges, inside a pixel clip", [=](Context& c) {
             // The clip reaches below the 23 rows of the bitmap, and the clear runs past the
             // clip's right edge, so what is cleared is x 5 to 20, y 1 to 21.
             c.clip(Rect(0, 0, 20, 30));
             c.clear(Rect(5, 1, 24, 20));
         }},
        {"pixel clips nested, restored and narrowed", [=](Context& c) {
             c.setFillColor(colour(0.6, 0.4, 0.2, 1));
             c.saveGState();
             c.clip(Rect(4, 3, 20, 12));
             // The two clips meet in x 10 to 24, y 3 to 9, and only that part of the following
             // fill may show.
             c.clip(Rect(10, -5, 40, 14));
             c.fill(Rect(0, 0, 37, 23));
             c.restoreGState();
             // This lies wholly outside the nested clips, so it appears only if restoring the
             // state brought back the wider clip.
             c.fill(Rect(30, 0, 7, 4));
             // The right edge falls at x 5.5, so in the narrow bitmap the clip stops being one of
             // whole pixels and needs coverage along that side.
             c.clip(Rect(2, 2, 3.5, 9));
             c.fill(Rect(0, 0, 37, 23));
         }},
        {"fill clipped to nothing", [=](Context& c) {
             // The path has just been emptied, so clipping to it leaves no area and the fill must
             // change nothing.
             c.beginPath();
             c.clip();
             c.setFillColor(colour(1, 0, 0, 1));
             c.fill(Rect(0, 0, 37, 23));
         }},
        {"two rectangles at once", [=](Context& c) {
             c.setFillColor(colour(0.2, 0.2, 0.9, 1));
             c.fill(std::vector<Rect>{Rect(1, 1, 10, 10), Rect(20, 5, 10, 10)});
         }},
        {"fill with the antialiasing off", [=](Context& c) {
             c.setShouldAntialias(false);
             c.setFillColor(colour(0.9, 0.9, 0.1, 1));
             c.fill(Rect(3, 4, 17, 9));
         }},
        {"opaque fill with soft edges", [=](Context& c) {
             c.setFillColor(colour(1, 0.5, 0.25, 1));
             // The sides run from x 2.3 to 32.7 and y 1.6 to 21.3, so a partly covered border
             // surrounds fully covered pixels and both kinds occur in the same rows.
             c.fill(Rect(2.3, 1.6, 30.4, 19.7));
         }},
        {"translucent fill", [=](Context& c) {
             c.setFillColor(colour(0.5, 0.5, 0.25, 0.4));
             c.fill(Rect(1.5, 0, 33, 23));
         }},
        {"opaque colour at half the state's alpha", [=](Context& c) {
             // The colour itself is opaque and only the state's alpha makes the fill translucent;
             // a test of the colour's alpha alone would wrongly take this for a solid fill.
             c.setAlpha(0.5);
             c.setFillColor(colour(0, 1, 0, 1));
             c.fill(Rect(0, 0, 37, 23));
         }},
        {"copy of a translucent colour", [=](Context& c) {
             c.setBlendMode(BlendMode::copy);
             c.setFillColor(colour(0.8, 0.2, 0.1, 0.3));
             c.fill(Rect(4.5, 3, 25, 12.25));
         }},
        {"clear", [=](Context& c) { c.clear(Rect(5, 0.5, 24, 20)); }},
        {"clear blend mode with soft edges", [=](Context& c) {
             c.setBlendMode(BlendMode::clear);
             c.fillEllipse(Rect(2, 2, 30, 18));
         }},
        {"ellipse, normal", [=](Context& c) {
             c.setFillColor(colour(0.1, 0.2, 0.3, 1));
             c.fillEllipse(Rect(1, 1, 34, 21));
         }},
        {"rotated square", [=](Context& c) {
             c.translateBy(18, 11);
             c.rotate(0.5);
             c.setFillColor(colour(1, 1, 1, 1));
             c.fill(Rect(-8, -8, 16, 16));
         }},
        {"rectangle clip", [=](Context& c) {
             c.clip(Rect(6.5, 4, 17, 13));
             c.setFillColor(colour(0.7, 0.7, 0.2, 1));
             c.fill(Rect(0, 0, 37, 23));
         }},
        {"mask clip", [=](Context& c) {
             auto mask = Context::make(nullptr, 4, 4, 8, 0, ColorSpace::deviceGray(), 0);
             mask->setGrayFillColor(1, 1);
             mask->fill(Rect(0, 0, 2, 4));
             mask->setGrayFillColor(0.5, 1);
             mask->fill(Rect(2, 0, 1, 4));
             // Each of the four mask columns is stretched over 37 / 4 = 9.25 pixels: two are
             // painted white, one half grey, and the last is left unpainted.
             c.clip(Rect(0, 0, 37, 23), *mask->makeImage());
             c.setFillColor(colour(0.9, 0.3, 0.6, 1));
             c.fill(Rect(0, 0, 37, 23));
         }},
        {"multiply", [=](Context& c) {
             c.setBlendMode(BlendMode::multiply);
             c.setFillColor(colour(0.5, 0.25, 1.5, 1));
             c.fill(Rect(0.5, 0.5, 36, 22));
         }},
        {"source in", [=](Context& c) {
             // Source in multiplies the source by the destination's alpha, so even an opaque
             // colour over whole pixels depends on what is below and cannot be written as one
             // repeated pattern.
             c.setBlendMode(BlendMode::sourceIn);
             c.setFillColor(colour(0.5, 0.5, 0.5, 1));
             c.fill(Rect(0, 0, 37, 23));
         }},
        {"plus lighter", [=](Context& c) {
             c.setBlendMode(BlendMode::plusLighter);
             c.setFillColor(colour(0.25, 0.5, 0.75, 0.5));
             c.fill(Rect(0, 0, 37, 23));
         }},
        {"destination over", [=](Context& c) {
             // The source shows only as far as the destination is not opaque, so here too an
             // opaque source does not settle the result.
             c.setBlendMode(BlendMode::destinationOver);
             c.setFillColor(colour(1, 0, 0, 1));
             c.fill(Rect(0, 0, 37, 23));
         }},
        {"stroke", [=](Context& c) {
             c.setStrokeColor(colour(0.2, 0.9, 0.4, 1));
             c.setLineWidth(3);
             c.stroke(Rect(4.5, 4.5, 26, 13));
         }},
        {"image, smooth", [=](Context& c) { c.draw(*stripes(ext), Rect(1.5, 2.5, 30, 17)); }},
        {"image, nearest, copy", [=](Context& c) {
             c.setInterpolationQuality(InterpolationQuality::none);
             c.setBlendMode(BlendMode::copy);
             c.draw(*stripes(ext), Rect(0, 0, 37, 23));
         }},
        {"gradient", [=](Context& c) {
             auto g = Gradient::make(ext, {colour(1, 0, 0, 1), colour(0, 0, 1, 0.5)});
             c.drawLinearGradient(*g, Point{0, 0}, Point{37, 0}, 3);
         }},
        {"shadowed fill", [=](Context& c) {
             c.setShadow(Size{2, -2}, 3);
             c.setFillColor(colour(1, 1, 0, 1));
             c.fill(Rect(8, 6, 16, 9));
         }},
    };
}

} // namespace

// Two equal canvases get the same scene, one with the fast paths on and one with them off, and
// every byte from the first pixel to the last row's padding is compared. Bytes rather than numbers
// are compared so that NaNs and signed zeros count as well.
TEST(FastPaths, DrawTheSameBytesAsThePlainLoop) {
    // The scenes are laid out for 37 x 23 pixels; the wide bitmap stretches them so that runs
    // are long enough for the fast paths' widest steps.
    for (const std::size_t width : {37, 300}) {
        for (const Format& f : formats) {
            for (const bool specials : {false, true}) {
                for (const Scene& scene : scenes()) {
                    SCOPED_TRACE(std::to_string(width) + " wide, " + f.name + (specials ? ", with infinities and NaNs: " : ": ") +
                                 scene.name);
                    Canvas fast(f, width, 23, specials), plain(f, width, 23, specials);
                    ASSERT_TRUE(fast.context && plain.context);
                    // At 37 the factor is exactly 1 and the scenes keep their pixel edges. At 300
                    // it is about 8.11, so an edge at x 3 moves to about 24.3 and many of the
                    // fills on pixel edges get soft sides there.
                    fast.context->scaleBy(double(width) / 37, 1);
                    plain.context->scaleBy(double(width) / 37, 1);
                    // This relies on the fast paths being on, which is why each test that turns
                    // them off has to turn them on again.
                    scene.draw(*fast.context);
                    {
                        // The guard has a block of its own so that the switch is back on before
                        // the next scene draws its fast canvas.
                        FastPathsOff off;
                        scene.draw(*plain.context);
                    }
                    // `differing` goes up only for bytes that differ, so `first` is set once, at
                    // the first of them.
                    std::size_t differing = 0, first = 0;
                    for (std::size_t i = 0; i < fast.bytes; ++i)
                        if (fast.data()[i] != plain.data()[i] && differing++ == 0) first = i;
                    EXPECT_EQ(differing, 0u) << "first at byte " << first;
                }
            }
        }
    }
}

TEST(FastPaths, OpaqueFillsGiveTheColourWhateverWasBelow) {
    // Full coverage takes the blended value itself (no lerp towards the destination that
    // could move it by a rounding step), and an opaque source hides even infinities.
    auto space = ColorSpace::named(colorspacename::extendedSRGB);
    for (const bool fastOn : {true, false}) {
        SCOPED_TRACE(fastOn ? "fast" : "plain");
        // The switch is set directly here, not through FastPathsOff, because both settings are
        // wanted; the last turn leaves it off.
        detail::setFastPathsForTesting(fastOn);
        const Format f = formats[0];
        Canvas canvas(f, 37, 23, true);
        const std::vector<double> rgba = {0.3, 0.7, 1.1, 1};
        canvas.context->setFillColor(Color::make(space, rgba));
        canvas.context->fill(Rect(0, 0, 37, 23));
        // Alpha is 1, so premultiplying changes nothing and the stored pixel is just the four
        // components as halves, alpha last.
        const std::uint16_t want[4] = {detail::floatToHalf(0.3f), detail::floatToHalf(0.7f), detail::floatToHalf(1.1f),
                                       detail::floatToHalf(1.0f)};
        // Rows are stepped by the context's stride, since the padding between them is not painted
        // and must be left out.
        const std::size_t bpr = canvas.context->bytesPerRow();
        int wrong = 0;
        for (std::size_t y = 0; y < 23; ++y)
            for (std::size_t x = 0; x < 37; ++x)
                wrong += std::memcmp(canvas.data() + y * bpr + x * 8, want, 8) != 0;
        EXPECT_EQ(wrong, 0);
    }
    // Undoes the loop's last setting for the tests that follow. The loop uses EXPECT, as a failing
    // ASSERT would return before this line.
    detail::setFastPathsForTesting(true);
}

// Three routes are held against halfToFloat: one value at a time, a whole span, and a span with
// the last argument true, which asks for the portable code. The first and third must match in
// every bit, NaNs included. A single half can add up to three to `wrong`.
TEST(FastPaths, HalfConversionsMatchTheReferenceForEveryHalf) {
    std::vector<std::uint16_t> all(65536);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = std::uint16_t(i);
    std::vector<float> viaSpan(all.size()), viaPortable(all.size());
    detail::half::toFloats(all.data(), viaSpan.data(), all.size());
    detail::half::toFloats(all.data(), viaPortable.data(), all.size(), true);
    int wrong = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const float ref = detail::halfToFloat(all[i]);
        wrong += bitsOf(detail::half::toFloat(all[i])) != bitsOf(ref);
        wrong += bitsOf(viaPortable[i]) != bitsOf(ref);
        // The processor quiets a signalling NaN as it reads it; every other value is exact.
        if (std::isnan(ref)) wrong += !std::isnan(viaSpan[i]) || std::signbit(viaSpan[i]) != std::signbit(ref);
        else wrong += bitsOf(viaSpan[i]) != bitsOf(ref);
    }
    EXPECT_EQ(wrong, 0);
}

TEST(FastPaths, FloatToHalfMatchesTheReferenceAtEveryRoundingEdge) {
    // Every half, the midpoints between neighbours and one float step either side of them,
    // the specials, and random bit patterns.
    std::vector<float> values;
    // These are the finite halves from zero up; 0x7C00 is infinity. For the last one, 65504, `b`
    // is therefore infinite and so is `mid`, so its real rounding edge, 65520, has to come from
    // the list of specials below.
    for (std::uint32_t h = 0; h < 0x7C00; ++h) {
        const float a = detail::halfToFloat(std::uint16_t(h)), b = detail::halfToFloat(std::uint16_t(h + 1));
        // The midpoint is exact: a half has 11 significant bits, the midpoint needs one more, and
        // a float has 24. Between 1 and 1.0009765625 it is 1.00048828125, and rounding to nearest
        // changes its answer right there.
        const float mid = a + (b - a) / 2;
        for (const float v : {a, mid, std::nextafter(mid, 0.0f), std::nextafter(mid, 1e9f)}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    // 65504 is the largest finite half and 65520 the tie between it and infinity, with 65519.99
    // just short of it. The last two are half the smallest positive half and that half itself.
    for (const float v : {65504.0f, 65520.0f, 65519.99f, 1e10f, std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::signaling_NaN(),
                          std::numeric_limits<float>::denorm_min(), 2.9802322e-8f, 5.9604645e-8f})
        values.push_back(v), values.push_back(-v);
    std::mt19937 random(11);
    // The fixed seed gives the same patterns on every run. Any pattern can come up, NaNs with odd
    // payloads among them.
    for (int i = 0; i < 200000; ++i) values.push_back(std::bit_cast<float>(std::uint32_t(random())));
    std::vector<std::uint16_t> viaSpan(values.size()), viaPortable(values.size());
    detail::half::fromFloats(values.data(), viaSpan.data(), values.size());
    detail::half::fromFloats(values.data(), viaPortable.data(), values.size(), true);
    int wrong = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint16_t ref = detail::floatToHalf(values[i]);
        // Halves are compared as integers with no exception for NaNs, so in this direction the
        // single, span and portable routes must all give the reference's NaN bits too.
        const bool right = detail::half::fromFloat(values[i]) == ref && viaSpan[i] == ref && viaPortable[i] == ref;
        if (!right && wrong++ == 0) ADD_FAILURE() << "first at bits " << std::hex << bitsOf(values[i]);
    }
    EXPECT_EQ(wrong, 0);
}

TEST(FastPaths, ShadowBlurMatchesThePlainGaussianToTheBit) {
    // The blur, pixel by pixel with a bounds test per tap: each pixel sums its taps in kernel
    // order from zero, skipping those outside the plane.
    const auto reference = [](const std::vector<float>& in, int w, int h, double sigma) {
        // Three sigmas to each side, rounded up: sigma 0.6 gives a radius of 2 and 5 taps, sigma
        // 7.5 a radius of 23 and 47 taps.
        const int radius = std::max(1, int(std::ceil(sigma * 3)));
        std::vector<float> k(std::size_t(2 * radius + 1));
        float sum = 0;
        // Each weight is narrowed to float before it is added, and the sum runs from the left end
        // to the right. Another precision or order could change the last bits that the test
        // compares.
        for (int i = -radius; i <= radius; ++i) sum += k[std::size_t(i + radius)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
        // The weights now add up to about 1 and are not scaled again at the borders, so pixels
        // there lose whatever falls outside. A lone pixel of 1 at sigma 0.6 keeps only the middle
        // weight, about 0.66, in each pass and ends near 0.44.
        for (float& v : k) v /= sum;
        std::vector<float> across(in.size()), out(in.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float s = 0;
                for (int i = -radius; i <= radius; ++i)
                    if (x + i >= 0 && x + i < w) s += in[std::size_t(y * w + x + i)] * k[std::size_t(i + radius)];
                across[std::size_t(y * w + x)] = s;
            }
        // The columns are summed from the finished rows in `across`, not from the input. Swapping
        // the passes would round differently.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float s = 0;
                for (int i = -radius; i <= radius; ++i)
                    if (y + i >= 0 && y + i < h) s += across[std::size_t((y + i) * w + x)] * k[std::size_t(i + radius)];
                out[std::size_t(y * w + x)] = s;
            }
        return out;
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    // Narrower and shorter than the kernel, one block of pixels and a block and a bit, a name.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {3, 40}, {16, 2}, {17, 17}, {33, 9}, {452, 80}}) {
        for (const double sigma : {0.6, 1.875, 3.75, 7.5}) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + ", sigma " + std::to_string(sigma));
            std::vector<float> plane(std::size_t(w) * std::size_t(h));
            // About three pixels in eight become exactly 0 (96 of 256 draws); the others take a
            // second draw as a multiple of 1/255.
            for (float& v : plane) v = byte(random) < 96 ? 0.0f : float(byte(random)) / 255.0f;
            // The expected plane has to be worked out first, because the blur below overwrites
            // `plane` in place.
            const std::vector<float> want = reference(plane, w, h, sigma);
            detail::blur(plane, w, h, sigma);
            int wrong = 0;
            for (std::size_t i = 0; i < plane.size(); ++i) wrong += bitsOf(plane[i]) != bitsOf(want[i]);
            EXPECT_EQ(wrong, 0);
        }
    }
}
