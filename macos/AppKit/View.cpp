#include "AppKit/View.h"

#include "AppKit/AccessibilityElement.h"
#include "AppKit/AnimationContext.h"
#include "AppKit/Appearance.h"
#include "AppKit/Application.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/Image.h"
#include "AppKit/Menu.h"
#include "AppKit/Screen.h"
#include "AppKit/TrackingArea.h"
#include "AppKit/Window.h"
#include "CoreGraphics/Context.h"
#include "Dispatch/MainLoop.h"
#include "Foundation/NotificationCenter.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <cmath>

namespace ns {

namespace {

// Casting a NaN or negative length to a pixel count is undefined: such sizes draw nothing.
std::size_t pixelCount(double length) {
    return length >= 1 ? static_cast<std::size_t>(std::min(length, 1e15)) : std::size_t{0};
}

// Changes the views make to their layers never animate by themselves.
struct QuietLayers {
    QuietLayers() {
        ca::Transaction::begin();
        ca::Transaction::setDisableActions(!AnimationContext::backingLayersAnimate());
    }
    ~QuietLayers() { ca::Transaction::commit(); }
};

double ratio(double a, double b) { return b == 0 ? 1 : a / b; }

} // namespace

View::View(cg::Rect frame) : View(frame, "NSView") {}

View::View(cg::Rect frame, std::string_view className)
    : Responder(className), frame_(frame), bounds_(0, 0, frame.size.width, frame.size.height) {}

View::~View() = default;

// ---- Geometry

void View::setFrame(const cg::Rect& f) {
    setFrameOrigin(f.origin);
    setFrameSize(f.size);
}

void View::setFrameOrigin(cg::Point p) {
    if (frame_.origin == p) return;
    frame_.origin = p;
    syncLayerGeometry();
    if (postsFrameChangedNotifications) NotificationCenter::defaultCenter()->post("NSViewFrameDidChangeNotification", weak_from_this().lock());
    if (auto s = superview()) s->noteDisplayNeeded();
}

void View::setFrameSize(cg::Size s) {
    const cg::Size old = frame_.size;
    if (old == s) return;
    if (boundsCustom_) {
        // The bounds keep their scale against the frame.
        bounds_.size.width = old.width == 0 ? s.width : bounds_.size.width * s.width / old.width;
        bounds_.size.height = old.height == 0 ? s.height : bounds_.size.height * s.height / old.height;
    } else {
        bounds_.size = s;
    }
    frame_.size = s;
    if (autoresizesSubviews_) resizeSubviews(old);
    syncLayerGeometry();
    // Areas follow the view's size: it is asked to rebuild them.
    if (window()) updateTrackingAreas();
    if (postsFrameChangedNotifications) NotificationCenter::defaultCenter()->post("NSViewFrameDidChangeNotification", weak_from_this().lock());
    if (redrawPolicy_ == LayerContentsRedrawPolicy::duringViewResize ||
        redrawPolicy_ == LayerContentsRedrawPolicy::beforeViewResize ||
        redrawPolicy_ == LayerContentsRedrawPolicy::crossfade)
        setNeedsDisplay(true);
    setNeedsLayout(true);
}

void View::setBounds(const cg::Rect& b) {
    const bool changed = !(bounds_ == b);
    bounds_ = b;
    boundsCustom_ = true;
    syncLayerGeometry();
    if (changed && postsBoundsChangedNotifications)
        NotificationCenter::defaultCenter()->post("NSViewBoundsDidChangeNotification", weak_from_this().lock());
    setNeedsDisplay(true);
}

void View::setBoundsOrigin(cg::Point p) { setBounds(cg::Rect(p, bounds_.size)); }
void View::setBoundsSize(cg::Size s) { setBounds(cg::Rect(bounds_.origin, s)); }

void View::resizeSubviews(cg::Size oldSize) {
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->resize(oldSize);
}

void View::resize(cg::Size oldSuperviewSize) {
    auto sup = superview();
    if (!sup || autoresizingMask_ == 0) return;
    const cg::Size now = sup->frame().size;
    auto distribute = [](double delta, double& origin, double& size, bool minFlex, bool sizeFlex, bool maxFlex) {
        const int parts = int(minFlex) + int(sizeFlex) + int(maxFlex);
        if (parts == 0 || delta == 0) return;
        const double share = delta / parts;
        if (minFlex) origin += share;
        if (sizeFlex) size += share;
    };
    cg::Rect f = frame_;
    distribute(now.width - oldSuperviewSize.width, f.origin.x, f.size.width, autoresizingMask_ & autoresizing::minXMargin,
               autoresizingMask_ & autoresizing::widthSizable, autoresizingMask_ & autoresizing::maxXMargin);
    distribute(now.height - oldSuperviewSize.height, f.origin.y, f.size.height, autoresizingMask_ & autoresizing::minYMargin,
               autoresizingMask_ & autoresizing::heightSizable, autoresizingMask_ & autoresizing::maxYMargin);
    f.size.width = std::max(0.0, f.size.width);
    f.size.height = std::max(0.0, f.size.height);
    setFrame(f);
}

cg::Rect View::visibleRect() const {
    cg::Rect r = convertTo(bounds_, nullptr);
    for (auto s = superview(); s; s = s->superview()) {
        r = r.intersection(s->convertTo(s->bounds(), nullptr));
        if (r.isNull()) return cg::Rect::zero();
    }
    return convertFrom(r, nullptr);
}

bool View::superFlipped() const {
    auto s = superview();
    return s && s->isFlipped();
}

cg::Point View::toSuperview(cg::Point p) const {
    const double sx = ratio(frame_.size.width, bounds_.size.width);
    const double sy = ratio(frame_.size.height, bounds_.size.height);
    const double u = (p.y - bounds_.origin.y) * sy;
    const double x = frame_.origin.x + (p.x - bounds_.origin.x) * sx;
    const double y = isFlipped() != superFlipped() ? frame_.origin.y + frame_.size.height - u : frame_.origin.y + u;
    return {x, y};
}

cg::Point View::fromSuperview(cg::Point q) const {
    const double sx = ratio(frame_.size.width, bounds_.size.width);
    const double sy = ratio(frame_.size.height, bounds_.size.height);
    const double u = isFlipped() != superFlipped() ? frame_.origin.y + frame_.size.height - q.y : q.y - frame_.origin.y;
    return {bounds_.origin.x + (q.x - frame_.origin.x) / sx, bounds_.origin.y + u / sy};
}

cg::Point View::convertTo(cg::Point p, const View* view) const {
    cg::Point w = p;
    for (const View* v = this; v; v = v->superview_.lock().get()) w = v->toSuperview(w);
    if (!view) return w;
    return view->convertFrom(w, nullptr);
}

cg::Point View::convertFrom(cg::Point p, const View* view) const {
    cg::Point w = view ? view->convertTo(p, nullptr) : p;
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_.lock().get()) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) w = (*it)->fromSuperview(w);
    return w;
}

