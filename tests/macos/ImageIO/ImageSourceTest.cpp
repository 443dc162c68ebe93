/*
 * Checks the image reader against PNG, JPEG, ICNS and HEIC bytes built in code, and against files
 * on disk. A test makes a source, reads its count, type and properties, then asks for whole images
 * or thumbnails and samples pixels away from colour edges. Whole images keep the stored
 * orientation; only thumbnails made with the transform option are turned. Broken input is mostly
 * expected to give a source that has no pictures or refuses to decode them, while empty data and
 * unreadable files give no source at all.
 */
#include "Fixtures.h"

#include "support/HostileFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Gives -1 when the key is missing or its value is not a number, so a lost property fails the
// comparison without a null being read. Fractions are cut off.
std::int64_t number(const ns::Value& props, std::string_view key) {
    const ns::Value* v = props.find(key);
    return v && v->numberAsDouble() ? std::int64_t(*v->numberAsDouble()) : -1;
}

// A size of 0 or less leaves the maximum out of the options altogether, which asks for a thumbnail
// at the picture's full size.
const ns::Value thumbnailOptions(double maxPixelSize, bool transform = true) {
    ns::Value::Dictionary d;
    d[std::string(cg::imagesourceoption::createThumbnailFromImageAlways)] = true;
    d[std::string(cg::imagesourceoption::createThumbnailWithTransform)] = transform;
    d[std::string(cg::imagesourceoption::shouldCacheImmediately)] = true;
    if (maxPixelSize > 0)
        d[std::string(cg::imagesourceoption::thumbnailMaxPixelSize)] = maxPixelSize;
    return ns::Value(std::move(d));
}

TEST(ImageSource, PngReportsItsSizeAndDecodes) {
    const ns::Data bytes = fixtures::png(fixtures::drawn(40, 30, true));
    ASSERT_FALSE(bytes.empty());
    auto source = cg::ImageSource::make(bytes);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), "public.png");
    EXPECT_EQ(source->status(), cg::ImageSourceStatus::complete);
    EXPECT_EQ(source->count(), 1u);
    EXPECT_EQ(source->primaryImageIndex(), 0u);
    const ns::Value props = source->copyPropertiesAtIndex(0);
    EXPECT_EQ(number(props, "PixelWidth"), 40);
    EXPECT_EQ(number(props, "PixelHeight"), 30);
    EXPECT_EQ(*props["HasAlpha"].boolValue(), true);
    EXPECT_EQ(*props["ColorModel"].stringValue(), "RGB");
    EXPECT_EQ(props.find("Orientation"), nullptr) << "a PNG without EXIF says nothing of orientation";
    // An index past the last picture gives a null value here and, further down, no image; neither
    // is an error that stops the caller.
    EXPECT_TRUE(source->copyPropertiesAtIndex(1).isNull());
    auto image = source->createImageAtIndex(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 40u);
    EXPECT_EQ(image->height(), 30u);
    EXPECT_EQ(image->alphaInfo(), cg::ImageAlphaInfo::last);
    EXPECT_TRUE(cg::equal(image->colorSpace(), cg::ColorSpace::sRGB()));
    // The disc covers columns 10 to 30 of 40, so columns 2 and 38 show the plain red and blue
    // halves.
    EXPECT_EQ(fixtures::rgbaAt(*image, 2, 15), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(fixtures::rgbaAt(*image, 38, 15), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    // Image rows count down from the top while the context's y axis runs up, so the strip cleared
    // at y 0 to 2 is rows 28 and 29 here.
    EXPECT_EQ(fixtures::rgbaAt(*image, 5, 29)[3], 0) << "the cleared bottom rows stay clear";
    EXPECT_FALSE(source->createImageAtIndex(1));
}

// A wallpaper picture replaced by a FIFO, a folder, a link to /dev/zero, a huge sparse file or
// an empty file gives no source, at once.
TEST(ImageSource, WhatIsNoRegularFileOfSensibleSizeGivesNoSourceWithoutBlocking) {
    corvane::test::TempDir dir;
    for (const auto& hostile : corvane::test::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        const std::string p = dir.file(std::string(hostile.name) + ".png");
        ASSERT_TRUE(hostile.make(p));
        // The result is 1 if a source was made, so an exit code of 0 below means that the file was
        // refused.
        const auto run = corvane::test::runBounded([&] { return cg::ImageSource::make(ns::URL::fileURL(p)) ? 1 : 0; });
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        // The limit is 16 MiB, which a reader that loaded the huge file before refusing it would
        // pass.
        EXPECT_LT(run.peakKilobytes, 16 * 1024);
    }
}

TEST(ImageSource, JpegDecodesToItsSizeWithOrientationAndDensity) {
    auto source = cg::ImageSource::make(fixtures::jpeg(64, 48, 6, 144));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), "public.jpeg");
    ASSERT_EQ(source->count(), 1u);
    const ns::Value props = source->copyPropertiesAtIndex(0);
    // Orientation 6 means a quarter turn, yet the properties give the stored size, 64 by 48, and
    // not the turned one.
    EXPECT_EQ(number(props, "PixelWidth"), 64);
    EXPECT_EQ(number(props, "PixelHeight"), 48);
    EXPECT_EQ(number(props, "Orientation"), 6);
    EXPECT_EQ(number(props, "DPIWidth"), 144);
    EXPECT_EQ(*props["HasAlpha"].boolValue(), false);
    auto image = source->createImageAtIndex(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 64u);
    EXPECT_EQ(image->height(), 48u);
    EXPECT_EQ(image->alphaInfo(), cg::ImageAlphaInfo::noneSkipLast);
    EXPECT_GT(fixtures::rgbaAt(*image, 4, 4)[0], 240);   // white top-left quarter
    EXPECT_LT(fixtures::rgbaAt(*image, 60, 44)[0], 15);  // black elsewhere
    // With no density asked for, the fixture leaves libjpeg's defaults, which name no unit, and
    // the reader is expected to report 72.
    EXPECT_EQ(number(cg::ImageSource::make(fixtures::jpeg(8, 8))->copyPropertiesAtIndex(0), "DPIWidth"), 72);
}

