#include "ImageIO/Codecs.h"

#include <algorithm>
#include <cmath>

namespace cg::imageio {

namespace {

struct Tap {
    std::size_t index;
    float weight;
};

// For each output sample, the source samples it covers and how much of each (sums to 1).
std::vector<std::vector<Tap>> taps(std::size_t from, std::size_t to) {
    std::vector<std::vector<Tap>> out(to);
    const double step = double(from) / double(to);
    for (std::size_t i = 0; i < to; ++i) {
        const double a = i * step, b = (i + 1) * step;
        for (std::size_t s = std::size_t(a); s < from && double(s) < b; ++s) {
            const double w = std::min(b, double(s + 1)) - std::max(a, double(s));
            if (w > 1e-12)
                out[i].push_back({s, float(w / step)});
        }
    }
    return out;
}

} // namespace

Bitmap resample(const Bitmap& src, std::size_t width, std::size_t height) {
    width = std::max<std::size_t>(1, width);
    height = std::max<std::size_t>(1, height);
    const std::size_t bpp = src.bytesPerPixel();
    Bitmap out;
    out.kind = src.kind;
    out.width = width;
    out.height = height;
    out.premultiplied = src.kind == Bitmap::Kind::rgba;
    out.pixels.resize(width * height * bpp);
    const auto xt = taps(src.width, width);
    const auto yt = taps(src.height, height);
    const bool premultiply = src.kind == Bitmap::Kind::rgba && !src.premultiplied;
    std::vector<float> row(width * bpp), acc(width * bpp);
    std::size_t cached = SIZE_MAX;
    auto horizontal = [&](std::size_t y) {
        if (cached == y)
            return;
        cached = y;
        const std::uint8_t* s = &src.pixels[y * src.width * bpp];
        for (std::size_t x = 0; x < width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (const Tap& t : xt[x]) {
                const std::uint8_t* p = s + t.index * bpp;
                if (premultiply) {
                    const float a = p[3] / 255.0f;
                    sum[0] += t.weight * p[0] * a;
                    sum[1] += t.weight * p[1] * a;
                    sum[2] += t.weight * p[2] * a;
                    sum[3] += t.weight * p[3];
                } else {
                    for (std::size_t c = 0; c < bpp; ++c)
                        sum[c] += t.weight * p[c];
                }
            }
            for (std::size_t c = 0; c < bpp; ++c)
                row[x * bpp + c] = sum[c];
        }
    };
    for (std::size_t y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (const Tap& t : yt[y]) {
            horizontal(t.index);
            for (std::size_t i = 0; i < acc.size(); ++i)
                acc[i] += t.weight * row[i];
        }
        std::uint8_t* d = &out.pixels[y * width * bpp];
        for (std::size_t i = 0; i < acc.size(); ++i)
            d[i] = std::uint8_t(std::clamp(std::lround(acc[i]), 0L, 255L));
        if (src.kind == Bitmap::Kind::rgbx)
            for (std::size_t x = 0; x < width; ++x)
                d[x * 4 + 3] = 255;
    }
    return out;
}

Bitmap orient(const Bitmap& src, int orientation) {
    if (orientation < 2 || orientation > 8)
        return src;
    const std::size_t W = src.width, H = src.height, bpp = src.bytesPerPixel();
    const bool swaps = orientation >= 5;
    Bitmap out = src;
    out.width = swaps ? H : W;
    out.height = swaps ? W : H;
    for (std::size_t y = 0; y < out.height; ++y)
        for (std::size_t x = 0; x < out.width; ++x) {
            std::size_t sx = x, sy = y;
            switch (orientation) {
            case 2: sx = W - 1 - x; break;
            case 3: sx = W - 1 - x; sy = H - 1 - y; break;
            case 4: sy = H - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = H - 1 - x; break;
            case 7: sx = W - 1 - y; sy = H - 1 - x; break;
            case 8: sx = W - 1 - y; sy = x; break;
            }
            std::copy_n(&src.pixels[(sy * W + sx) * bpp], bpp, &out.pixels[(y * out.width + x) * bpp]);
        }
    return out;
}

} // namespace cg::imageio