cg::Rect View::convertTo(const cg::Rect& r, const View* view) const {
    const cg::Point a = convertTo(cg::Point{r.minX(), r.minY()}, view);
    const cg::Point b = convertTo(cg::Point{r.maxX(), r.maxY()}, view);
    return cg::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

cg::Rect View::convertFrom(const cg::Rect& r, const View* view) const {
    const cg::Point a = convertFrom(cg::Point{r.minX(), r.minY()}, view);
    const cg::Point b = convertFrom(cg::Point{r.maxX(), r.maxY()}, view);
    return cg::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

cg::Size View::convertFrom(cg::Size s, const View* view) const {
    const cg::Rect r = convertFrom(cg::Rect(0, 0, s.width, s.height), view);
    return r.size;
}

double View::backingScaleFactor() const {
    if (auto w = window()) return w->backingScaleFactor();
    auto s = Screen::main();
    return s ? s->backingScaleFactor() : 1;
}

cg::Point View::convertPointToBacking(cg::Point p) const {
    const double s = backingScaleFactor();
    return {p.x * s, p.y * s};
}

cg::Point View::convertPointFromBacking(cg::Point p) const {
    const double s = backingScaleFactor();
    return {p.x / s, p.y / s};
}

cg::Rect View::convertRectToBacking(const cg::Rect& r) const {
    const double s = backingScaleFactor();
    return cg::Rect(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s);
}

cg::Rect View::convertRectFromBacking(const cg::Rect& r) const {
    const double s = backingScaleFactor();
    return cg::Rect(r.origin.x / s, r.origin.y / s, r.size.width / s, r.size.height / s);
}

cg::Rect View::backingAlignedRect(const cg::Rect& r) const {
    const double s = backingScaleFactor();
    const cg::Rect w = convertTo(r, nullptr);
    // A hair of tolerance so values that are already whole pixels do not grow.
    const double eps = 1e-9;
    const double x0 = std::floor(w.minX() * s + eps) / s, y0 = std::floor(w.minY() * s + eps) / s;
    const double x1 = std::ceil(w.maxX() * s - eps) / s, y1 = std::ceil(w.maxY() * s - eps) / s;
    return convertFrom(cg::Rect(x0, y0, x1 - x0, y1 - y0), nullptr);
}

cg::Point View::convertPointToScreen(cg::Point p) const {
    const cg::Point w = convertTo(p, nullptr);
    if (auto win = window()) return win->convertPointToScreen(w);
    return w;
}

cg::Size View::fittingSize() const {
    const cg::Size i = intrinsicContentSize();
    return {i.width >= 0 ? i.width : frame_.size.width, i.height >= 0 ? i.height : frame_.size.height};
}

// ---- Tree

bool View::isDescendant(const View& of) const {
    for (const View* v = this; v; v = v->superview_.lock().get())
        if (v == &of) return true;
    return false;
}

void View::addSubview(std::shared_ptr<View> v) { addSubview(std::move(v), WindowOrderingMode::above, nullptr); }

void View::addSubview(std::shared_ptr<View> v, WindowOrderingMode place, const std::shared_ptr<View>& relativeTo) {
    dispatch::assertMain();
    if (!v || v.get() == this || isDescendant(*v)) return;
    auto me = self();
    if (v->superview().get() == this) {
        // Reordering among siblings: no moves, only the order (and the layer order) change.
        subviews_.erase(std::find(subviews_.begin(), subviews_.end(), v));
        if (v->layer_ && layer_ && v->layer_->superlayer() == layer_) v->layer_->removeFromSuperlayer();
    } else {
        v->viewWillMoveToSuperview(me);
        if (v->superview()) v->removeFromSuperview();
        v->superview_ = me;
    }
    auto at = subviews_.end();
    if (relativeTo) {
        auto it = std::find(subviews_.begin(), subviews_.end(), relativeTo);
        if (it != subviews_.end()) at = place == WindowOrderingMode::below ? it : it + 1;
        else at = place == WindowOrderingMode::below ? subviews_.begin() : subviews_.end();
    } else if (place == WindowOrderingMode::below) {
        at = subviews_.begin();
    }
    subviews_.insert(at, v);
    v->setNextResponder(me);
    if (layer_ && !v->layer_ && (window() || wantsLayer_)) v->ensureLayer();
    v->attachLayerToSuperlayer();
    v->syncLayerGeometry();
    v->setWindowRecursively(window());
    v->viewDidMoveToSuperview();
    didAddSubview(v);
    if (auto w = window()) w->invalidateCursorRects(v);
    noteDisplayNeeded();
}

void View::removeFromSuperview() {
    auto sup = superview();
    if (!sup) return;
    auto me = self();
    sup->willRemoveSubview(me);
    viewWillMoveToSuperview(nullptr);
    if (auto w = window()) {
        auto fr = w->firstResponder();
        if (auto frView = std::dynamic_pointer_cast<View>(fr); frView && frView->isDescendant(*this)) w->makeFirstResponder(nullptr);
    }
    setWindowRecursively(nullptr);
    sup->subviews_.erase(std::find(sup->subviews_.begin(), sup->subviews_.end(), me));
    superview_.reset();
    setNextResponder(nullptr);
    if (layer_ && sup->layer_ && layer_->superlayer() == sup->layer_) {
        QuietLayers quiet;
        layer_->removeFromSuperlayer();
    }
    viewDidMoveToSuperview();
    sup->noteDisplayNeeded();
}

void View::setSubviews(std::vector<std::shared_ptr<View>> views) {
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_))
        if (std::find(views.begin(), views.end(), v) == views.end()) v->removeFromSuperview();
    for (auto& v : views) addSubview(v);
}

