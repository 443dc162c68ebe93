// HEIC items that declare one size and make libheif decode another (a grid whose canvas is far
// larger than the item, a coded picture larger than its item) are refused before libheif takes
// the memory, and the side bound sits where the reader says it does.

#include "HeicFixture.h"
#include "ImageIO/Codecs.h"
#include "ImageIO/ImageSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

ns::Data corpusFile(const std::string& name) {
    ns::Data out;
    const std::string path = std::string(CORVANE_SOURCE_DIR) + "/tests/macos/ImageIO/fuzz-corpus/source/" + name;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

} // namespace

// Files the fuzzer stopped on: whatever a source makes of them is no larger than the item says.
TEST(HeifBounds, HostileFilesGiveNoImageLargerThanDeclared) {
    for (const char* name : {"grid-canvas-past-its-size.heic", "text-chunks-many-2x2.png"}) {
        SCOPED_TRACE(name);
        const ns::Data bytes = corpusFile(name);
        ASSERT_FALSE(bytes.empty());
        auto source = cg::ImageSource::make(bytes);
        if (!source)
            continue;
        for (std::size_t i = 0; i < source->count(); ++i) {
            const ns::Value props = source->copyPropertiesAtIndex(i);
            if (auto image = source->createImageAtIndex(i)) {
                EXPECT_LE(double(image->width()), *props.find("PixelWidth")->numberAsDouble());
                EXPECT_LE(double(image->height()), *props.find("PixelHeight")->numberAsDouble());
            }
        }
    }
}

#ifdef CORVANE_HAVE_HEIF
// The grid item says 2048×8 but its grid asks for a 29801×27759 canvas: refused, whole and as a
// thumbnail, while the file's honest 8×8 grid still decodes.
TEST(HeifBounds, AGridWhoseCanvasPassesItsItemIsRefused) {
    const ns::Data bytes = corpusFile("grid-canvas-past-its-size.heic");
    std::size_t primary = 0;
    const auto frames = cg::imageio::probeHeif(bytes, &primary);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].width, 8u);
    const auto honest = cg::imageio::decodeHeif(bytes, frames[0].itemID);
    ASSERT_TRUE(honest);
    EXPECT_EQ(honest->width, 8u);
    EXPECT_EQ(honest->height, 8u);
    EXPECT_EQ(frames[1].width, 2048u);
    EXPECT_EQ(frames[1].height, 8u);
    EXPECT_FALSE(cg::imageio::decodeHeif(bytes, frames[1].itemID));
    EXPECT_FALSE(cg::imageio::decodeHeif(bytes, frames[1].itemID, 16, 16));
}

// The item's ispe rewritten: one smaller than the 64×64 coded picture is listed at that size but
// refused, one with a side of 0 is not listed; the untouched file decodes.
TEST(HeifBounds, ACodedPictureLargerThanItsItemIsRefused) {
    const ns::Data honest = fixtures::heic({{64, 64, {10, 200, 10}}}, 0, "");
    if (honest.empty())
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    const std::string ispe = "ispe";
    const auto at = std::search(honest.begin(), honest.end(), ispe.begin(), ispe.end());
    ASSERT_NE(at, honest.end());
    const std::size_t body = std::size_t(at - honest.begin()) + 4 + 4;  // past the version and flags
    ASSERT_EQ(honest[body + 3], 64);
    ASSERT_EQ(honest[body + 7], 64);
    std::uint32_t itemID = 0;
    struct Case {
        std::uint8_t width, height;
        bool listed, decodes;
    };
    for (const Case& c : std::vector<Case>{{64, 64, true, true}, {8, 8, true, false}, {8, 64, true, false},
                                           {0, 64, false, false}}) {
        SCOPED_TRACE(testing::Message() << int(c.width) << "x" << int(c.height));
        ns::Data bytes = honest;
        bytes[body + 3] = c.width, bytes[body + 7] = c.height;
        const auto frames = cg::imageio::probeHeif(bytes, nullptr);
        ASSERT_EQ(frames.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(frames[0].width, c.width);
            EXPECT_EQ(frames[0].height, c.height);
            itemID = frames[0].itemID;
        }
        const auto image = cg::imageio::decodeHeif(bytes, itemID);
        EXPECT_EQ(image.has_value(), c.decodes);
        if (image) {
            EXPECT_EQ(image->width, 64u);
            EXPECT_EQ(image->height, 64u);
        }
        const auto thumbnail = cg::imageio::decodeHeif(bytes, itemID, 4, 4);
        EXPECT_EQ(thumbnail.has_value(), c.decodes);
    }
}

// Up to 8192 on the longest side a picture is listed and decoded; one more and it is not listed.
TEST(HeifBounds, TheLongestSideIsBoundedAt8192) {
    for (const auto& [width, listed] : {std::pair{8192, true}, std::pair{8193, false}}) {
        SCOPED_TRACE(width);
        const ns::Data bytes = fixtures::heic({{width, 64, {90, 90, 200}}}, 0, "");
        if (bytes.empty())
            GTEST_SKIP() << "libheif has no HEVC encoder here";
        const auto frames = cg::imageio::probeHeif(bytes, nullptr);
        ASSERT_EQ(frames.size(), listed ? 1u : 0u);
        if (listed) {
            const auto image = cg::imageio::decodeHeif(bytes, frames[0].itemID, 64, 1);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->width, 64u);
        }
    }
}
#endif
