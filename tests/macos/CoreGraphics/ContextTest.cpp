/*
 * Draws small scenes into bitmap contexts and reads the resulting memory back, so the tests pin
 * down byte order, row order, blending, clipping and colour conversion together. Drawing
 * coordinates have y pointing up, while the pixel readers count rows from the top of memory, so a
 * user-space y must be flipped against the height before it is compared. Colours are stored
 * premultiplied by alpha. Exact comparison is used where no rounding is expected, and a small
 * tolerance where coverage, blending or conversion rounds. Many tests start from a fresh,
 * transparent BGRA context; others choose float, grey or reordered formats to reach the other
 * drawing routes.
 */
#include "CoreGraphics/Context.h"
#include "CoreGraphics/ColorMath.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

using namespace cg;

namespace {

// A row length of 0 becomes exactly w * 4 here, so the context never picks a padded length of its
// own. With null data the context supplies the memory.
std::shared_ptr<Context> bgra(std::size_t w, std::size_t h, void* data = nullptr, std::size_t bpr = 0) {
    return Context::make(data, w, h, 8, bpr ? bpr : w * 4, ColorSpace::sRGB(), bitmapinfo::premultipliedFirst32Little);
}

// Bytes of pixel (x, y), y counted from the top row of memory.
std::vector<int> bytesAt(const Context& c, std::size_t x, std::size_t y) {
    // Rows are stepped by bytesPerRow because they may carry padding. The result has as many
    // entries as the pixel has bytes: four for BGRA, one for plain grey. Coordinates are not
    // checked, so they must lie inside the bitmap.
    const auto* p = static_cast<const std::uint8_t*>(c.data()) + y * c.bytesPerRow() + x * c.bitsPerPixel() / 8;
    return std::vector<int>(p, p + c.bitsPerPixel() / 8);
}

// Valid only for contexts with four 16-bit floats per pixel, hence the fixed step of 8 bytes. The
// values come out as R, G, B, A, unlike the B, G, R, A order bytesAt gives for a BGRA context.
std::vector<float> halvesAt(const Context& c, std::size_t x, std::size_t y) {
    const auto* p = static_cast<const std::uint8_t*>(c.data()) + y * c.bytesPerRow() + x * 8;
    std::vector<float> out;
    // Joining the two bytes by hand, low byte first, reads the little-endian format without
    // depending on the host's byte order.
    for (int i = 0; i < 4; ++i) out.push_back(detail::halfToFloat(std::uint16_t(p[2 * i] | (p[2 * i + 1] << 8))));
    return out;
}

void writePicture(const Context& c, const std::string& name) {
    // BGRA contexts only: Cairo reads that memory as it is.
    const auto dir = std::filesystem::path(CORVANE_BINARY_DIR) / "pictures";
    std::filesystem::create_directories(dir);
    // The surface borrows the context's pixels instead of copying them, so it is written and
    // destroyed while the context is still alive.
    cairo_surface_t* s = cairo_image_surface_create_for_data(static_cast<unsigned char*>(c.data()), CAIRO_FORMAT_ARGB32,
                                                             int(c.width()), int(c.height()), int(c.bytesPerRow()));
    cairo_surface_write_to_png(s, (dir / name).c_str());
    cairo_surface_destroy(s);
}

} // namespace