void View::setWindowRecursively(const std::shared_ptr<Window>& w) {
    auto before = window();
    // Over a copy: a subview's move callbacks may add or remove its siblings.
    if (before == w) {
        for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->setWindowRecursively(w);
        return;
    }
    const double oldScale = before ? before->backingScaleFactor() : 0;
    viewWillMoveToWindow(w);
    if (before) before->forgetTrackingAreas(*this);
    window_ = w;
    if (w) ensureLayer();
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->setWindowRecursively(w);
    viewDidMoveToWindow();
    if (w) {
        if (w->backingScaleFactor() != oldScale) {
            syncLayerGeometry();
            viewDidChangeBackingProperties();
        }
        updateTrackingAreas();
        needsDisplay_ = true;
        if (needsLayout_) w->scheduleUpdate();
        w->scheduleUpdate();
    }
}

void View::setHidden(bool on) {
    if (hidden_ == on) return;
    hidden_ = on;
    if (layer_) {
        QuietLayers quiet;
        layer_->setHidden(on);
    }
    if (on) viewDidHide(); else viewDidUnhide();
    if (auto s = superview()) s->noteDisplayNeeded();
}

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* v = this; v; v = v->superview_.lock().get())
        if (v->hidden_) return true;
    return false;
}

void View::setAlphaValue(double a) {
    alpha_ = a;
    if (layer_) {
        QuietLayers quiet;
        layer_->setOpacity(static_cast<float>(a));
    }
}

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

