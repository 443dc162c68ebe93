#include "Fixtures.h"

#include <gtest/gtest.h>

#ifdef CORVANE_HAVE_HEIF
#include <libheif/heif.h>

// The HEVC encoder that makes the fixtures keeps two buffers for good; the reader under test
// never uses it.
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
    return "leak:libx265.so\nleak:libfontconfig.so\n";
}
#endif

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
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(ctx);
        return {};
    }
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image_handle* handles[2] = {};
    const int sizes[2][2] = {{64, 48}, {32, 32}};
    for (int i = 0; i < 2; ++i) {
        heif_image* img = nullptr;
        heif_image_create(sizes[i][0], sizes[i][1], heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
        heif_image_add_plane(img, heif_channel_interleaved, sizes[i][0], sizes[i][1], 8);
        int stride = 0;
        std::uint8_t* p = heif_image_get_plane(img, heif_channel_interleaved, &stride);
        for (int y = 0; y < sizes[i][1]; ++y)
            for (int x = 0; x < sizes[i][0]; ++x) {
                std::uint8_t* px = p + y * stride + x * 3;
                px[0] = i == 0 ? 230 : 20, px[1] = 20, px[2] = i == 0 ? 20 : 230;
            }
        heif_context_encode_image(ctx, img, encoder, nullptr, &handles[i]);
        heif_image_release(img);
    }
    heif_context_add_XMP_metadata(ctx, handles[0], packet.data(), int(packet.size()));
    heif_context_set_primary_image(ctx, handles[1]);
    const std::string path = std::string(CORVANE_BINARY_DIR) + "/imageio-test.heic";
    heif_context_write_to_file(ctx, path.c_str());
    for (auto* h : handles)
        heif_image_handle_release(h);
    heif_encoder_release(encoder);
    heif_context_free(ctx);
    FILE* f = std::fopen(path.c_str(), "rb");
    ns::Data out;
    if (f) {
        std::uint8_t buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    std::remove(path.c_str());
    return out;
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
    EXPECT_NEAR(red[0], 230, 12);
    EXPECT_NEAR(red[2], 20, 12);
    auto second = source->createThumbnailAtIndex(1, [] {
        ns::Value::Dictionary d;
        d["kCGImageSourceCreateThumbnailFromImageAlways"] = true;
        d["kCGImageSourceThumbnailMaxPixelSize"] = 16;
        return ns::Value(d);
    }());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->width(), 16u);
    EXPECT_NEAR(fixtures::rgbaAt(*second, 8, 8)[2], 230, 12);
    auto meta = source->copyMetadataAtIndex(0);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->copyStringValue("apple_desktop:apr"), "YnBsaXN0MDA=");
    EXPECT_FALSE(source->copyMetadataAtIndex(1));
    // Cut short, the container gives nothing rather than a crash.
    auto cut = cg::ImageSource::make(ns::Data(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2)));
    for (std::size_t i = 0; i < cut->count(); ++i)
        (void)cut->createImageAtIndex(i);
}

#endif

} // namespace
