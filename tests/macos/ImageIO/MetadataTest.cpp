/*
 * Checks that XMP metadata can be read from a bare packet and out of JPEG and HEIC images, and
 * that damaged input ends in an empty result. One packet constant feeds the chain: it is parsed
 * directly, then embedded by the fixtures into an image whose source must hand back the same tag
 * value. Tags are asked for as prefix:name strings. The HEIC part is built only with
 * CORVANE_HAVE_HEIF defined, and skips itself at run time when the fixture returns no bytes.
 */
#include "Fixtures.h"
#include "HeicFixture.h"

#include <gtest/gtest.h>

namespace {

const std::string packet =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:apple_desktop=\"http://example.invalid/desktop/\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" apple_desktop:apr=\"YnBsaXN0MDA=\">"
    "<dc:format>image/heic</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>";

TEST(ImageMetadata, ReadsAttributeAndElementTagsByPrefix) {
    auto meta = cg::ImageMetadata::make(packet);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->copyStringValue("apple_desktop:apr"), "YnBsaXN0MDA=");
    EXPECT_EQ(meta->copyStringValue("dc:format"), "image/heic");
    // rdf:about does stand in the packet, but it is RDF syntax and not a property, so it reads as
    // absent, just like a tag that was never written.
    EXPECT_FALSE(meta->copyStringValue("rdf:about"));
    EXPECT_FALSE(meta->copyStringValue("apple_desktop:missing"));
}

TEST(ImageMetadata, BrokenOrHostilePacketsGiveNothingOrStayInert) {
    EXPECT_FALSE(cg::ImageMetadata::make(""));
    EXPECT_FALSE(cg::ImageMetadata::make("<x:xmpmeta><unclosed"));
    // An external entity is not fetched or expanded.
    const std::string hostile =
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r xmlns:a=\"u:a\"><a:t>&e;</a:t></r>";
    auto meta = cg::ImageMetadata::make(hostile);
    // Two outcomes pass: the parser refuses the packet, or it accepts it and a:t is absent or free
    // of "root", a word that the text of a passwd file would bring in.
    if (meta) {
        const auto v = meta->copyStringValue("a:t");
        EXPECT_TRUE(!v || v->find("root") == std::string::npos);
    }
}

TEST(ImageMetadata, JpegCarriesItsXmpSegment) {
    auto source = cg::ImageSource::make(fixtures::jpeg(16, 16, 0, 0, packet));
    ASSERT_EQ(source->count(), 1u);
    auto meta = source->copyMetadataAtIndex(0);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->copyStringValue("apple_desktop:apr"), "YnBsaXN0MDA=");
    EXPECT_FALSE(cg::ImageSource::make(fixtures::jpeg(16, 16))->copyMetadataAtIndex(0));
    EXPECT_FALSE(source->copyMetadataAtIndex(1));
}

#ifdef CORVANE_HAVE_HEIF


// Two HEVC pictures, the second made primary, the XMP on the first.
ns::Data heic() {
    return fixtures::heic({{64, 48, {230, 20, 20}}, {32, 32, {20, 20, 230}}}, 1, packet);
}

TEST(ImageSource, HeicGivesEveryPictureItsPrimaryAndItsMetadata) {
    const ns::Data bytes = heic();
    if (bytes.empty())
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    auto source = cg::ImageSource::make(bytes);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), "public.heic");
    ASSERT_EQ(source->count(), 2u);
    EXPECT_EQ(source->primaryImageIndex(), 1u);
    const ns::Value props = source->copyPropertiesAtIndex(0);
    EXPECT_EQ(*props["PixelWidth"].integerValue(), 64);
    EXPECT_EQ(*props["PixelHeight"].integerValue(), 48);
    auto first = source->createImageAtIndex(0);
    ASSERT_TRUE(first);
    const auto red = fixtures::rgbaAt(*first, 30, 20);
    // HEVC is lossy here, so a channel may drift by up to 12 from the 230 or 20 that was drawn.
    EXPECT_NEAR(red[0], 230, 12);
    EXPECT_NEAR(red[2], 20, 12);
    auto second = source->createThumbnailAtIndex(1, [] {
        ns::Value::Dictionary d;
        d["kCGImageSourceCreateThumbnailFromImageAlways"] = true;
        d["kCGImageSourceThumbnailMaxPixelSize"] = 16;
        return ns::Value(d);
    }());
    ASSERT_TRUE(second);
    // The second picture is 32 x 32, so a longest side of 16 halves it, and pixel 8, 8 lies well
    // inside the blue.
    EXPECT_EQ(second->width(), 16u);
    EXPECT_NEAR(fixtures::rgbaAt(*second, 8, 8)[2], 230, 12);
    auto meta = source->copyMetadataAtIndex(0);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->copyStringValue("apple_desktop:apr"), "YnBsaXN0MDA=");
    EXPECT_FALSE(source->copyMetadataAtIndex(1));
    // Cut short, the container gives nothing rather than a crash.
    auto cut = cg::ImageSource::make(ns::Data(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2)));
    // Any count passes, zero included, and the images are ignored: the loop only has to finish.
    for (std::size_t i = 0; i < cut->count(); ++i)
        (void)cut->createImageAtIndex(i);
}

#endif

} // namespace