// ---- Key views

void View::setNextKeyView(const std::shared_ptr<View>& v) {
    if (auto old = nextKeyView(); old && old->previousKeyView().get() == this) old->previousKeyView_.reset();
    nextKeyView_ = v;
    if (v) v->previousKeyView_ = std::static_pointer_cast<View>(std::const_pointer_cast<objc::Object>(weak_from_this().lock()));
}

namespace {
// Follows one kind of link from `from`, skipping views that cannot become key, and stops on
// coming round again.
std::shared_ptr<View> followKeyLinks(const View& from, std::shared_ptr<View> (View::*link)() const) {
    std::vector<const View*> seen{&from};
    for (auto v = (from.*link)(); v; v = (v.get()->*link)()) {
        if (std::find(seen.begin(), seen.end(), v.get()) != seen.end()) return nullptr;
        seen.push_back(v.get());
        if (v->canBecomeKeyView()) return v;
    }
    return nullptr;
}
} // namespace

std::shared_ptr<View> View::nextValidKeyView() const { return followKeyLinks(*this, &View::nextKeyView); }
std::shared_ptr<View> View::previousValidKeyView() const { return followKeyLinks(*this, &View::previousKeyView); }

// ---- Events

void View::rightMouseDown(const Event& e) {
    // A contextual menu, when the view has one, takes the click.
    if (auto m = menuForEvent(e)) {
        Menu::popUpContextMenu(m, e, self());
        return;
    }
    Responder::rightMouseDown(e);
}

std::shared_ptr<View> View::hitTest(cg::Point p) {
    if (hidden_) return nullptr;
    const bool flippedSuper = superFlipped();
    const bool inside = p.x >= frame_.minX() && p.x < frame_.maxX() &&
                        (flippedSuper ? (p.y >= frame_.minY() && p.y < frame_.maxY()) : (p.y > frame_.minY() && p.y <= frame_.maxY()));
    if (!inside) return nullptr;
    const cg::Point q = fromSuperview(p);
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (auto hit = (*it)->hitTest(q)) return hit;
    return self();
}

bool View::mouse(cg::Point p, const cg::Rect& r) const {
    if (p.x < r.minX() || p.x >= r.maxX()) return false;
    return isFlipped() ? (p.y >= r.minY() && p.y < r.maxY()) : (p.y > r.minY() && p.y <= r.maxY());
}

