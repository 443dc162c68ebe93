// A view's backing layer and what it shows: the layout and display passes, drawing into the
// layer or a prepared tile, and caching the display in a bitmap.

#include "AppKit/View.h"
#include "AppKit/ViewInternal.h"

#include "AppKit/AnimationContext.h"
#include "AppKit/Appearance.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/Image.h"
#include "AppKit/Window.h"
#include "CoreGraphics/Context.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <cmath>

namespace ns {

using detail::QuietLayers;
using detail::ratio;

namespace {

// Casting a NaN or negative length to a pixel count is undefined: such sizes draw nothing.
std::size_t pixelCount(double length) {
    return length >= 1 ? static_cast<std::size_t>(std::min(length, 1e15)) : std::size_t{0};
}

} // namespace

// ---- Layers

std::shared_ptr<ca::Layer> View::makeBackingLayer() { return ca::Layer::make(); }

void View::setWantsLayer(bool on) {
    if (wantsLayer_ == on) return;
    wantsLayer_ = on;
    if (on) {
        ensureLayer();
    } else if (!hosting_ && !window() && layer_) {
        QuietLayers quiet;
        layer_->removeFromSuperlayer();
        layer_.reset();
    }
}

void View::setLayer(std::shared_ptr<ca::Layer> l) {
    QuietLayers quiet;
    if (layer_) layer_->removeFromSuperlayer();
    // A layer given before wantsLayer makes the view layer-hosting: the caller owns the layer's
    // contents and sublayers.
    hosting_ = l && !wantsLayer_;
    layer_ = std::move(l);
    if (!layer_) return;
    if (!hosting_) layer_->setDelegate(std::static_pointer_cast<ca::LayerDelegate>(self()));
    attachLayerToSuperlayer();
    syncLayerGeometry();
    for (auto& v : subviews_) v->attachLayerToSuperlayer();
    needsDisplay_ = true;
}

void View::ensureLayer() {
    if (!layer_) {
        auto l = makeBackingLayer();
        if (!l) l = ca::Layer::make();
        QuietLayers quiet;
        layer_ = std::move(l);
        layer_->setDelegate(std::static_pointer_cast<ca::LayerDelegate>(self()));
        layer_->setHidden(hidden_);
        layer_->setOpacity(static_cast<float>(alpha_));
        attachLayerToSuperlayer();
        syncLayerGeometry();
        needsDisplay_ = true;
    } else if (auto sup = superview(); sup && sup->layer_ && layer_->superlayer() != sup->layer_) {
        // Made layer-backed before its superview was: its layer joins the superview's now.
        attachLayerToSuperlayer();
        syncLayerGeometry();
    }
    // makeBackingLayer is the subclass's; a copy keeps the walk safe whatever it does.
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->ensureLayer();
}

void View::attachLayerToSuperlayer() {
    auto sup = superview();
    if (!sup || !sup->layer_ || !layer_) return;
    if (layer_->superlayer() == sup->layer_) return;
    QuietLayers quiet;
    layer_->removeFromSuperlayer();
    // Keep the layer order the same as the subview order; other sublayers stay below.
    auto it = std::find(sup->subviews_.begin(), sup->subviews_.end(), self());
    for (auto before = it; before != sup->subviews_.begin();) {
        --before;
        if ((*before)->layer_ && (*before)->layer_->superlayer() == sup->layer_) {
            sup->layer_->insertSublayerAbove(layer_, (*before)->layer_);
            return;
        }
    }
    for (auto after = it == sup->subviews_.end() ? it : it + 1; after != sup->subviews_.end(); ++after) {
        if ((*after)->layer_ && (*after)->layer_->superlayer() == sup->layer_) {
            sup->layer_->insertSublayerBelow(layer_, (*after)->layer_);
            return;
        }
    }
    sup->layer_->addSublayer(layer_);
}

void View::syncLayerGeometry() {
    if (!layer_) return;
    QuietLayers quiet;
    // The layer's coordinates are the view's bounds coordinates: anchor at the bounds origin,
    // placed at that corner of the frame, with a flip or scale when the view differs from its
    // superview in either.
    const bool relFlip = isFlipped() != superFlipped();
    const double sx = ratio(frame_.size.width, bounds_.size.width);
    const double sy = ratio(frame_.size.height, bounds_.size.height);
    // Only what differs is set: through the animator each set is an animation, and a move
    // must not add still ones for the anchor point and the bounds.
    if (!(layer_->anchorPoint() == cg::Point{0, 0})) layer_->setAnchorPoint({0, 0});
    if (!(layer_->bounds() == bounds_)) layer_->setBounds(bounds_);
    const cg::Point position = relFlip ? cg::Point{frame_.origin.x, frame_.origin.y + frame_.size.height} : frame_.origin;
    if (!(layer_->position() == position)) layer_->setPosition(position);
    const bool plain = !relFlip && sx == 1 && sy == 1;
    if (!plain || !layer_->transform().isIdentity()) {
        // Only views that need a transform get one, so a transform the caller set on a plain
        // view's layer (a zoom) survives frame changes.
        const auto wanted = ca::Transform3D::makeScale(sx, relFlip ? -sy : sy, 1);
        if (!plain && !(layer_->transform() == wanted)) layer_->setTransform(wanted);
        else if (plain && managedTransform_) layer_->setTransform(ca::Transform3D());
    }
    managedTransform_ = !plain;
    // The flip stands for the platform's flipped geometry: it keeps sublayers' images upright.
    layer_->setTransformFlipsGeometry(relFlip);
    if (auto w = window()) layer_->setContentsScale(w->backingScaleFactor());
}

std::optional<std::shared_ptr<ca::Animation>> View::actionForLayer(ca::Layer& layer, const std::string&) {
    if (&layer != layer_.get() || hosting_) return std::nullopt;
    if (AnimationContext::backingLayersAnimate()) return std::nullopt;
    return std::shared_ptr<ca::Animation>{};
}

// ---- Layout and display

void View::noteLayoutNeeded() {
    if (auto w = window()) w->scheduleUpdate();
}

void View::noteDisplayNeeded() {
    if (auto w = window()) w->scheduleUpdate();
}

void View::setNeedsLayout(bool on) {
    needsLayout_ = on;
    if (on) noteLayoutNeeded();
}

void View::layoutSubtreeIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        layout();
    }
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->layoutSubtreeIfNeeded();
}

