/*
 * Resizes 8-bit bitmaps by area averaging and turns or mirrors them by an orientation number.
 * Source rows enter through add, which averages each one sideways into row_ and then adds it,
 * weighted, to every output row it overlaps. The queue open_ holds the running sums of unfinished
 * output rows, with its front belonging to row done_, and emit rounds that front into out_. Rows
 * must therefore arrive in source order, with finish called once at the end.
 */
#include "ImageIO/Codecs.h"

#include <algorithm>
#include <cmath>

namespace cg::imageio {

namespace {

// For each output sample, the source samples it covers and how much of each (sums to 1).
std::vector<std::vector<RowResampler::Tap>> taps(std::size_t from, std::size_t to) {
    // Going from 5 samples to 2 gives a step of 2.5: output 0 takes samples 0 and 1 at 0.4 and
    // sample 2 at 0.2, and output 1 takes the other half of sample 2 at 0.2. When enlarging, an
    // output inside one sample gets a single tap of weight 1.
    std::vector<std::vector<RowResampler::Tap>> out(to);
    const double step = double(from) / double(to);
    for (std::size_t i = 0; i < to; ++i) {
        const double a = i * step, b = (i + 1) * step;
        for (std::size_t s = std::size_t(a); s < from && double(s) < b; ++s) {
            const double w = std::min(b, double(s + 1)) - std::max(a, double(s));
            // Rounding can push an edge just past a whole number; dropping the sliver keeps a row
            // from waiting for a source row that adds nothing.
            if (w > 1e-12)
                out[i].push_back({s, float(w / step)});
        }
    }
    return out;
}

} // namespace

RowResampler::RowResampler(Bitmap::Kind kind, bool premultiplied, std::size_t fromWidth, std::size_t fromHeight,
                           std::size_t width, std::size_t height)
    : bpp_(kind == Bitmap::Kind::gray ? 1 : 4),
      premultiply_(kind == Bitmap::Kind::rgba && !premultiplied) {
    // A zero target size becomes 1, so taps never divides by zero.
    width = std::max<std::size_t>(1, width);
    height = std::max<std::size_t>(1, height);
    out_.kind = kind;
    out_.width = width;
    out_.height = height;
    // Straight-alpha input is multiplied during averaging, so rgba output is premultiplied
    // whichever way it came in.
    out_.premultiplied = kind == Bitmap::Kind::rgba;
    out_.pixels.resize(width * height * bpp_);
    xt_ = taps(fromWidth, width);
    yt_ = taps(fromHeight, height);
    row_.resize(width * bpp_);
}

RowResampler::~RowResampler() = default;

// Fills row_ with unrounded floats; rounding waits until emit, so the two passes do not add up
// rounding errors.
void RowResampler::horizontal(const std::uint8_t* s) {
    const std::size_t width = out_.width, bpp = bpp_;
    if (bpp == 4 && !premultiply_) {
        // The common case spelt out, so the compiler keeps the sums in registers. An opaque
        // picture's fourth byte is padding, made 255 on the way out, so it is not summed.
        const bool opaque = out_.kind == Bitmap::Kind::rgbx;
        for (std::size_t x = 0; x < width; ++x) {
            float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            for (const Tap& t : xt_[x]) {
                const std::uint8_t* p = s + t.index * 4;
                s0 += t.weight * p[0];
                s1 += t.weight * p[1];
                s2 += t.weight * p[2];
                if (!opaque)
                    s3 += t.weight * p[3];
            }
            float* d = &row_[x * 4];
            d[0] = s0, d[1] = s1, d[2] = s2, d[3] = s3;
        }
        return;
    }
    for (std::size_t x = 0; x < width; ++x) {
        float sum[4] = {0, 0, 0, 0};
        for (const Tap& t : xt_[x]) {
            const std::uint8_t* p = s + t.index * bpp;
            if (premultiply_) {
                // Colour counts in proportion to its alpha, so clear pixels do not tint their
                // neighbours: opaque 255 and transparent 255 at half weight each give 127.5, not
                // 255.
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
            row_[x * bpp + c] = sum[c];
    }
}

void RowResampler::emit() {
    const std::size_t y = done_;
    // A row that received nothing has no sums and goes out as zeros. Popping the front keeps open_
    // aligned with done_ once that advances.
    std::vector<float> acc = open_.empty() ? std::vector<float>(row_.size(), 0.0f) : std::move(open_.front());
    if (!open_.empty())
        open_.pop_front();
    std::uint8_t* d = &out_.pixels[y * out_.width * bpp_];
    for (std::size_t i = 0; i < acc.size(); ++i)
        d[i] = std::uint8_t(std::clamp(std::lround(acc[i]), 0L, 255L));
    if (out_.kind == Bitmap::Kind::rgbx)
        for (std::size_t x = 0; x < out_.width; ++x)
            d[x * 4 + 3] = 255;
    ++done_;
}

void RowResampler::add(const std::uint8_t* source) {
    const std::size_t s = next_++;
    bool made = false;
    // Output rows from the first unfinished one take this row while their taps reach it.
    for (std::size_t y = done_; y < out_.height && !yt_[y].empty() && yt_[y].front().index <= s; ++y) {
        // Tap indices run without gaps, so the distance from the first one is the position in the
        // list.
        const std::size_t at = s - yt_[y].front().index;
        if (at >= yt_[y].size())
            continue;
        // The sideways pass runs at most once per source row, and only if some output row uses it.
        if (!made) {
            horizontal(source);
            made = true;
        }
        while (open_.size() <= y - done_)
            open_.emplace_back(row_.size(), 0.0f);
        std::vector<float>& acc = open_[y - done_];
        const float w = yt_[y][at].weight;
        for (std::size_t i = 0; i < acc.size(); ++i)
            acc[i] += w * row_[i];
    }
    // Emitting comes after the loop because a source row can finish one output row and begin the
    // next: in the 5 to 2 case, source row 2 does both.
    while (done_ < out_.height && (yt_[done_].empty() || yt_[done_].back().index <= s))
        emit();
}

Bitmap RowResampler::finish() {
    // If too few source rows came, the remaining output rows are written from whatever sums they
    // have.
    while (done_ < out_.height)
        emit();
    return std::move(out_);
}

Bitmap resample(const Bitmap& src, std::size_t width, std::size_t height) {
    RowResampler rows(src.kind, src.premultiplied, src.width, src.height, width, height);
    const std::size_t stride = src.width * src.bytesPerPixel();
    for (std::size_t y = 0; y < src.height; ++y)
        rows.add(&src.pixels[y * stride]);
    return rows.finish();
}

Bitmap orient(const Bitmap& src, int orientation) {
    if (orientation < 2 || orientation > 8)
        return src;
    const std::size_t W = src.width, H = src.height, bpp = src.bytesPerPixel();
    const bool swaps = orientation >= 5;
    // Copying src carries over its kind and flags; the sizes and pixels are then overwritten.
    Bitmap out = src;
    out.width = swaps ? H : W;
    out.height = swaps ? W : H;
    for (std::size_t y = 0; y < out.height; ++y)
        for (std::size_t x = 0; x < out.width; ++x) {
            // Each output pixel looks up its source pixel. For orientation 6 with W=3 and H=2, the
            // output is 2 by 3, and its pixel (0,0) reads source (0,1) while (1,0) reads (0,0).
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