// Traced for orientation 6: the stored 80 by 40 picture is turned clockwise into 40 by 80, so the
// white quarter moves to the top right. The test then expects white at column 40 - 3 = 37, row 2,
// and black at column 2 of the same row.
TEST(ImageSource, ThumbnailsTurnUprightForEveryOrientation) {
    // The white quarter is stored top-left; where it shows after the turn tells the turn.
    struct Case {
        int orientation;
        bool whiteLeft, whiteTop;
    };
    const std::vector<Case> cases = {
        {1, true, true},  {2, false, true}, {3, false, false}, {4, true, false},
        {5, true, true},  {6, false, true}, {7, false, false}, {8, true, false},
    };
    for (const auto& c : cases) {
        auto source = cg::ImageSource::make(fixtures::jpeg(80, 40, c.orientation));
        auto thumb = source->createThumbnailAtIndex(0, thumbnailOptions(0));
        ASSERT_TRUE(thumb) << c.orientation;
        // Orientations 5 to 8 exchange the axes, so width and height change places.
        const bool swapped = c.orientation >= 5;
        EXPECT_EQ(thumb->width(), swapped ? 40u : 80u) << c.orientation;
        EXPECT_EQ(thumb->height(), swapped ? 80u : 40u) << c.orientation;
        const std::size_t x = c.whiteLeft ? 2 : thumb->width() - 3;
        const std::size_t y = c.whiteTop ? 2 : thumb->height() - 3;
        EXPECT_GT(fixtures::rgbaAt(*thumb, x, y)[0], 240) << "orientation " << c.orientation;
        // The opposite side must be black, otherwise a thumbnail that was white all over would
        // pass.
        const std::size_t ox = c.whiteLeft ? thumb->width() - 3 : 2;
        EXPECT_LT(fixtures::rgbaAt(*thumb, ox, y)[0], 15) << "orientation " << c.orientation;
        // Without the transform the picture stays as stored.
        auto raw = source->createThumbnailAtIndex(0, thumbnailOptions(0, false));
        EXPECT_EQ(raw->width(), 80u);
    }
}

