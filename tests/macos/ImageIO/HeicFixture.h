/*
 * Encodes each picture into one libheif context and keeps the handles, so that the XMP packet and
 * the primary mark can be attached once all are encoded. The finished context goes through a
 * temporary file, whose bytes are read back as the result. Handles, encoder and context are
 * released only after that.
 */
#pragma once
// HEIC files made by code with libheif's encoder: solid pictures of chosen sizes and colours,
// one of them primary, an XMP packet on the first. Empty when the build has no HEVC encoder.

#ifdef CORVANE_HAVE_HEIF

#include "Foundation/Value.h"

#include <libheif/heif.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fixtures {

struct HeicPicture {
    int width = 0, height = 0;
    std::array<std::uint8_t, 3> rgb{};
};

inline ns::Data heic(const std::vector<HeicPicture>& pictures, std::size_t primary, const std::string& xmp)
{
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    // The caller sees a missing HEVC encoder only as empty data, so a test has to check for it and
    // skip.
    if (heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(ctx);
        return {};
    }
    heif_encoder_set_lossy_quality(encoder, 90);
    std::vector<heif_image_handle*> handles(pictures.size(), nullptr);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const auto& picture = pictures[i];
        heif_image* img = nullptr;
        heif_image_create(picture.width, picture.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
        heif_image_add_plane(img, heif_channel_interleaved, picture.width, picture.height, 8);
        int stride = 0;
        std::uint8_t* p = heif_image_get_plane(img, heif_channel_interleaved, &stride);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                // Rows may be padded, so they are stepped by the stride libheif reports and not by
                // width * 3. With a stride of 192, pixel (2, 1) starts at byte 192 + 6 = 198.
                std::uint8_t* px = p + y * stride + x * 3;
                px[0] = picture.rgb[0], px[1] = picture.rgb[1], px[2] = picture.rgb[2];
            }
        heif_context_encode_image(ctx, img, encoder, nullptr, &handles[i]);
        heif_image_release(img);
    }
    if (!xmp.empty() && !handles.empty())
        heif_context_add_XMP_metadata(ctx, handles[0], xmp.data(), int(xmp.size()));
    // An index past the last picture sets no primary here and leaves the choice to libheif.
    if (primary < handles.size())
        heif_context_set_primary_image(ctx, handles[primary]);
    char path[] = "/tmp/corvane-heic-XXXXXX";
    const int fd = mkstemp(path);
    ns::Data out;
    if (fd >= 0) {
        // Only the unique name is needed, because libheif opens the path itself.
        close(fd);
        heif_context_write_to_file(ctx, path);
        if (FILE* f = std::fopen(path, "rb")) {
            std::uint8_t buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                out.insert(out.end(), buf, buf + n);
            std::fclose(f);
        }
        std::remove(path);
    }
    for (auto* h : handles)
        heif_image_handle_release(h);
    heif_encoder_release(encoder);
    heif_context_free(ctx);
    return out;
}

} // namespace fixtures

#endif
