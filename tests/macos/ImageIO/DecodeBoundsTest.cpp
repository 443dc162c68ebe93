// Thumbnails of pictures far larger than the thumbnail: the memory a decode takes follows the
// size asked for, not the picture's (counted as the bytes this program allocates while the
// thumbnail is made), and scaling while reading gives the pixels a whole decode would.

#include "Fixtures.h"
#include "HeicFixture.h"
#include "ImageIO/Codecs.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <png.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The replacement pair below is malloc and free on both sides, which GCC cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// The heap this program holds, counted while a test asks for it: the largest rise above where
// counting began.
std::atomic<bool> counting{false};
std::atomic<long long> live{0}, peak{0};

void counted(void* p, long long sign) {
    if (!p || !counting.load(std::memory_order_relaxed))
        return;
    const long long now = live.fetch_add(sign * static_cast<long long>(malloc_usable_size(p))) +
                          sign * static_cast<long long>(malloc_usable_size(p));
    long long high = peak.load();
    while (now > high && !peak.compare_exchange_weak(high, now)) {
    }
}

} // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    counted(p, 1);
    return p;
}
void operator delete(void* p) noexcept {
    counted(p, -1);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// The most the program's heap rose by while `body` ran.
template <class Body>
long long peakRise(Body&& body) {
    live = 0;
    peak = 0;
    counting = true;
    body();
    counting = false;
    return peak.load();
}

ns::Value thumbnailOptions(double maxPixelSize) {
    ns::Value::Dictionary o;
    o[std::string(cg::imagesourceoption::createThumbnailFromImageAlways)] = ns::Value(true);
    o[std::string(cg::imagesourceoption::thumbnailMaxPixelSize)] = ns::Value(maxPixelSize);
    return ns::Value(std::move(o));
}

} // namespace

// The side of 11585 keeps the pixel count just inside the reader's limit; a whole decode
// would hold 400 to 540 MB.
TEST(ImageSourceBounds, AHugePictureBecomesAThumbnailInMemoryOfTheThumbnailsSize) {
#if defined(__SANITIZE_THREAD__)
    // Single-threaded, and too slow under ThreadSanitizer's instrumented allocator; the plain and
    // AddressSanitizer runs measure it.
    GTEST_SKIP() << "too slow under ThreadSanitizer";
#endif
    struct Case {
        const char* name;
        ns::Data bytes;
        std::size_t thumbnail;
        long long sums;  // bytes of running sums beside the thumbnail
        std::uint8_t top, bottom;  // premultiplied
    };
    const std::vector<Case> cases = {
        {"flat PNG", fixtures::flatPng(11585, 11585, false, false, 0x20, 0xC0), 3024, 0, 0x20, 0xC0},
        // Interlaced pixels come in seven passes, so the whole thumbnail is summed in floats.
        {"interlaced PNG with alpha", fixtures::flatPng(6000, 6000, true, true, 0xFF, 0x40), 1000, 1000 * 1000 * 16, 0xFF, 0x10},
        // libjpeg scales by 8 at most: 512 × 512 before the averaging down to 64.
        {"JPEG beyond its decoder's scaling", fixtures::jpeg(4096, 4096), 64, 0, 0xFF, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const auto source = cg::ImageSource::make(c.bytes);
        ASSERT_TRUE(source);
        ASSERT_EQ(source->count(), 1u);
        std::shared_ptr<cg::Image> thumbnail;
        const long long rise = peakRise([&] { thumbnail = source->createThumbnailAtIndex(0, thumbnailOptions(double(c.thumbnail))); });
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->width(), c.thumbnail);
        EXPECT_EQ(thumbnail->height(), c.thumbnail);
        const long long pictureBytes = static_cast<long long>(c.thumbnail * c.thumbnail * 4);
        EXPECT_LE(rise, pictureBytes + c.sums + pictureBytes / 8 + (256 << 10)) << "the thumbnail holds " << pictureBytes;
        const auto high = fixtures::rgbaAt(*thumbnail, c.thumbnail / 4, c.thumbnail / 8);
        const auto low = fixtures::rgbaAt(*thumbnail, c.thumbnail - 2, c.thumbnail - 2);
        EXPECT_NEAR(high[2], c.top, 2);
        EXPECT_NEAR(low[2], c.bottom, 2);
    }
}

// Rows averaged as they are read equal the whole picture averaged afterwards; interlaced
// pictures, summed in another order, come within a step.
TEST(ImageSourceBounds, ScalingWhileReadingGivesTheWholeDecodesPixels) {
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "progressive rows");
        // Drawn with alpha: halves, a translucent disc, two clear rows.
        const auto image = fixtures::drawn(301, 203, true);
        ns::Data bytes = fixtures::png(image);
        if (interlaced) {
            // Same pixels, written interlaced through libpng.
            const auto whole = cg::imageio::decodePng(bytes);
            ASSERT_TRUE(whole);
            fixtures::PngWrite out;
            png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            png_infop info = png_create_info_struct(png);
            fixtures::writeInto(png, out);
            png_set_IHDR(png, info, 301, 203, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                         PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            std::vector<png_bytep> rows(203);
            for (std::size_t y = 0; y < 203; ++y)
                rows[y] = const_cast<png_bytep>(&whole->pixels[y * 301 * 4]);
            png_write_image(png, rows.data());
            png_write_end(png, nullptr);
            png_destroy_write_struct(&png, &info);
            bytes.assign(out.bytes.begin(), out.bytes.end());
        }
        const auto whole = cg::imageio::decodePng(bytes);
        ASSERT_TRUE(whole);
        for (const auto& [w, h] : std::vector<std::pair<std::size_t, std::size_t>>{{77, 51}, {301, 203}, {1, 1}, {300, 7}}) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
            const auto want = cg::imageio::resample(*whole, w, h);
            const auto got = cg::imageio::decodePngScaled(bytes, w, h);
            ASSERT_TRUE(got);
            ASSERT_EQ(got->width, w);
            ASSERT_EQ(got->height, h);
            EXPECT_EQ(got->kind, want.kind);
            EXPECT_TRUE(got->premultiplied);
            ASSERT_EQ(got->pixels.size(), want.pixels.size());
            int worst = 0;
            for (std::size_t i = 0; i < want.pixels.size(); ++i)
                worst = std::max(worst, std::abs(int(got->pixels[i]) - int(want.pixels[i])));
            EXPECT_LE(worst, interlaced ? 1 : 0);
        }
    }
    // Cut short, a picture read row by row is refused, not half made.
    ns::Data cut = fixtures::png(fixtures::drawn(301, 203, true));
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(cg::imageio::decodePngScaled(cut, 50, 50));
}

#ifdef CORVANE_HAVE_HEIF
// libheif decodes whole; a thumbnail is then averaged straight from its picture, with the
// pixels the whole bitmap would give.
TEST(ImageSourceBounds, AHeicThumbnailIsAveragedStraightFromLibheifsPicture) {
    const ns::Data bytes = fixtures::heic({{300, 200, {200, 40, 40}}}, 0, "");
    if (bytes.empty())
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    std::size_t primary = 0;
    const auto frames = cg::imageio::probeHeif(bytes, &primary);
    ASSERT_EQ(frames.size(), 1u);
    const auto whole = cg::imageio::decodeHeif(bytes, frames[0].itemID);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width, 300u);
    const auto want = cg::imageio::resample(*whole, 77, 51);
    const auto got = cg::imageio::decodeHeif(bytes, frames[0].itemID, 77, 51);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->width, 77u);
    EXPECT_EQ(got->height, 51u);
    EXPECT_EQ(got->pixels, want.pixels);
}
#endif