TEST(Context, AcceptsTheFormatsInUseAndRefusesTheRest) {
    auto srgb = ColorSpace::sRGB();
    auto grey = ColorSpace::deviceGray();
    auto ext = ColorSpace::named(colorspacename::extendedSRGB);
    auto cmyk = ColorSpace::deviceCMYK();
    struct Row { const char* what; std::size_t bpc, bpr; std::shared_ptr<const ColorSpace> space; BitmapInfo info; bool ok; };
    // Each row is tried on a 10 × 4 bitmap. Four bytes per pixel need 40 bytes per row, so 39 is
    // refused, while 64 is accepted as padding. A half-float pixel takes 8 bytes, which gives 80,
    // and a full float pixel 16, which gives 160.
    const std::vector<Row> rows = {
        {"BGRA premultiplied first little (8194)", 8, 64, srgb, 8194, true},
        {"BGRX skip first little (8198)", 8, 64, srgb, 8198, true},
        {"RGBA premultiplied last", 8, 40, srgb, 1, true},
        {"system-chosen rows", 8, 0, srgb, 1, true},
        {"grey", 8, 10, grey, 0, true},
        {"grey with alpha", 8, 20, grey, 1, true},
        {"alpha only", 8, 10, nullptr, 7, true},
        {"alpha only over grey", 8, 16, grey, 7, true},
        {"half float RGBA little (4353)", 16, 80, ext, 0x1101, true},
        {"float RGBA little", 32, 160, srgb, 0x2101, true},
        {"rows too short", 8, 39, srgb, 8194, false},
        {"unpremultiplied alpha", 8, 40, srgb, 3, false},
        {"24-bit RGB", 8, 40, srgb, 0, false},
        {"no space", 8, 40, nullptr, 8194, false},
        {"CMYK", 8, 40, cmyk, 0, false},
        {"half float big-endian", 16, 80, ext, 0x101, false},
        {"half float premultiplied first", 16, 80, ext, 0x1102, false},
        {"16-bit integers", 16, 80, srgb, 1, false},
        {"alpha only over RGB", 8, 10, srgb, 7, false},
        {"5 bits per component", 5, 40, srgb, 8194, false},
        {"unknown bits", 8, 40, srgb, 0x80000 | 8194, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto c = Context::make(nullptr, 10, 4, r.bpc, r.bpr, r.space, r.info);
        EXPECT_EQ(c != nullptr, r.ok);
    }
    // An empty bitmap is refused even though its format is valid.
    EXPECT_FALSE(Context::make(nullptr, 0, 4, 8, 0, srgb, 8194));
    // 17 pixels need 68 bytes, but a context that allocates its own memory may pad the row, here
    // to 128. With the caller's buffer below, the length stays at 68, since padding would run past
    // the end of that buffer.
    EXPECT_EQ(Context::make(nullptr, 17, 1, 8, 0, srgb, 8194)->bytesPerRow(), 128u);
    std::vector<std::uint8_t> tight(17 * 4);
    EXPECT_EQ(Context::make(tight.data(), 17, 1, 8, 0, srgb, 8194)->bytesPerRow(), 68u);
}

TEST(Context, FillsLandAtTheExpectedBytesInEveryFormat) {
    // A rectangle (2, 1, 4, 2) in y-up coordinates of an 8 × 4 bitmap covers memory rows 1 and 2.
    struct Row { const char* what; std::size_t bpc; std::shared_ptr<const ColorSpace> space; BitmapInfo info; std::vector<int> want; };
    auto srgb = ColorSpace::sRGB();
    const std::vector<Row> rows = {
        {"BGRA", 8, srgb, 8194, {51, 153, 255, 255}},
        {"BGRX", 8, srgb, 8198, {51, 153, 255, 255}},
        {"RGBA", 8, srgb, 1, {255, 153, 51, 255}},
        {"ARGB big", 8, srgb, 2, {255, 255, 153, 51}},
        {"RGBX", 8, srgb, 5, {255, 153, 51, 255}},
        {"grey", 8, ColorSpace::deviceGray(), 0, {153}},
        {"grey alpha", 8, ColorSpace::deviceGray(), 1, {153, 255}},
        {"alpha only", 8, nullptr, 7, {255}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto c = Context::make(nullptr, 8, 4, r.bpc, 0, r.space, r.info);
        ASSERT_TRUE(c);
        // A grey context gets a grey colour so that 0.6 * 255 = 153 lands unconverted; an RGB
        // colour would first be reduced to its luminance. The RGB colour gives 255, 153 and 51,
        // and the alpha-only context keeps just its alpha.
        if (r.space && r.space->model() == ColorSpaceModel::monochrome) c->setFillColor(Color::gray(0.6));
        else c->setFillColor(Color::srgb(1, 0.6, 0.2, 1));
        c->fill(Rect(2, 1, 4, 2));
        // These two pixels are opposite corners of the covered area, columns 2 to 5 and rows 1 to
        // 2, so a shift or a wrong size in either direction is caught here or by the empty
        // neighbours below.
        EXPECT_EQ(bytesAt(*c, 2, 1), r.want);
        EXPECT_EQ(bytesAt(*c, 5, 2), r.want);
        const bool skip = r.info == 8198 || r.info == 5;
        // Unpainted pixels are all zero, except in the two formats without alpha, where the unused
        // fourth byte reads 255.
        const std::vector<int> empty = [&] {
            std::vector<int> e(r.want.size(), 0);
            if (skip) e[r.info == 8198 ? 3 : 3] = 255;
            return e;
        }();
        EXPECT_EQ(bytesAt(*c, 1, 1), empty);  // left of it
        EXPECT_EQ(bytesAt(*c, 2, 0), empty);  // above it (the top row is y = 3...4)
        EXPECT_EQ(bytesAt(*c, 2, 3), empty);  // below it
        EXPECT_EQ(bytesAt(*c, 6, 2), empty);
    }
}

TEST(Context, HalfPixelEdgesGetHalfCoverage) {
    auto c = bgra(4, 1);
    c->setFillColor(Color::srgb(0, 0, 1, 1));
    // The rectangle spans x from 0.5 to 2.5: pixel 0 is half covered, pixel 1 fully and pixel 2
    // half. Half of 255 is 127.5, and because of premultiplication the blue byte drops along with
    // alpha.
    c->fill(Rect(0.5, 0, 2, 1));
    EXPECT_NEAR(bytesAt(*c, 0, 0)[3], 128, 1);
    EXPECT_NEAR(bytesAt(*c, 0, 0)[0], 128, 1);
    EXPECT_EQ(bytesAt(*c, 1, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_NEAR(bytesAt(*c, 2, 0)[3], 128, 1);
    EXPECT_EQ(bytesAt(*c, 3, 0)[3], 0);
}

TEST(Context, HalfFloatKeepsExtendedValuesAndClampsOtherwise) {
    auto ext = Context::make(nullptr, 4, 2, 16, 0, ColorSpace::named(colorspacename::extendedSRGB), 0x1101);
    ASSERT_TRUE(ext);
    // Four pixels of 8 bytes need 32, which the context pads to 64 when it chooses the row length.
    EXPECT_EQ(ext->bytesPerRow(), 64u);
    ext->setFillColor(Color::make(ColorSpace::named(colorspacename::extendedSRGB), {1.5, -0.25, 0.5, 1}));
    ext->fill(Rect(0, 0, 2, 2));
    // 1.5, -0.25 and 0.5 are exactly representable as half floats, so the comparison needs no
    // tolerance.
    EXPECT_EQ(halvesAt(*ext, 1, 1), (std::vector<float>{1.5f, -0.25f, 0.5f, 1.0f}));
    EXPECT_EQ(halvesAt(*ext, 2, 1), (std::vector<float>{0, 0, 0, 0}));
    ext->setFillColor(Color::make(ColorSpace::named(colorspacename::extendedSRGB), {1, 0.5, 0, 0.5}));
    ext->fill(Rect(2, 0, 2, 2));
    // Stored values are premultiplied: red 1 * 0.5 = 0.5 and green 0.5 * 0.5 = 0.25.
    EXPECT_EQ(halvesAt(*ext, 3, 0), (std::vector<float>{0.5f, 0.25f, 0, 0.5f}));

    auto plain = Context::make(nullptr, 4, 2, 16, 0, ColorSpace::sRGB(), 0x1101);
    plain->setFillColor(Color::make(ColorSpace::named(colorspacename::extendedSRGB), {1.5, -0.25, 0.5, 1}));
    plain->fill(Rect(0, 0, 4, 2));
    // The pixel format is the same, but the space is not extended, so 1.5 is cut to 1 and -0.25 to
    // 0. The range depends on the space and not on the float storage.
    EXPECT_EQ(halvesAt(*plain, 0, 0), (std::vector<float>{1, 0, 0.5f, 1}));
}

TEST(Context, HalfFloatImagesRedrawExactlyWithCopy) {
    auto space = ColorSpace::named(colorspacename::extendedSRGB);
    auto src = Context::make(nullptr, 4, 4, 16, 0, space, 0x1101);
    src->setFillColor(Color::make(space, {2.0, 0.125, -0.5, 1}));
    // Only the left half is painted. The right half stays transparent, which later shows whether
    // the copy replaces the destination there.
    src->fill(Rect(0, 0, 2, 4));
    auto image = src->makeImage();
    ASSERT_TRUE(image);
    auto dst = Context::make(nullptr, 4, 4, 16, 0, space, 0x1101);
    dst->setFillColor(Color::make(space, {0, 1, 0, 1}));
    dst->fill(Rect(0, 0, 4, 4));
    // With copy, transparent source pixels must erase the green underneath; normal blending would
    // let it show through. Interpolation is switched off so that neighbouring pixels cannot mix at
    // the boundary.
    dst->setBlendMode(BlendMode::copy);
    dst->setInterpolationQuality(InterpolationQuality::none);
    dst->draw(*image, Rect(0, 0, 4, 4));
    EXPECT_EQ(halvesAt(*dst, 0, 0), (std::vector<float>{2.0f, 0.125f, -0.5f, 1}));
    EXPECT_EQ(halvesAt(*dst, 3, 3), (std::vector<float>{0, 0, 0, 0}));
}

TEST(Context, BlendModesComposeAndStayUnderTheShape) {
    // Destination: opaque-ish blue at alpha 0.5 (premultiplied 0,0,128,128 in RGBA terms).
    struct Row { BlendMode mode; std::vector<int> want; };  // B G R A of the overlapped pixel
    // With source red and destination blue both at alpha 0.5, normal keeps blue * (1 - 0.5) =
    // 0.25, or 64, adds red 0.5, or 128, and reaches alpha 0.75, or 191. sourceIn scales the
    // source by the destination's alpha, 0.5 * 0.5, which gives 64. plusLighter adds both, so
    // alpha reaches 255.
    const std::vector<Row> rows = {
        {BlendMode::normal, {64, 0, 128, 191}},
        {BlendMode::copy, {0, 0, 128, 128}},
        {BlendMode::clear, {0, 0, 0, 0}},
        {BlendMode::sourceIn, {0, 0, 64, 64}},
        {BlendMode::sourceOut, {0, 0, 64, 64}},
        {BlendMode::destinationIn, {64, 0, 0, 64}},
        {BlendMode::destinationOut, {64, 0, 0, 64}},
        {BlendMode::destinationOver, {128, 0, 64, 191}},
        {BlendMode::plusLighter, {128, 0, 128, 255}},
        {BlendMode::multiply, {64, 0, 64, 191}},
        {BlendMode::xor_, {64, 0, 64, 128}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.mode));
        auto c = bgra(4, 1);
        c->setFillColor(Color::srgb(0, 0, 1, 0.5));
        c->fill(Rect(0, 0, 4, 1));
        // The mode is set only after the backdrop is painted, so the blue goes down with the
        // default blending in each case.
        c->setBlendMode(r.mode);
        c->setFillColor(Color::srgb(1, 0, 0, 0.5));
        c->fill(Rect(1, 0, 2, 1));
        const auto got = bytesAt(*c, 1, 0);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[std::size_t(i)], r.want[std::size_t(i)], 1) << "byte " << i;
        // Outside the shape the destination is untouched, whatever the mode.
        const auto outside = bytesAt(*c, 0, 0);
        EXPECT_NEAR(outside[0], 128, 1);
        EXPECT_NEAR(outside[3], 128, 1);
    }
}

TEST(Context, FloatContextsBlendLikeTheEightBitOnes) {
    auto space = ColorSpace::sRGB();
    for (BlendMode mode : {BlendMode::normal, BlendMode::sourceIn, BlendMode::destinationOut, BlendMode::multiply}) {
        SCOPED_TRACE(int(mode));
        auto f = Context::make(nullptr, 4, 1, 16, 0, space, 0x1101);
        auto b = bgra(4, 1);
        for (auto* c : {f.get(), b.get()}) {
            c->setFillColor(Color::srgb(0, 0, 1, 0.5));
            c->fill(Rect(0, 0, 4, 1));
            c->setBlendMode(mode);
            c->setFillColor(Color::srgb(1, 0, 0, 0.5));
            c->fill(Rect(1, 0, 2, 1));
        }
        const auto h = halvesAt(*f, 1, 0);
        const auto e = bytesAt(*b, 1, 0);
        // The float context stores red first and the byte context blue first, so index 0 is
        // matched with index 2 and the other way round. The margin allows for the rounding of the
        // byte result.
        EXPECT_NEAR(h[0] * 255, e[2], 1.5);
        EXPECT_NEAR(h[2] * 255, e[0], 1.5);
        EXPECT_NEAR(h[3] * 255, e[3], 1.5);
        EXPECT_NEAR(halvesAt(*f, 0, 0)[3], 0.5, 0.001);
    }
}

TEST(Context, ClipsToRectsPathsAndMasksUntilRestored) {
    auto c = bgra(8, 8);
    c->saveGState();
    c->clip(Rect(0, 0, 4, 8));
    c->setFillColor(Color::srgb(1, 0, 0, 1));
    c->fill(Rect(0, 0, 8, 8));
    c->restoreGState();
    EXPECT_EQ(bytesAt(*c, 3, 0)[3], 255);
    EXPECT_EQ(bytesAt(*c, 4, 0)[3], 0);

    auto e = bgra(8, 8);
    e->saveGState();
    e->beginPath();
    e->addEllipse(Rect(0, 0, 8, 8));
    // Without arguments, clip uses the current path, so the ellipse has to be added first. Its
    // curve leaves the corner pixel outside and the centre inside.
    e->clip();
    e->setFillColor(Color::srgb(0, 1, 0, 1));
    e->fill(Rect(0, 0, 8, 8));
    e->restoreGState();
    EXPECT_EQ(bytesAt(*e, 0, 0)[3], 0);
    EXPECT_EQ(bytesAt(*e, 4, 4)[3], 255);
    // The green was set after the save, so the restore dropped it as well; this fill uses the
    // context's initial colour, which is opaque.
    e->fill(Rect(0, 0, 8, 8));  // the clip went with the restore
    EXPECT_EQ(bytesAt(*e, 0, 0)[3], 255);

    // A grey mask: white left half paints, black right half does not.
    std::vector<std::uint8_t> grey = {255, 255, 0, 0};
    auto mask = Image::make(4, 1, 8, 8, 4, ColorSpace::deviceGray(), 0, DataProvider::make(ns::Data(grey)));
    auto m = bgra(8, 2);
    // The 4 × 1 mask is stretched over 8 × 2 pixels, two columns per sample. The checks use the
    // outermost columns, far from the step between white and black.
    m->clip(Rect(0, 0, 8, 2), *mask);
    m->setFillColor(Color::srgb(0, 0, 1, 1));
    m->fill(Rect(0, 0, 8, 2));
    EXPECT_EQ(bytesAt(*m, 0, 0)[3], 255);
    EXPECT_EQ(bytesAt(*m, 7, 1)[3], 0);
}

TEST(Context, TransformsScaleAndMoveDrawing) {
    auto c = bgra(8, 8);
    c->translateBy(2, 0);
    c->scaleBy(2, 2);
    // The most recent transform applies to points first: (1, 1) is scaled to (2, 2) and then moved
    // to (4, 2). If the order were reversed, the offset would be doubled as well.
    EXPECT_EQ(c->ctm(), AffineTransform::makeScale(2, 2).concatenating(AffineTransform::makeTranslation(2, 0)));
    c->setFillColor(Color::srgb(1, 1, 1, 1));
    c->fill(Rect(0, 0, 1, 1));  // device (2, 0, 2, 2): the bottom rows 6 and 7
    EXPECT_EQ(bytesAt(*c, 2, 7)[3], 255);
    EXPECT_EQ(bytesAt(*c, 3, 6)[3], 255);
    EXPECT_EQ(bytesAt(*c, 1, 7)[3], 0);
    EXPECT_EQ(bytesAt(*c, 2, 5)[3], 0);
    const Point d = c->convertToDeviceSpace(Point{1, 1});
    EXPECT_EQ(d, (Point{4, 2}));
}

TEST(Context, ImagesDrawScaledWithTheirTopRowAtTheTop) {
    // 2 × 2: red, green / blue, white (top row first in memory).
    std::vector<std::uint8_t> px = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    auto image = Image::make(2, 2, 8, 32, 8, ColorSpace::sRGB(), 8194, DataProvider::make(ns::Data(px)));
    auto c = bgra(8, 8);
    c->setInterpolationQuality(InterpolationQuality::none);
    // Each source pixel becomes a 4 × 4 block with hard edges, so (3, 3) is the last red pixel and
    // (4, 3) the first green one.
    c->draw(*image, Rect(0, 0, 8, 8));
    EXPECT_EQ(bytesAt(*c, 0, 0), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(bytesAt(*c, 3, 3), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(bytesAt(*c, 4, 3), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(bytesAt(*c, 0, 4), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(bytesAt(*c, 7, 7), (std::vector<int>{255, 255, 255, 255}));

    auto smooth = bgra(8, 8);
    smooth->setInterpolationQuality(InterpolationQuality::high);
    smooth->draw(*image, Rect(0, 0, 8, 8));
    // Pixel (3, 3) touches the point where the four blocks meet, so smoothing must take some red
    // away and bring in some green.
    const auto mid = bytesAt(*smooth, 3, 3);
    EXPECT_GT(mid[1], 0);  // blended with the green neighbour
    EXPECT_LT(mid[2], 255);
}

TEST(Context, DrawingBetweenSpacesConvertsAndWithinASpaceCopies) {
    std::vector<std::uint8_t> px = {51, 51, 204, 255};  // BGRA (204, 51, 51)
    auto inP3 = Image::make(1, 1, 8, 32, 4, ColorSpace::named(colorspacename::displayP3), 8194, DataProvider::make(ns::Data(px)));
    // copy with a space keeps the bytes and only changes how they are read. That is why this image
    // draws unchanged into the sRGB context, while the P3 one with the same bytes is converted.
    auto inSRGB = inP3->copy(ColorSpace::sRGB());
    auto c = bgra(2, 1);
    c->draw(*inSRGB, Rect(0, 0, 1, 1));
    c->draw(*inP3, Rect(1, 0, 1, 1));
    EXPECT_EQ(bytesAt(*c, 0, 0), (std::vector<int>{51, 51, 204, 255}));
    const auto converted = bytesAt(*c, 1, 0);
    EXPECT_GT(converted[2], 204);  // P3's red is redder than sRGB's
    EXPECT_LT(converted[1], 51);
}

TEST(Context, TheMemoryIsCurrentAfterEveryOperation) {
    // RGBA last goes through a scratch copy; changes to memory between operations must survive.
    std::vector<std::uint8_t> memory(4 * 4 * 2, 0);
    auto c = Context::make(memory.data(), 4, 2, 8, 16, ColorSpace::sRGB(), 1);
    c->setFillColor(Color::srgb(1, 0, 0, 1));
    c->fill(Rect(0, 0, 1, 2));
    EXPECT_EQ(memory[0], 255);
    memory[3 * 4 + 3] = 77;  // the caller writes a pixel's alpha directly
    // This fill touches only the bottom-left pixel, in the second memory row. If the scratch copy
    // were kept from the earlier fill and written back, it would put 0 over the 77 in the top row.
    c->fill(Rect(0, 0, 1, 1));
    EXPECT_EQ(memory[3 * 4 + 3], 77);
    EXPECT_EQ(memory[16], 255);
}

TEST(Context, MakeImageIsASnapshot) {
    auto c = bgra(2, 2);
    c->setFillColor(Color::srgb(0, 1, 0, 1));
    c->fill(Rect(0, 0, 2, 2));
    auto image = c->makeImage();
    // Clearing after the image is made shows that the image does not share the context's memory:
    // the context reads zero while the image still has full green.
    c->clear(Rect(0, 0, 2, 2));
    EXPECT_EQ(bytesAt(*c, 0, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_FLOAT_EQ((*image->pixel(0, 0))[1], 1.0f);
    EXPECT_EQ(image->bitmapInfo(), 8194u);
    EXPECT_EQ(image->bytesPerRow(), 8u);
}

TEST(Context, ShadowsFallOffsetAndBlurred) {
    auto c = bgra(20, 20);
    // A negative height moves the shadow down, since y points up. The shape covers rows 5 to 9 and
    // the shadow rows 9 to 13, so row 12 shows shadow alone and row 14 nothing. With zero blur the
    // edge is hard.
    c->setShadow(Size{0, -4}, 0, Color::srgb(0, 0, 0, 1));
    c->setFillColor(Color::srgb(1, 1, 1, 1));
    c->fill(Rect(5, 10, 10, 5));  // rows 5...9 from the top; the shadow 4 rows lower
    EXPECT_EQ(bytesAt(*c, 10, 7), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(bytesAt(*c, 10, 12), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(bytesAt(*c, 10, 14)[3], 0);

    auto b = bgra(20, 20);
    b->setShadow(Size{0, 0}, 6, Color::srgb(0, 0, 0, 1));
    b->setFillColor(Color::srgb(1, 1, 1, 1));
    b->fill(Rect(5, 5, 10, 10));
    // The square covers rows 5 to 14, so row 3 lies two rows outside it and row 1 four. Only the
    // falloff is checked, so the exact blur curve may change without breaking this.
    const int near = bytesAt(*b, 10, 3)[3];
    const int far = bytesAt(*b, 10, 1)[3];
    EXPECT_GT(near, 0);
    EXPECT_LT(near, 255);
    EXPECT_LT(far, near);
    writePicture(*b, "CoreGraphics-shadow.png");
}

TEST(Context, RoundedRectsAndGradients) {
    auto c = bgra(40, 20);
    auto g = Gradient::make(ColorSpace::sRGB(), {Color::srgb(1, 0, 0), Color::srgb(0, 0, 1)});
    c->saveGState();
    c->addPath(Path::roundedRect(Rect(0, 0, 40, 20), 8, 8));
    // The clip sits between save and restore so that it ends with the gradient. A corner radius of
    // 8 leaves pixel (0, 0) outside the shape.
    c->clip();
    c->drawLinearGradient(*g, Point{0, 0}, Point{40, 0}, drawsBeforeStartLocation | drawsAfterEndLocation);
    c->restoreGState();
    EXPECT_EQ(bytesAt(*c, 0, 0)[3], 0);
    const auto left = bytesAt(*c, 1, 10), right = bytesAt(*c, 38, 10);
    // The centre of pixel 1 is 1.5 / 40 of the way along, so red is still about 245 and blue about
    // 10.
    EXPECT_GT(left[2], 230);
    EXPECT_LT(left[0], 25);
    EXPECT_GT(right[0], 230);
    EXPECT_EQ(right[3], 255);
    writePicture(*c, "CoreGraphics-gradient.png");
}

TEST(Context, StrokesFollowTheLineWidthUnderTheCTM) {
    auto c = bgra(10, 10);
    c->scaleBy(2, 2);
    c->setLineWidth(1);
    c->setStrokeColor(Color::srgb(0, 0, 0, 1));
    c->beginPath();
    c->move(Point{0, 2.5});
    c->addLine(Point{5, 2.5});
    // The line's centre is at device y 2.5 * 2 = 5, and its width of 1 becomes 2 pixels. Stroking
    // also uses up the current path, which the last check confirms.
    c->strokePath();  // device y 4...6: rows 4 and 5 from the top
    EXPECT_EQ(bytesAt(*c, 3, 4)[3], 255);
    EXPECT_EQ(bytesAt(*c, 3, 5)[3], 255);
    EXPECT_EQ(bytesAt(*c, 3, 3)[3], 0);
    EXPECT_EQ(bytesAt(*c, 3, 6)[3], 0);
    EXPECT_TRUE(c->isPathEmpty());
}

TEST(Context, ToneMappedDrawingCanBeMadeToFail) {
    auto c = bgra(2, 2);
    auto image = c->makeImage();
    EXPECT_TRUE(c->draw(*image, Rect(0, 0, 2, 2), ToneMapping::none));
    // The switch is static and not tied to this context, so it must be turned off again or later
    // tone-mapped draws in the process would fail too. EXPECT is used in between because ASSERT
    // would leave the test before the reset.
    Context::setToneMappedDrawingFailsForTesting(true);
    EXPECT_FALSE(c->draw(*image, Rect(0, 0, 2, 2), ToneMapping::none));
    Context::setToneMappedDrawingFailsForTesting(false);
}

TEST(Context, CairoCoverageIsFilledWithTheFillColour) {
    auto c = bgra(4, 4);
    c->setFillColor(Color::srgb(0, 1, 0, 1));
    c->setAlpha(0.5);
    // The callback sets no colour; its drawing counts only as coverage, and the context supplies
    // the green and the alpha of 0.5. Premultiplied, both bytes become about 128.
    c->drawWithCairo([](cairo_t* cr) {
        cairo_rectangle(cr, 0, 0, 2, 4);  // user space: y up
        cairo_fill(cr);
    });
    EXPECT_NEAR(bytesAt(*c, 1, 0)[1], 128, 1);
    EXPECT_NEAR(bytesAt(*c, 1, 0)[3], 128, 1);
    EXPECT_EQ(bytesAt(*c, 2, 0)[3], 0);
}

TEST(Context, FloatContextsDrawShadowsAndCairoCoverage) {
    auto space = ColorSpace::named(colorspacename::extendedSRGB);
    auto c = Context::make(nullptr, 16, 16, 16, 0, space, 0x1101);
    c->setShadow(Size{3, 0}, 0, Color::srgb(0, 0, 0, 1));
    c->setFillColor(Color::make(space, {1.25, 1, 1, 1}));
    c->drawWithCairo([](cairo_t* cr) {
        cairo_rectangle(cr, 2, 2, 4, 4);
        cairo_fill(cr);
    });
    // The square spans y 2 to 6 from the bottom, which is rows 10 to 13 from the top. It covers
    // columns 2 to 5 and its shadow columns 5 to 8, so column 8 is shadow only and column 10 is
    // empty.
    EXPECT_EQ(halvesAt(*c, 3, 12), (std::vector<float>{1.25f, 1, 1, 1}));
    EXPECT_EQ(halvesAt(*c, 8, 12), (std::vector<float>{0, 0, 0, 1}));  // shadow, 3 pixels right
    EXPECT_EQ(halvesAt(*c, 10, 12), (std::vector<float>{0, 0, 0, 0}));
}

TEST(Context, SavedStateComesBackWithRestore) {
    auto c = bgra(4, 4);
    c->setAlpha(0.5);
    c->setBlendMode(BlendMode::copy);
    c->setFillColor(Color::srgb(1, 0, 0, 1));
    c->saveGState();
    c->setAlpha(1);
    c->setBlendMode(BlendMode::multiply);
    c->setFillColor(Color::srgb(0, 1, 0, 1));
    c->translateBy(10, 10);
    c->restoreGState();
    EXPECT_EQ(c->blendMode(), BlendMode::copy);
    EXPECT_TRUE(c->ctm().isIdentity());
    EXPECT_EQ(*c->fillColor(), *Color::srgb(1, 0, 0, 1));
    // The extra restore must leave the state alone: the fill below still uses copy, red and alpha
    // 0.5, which gives 128 for red and alpha.
    c->restoreGState();  // unbalanced: ignored
    c->fill(Rect(0, 0, 4, 4));
    EXPECT_NEAR(bytesAt(*c, 0, 0)[2], 128, 1);
    EXPECT_NEAR(bytesAt(*c, 0, 0)[3], 128, 1);
}

TEST(Context, EveryRouteToMemoryGivesTheSamePicture) {
    // One scene drawn into BGRA (Cairo on the memory), RGBA (a scratch copy) and half floats
    // (coverage composited here): the pixels must agree.
    auto scene = [](Context& c) {
        c.setFillColor(Color::srgb(0.2, 0.4, 0.8, 1));
        c.fill(Rect(0, 0, 24, 24));
        c.saveGState();
        c.setShadow(Size{2, -3}, 2, Color::srgb(0, 0, 0, 0.8));
        c.setFillColor(Color::srgb(1, 0.6, 0.2, 0.75));
        c.fillEllipse(Rect(4, 8, 10, 10));
        c.restoreGState();
        c.setBlendMode(BlendMode::sourceIn);
        c.setFillColor(Color::srgb(0, 1, 0, 0.5));
        c.fill(Rect(14, 2, 8, 6));
        // The mode goes back to normal so that the stroke, and the first image drawn by the second
        // part, blend over the scene.
        c.setBlendMode(BlendMode::normal);
        c.setStrokeColor(Color::srgb(1, 1, 1, 1));
        c.setLineWidth(1.5);
        c.stroke(Rect(1.5, 1.5, 20, 20));
        c.clear(Rect(20, 20, 4, 4));
    };
    // Images, alpha, mask clips, gradients and unbounded modes take the general path.
    std::vector<std::uint8_t> px = {0, 0, 255, 255, 0, 128, 0, 128, 255, 0, 0, 255, 60, 60, 60, 60};
    auto image = Image::make(2, 2, 8, 32, 8, ColorSpace::sRGB(), 8194, DataProvider::make(ns::Data(px)));
    // The 128 gives a partly open clip, which a plain inside-or-outside clip would not exercise.
    std::vector<std::uint8_t> maskBytes = {255, 128, 0, 255};
    auto mask = Image::make(2, 2, 8, 8, 2, ColorSpace::deviceGray(), 0, DataProvider::make(ns::Data(maskBytes)));
    auto gradient = Gradient::make(ColorSpace::sRGB(), {Color::srgb(1, 1, 0, 1), Color::srgb(0, 1, 1, 0.5)});
    auto more = [&](Context& c) {
        c.setInterpolationQuality(InterpolationQuality::none);
        c.saveGState();
        c.setAlpha(0.5);
        c.draw(*image, Rect(2, 2, 8, 8));
        c.restoreGState();
        c.saveGState();
        c.clip(Rect(12, 12, 10, 10), *mask);
        c.drawLinearGradient(*gradient, Point{12, 0}, Point{22, 0}, drawsBeforeStartLocation | drawsAfterEndLocation);
        c.restoreGState();
        // The modes set from here on are not restored, which is harmless because each context is
        // used for one run only. destinationOut needs the scene as a backdrop, so this part must
        // run second.
        c.setBlendMode(BlendMode::destinationOut);
        c.fillEllipse(Rect(0, 14, 8, 8));
        c.setBlendMode(BlendMode::copy);
        c.draw(*image, Rect(16, 2, 4, 4));
    };
    auto direct = bgra(24, 24);
    auto scratch = Context::make(nullptr, 24, 24, 8, 0, ColorSpace::sRGB(), 1);
    auto floats = Context::make(nullptr, 24, 24, 16, 0, ColorSpace::sRGB(), 0x1101);
    for (auto* c : {direct.get(), scratch.get(), floats.get()}) {
        scene(*c);
        more(*c);
    }
    writePicture(*direct, "CoreGraphics-scene.png");
    int worst = 0;
    for (std::size_t y = 0; y < 24; ++y)
        for (std::size_t x = 0; x < 24; ++x) {
            const auto d = bytesAt(*direct, x, y), s = bytesAt(*scratch, x, y);
            const auto f = halvesAt(*floats, x, y);
            // The two byte formats must agree exactly once BGRA is reordered to RGBA. ASSERT stops
            // at the first bad pixel, so a broken route does not print hundreds of failures.
            ASSERT_EQ((std::vector<int>{d[2], d[1], d[0], d[3]}), s) << x << "," << y;
            for (int i = 0; i < 4; ++i) {
                // Floats are scaled to 0...255 and compared with the matching byte, where 2 - i
                // swaps red and blue. Up to 3 steps are allowed because byte contexts round after
                // each drawing operation, and those errors add up.
                const int diff = std::abs(int(std::lround(f[std::size_t(i)] * 255)) - (i < 3 ? d[std::size_t(2 - i)] : d[3]));
                EXPECT_LE(diff, 3) << "at " << x << "," << y << " channel " << i;
                worst = std::max(worst, diff);
            }
        }
    EXPECT_LE(worst, 3);
}

TEST(Context, GreyContextsTakeLuminanceAndCopyGrey) {
    auto c = Context::make(nullptr, 3, 1, 8, 0, ColorSpace::deviceGray(), 0);
    std::vector<std::uint8_t> red = {0, 0, 255, 255};
    auto redImage = Image::make(1, 1, 8, 32, 4, ColorSpace::sRGB(), 8194, DataProvider::make(ns::Data(red)));
    std::vector<std::uint8_t> grey = {77};
    auto greyImage = Image::make(1, 1, 8, 8, 1, ColorSpace::deviceGray(), 0, DataProvider::make(ns::Data(grey)));
    c->draw(*redImage, Rect(0, 0, 1, 1));
    c->draw(*greyImage, Rect(1, 0, 1, 1));
    c->setFillColor(Color::srgb(0, 1, 0, 1));
    c->fill(Rect(2, 0, 1, 1));
    // Linear luminance of sRGB red is 0.2126, of green 0.7152, encoded with gamma 2.2.
    EXPECT_NEAR(bytesAt(*c, 0, 0)[0], std::lround(std::pow(0.2126, 1 / 2.2) * 255), 1);
    // The grey image is already in the context's space, so its 77 must arrive exactly, without
    // passing through a luminance conversion. Red comes out near 126 and green near 219.
    EXPECT_EQ(bytesAt(*c, 1, 0)[0], 77);
    EXPECT_NEAR(bytesAt(*c, 2, 0)[0], std::lround(std::pow(0.7152, 1 / 2.2) * 255), 1);
}

TEST(Context, FillColoursConvertIntoTheContextSpace) {
    auto p3 = Context::make(nullptr, 2, 1, 8, 0, ColorSpace::named(colorspacename::displayP3), 8194);
    p3->setFillColor(Color::srgb(1, 0, 0, 1));
    p3->fill(Rect(0, 0, 1, 1));
    p3->setFillColor(Color::make(ColorSpace::named(colorspacename::displayP3), {1, 0, 0, 1}));
    p3->fill(Rect(1, 0, 1, 1));
    // sRGB red becomes (0.9175, 0.2003, ...) in P3, so the red byte is 234 and the green byte 51.
    // The second fill is already in P3 and must stay exactly full red.
    EXPECT_NEAR(bytesAt(*p3, 0, 0)[2], std::lround(0.9175 * 255), 1);
    EXPECT_NEAR(bytesAt(*p3, 0, 0)[1], std::lround(0.2003 * 255), 1);
    EXPECT_EQ(bytesAt(*p3, 1, 0), (std::vector<int>{0, 0, 255, 255}));
}
