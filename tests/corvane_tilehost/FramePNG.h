#pragma once
// Frame pixels (half-float RGBA, premultiplied, extended sRGB, padded rows) read back as
// plain numbers and written as 8-bit PNG files for people to look at.

#include "corvane_tilehost/Wire.h"

#include <array>
#include <string>
#include <vector>

namespace corvane::hosttest {

float halfToFloat(std::uint16_t half);

// One pixel of a frame's payload as premultiplied floats (red, green, blue, alpha).
std::array<float, 4> pixel(const Wire::Message& header, const std::vector<std::uint8_t>& payload,
                           std::uint32_t x, std::uint32_t y);

// Un-premultiplies, clamps to 0...1 and writes 8-bit RGBA. False when the file cannot be written.
bool writePNG(const std::string& path, const Wire::Message& header, const std::vector<std::uint8_t>& payload);

} // namespace corvane::hosttest