void View::setNeedsDisplay(bool on) {
    needsDisplay_ = on;
    if (on) noteDisplayNeeded();
}

void View::setNeedsDisplayInRect(const cg::Rect&) { setNeedsDisplay(true); }

void View::draw(const cg::Rect&) { drawsNothing_ = true; }

void View::display() {
    layoutSubtreeIfNeeded();
    displayTree(false);
}

void View::displayIfNeeded() {
    layoutSubtreeIfNeeded();
    displayTree(true);
}

void View::displayTree(bool onlyIfNeeded) {
    if (hidden_) return;
    if (!onlyIfNeeded || needsDisplay_) drawIntoLayer();
    needsDisplay_ = false;
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->displayTree(onlyIfNeeded);
}

void View::drawIntoLayer() {
    if (!layer_ || hosting_) return;
    if (wantsUpdateLayer()) {
        QuietLayers quiet;
        updateLayer();
        return;
    }
    const double scale = backingScaleFactor();
    if (preparedContent_ && !preparedContent_->contains(bounds_)) {
        drawPreparedTile(scale);
        return;
    }
    if (preparedTile_) {
        QuietLayers quiet;
        preparedTile_->removeFromSuperlayer();
        preparedTile_.reset();
    }
    const auto width = pixelCount(std::ceil(frame_.size.width * scale - 1e-9));
    const auto height = pixelCount(std::ceil(frame_.size.height * scale - 1e-9));
    if (width == 0 || height == 0 || bounds_.size.width == 0 || bounds_.size.height == 0) return;
    auto cg = cg::Context::make(nullptr, width, height, 8, 0, cg::ColorSpace::sRGB(),
                                cg::bitmapinfo::premultipliedFirst32Little);
    if (!cg) return;
    // Layer contents are y-up in the layer's (= the bounds') coordinates; the layer transform
    // shows a flipped view the right way round.
    cg->scaleBy(double(width) / bounds_.size.width, double(height) / bounds_.size.height);
    cg->translateBy(-bounds_.origin.x, -bounds_.origin.y);
    auto gc = GraphicsContext::make(cg, isFlipped());
    drawsNothing_ = false;
    auto appearance = effectiveAppearance();
    GraphicsContext::with(gc, [&] {
        appearance->performAsCurrentDrawingAppearance([&] { draw(bounds_); });
    });
    if (drawsNothing_) return;  // draw is not overridden: the layer keeps what it has
    ++drawCount_;
    QuietLayers quiet;
    layer_->setDrawnContents(ns::Any::of(std::shared_ptr<cg::Image>(cg->makeImage())));
    layer_->setContentsScale(scale);
}

