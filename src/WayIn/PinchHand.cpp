#include "WayIn/PinchHand.h"

namespace corvane::PinchHand {

namespace {

struct Path {
    float x0, y0, x1, y1;  // millimetres, start and end
};

struct Script {
    std::string_view name;
    int frames;
    std::vector<Path> paths;
};

// The hand is the right hand's four fingers around the middle of a 120 x 75 mm pad: a pinch
// draws them in towards (57, 45), a spread is the same film backwards, a swipe moves the whole
// hand 40 mm left, and rest, zoom and point never have four moving fingers.
const std::vector<Script>& scripts()
{
    static const std::vector<Script> all = {
        {"pinch", 31, {{40, 15, 54, 40}, {50, 55, 55, 47}, {62, 60, 58, 48}, {74, 55, 61, 46}}},
        {"spread", 31, {{54, 40, 40, 15}, {55, 47, 50, 55}, {58, 48, 62, 60}, {61, 46, 74, 55}}},
        {"swipe", 31, {{45, 45, 5, 45}, {57, 50, 17, 50}, {69, 48, 29, 48}, {80, 40, 40, 40}}},
        {"rest", 121, {{40, 15, 40, 15}, {50, 55, 50, 55}, {62, 60, 62, 60}, {74, 55, 74, 55}}},
        {"zoom", 31, {{50, 37, 30, 37}, {70, 37, 90, 37}}},
        {"point", 61, {{45, 30, 75, 40}}},
    };
    return all;
}

} // namespace

std::optional<std::vector<std::vector<PinchTouch>>> script(std::string_view name,
                                                           const PinchRecognizer::Surface& surface)
{
    for (const Script& s : scripts()) {
        if (s.name != name)
            continue;
        std::vector<std::vector<PinchTouch>> frames;
        frames.reserve(std::size_t(s.frames) + 1);
        for (int i = 0; i < s.frames; ++i) {
            const float f = float(i) / float(s.frames - 1);
            std::vector<PinchTouch> touches;
            for (std::size_t k = 0; k < s.paths.size(); ++k) {
                const Path& p = s.paths[k];
                const float x = p.x0 + (p.x1 - p.x0) * f;
                const float y = p.y0 + (p.y1 - p.y0) * f;
                touches.push_back({std::int32_t(k + 1), x / surface.width, y / surface.height, 4});
            }
            frames.push_back(std::move(touches));
        }
        frames.emplace_back();  // the lift that ends the gesture
        return frames;
    }
    return std::nullopt;
}

} // namespace corvane::PinchHand
