#pragma once
// Pictures made by code for the ImageIO tests: drawn images, PNG bytes through our own
// destination, JPEG bytes with chosen EXIF orientation and density through libjpeg, and ICNS
// containers assembled by hand, and huge flat PNGs written cheaply through libpng.

#include "CoreGraphics/CoreGraphics.h"
#include "ImageIO/ImageIO.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <vector>

namespace fixtures {

struct PngWrite {
    std::vector<std::uint8_t> bytes;
};

// Sends what libpng writes into `out`.
inline void writeInto(png_structp png, PngWrite& out) {
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<PngWrite*>(png_get_io_ptr(p));
            o->bytes.insert(o->bytes.end(), data, data + n);
        },
        nullptr);
}

// A PNG of two flat halves (top `top`, bottom `bottom`, every channel the same byte), made
// cheaply however large: run-length compression of constant rows.
inline ns::Data flatPng(std::size_t w, std::size_t h, bool alpha, bool interlaced, std::uint8_t top, std::uint8_t bottom) {
    PngWrite out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    writeInto(png, out);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_strategy(png, 3);  // Z_RLE
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    const std::size_t channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> upper(w * channels, top), lower(w * channels, bottom);
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (std::size_t y = 0; y < h; ++y)
            png_write_row(png, (y < h / 2 ? upper : lower).data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return ns::Data(out.bytes.begin(), out.bytes.end());
}

// Left half red, right half blue, a translucent green disc in the middle when `alpha`.
inline std::shared_ptr<cg::Image> drawn(std::size_t w, std::size_t h, bool alpha) {
    auto ctx = cg::Context::make(nullptr, w, h, 8, 0, cg::ColorSpace::sRGB(),
                                 alpha ? cg::bitmapinfo::premultipliedFirst32Little : cg::bitmapinfo::noneSkipFirst32Little);
    ctx->setFillColor(1, 0, 0, 1);
    ctx->fill(cg::Rect(0, 0, double(w) / 2, double(h)));
    ctx->setFillColor(0, 0, 1, 1);
    ctx->fill(cg::Rect(double(w) / 2, 0, double(w) / 2, double(h)));
    if (alpha) {
        ctx->clear(cg::Rect(0, 0, double(w), 2));
        ctx->setFillColor(0, 1, 0, 0.4);
        ctx->fillEllipse(cg::Rect(double(w) / 4, double(h) / 4, double(w) / 2, double(h) / 2));
    }
    return ctx->makeImage();
}

inline ns::Data png(const std::shared_ptr<cg::Image>& image) {
    auto data = std::make_shared<ns::Data>();
    auto dest = cg::ImageDestination::make(data, cg::imagetype::png);
    dest->addImage(image);
    if (!dest->finalize())
        return {};
    return *data;
}

// A JPEG of w × h pixels: the top-left quarter white, everything else black, so orientation
// can be seen; with an EXIF orientation when given and a JFIF density in dots per inch.
inline ns::Data jpeg(std::size_t w, std::size_t h, int orientation = 0, int dpi = 0, const std::string& xmp = {}) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (dpi > 0) {
        cinfo.density_unit = 1;
        cinfo.X_density = UINT16(dpi);
        cinfo.Y_density = UINT16(dpi);
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (orientation > 0) {
        // Big-endian TIFF with one IFD entry: Orientation (0x0112), SHORT, count 1.
        const unsigned char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12,
                                      0, 3, 0, 0, 0, 1, 0, (unsigned char)orientation, 0, 0, 0, 0, 0, 0};
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    }
    if (!xmp.empty()) {
        std::string segment = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + xmp;
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(segment.data()), unsigned(segment.size()));
    }
    std::vector<unsigned char> row(w * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::size_t y = cinfo.next_scanline;
        for (std::size_t x = 0; x < w; ++x) {
            const unsigned char v = (x < w / 2 && y < h / 2) ? 255 : 0;
            row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = v;
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    ns::Data out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

inline void put32(ns::Data& d, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        d.push_back(std::uint8_t(v >> s));
}

struct Element {
    std::string type;
    ns::Data body;
};

inline ns::Data icns(const std::vector<Element>& elements) {
    ns::Data d = {'i', 'c', 'n', 's'};
    std::uint32_t total = 8;
    for (const auto& e : elements)
        total += 8 + std::uint32_t(e.body.size());
    put32(d, total);
    for (const auto& e : elements) {
        d.insert(d.end(), e.type.begin(), e.type.end());
        put32(d, 8 + std::uint32_t(e.body.size()));
        d.insert(d.end(), e.body.begin(), e.body.end());
    }
    return d;
}

inline std::vector<std::uint8_t> rgbaAt(const cg::Image& image, std::size_t x, std::size_t y) {
    const auto p = image.pixel(x, y);
    std::vector<std::uint8_t> out;
    for (float v : *p)
        out.push_back(std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)));
    return out;
}

} // namespace fixtures
