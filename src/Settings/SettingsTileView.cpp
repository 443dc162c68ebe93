/*
 * Draws a tile in one of three looks. make() sets up the layer, whose corners, clipping and border
 * do part of the work; draw() paints a plate's gradient, then the white glyph from
 * SettingsTileGlyph at the context's scale, and for the other two looks recolours that glyph in
 * place. The layer keeps its contents until the view is marked for display, so whatever changes
 * the picture has to mark it.
 */
#include "Settings/SettingsTileView.h"

#include "AppKit/Appearance.h"
#include "AppKit/GraphicsContext.h"
#include "CoreGraphics/Color.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Gradient.h"
#include "CoreGraphics/Image.h"
#include "Settings/SettingsTileGlyph.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

std::shared_ptr<const cg::Color> srgb(const SettingsTile::RGB& c) { return cg::Color::srgb(c[0], c[1], c[2], 1); }

bool prefersDark(const ns::Appearance& a) {
    const auto match = a.bestMatch({std::string(ns::appearancename::aqua), std::string(ns::appearancename::darkAqua)});
    return match && *match == ns::appearancename::darkAqua;
}

} // namespace

std::shared_ptr<SettingsTileView> SettingsTileView::make(SettingsTile tile, Look look, cg::Float side) {
    auto view = std::make_shared<SettingsTileView>(std::move(tile), look, side);
    view->setWantsLayer(true);
    view->setLayerContentsRedrawPolicy(ns::LayerContentsRedrawPolicy::onSetNeedsDisplay);
    view->setAccessibilityElement(false);
    if (look != Look::alone) {
        auto layer = view->layer();
        // The radius grows with the side: 6 for a side of 22, 12 for 44.
        layer->setCornerRadius(side * 6 / 22);
        layer->setCornerCurve("continuous");
        if (look == Look::bare) {
            layer->setBorderWidth(1);
            layer->setBorderColor(srgb(view->tile_.colors().base));
        } else {
            // The gradient is painted over the full square, so the layer has to cut its corners
            // off.
            layer->setMasksToBounds(true);
        }
    }
    return view;
}

SettingsTileView::SettingsTileView(SettingsTile tile, Look look, cg::Float side)
    : ns::View(cg::Rect{0, 0, side, side}), tile_(std::move(tile)), look_(look) {}

void SettingsTileView::draw(const cg::Rect&) {
    auto gc = ns::GraphicsContext::current();
    if (!gc) return;
    auto& cg = gc->cgContext();
    const auto [top, base] = tile_.colors();
    const cg::Rect b = bounds();
    if (look_ == Look::plate) {
        if (auto g = cg::Gradient::make(cg::ColorSpace::named(cg::colorspacename::sRGB), {srgb(top), srgb(base)}, {0, 1}))
            cg.drawLinearGradient(*g, {0, 0}, {0, b.size.height});
    }
    const auto m = cg.userSpaceToDeviceSpaceTransform();
    // The length of the transformed x axis, which a flip or rotation leaves unchanged, rounded to
    // a whole scale of at least 1: a = 2, b = 0 gives 2.
    const cg::Float scale = std::max<cg::Float>(1, std::round(std::hypot(m.a, m.b)));
    drawnScale_ = scale;
    const auto glyph = SettingsTileGlyph::image(tile_, b.size.width, scale);
    if (!glyph) return;
    cg.saveGState();
    // The glyph's rows run top first; in this flipped view that means drawing it flipped back.
    cg.translateBy(0, b.size.height);
    cg.scaleBy(1, -1);
    // The glyph was made for this side and scale, so smoothing would only blur its pixel-aligned
    // edge.
    cg.setInterpolationQuality(cg::InterpolationQuality::none);
    cg.draw(*glyph, {0, 0, b.size.width, b.size.height});
    cg.restoreGState();
    if (look_ == Look::plate) return;
    const bool dark = look_ == Look::alone && prefersDark(*effectiveAppearance());
    cg.saveGState();
    // sourceIn keeps the fill only where something is already drawn, in proportion to its alpha,
    // so the glyph acts as the mask. Over a plate's opaque gradient it would fill the whole
    // square, hence the return above.
    cg.setBlendMode(cg::BlendMode::sourceIn);
    cg.setFillColor(srgb(dark ? top : base));
    cg.fill(b);
    cg.restoreGState();
}

void SettingsTileView::viewDidChangeEffectiveAppearance() {
    // The other looks take their colours from the tile alone and need no redraw.
    if (look_ == Look::alone) setNeedsDisplay(true);
}

} // namespace corvane