TEST(ImageSource, ThumbnailsFitTheMaximumPixelSizeAndNeverGrow) {
    struct Case {
        double maxPixelSize;
        std::size_t width, height;
    };
    // The longest side is held to the maximum and the other follows the 4:3 shape. 100 gives 100
    // by 75; 133.7 loses its fraction and gives 133 by 100; 1 would make the height 0.75, but no
    // side may drop to 0. 1000 is above the stored 400, so nothing grows, and 0 sets no maximum.
    const std::vector<Case> cases = {
        {100, 100, 75}, {400, 400, 300}, {1000, 400, 300}, {1, 1, 1}, {0, 400, 300}, {133.7, 133, 100},
    };
    auto jpegSource = cg::ImageSource::make(fixtures::jpeg(400, 300));
    auto pngSource = cg::ImageSource::make(fixtures::png(fixtures::drawn(400, 300, true)));
    for (const auto& source : {jpegSource, pngSource})
        for (const auto& c : cases) {
            auto thumb = source->createThumbnailAtIndex(0, thumbnailOptions(c.maxPixelSize));
            ASSERT_TRUE(thumb) << c.maxPixelSize;
            EXPECT_EQ(thumb->width(), c.width) << source->type() << " " << c.maxPixelSize;
            EXPECT_EQ(thumb->height(), c.height) << source->type() << " " << c.maxPixelSize;
        }
    // An opaque picture gives an opaque thumbnail; one with alpha a premultiplied one.
    auto opaque = jpegSource->createThumbnailAtIndex(0, thumbnailOptions(100));
    EXPECT_EQ(opaque->alphaInfo(), cg::ImageAlphaInfo::noneSkipLast);
    auto clear = pngSource->createThumbnailAtIndex(0, thumbnailOptions(100));
    EXPECT_EQ(clear->alphaInfo(), cg::ImageAlphaInfo::premultipliedLast);
    // Averaged down, the halves keep their colours.
    EXPECT_EQ(fixtures::rgbaAt(*clear, 5, 40), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    // In the 100 by 75 thumbnail the disc lies between columns 25 and 75, so columns 5 and 95 are
    // free of it and must match exactly.
    EXPECT_EQ(fixtures::rgbaAt(*clear, 95, 40), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    // Without "from image" options there is no embedded thumbnail to give.
    EXPECT_FALSE(jpegSource->createThumbnailAtIndex(0, {}));
    // The source holds one picture, so index 3 is out of range even with valid options.
    EXPECT_FALSE(jpegSource->createThumbnailAtIndex(3, thumbnailOptions(10)));
}

TEST(ImageSource, IcnsGivesItsPngMembersAndSkipsOlderKinds) {
    const ns::Data small = fixtures::png(fixtures::drawn(32, 32, true));
    const ns::Data large = fixtures::png(fixtures::drawn(64, 64, false));
    const ns::Data jpeg2000 = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    const ns::Data rle(200, 0x7F);
    // Only the ic11 and ic12 members hold PNG data. The other three are left out of the count and
    // do not use up an index, so the 32 pixel picture is index 0 and the 64 pixel one is index 1.
    const ns::Data bytes = fixtures::icns({{"is32", rle}, {"ic11", small}, {"ic09", jpeg2000}, {"ic12", large}, {"s8mk", rle}});
    auto source = cg::ImageSource::make(bytes);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), "com.apple.icns");
    ASSERT_EQ(source->count(), 2u);
    EXPECT_EQ(source->primaryImageIndex(), 1u) << "the largest picture is the primary one";
    EXPECT_EQ(number(source->copyPropertiesAtIndex(0), "PixelWidth"), 32);
    auto image = source->createImageAtIndex(source->primaryImageIndex());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 64u);
    EXPECT_EQ(fixtures::rgbaAt(*image, 60, 30), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    // Index 0 is the smaller picture, so this also shows that a member other than the primary one
    // can be scaled, here from 32 to 16.
    auto thumb = source->createThumbnailAtIndex(0, thumbnailOptions(16));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 16u);
}