void View::setPreparedContentRect(std::optional<cg::Rect> r) {
    if (preparedContent_ == r) return;
    preparedContent_ = r;
    setNeedsDisplay(true);
}

// Draws only the prepared part of the bounds, into a sublayer below the subviews' layers
// placed over that part; the backing layer itself then holds no picture.
void View::drawPreparedTile(double scale) {
    const cg::Rect area = preparedContent_->intersection(bounds_);
    const double sx = ratio(frame_.size.width, bounds_.size.width), sy = ratio(frame_.size.height, bounds_.size.height);
    const auto width = area.isNull() ? 0 : pixelCount(std::ceil(area.width() * sx * scale - 1e-9));
    const auto height = area.isNull() ? 0 : pixelCount(std::ceil(area.height() * sy * scale - 1e-9));
    QuietLayers quiet;
    if (width == 0 || height == 0) {
        if (preparedTile_) preparedTile_->setContents(ns::Any());
        return;
    }
    auto cg = cg::Context::make(nullptr, width, height, 8, 0, cg::ColorSpace::sRGB(),
                                cg::bitmapinfo::premultipliedFirst32Little);
    if (!cg) return;
    cg->scaleBy(double(width) / area.width(), double(height) / area.height());
    cg->translateBy(-area.minX(), -area.minY());
    auto gc = GraphicsContext::make(cg, isFlipped());
    drawsNothing_ = false;
    auto appearance = effectiveAppearance();
    GraphicsContext::with(gc, [&] {
        appearance->performAsCurrentDrawingAppearance([&] { draw(area); });
    });
    if (drawsNothing_) return;
    ++drawCount_;
    layer_->setContents(ns::Any());
    if (!preparedTile_) {
        preparedTile_ = ca::Layer::make();
        preparedTile_->setName("preparedContent");
        preparedTile_->setAnchorPoint({0, 0});
        layer_->insertSublayer(preparedTile_, 0);
    }
    preparedTile_->setFrame(area);
    preparedTile_->setDrawnContents(ns::Any::of(std::shared_ptr<cg::Image>(cg->makeImage())));
    preparedTile_->setContentsScale(scale);
}

void View::displayRectIgnoringOpacity(const cg::Rect& rect, GraphicsContext& context) {
    auto& cg = context.cgContext();
    cg.saveGState();
    // The context's space is this view's base space: the bounds' origin at 0, y up.
    const cg::Rect base = rect.offsetBy(-bounds_.origin.x, -bounds_.origin.y);
    cg.clip(isFlipped() ? cg::Rect(base.minX(), bounds_.size.height - base.maxY(), base.width(), base.height()) : base);
    drawRecursively(cg, rect, isFlipped());
    cg.restoreGState();
}

