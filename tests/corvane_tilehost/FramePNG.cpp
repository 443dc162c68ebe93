/*
 * Turns a frame's half-float payload into ordinary floats and, for viewing, into an 8-bit PNG
 * through libpng. writePNG asks pixel for each position, and pixel decodes the four channels with
 * halfToFloat. Bounds are checked only in pixel, which answers with zeros outside the frame or
 * payload, so a short payload gives transparent pixels and not a failed write.
 */
#include "FramePNG.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace corvane::hosttest {

float halfToFloat(std::uint16_t h) {
    const std::uint32_t sign = (h & 0x8000u) << 16;
    const std::uint32_t exponent = (h >> 10) & 0x1F;
    const std::uint32_t mantissa = h & 0x3FF;
    if (exponent == 0) {
        const float v = std::ldexp(float(mantissa), -24);  // zero and subnormals
        return sign ? -v : v;
    }
    if (exponent == 31) return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
    // Moves the exponent from bias 15 to bias 127, hence 112: 0x3C00 has exponent 15, which
    // becomes 127, giving 1.0.
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

std::array<float, 4> pixel(const Wire::Message& header, const std::vector<std::uint8_t>& payload,
                           std::uint32_t x, std::uint32_t y) {
    std::array<float, 4> out{};
    const std::size_t at = std::size_t(y) * header.bytesPerRow + std::size_t(x) * 8;
    // The width check matters on its own, because an x past the edge could still land inside the
    // payload, in row padding or the next row.
    if (x >= header.width || y >= header.height || at + 8 > payload.size()) return out;
    for (int c = 0; c < 4; ++c) {
        out[c] = halfToFloat(static_cast<std::uint16_t>(payload[at + 2 * c] | (payload[at + 2 * c + 1] << 8)));
    }
    return out;
}

bool writePNG(const std::string& path, const Wire::Message& header, const std::vector<std::uint8_t>& payload) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With no error handler given, libpng reports a failure in the later calls by jumping back to
    // this setjmp, which then returns nonzero and runs the cleanup.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, header.width, header.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::uint8_t> row(std::size_t(header.width) * 4);
    for (std::uint32_t y = 0; y < header.height; ++y) {
        for (std::uint32_t x = 0; x < header.width; ++x) {
            const auto p = pixel(header, payload, x, y);
            const float a = std::clamp(p[3], 0.0f, 1.0f);
            for (int c = 0; c < 3; ++c) {
                // Zero alpha would divide by zero, so it gives black. Red 0.25 at alpha 0.5
                // becomes 0.5 and is stored as 128.
                const float v = a > 0 ? std::clamp(p[c] / a, 0.0f, 1.0f) : 0.0f;
                row[x * 4 + c] = static_cast<std::uint8_t>(std::lround(v * 255));
            }
            row[x * 4 + 3] = static_cast<std::uint8_t>(std::lround(a * 255));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes, so a full disk may only show up here.
    return std::fclose(file) == 0;
}

} // namespace corvane::hosttest
