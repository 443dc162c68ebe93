#pragma once
// Raw 96-byte touch records as the multitouch framework lays them out, made by code for tests.

#include <cstdint>
#include <cstring>
#include <vector>

namespace corvane::test {

struct Touch {
    std::int32_t id;
    std::int32_t state;
    float x;  // normalized
    float y;
    float size = 1;
};

inline std::vector<unsigned char> records(const std::vector<Touch>& touches)
{
    std::vector<unsigned char> bytes(touches.size() * 96, 0);
    for (std::size_t i = 0; i < touches.size(); ++i) {
        unsigned char* r = bytes.data() + i * 96;
        std::memcpy(r + 16, &touches[i].id, 4);
        std::memcpy(r + 20, &touches[i].state, 4);
        std::memcpy(r + 32, &touches[i].x, 4);
        std::memcpy(r + 36, &touches[i].y, 4);
        std::memcpy(r + 48, &touches[i].size, 4);
    }
    return bytes;
}

// Four (or n) touching fingers at `radius` millimetres around a centre, on a 128 x 128 mm
// surface, where every position used here is exact in binary floating point.
inline std::vector<Touch> hand(float centerX, float centerY, std::vector<float> radii, std::int32_t firstId = 1,
                               std::int32_t state = 4)
{
    static const float dirs[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0.6f, 0.8f}};
    std::vector<Touch> t;
    for (std::size_t i = 0; i < radii.size(); ++i)
        t.push_back({firstId + std::int32_t(i), state, (centerX + dirs[i][0] * radii[i]) / 128,
                     (centerY + dirs[i][1] * radii[i]) / 128});
    return t;
}

} // namespace corvane::test