TEST(ImageSource, MalformedFilesFailWithoutCrashing) {
    const ns::Data goodPng = fixtures::png(fixtures::drawn(50, 50, true));
    const ns::Data goodJpeg = fixtures::jpeg(50, 50);
    // The length is capped at the size of the data, so a cut can't run past the end.
    auto cut = [](const ns::Data& d, std::size_t n) { return ns::Data(d.begin(), d.begin() + std::ptrdiff_t(std::min(n, d.size()))); };
    // Changes every seventh byte starting at `from`, which leaves the bytes before it whole. The
    // data is taken by value, so the good file stays intact for the other cases.
    auto flipped = [](ns::Data d, std::size_t from) {
        for (std::size_t i = from; i < d.size(); i += 7)
            d[i] ^= 0x5A;
        return d;
    };
    ns::Data hugePng = goodPng;
    // The width follows the 8 byte signature and the chunk's 4 byte length and 4 byte type, high
    // byte first. Changing its first byte turns 50 into 0x7F000032, over two thousand million
    // pixels.
    hugePng[16] = 0x7F;  // IHDR width far beyond any sane size
    ns::Data badIcns = fixtures::icns({{"ic11", goodPng}});
    // Byte 12 is the high byte of the first member's length, after the 8 byte file header and the
    // 4 byte member type.
    badIcns[12] = 0x7F;  // the member claims to run past the file
    // 40 bytes keep the file header, the member header and the first 24 bytes of the PNG, while
    // both stored lengths still describe the full file.
    ns::Data shortIcns = cut(fixtures::icns({{"ic11", goodPng}}), 40);
    struct Case {
        const char* name;
        ns::Data bytes;
    };
    const std::vector<Case> cases = {
        {"png signature only", cut(goodPng, 8)},
        {"png header only", cut(goodPng, 40)},
        {"png cut in its data", cut(goodPng, goodPng.size() / 2)},
        {"png with flipped data", flipped(goodPng, 60)},
        {"png of huge size", hugePng},
        {"jpeg start only", cut(goodJpeg, 3)},
        {"jpeg cut in its data", cut(goodJpeg, goodJpeg.size() / 2)},
        {"jpeg header cut", cut(goodJpeg, 30)},
        {"jpeg with flipped data", flipped(goodJpeg, 200)},
        {"icns with a member past its end", badIcns},
        {"icns cut", shortIcns},
        {"icns header only", {'i', 'c', 'n', 's', 0, 0, 0, 8}},
        {"garbage", ns::Data(300, 0xAB)},
        {"one byte", ns::Data(1, 0x89)},
    };
    for (const auto& c : cases) {
        auto source = cg::ImageSource::make(c.bytes);
        // Bytes that can't be read still give a source; what is wrong shows in its count and
        // status.
        ASSERT_TRUE(source) << c.name;
        // Goes one past the last index, so the out-of-range path runs for each case and the body
        // runs even when there are no pictures.
        for (std::size_t i = 0; i < source->count() + 1; ++i) {
            auto image = source->createImageAtIndex(i);
            auto thumb = source->createThumbnailAtIndex(i, thumbnailOptions(20));
            if (image) {
                EXPECT_GT(image->width(), 0u) << c.name;
                // Asking for the last row shows that an image which was made has its full height
                // in memory.
                EXPECT_TRUE(image->row(image->height() - 1)) << c.name;
            }
            (void)thumb;
        }
        if (source->count() == 0) {
            // A source without pictures must not claim to be complete, since its status is what
            // tells a caller that the file was bad.
            EXPECT_NE(source->status(), cg::ImageSourceStatus::complete) << c.name;
        }
    }
    // The cut PNG keeps its header but its image is a failure.
    auto truncated = cg::ImageSource::make(cut(goodPng, goodPng.size() / 2));
    // The header alone is enough to list the picture, so a count of 1 does not promise that it
    // decodes.
    ASSERT_EQ(truncated->count(), 1u);
    EXPECT_FALSE(truncated->createImageAtIndex(0));
    EXPECT_FALSE(truncated->createThumbnailAtIndex(0, thumbnailOptions(10)));
    // In contrast to the cut file, an absurd size is refused while the header is read, so the
    // picture is not even listed.
    EXPECT_EQ(cg::ImageSource::make(hugePng)->count(), 0u);
    EXPECT_EQ(cg::ImageSource::make(ns::Data(300, 0xAB))->status(), cg::ImageSourceStatus::unknownType);
    EXPECT_FALSE(cg::ImageSource::make(ns::Data{}));
}

TEST(ImageSource, HeicWithoutPicturesIsRecognisedAndFails) {
    // This is a single file type box whose stated length, 24, is the whole file. It is enough to
    // name the type, but no picture follows.
    ns::Data heic = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    auto source = cg::ImageSource::make(heic);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), "public.heic");
    EXPECT_EQ(source->count(), 0u);
    EXPECT_NE(source->status(), cg::ImageSourceStatus::complete);
}

TEST(ImageSource, GreyPngStaysGrey) {
    auto ctx = cg::Context::make(nullptr, 10, 10, 8, 0, cg::ColorSpace::deviceGray(), cg::bitmapinfo::make(cg::ImageAlphaInfo::none));
    ASSERT_TRUE(ctx);
    ctx->setGrayFillColor(0.5, 1);
    ctx->fill(cg::Rect(0, 0, 10, 10));
    auto source = cg::ImageSource::make(fixtures::png(ctx->makeImage()));
    ASSERT_EQ(source->count(), 1u);
    EXPECT_EQ(*source->copyPropertiesAtIndex(0)["ColorModel"].stringValue(), "Gray");
    auto image = source->createImageAtIndex(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->colorSpace()->model(), cg::ColorSpaceModel::monochrome);
    EXPECT_EQ(image->bitsPerPixel(), 8u);
    // At 8 bits a pixel, byte 3 of a row is the pixel in column 3. It is compared with the drawn
    // image and not with a fixed number, so the test does not depend on how 0.5 is rounded.
    EXPECT_EQ(image->row(3)[3], ctx->makeImage()->row(3)[3]);
}

TEST(ImageSource, FilesAreReadFromAURLAndMissingOnesGiveNothing) {
    const std::string path = std::string(CORVANE_BINARY_DIR) + "/imageio-source-test.jpg";
    const ns::Data bytes = fixtures::jpeg(12, 10);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    auto source = cg::ImageSource::make(ns::URL::fileURL(path));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->count(), 1u);
    // The file size is a property of the source as a whole, so it is asked for without an index.
    EXPECT_EQ(number(source->copyProperties(), "FileSize"), std::int64_t(bytes.size()));
    std::remove(path.c_str());
    // The same path is tried again once the file is gone, so the missing file is the only
    // difference from the call that worked.
    EXPECT_FALSE(cg::ImageSource::make(ns::URL::fileURL(path)));
}

} // namespace