bool View::performKeyEquivalent(const Event& e) {
    // A subview that takes the key may close or rebuild the views around it; walk a copy.
    const std::vector<std::shared_ptr<View>> views(subviews_);
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        const auto& v = *it;
        if (v->superview().get() != this) continue;  // taken away by a sibling meanwhile
        if (!v->hidden_ && v->performKeyEquivalent(e)) return true;
    }
    return false;
}

void View::addTrackingArea(std::shared_ptr<TrackingArea> area) {
    if (!area) return;
    area->view_ = self();
    trackingAreas_.push_back(std::move(area));
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    std::erase(trackingAreas_, area);
}

// ---- Appearance

void View::setAppearance(std::shared_ptr<const Appearance> a) {
    auto before = effectiveAppearance();
    appearance_ = std::move(a);
    if (effectiveAppearance() != before) effectiveAppearanceChanged();
}

std::shared_ptr<const Appearance> View::effectiveAppearance() const {
    if (appearance_) return appearance_;
    if (auto s = superview()) return s->effectiveAppearance();
    if (auto w = window()) return w->effectiveAppearance();
    return Application::shared()->effectiveAppearance();
}

void View::effectiveAppearanceChanged() {
    viewDidChangeEffectiveAppearance();
    setNeedsDisplay(true);
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_))
        if (!v->appearance_) v->effectiveAppearanceChanged();
}

void View::backingPropertiesChanged() {
    syncLayerGeometry();
    viewDidChangeBackingProperties();
    setNeedsDisplay(true);
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->backingPropertiesChanged();
}

// ---- Accessibility

std::vector<std::shared_ptr<objc::Object>> View::accessibilityChildren() const {
    if (axChildren_) return *axChildren_;
    std::vector<std::shared_ptr<objc::Object>> out;
    for (auto& v : subviews_) {
        if (v->hidden_) continue;
        if (v->isAccessibilityElement()) {
            out.push_back(v);
        } else {
            auto inner = v->accessibilityChildren();
            out.insert(out.end(), inner.begin(), inner.end());
        }
    }
    return out;
}

std::shared_ptr<objc::Object> View::accessibilityParent() const {
    for (auto s = superview(); s; s = s->superview())
        if (s->isAccessibilityElement()) return s;
    // A window readers skip hands its views to the application.
    auto w = window();
    if (w && !w->isAccessibilityElement()) return Application::shared();
    return w;
}

std::vector<std::shared_ptr<objc::Object>> View::accessibilitySelectedChildren() const {
    std::vector<std::shared_ptr<objc::Object>> out;
    for (auto& child : accessibilityChildren()) {
        if (auto v = std::dynamic_pointer_cast<View>(child); v && v->isAccessibilitySelected()) out.push_back(child);
        else if (auto e = std::dynamic_pointer_cast<AccessibilityElement>(child); e && e->selected) out.push_back(child);
    }
    return out;
}

std::shared_ptr<objc::Object> View::accessibilityChild(std::int64_t row, std::int64_t column) const {
    const std::int64_t rows = accessibilityRowCount(), columns = accessibilityColumnCount();
    if (row < 0 || column < 0 || row >= rows || column >= columns) return nullptr;
    const auto children = accessibilityChildren();
    const std::int64_t index = isAccessibilityOrderedByRow() ? row * columns + column : column * rows + row;
    return index < std::int64_t(children.size()) ? children[std::size_t(index)] : nullptr;
}

std::shared_ptr<objc::Object> View::accessibilityHitTest(cg::Point screenPoint) {
    auto w = window();
    if (!w) return nullptr;
    auto sup = superview();
    const cg::Point inWindow = w->convertPointFromScreen(screenPoint);
    auto hit = hitTest(sup ? sup->convertFrom(inWindow, nullptr) : inWindow);
    // The nearest element at or above the hit view.
    for (auto v = hit; v; v = v->superview()) {
        if (v->isAccessibilityElement()) return v;
        if (v.get() == this) break;
    }
    return hit ? std::static_pointer_cast<objc::Object>(self()) : nullptr;
}

cg::Rect View::accessibilityFrame() const {
    const cg::Rect inWindow = convertTo(bounds_, nullptr);
    if (auto w = window()) return w->convertRectToScreen(inWindow);
    return inWindow;
}

} // namespace ns
