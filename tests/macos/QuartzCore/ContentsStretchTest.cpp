// Contents stretched over a layer: solid edges, the contents rect's own pixels only, and the
// nine slices of contentsCenter.

#include "CoreGraphics/Image.h"
#include "Dispatch/Dispatch.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Renderer.h"
#include "QuartzCore/Transaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using ca::Layer;

struct Rgba {
    int r, g, b, a;
};

Rgba at(const cg::Context& c, int x, int y) {
    const auto* p = static_cast<const unsigned char*>(c.data()) + std::size_t(y) * c.bytesPerRow() + std::size_t(x) * 4;
    return {p[2], p[1], p[0], p[3]};
}

// A picture from a colour per pixel (rows from the top), premultiplied BGRA.
std::shared_ptr<cg::Image> picture(int w, int h, const std::function<Rgba(int, int)>& colour) {
    ns::Data bytes(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba c = colour(x, y);
            auto* p = &bytes[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            p[0] = static_cast<unsigned char>(c.b * c.a / 255);
            p[1] = static_cast<unsigned char>(c.g * c.a / 255);
            p[2] = static_cast<unsigned char>(c.r * c.a / 255);
            p[3] = static_cast<unsigned char>(c.a);
        }
    return cg::Image::make(std::size_t(w), std::size_t(h), 8, 32, std::size_t(w) * 4, cg::ColorSpace::sRGB(),
                           cg::bitmapinfo::premultipliedFirst32Little, cg::DataProvider::make(std::move(bytes)));
}

class ContentsStretch : public ::testing::Test {
protected:
    void SetUp() override {
        ca::Transaction::begin();
        ca::Transaction::setDisableActions(true);
    }
    void TearDown() override {
        ca::Transaction::commit();
        dispatch::mainLoop().runUntilIdle();
    }
    dispatch::TestClock clock;
};

constexpr Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{0, 255, 0, 255};

// Cairo samples beyond an image's edge as transparent: a stretched picture used to fade out
// over its outer pixels (alpha 139 at the very edge of a solid 4 px image stretched to 40).
TEST_F(ContentsStretch, StretchedContentsKeepSolidEdgesAndOnlyTheirOwnPixels) {
    struct Case {
        const char* name;
        cg::Rect contentsRect;
        std::string filter;
        Rgba left, right;
    };
    const std::vector<Case> cases = {
        {"whole image, linear", {0, 0, 1, 1}, "linear", red, blue},
        {"whole image, nearest", {0, 0, 1, 1}, "nearest", red, blue},
        // The left half alone: its right edge must not pick up the blue beside it.
        {"left half", {0, 0, 0.5, 1}, "linear", red, red},
        {"right half", {0.5, 0, 0.5, 1}, "linear", blue, blue},
    };
    // Left half red, right half blue.
    const auto image = picture(4, 4, [](int x, int) { return x < 2 ? red : blue; });
    for (const auto& c : cases) {
        auto layer = Layer::make();
        layer->setFrame({0, 0, 40, 40});
        layer->setContents(ns::Any::of(image));
        layer->setContentsRect(c.contentsRect);
        layer->setMagnificationFilter(c.filter);
        auto bitmap = ca::Renderer::render(layer, 1);
        ASSERT_TRUE(bitmap) << c.name;
        for (const int y : {0, 20, 39}) {
            const Rgba l = at(*bitmap, 0, y), r = at(*bitmap, 39, y);
            EXPECT_EQ(l.a, 255) << c.name << " left edge, row " << y;
            EXPECT_EQ(r.a, 255) << c.name << " right edge, row " << y;
            EXPECT_NEAR(l.r, c.left.r, 2) << c.name;
            EXPECT_NEAR(l.b, c.left.b, 2) << c.name;
            EXPECT_NEAR(r.r, c.right.r, 2) << c.name;
            EXPECT_NEAR(r.b, c.right.b, 2) << c.name;
        }
    }
}

// A capped picture: a blue frame `cap` pixels wide round a green middle.
std::shared_ptr<cg::Image> framed(int side, int cap) {
    return picture(side, side, [=](int x, int y) {
        const bool edge = x < cap || y < cap || x >= side - cap || y >= side - cap;
        return edge ? blue : green;
    });
}

TEST_F(ContentsStretch, ContentsCenterKeepsTheCapsAtTheirSizeAndStretchesTheRest) {
    struct Case {
        const char* name;
        int side, cap;
        double contentsScale;
        double capPoints;  // the cap's width on the layer
    };
    const std::vector<Case> cases = {
        {"scale 1", 12, 4, 1, 4},
        {"scale 2", 24, 8, 2, 4},
        {"scale 2 on a scale-1 layer of points", 12, 4, 2, 2},
    };
    for (const auto& c : cases) {
        auto layer = Layer::make();
        layer->setFrame({0, 0, 60, 40});
        layer->setContents(ns::Any::of(framed(c.side, c.cap)));
        layer->setContentsScale(c.contentsScale);
        const double unit = double(c.cap) / c.side;
        layer->setContentsCenter({unit, unit, 1 - 2 * unit, 1 - 2 * unit});
        auto bitmap = ca::Renderer::render(layer, 1);
        ASSERT_TRUE(bitmap) << c.name;
        const int inside = int(c.capPoints) - 1, beyond = int(c.capPoints) + 1;
        struct Probe {
            int x, y;
            Rgba want;
        };
        const std::vector<Probe> probes = {
            {inside, inside, blue},        {59 - inside, 39 - inside, blue},  // corners
            {inside, 20, blue},            {59 - inside, 20, blue},           // side edges
            {30, inside, blue},            {30, 39 - inside, blue},           // top and bottom edges
            {beyond, 20, green},           {58 - inside, 20, green},          // just inside the caps
            {30, beyond, green},           {30, 20, green},
        };
        for (const auto& p : probes) {
            const Rgba got = at(*bitmap, p.x, p.y);
            EXPECT_NEAR(got.g, p.want.g, 3) << c.name << " at " << p.x << "," << p.y;
            EXPECT_NEAR(got.b, p.want.b, 3) << c.name << " at " << p.x << "," << p.y;
            EXPECT_EQ(got.a, 255) << c.name << " at " << p.x << "," << p.y;
        }
    }
}

// A capsule picture with soft corners, nine-sliced to a wide bar: its ends keep their round
// shape. Written for a person to look at.
TEST_F(ContentsStretch, ANineSlicedCappedImageIsWrittenAsAPicture) {
    const int side = 48;  // 24 points at scale 2
    const double radius = 20, border = 3;
    const auto capsule = picture(side, side, [&](int x, int y) {
        // Distance outside a rounded square of the given radius, sampled at the pixel centre.
        const double px = x + 0.5, py = y + 0.5;
        const double cx = std::clamp(px, radius, side - radius), cy = std::clamp(py, radius, side - radius);
        const double d = std::hypot(px - cx, py - cy) - radius;
        const double coverage = std::clamp(0.5 - d, 0.0, 1.0);
        const bool ring = d > -border;
        const Rgba fill = ring ? Rgba{30, 60, 160, 255} : Rgba{120, 180, 255, 255};
        return Rgba{fill.r, fill.g, fill.b, int(std::lround(coverage * 255))};
    });
    auto root = Layer::make();
    root->setFrame({0, 0, 240, 140});
    root->setBackgroundColor(cg::Color::white());
    const std::vector<cg::Rect> frames = {{10, 80, 220, 50}, {10, 10, 100, 60}, {130, 10, 24, 24}, {170, 10, 60, 24}};
    for (const auto& f : frames) {
        auto bar = Layer::make();
        bar->setFrame(f);
        bar->setContents(ns::Any::of(capsule));
        bar->setContentsScale(2);
        bar->setContentsCenter({0.5, 0.5, 0, 0});  // the middle pixel line stretches
        root->addSublayer(bar);
    }
    auto bitmap = ca::Renderer::render(root, 2);
    ASSERT_TRUE(bitmap);
    const auto dir = std::filesystem::path(CORVANE_BINARY_DIR) / "pictures";
    const auto path = dir / "QuartzCore-nine-sliced-capsule.png";
    EXPECT_TRUE(ca::Renderer::writePNG(*bitmap, path.string()));
    EXPECT_TRUE(std::filesystem::exists(path));
    // The wide bar's ends are round: its corner pixel is the white beneath, its middle filled.
    const Rgba corner = at(*bitmap, 2 * 10 + 1, 2 * (140 - 130) + 1);
    EXPECT_GT(corner.r + corner.g, 400);
    const Rgba middle = at(*bitmap, 2 * 120, 2 * (140 - 105));
    EXPECT_NEAR(middle.r, 120, 3);
    EXPECT_NEAR(middle.b, 255, 3);
    // Its ends keep their 1.5-point ring: 3 points in from the left end is already the fill,
    // where a picture stretched whole would still show its ring.
    const Rgba end = at(*bitmap, 2 * 13, 2 * (140 - 105));
    EXPECT_EQ(end.a, 255);
    EXPECT_NEAR(end.r, 120, 3);
}

} // namespace
