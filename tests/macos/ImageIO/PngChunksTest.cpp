// PNGs that carry far more than their picture: a thousand compressed text chunks would inflate
// to gigabytes and unknown chunks can pile up. Both readers (the whole picture and the picture
// scaled while read, as for a thumbnail) skip what they do not use and give the picture.

#include "Fixtures.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An 8 x 8 picture, top half one grey and bottom half another, written by libpng with one
// compressed text chunk of `textBytes` and one unknown ancillary chunk; then each of those
// chunks is repeated `copies` times both before and after the picture's data.
ns::Data pngWithChunks(std::size_t textBytes, std::size_t copies, bool palette = false, bool linear = false)
{
    fixtures::PngWrite out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    fixtures::writeInto(png, out);
    png_set_IHDR(png, info, 8, 8, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette: entry 0 the top grey and see-through, entry 1 the bottom grey and opaque.
    png_color colours[2] = {{0x30, 0x30, 0x30}, {0xD0, 0xD0, 0xD0}};
    png_byte alphas[1] = {0};
    if (linear)
        png_set_gAMA_fixed(png, info, PNG_GAMMA_LINEAR);
    if (palette) {
        png_set_PLTE(png, info, colours, 2);
        png_set_tRNS(png, info, alphas, 1, nullptr);
    }
    std::string text(textBytes, 'a');
    png_text comment{};
    comment.compression = PNG_TEXT_COMPRESSION_zTXt;
    comment.key = const_cast<char*>("Comment");
    comment.text = text.data();
    comment.text_length = text.size();
    png_set_text(png, info, &comment, 1);
    png_unknown_chunk unknown{};
    std::memcpy(unknown.name, "prVt", 5);
    std::vector<png_byte> body(4096, 0x5A);
    unknown.data = body.data();
    unknown.size = body.size();
    unknown.location = PNG_HAVE_IHDR;
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_set_unknown_chunks(png, info, &unknown, 1);
    png_write_info(png, info);
    for (int y = 0; y < 8; ++y) {
        std::vector<png_byte> row(palette ? 8 : 24, palette ? (y < 4 ? 0 : 1) : (y < 4 ? 0x30 : 0xD0));
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);

    // The chunks as written, and the extra ones spliced in around the picture's data.
    const auto& b = out.bytes;
    std::vector<std::uint8_t> extra, result(b.begin(), b.begin() + 8);
    std::size_t at = 8;
    while (at + 12 <= b.size()) {
        const std::size_t len = std::size_t(b[at]) << 24 | std::size_t(b[at + 1]) << 16 | std::size_t(b[at + 2]) << 8 | b[at + 3];
        const std::string type(b.begin() + at + 4, b.begin() + at + 8);
        const std::vector<std::uint8_t> chunk(b.begin() + at, b.begin() + at + 12 + len);
        if (type == "zTXt" || type == "prVt")
            extra.insert(extra.end(), chunk.begin(), chunk.end());
        if (type == "IDAT" || type == "IEND")
            for (std::size_t i = 0; i < copies; ++i)
                result.insert(result.end(), extra.begin(), extra.end());
        result.insert(result.end(), chunk.begin(), chunk.end());
        at += 12 + len;
    }
    return ns::Data(result.begin(), result.end());
}

ns::Value thumbnailOptions(double maxPixelSize)
{
    ns::Value::Dictionary o;
    o[std::string(cg::imagesourceoption::createThumbnailFromImageAlways)] = ns::Value(true);
    o[std::string(cg::imagesourceoption::thumbnailMaxPixelSize)] = ns::Value(maxPixelSize);
    return ns::Value(std::move(o));
}

// Two hundred text chunks, each inflating to 4 MB, and as many unknown ones: libpng left to
// itself inflates 800 MB to throw it away.
TEST(PngChunks, TextAndUnknownChunksAreSkippedByEveryReader)
{
    const ns::Data bytes = pngWithChunks(4 << 20, 100);
    ASSERT_FALSE(bytes.empty());
    ASSERT_LT(bytes.size(), 4u << 20) << "the text compresses to a few kilobytes a chunk";
    const auto source = cg::ImageSource::make(bytes);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->count(), 1u);
    struct Read {
        const char* name;
        std::shared_ptr<cg::Image> image;
        std::size_t side;
    };
    const std::vector<Read> reads{
        {"the whole picture", source->createImageAtIndex(0), 8},
        {"scaled while read", source->createThumbnailAtIndex(0, thumbnailOptions(4)), 4},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(r.image);
        EXPECT_EQ(r.image->width(), r.side);
        EXPECT_EQ(r.image->height(), r.side);
        EXPECT_NEAR(fixtures::rgbaAt(*r.image, 0, 0)[1], 0x30, 1);
        EXPECT_NEAR(fixtures::rgbaAt(*r.image, r.side - 1, r.side - 1)[1], 0xD0, 1);
    }
}

// The chunks the picture needs beside its data stay, however many others surround them: a
// palette picture keeps its palette and its transparency on both readers.
TEST(PngChunks, ThePaletteAndTransparencySurviveTheSkipping)
{
    const auto source = cg::ImageSource::make(pngWithChunks(1 << 10, 3, true));
    ASSERT_TRUE(source);
    for (const auto& image : {source->createImageAtIndex(0), source->createThumbnailAtIndex(0, thumbnailOptions(8))}) {
        ASSERT_TRUE(image);
        EXPECT_EQ(fixtures::rgbaAt(*image, 0, 0)[3], 0);
        EXPECT_EQ(fixtures::rgbaAt(*image, 7, 7), (std::vector<std::uint8_t>{0xD0, 0xD0, 0xD0, 0xFF}));
    }
}

// The file's gamma is one of the chunks the whole-picture reader uses: linear samples come out
// in sRGB, 0x30 as 120, with text all round.
TEST(PngChunks, TheWholePictureReaderStillTakesTheFilesGamma)
{
    const auto source = cg::ImageSource::make(pngWithChunks(1 << 10, 3, false, true));
    ASSERT_TRUE(source);
    const auto image = source->createImageAtIndex(0);
    ASSERT_TRUE(image);
    EXPECT_NEAR(fixtures::rgbaAt(*image, 0, 0)[1], 120, 2);
}

std::uint32_t crc32(const std::uint8_t* p, std::size_t n)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

// A chunk a reader must understand to show the picture, which no reader here does: both refuse
// the picture, as a PNG reader must, however much else they skip.
TEST(PngChunks, AnUnknownCriticalChunkIsRefusedByEveryReader)
{
    const ns::Data plain = pngWithChunks(1 << 10, 1);
    ASSERT_FALSE(plain.empty());
    std::vector<std::uint8_t> chunk{0, 0, 0, 4, 'C', 'r', 'I', 't', 1, 2, 3, 4};
    const std::uint32_t crc = crc32(chunk.data() + 4, 8);
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(std::uint8_t(crc >> shift));
    // After the header (33 bytes with the signature), before everything else.
    ns::Data bytes(plain.begin(), plain.begin() + 33);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    bytes.insert(bytes.end(), plain.begin() + 33, plain.end());
    const auto source = cg::ImageSource::make(bytes);
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->createImageAtIndex(0));
    EXPECT_FALSE(source->createThumbnailAtIndex(0, thumbnailOptions(4)));
    // The same picture without it reads.
    EXPECT_TRUE(cg::ImageSource::make(plain)->createImageAtIndex(0));
}

} // namespace