void View::drawRecursively(cg::Context& cg, const cg::Rect& dirty, bool) {
    cg.saveGState();
    if (isFlipped()) {
        // y down from the top: (x, y) lands at (x - minX, maxY - y).
        cg.translateBy(-bounds_.origin.x, bounds_.origin.y + bounds_.size.height);
        cg.scaleBy(1, -1);
    } else {
        cg.translateBy(-bounds_.origin.x, -bounds_.origin.y);
    }
    if (layer_ && layer_->backgroundColor()) {
        cg.setFillColor(layer_->backgroundColor());
        cg.fill(bounds_);
    }
    auto gc = std::make_shared<GraphicsContext>(std::shared_ptr<cg::Context>(std::shared_ptr<cg::Context>{}, &cg), isFlipped());
    drawsNothing_ = false;
    auto appearance = effectiveAppearance();
    GraphicsContext::with(gc, [&] {
        appearance->performAsCurrentDrawingAppearance([&] { draw(dirty.intersection(bounds_)); });
    });
    if (!drawsNothing_) ++drawCount_;
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) {
        if (v->hidden_) continue;
        const cg::Rect f = v->frame_;
        cg.saveGState();
        if (isFlipped()) {
            cg.translateBy(f.origin.x, f.origin.y + f.size.height);
            cg.scaleBy(1, -1);
        } else {
            cg.translateBy(f.origin.x, f.origin.y);
        }
        cg.scaleBy(ratio(f.size.width, v->bounds_.size.width), ratio(f.size.height, v->bounds_.size.height));
        cg.clip(cg::Rect(0, 0, v->bounds_.size.width, v->bounds_.size.height));
        if (v->alpha_ < 1) cg.setAlpha(v->alpha_);
        v->drawRecursively(cg, v->bounds_, v->isFlipped());
        cg.restoreGState();
    }
    cg.restoreGState();
}

std::shared_ptr<BitmapImageRep> View::bitmapImageRepForCachingDisplay(const cg::Rect& rect) const {
    const double scale = backingScaleFactor();
    const auto w = pixelCount(std::ceil(rect.width() * scale - 1e-9));
    const auto h = pixelCount(std::ceil(rect.height() * scale - 1e-9));
    if (w == 0 || h == 0) return nullptr;
    return BitmapImageRep::make(w, h, rect.size);
}

void View::cacheDisplay(const cg::Rect& rect, BitmapImageRep& rep) {
    auto cg = rep.context();
    if (!cg) return;
    layoutSubtreeIfNeeded();
    cg->saveGState();
    cg->scaleBy(double(rep.pixelsWide()) / rect.width(), double(rep.pixelsHigh()) / rect.height());
    // The rectangle's corner nearest the bounds' origin lands at the bitmap's corner.
    const cg::Rect b = bounds_;
    cg->translateBy(-(rect.minX() - b.minX()), isFlipped() ? -(b.maxY() - rect.maxY()) : -(rect.minY() - b.minY()));
    auto gc = GraphicsContext::make(cg, false);
    displayRectIgnoringOpacity(rect, *gc);
    cg->restoreGState();
}

void View::Animator::setAlphaValue(double a) {
    AnimationContext::AnimatorScope scope;
    view.setAlphaValue(a);
}

void View::Animator::setFrame(const cg::Rect& f) {
    AnimationContext::AnimatorScope scope;
    view.setFrame(f);
}

void View::Animator::setFrameOrigin(cg::Point p) {
    AnimationContext::AnimatorScope scope;
    view.setFrameOrigin(p);
}

void View::Animator::setFrameSize(cg::Size s) {
    AnimationContext::AnimatorScope scope;
    view.setFrameSize(s);
}

void View::Animator::setBoundsOrigin(cg::Point p) {
    AnimationContext::AnimatorScope scope;
    view.setBoundsOrigin(p);
}

} // namespace ns
