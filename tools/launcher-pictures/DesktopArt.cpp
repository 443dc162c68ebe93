#include "DesktopArt.h"

#include "CoreGraphics/Color.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Gradient.h"
#include "QuartzCore/Renderer.h"

#include <cmath>

namespace corvane::LauncherPictures {

namespace {

struct RGB {
    double r, g, b;
};

std::shared_ptr<const cg::Color> colour(RGB c, double alpha = 1)
{
    return cg::Color::make(cg::ColorSpace::sRGB(), {c.r, c.g, c.b, alpha});
}

// One ridge across the whole width: a gentle wave whose crest lies at `crest` (a share of the
// height from the bottom), filled down to the bottom edge with a vertical gradient.
void ridge(cg::Context& ctx, double w, double h, double crest, double swell, double phase, RGB top, RGB bottom)
{
    ctx.saveGState();
    ctx.beginPath();
    ctx.move({0, 0});
    const int steps = 48;
    for (int i = 0; i <= steps; ++i) {
        const double x = w * i / steps;
        const double t = double(i) / steps;
        const double y = h * (crest + swell * (std::sin(t * 5.1 + phase) * 0.6 + std::sin(t * 11.3 + phase * 2) * 0.25));
        ctx.addLine({x, y});
    }
    ctx.addLine({w, 0});
    ctx.closePath();
    ctx.clip();
    const auto gradient = cg::Gradient::make(cg::ColorSpace::sRGB(), {colour(top), colour(bottom)});
    ctx.drawLinearGradient(*gradient, {w / 2, h * (crest + swell)}, {w / 2, 0});
    ctx.restoreGState();
}

} // namespace

bool writeDesktopPicture(const std::string& path, int width, int height)
{
    if (width < 16 || height < 16 || width > 8192 || height > 8192)
        return false;
    const auto w = std::size_t(width), h = std::size_t(height);
    auto ctx = cg::Context::make(nullptr, w, h, 8, w * 4, cg::ColorSpace::sRGB(), 8194);
    if (!ctx)
        return false;
    const double W = width, H = height;
    // The sky: deep blue at the top to a warm glow at the horizon (y grows upwards here).
    const auto sky = cg::Gradient::make(cg::ColorSpace::sRGB(),
                                        {colour({0.10, 0.16, 0.38}), colour({0.36, 0.33, 0.62}), colour({0.93, 0.56, 0.45})});
    // Drawn past its end points, so the glow fills the horizon's band down to the hills.
    ctx->drawLinearGradient(*sky, {W / 2, H}, {W / 2, H * 0.35}, 3);
    // The sun low over the hills, with its halo.
    const auto halo = cg::Gradient::make(cg::ColorSpace::sRGB(), {colour({1.0, 0.86, 0.62}, 0.9), colour({1.0, 0.7, 0.5}, 0)});
    ctx->drawRadialGradient(*halo, {W * 0.68, H * 0.42}, 0, {W * 0.68, H * 0.42}, H * 0.32);
    ctx->setFillColor(colour({1.0, 0.93, 0.78}));
    ctx->fillEllipse({{W * 0.68 - H * 0.05, H * 0.42 - H * 0.05}, {H * 0.1, H * 0.1}});
    // Hills from the farthest to the nearest, each darker.
    ridge(*ctx, W, H, 0.40, 0.05, 0.4, {0.55, 0.36, 0.55}, {0.42, 0.28, 0.48});
    ridge(*ctx, W, H, 0.30, 0.06, 2.1, {0.34, 0.22, 0.42}, {0.24, 0.16, 0.34});
    ridge(*ctx, W, H, 0.17, 0.05, 4.0, {0.17, 0.12, 0.27}, {0.09, 0.07, 0.16});
    return ca::Renderer::writePNG(*ctx, path);
}

} // namespace corvane::LauncherPictures
