// A view's frame and bounds, resizing with its superview, and conversions between views,
// the backing store and the screen.

#include "AppKit/View.h"
#include "AppKit/ViewInternal.h"

#include "AppKit/Screen.h"
#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"

#include <algorithm>
#include <cmath>

namespace ns {

using detail::ratio;

// ---- Geometry

void View::setFrame(const cg::Rect& f) {
    // Origin and size go through their own setters, so a change of both can post the frame
    // notification twice, and the first observer sees the new origin with the old size. Overrides
    // of setFrameSize are reached from here too.
    setFrameOrigin(f.origin);
    setFrameSize(f.size);
}

// A move leaves the view's own content valid, so only the layer's geometry is synced and the
// superview told that display is needed.
void View::setFrameOrigin(cg::Point p) {
    if (frame_.origin == p) return;
    frame_.origin = p;
    syncLayerGeometry();
    // weak_from_this().lock() gives null while no shared_ptr owns the view, as during
    // construction, where shared_from_this() would throw.
    if (postsFrameChangedNotifications) NotificationCenter::defaultCenter()->post("NSViewFrameDidChangeNotification", weak_from_this().lock());
    if (auto s = superview()) s->noteDisplayNeeded();
}

void View::setFrameSize(cg::Size s) {
    const cg::Size old = frame_.size;
    if (old == s) return;
    // With a frame 100 wide over bounds 50 wide, growing to 200 makes the bounds 100. Shrinking to
    // 0 loses the scale: the bounds become 0 too, and the next growth takes the frame's width as
    // it is.
    if (boundsCustom_) {
        // The bounds keep their scale against the frame.
        bounds_.size.width = old.width == 0 ? s.width : bounds_.size.width * s.width / old.width;
        bounds_.size.height = old.height == 0 ? s.height : bounds_.size.height * s.height / old.height;
    } else {
        bounds_.size = s;
    }
    frame_.size = s;
    // Must follow the assignment of frame_.size: each subview's resize() reads the new size from
    // its superview and gets only the old one as an argument.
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

// Even an unchanged rectangle marks the bounds as custom, so later calls of setFrameSize scale
// them instead of copying the frame's size. Only the notification depends on a real change.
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
    // Iterates over a copy, because resizing posts notifications whose observers may add or remove
    // subviews; the copied pointers also keep each view alive through its turn.
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->resize(oldSize);
}

// Splits the superview's growth or shrinkage equally among the flexible parts of each axis. If the
// superview widens by 30 with a flexible left margin and width, x and width each gain 15; with the
// right margin flexible as well, each part gets 10.
void View::resize(cg::Size oldSuperviewSize) {
    auto sup = superview();
    if (!sup || autoresizingMask_ == 0) return;
    const cg::Size now = sup->frame().size;
    auto distribute = [](double delta, double& origin, double& size, bool minFlex, bool sizeFlex, bool maxFlex) {
        // The max margin counts as a part but needs no assignment: its share is what remains
        // beyond the view's far edge.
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
    // A view 20 wide that should lose 50 stops at 0. The excess is not remembered, so regaining 50
    // makes it 50 wide.
    f.size.width = std::max(0.0, f.size.width);
    f.size.height = std::max(0.0, f.size.height);
    // Goes through setFrameSize, which resizes this view's own subviews in turn, so the change
    // travels down the tree.
    setFrame(f);
}

// Clips the bounds against each ancestor's bounds in the root's outer coordinates, the one space
// they all share, then converts what is left back to this view.
cg::Rect View::visibleRect() const {
    cg::Rect r = convertTo(bounds_, nullptr);
    for (auto s = superview(); s; s = s->superview()) {
        r = r.intersection(s->convertTo(s->bounds(), nullptr));
        if (r.isNull()) return cg::Rect::zero();
    }
    return convertFrom(r, nullptr);
}

// A view without a superview counts its surroundings as unflipped, with y growing upwards.
bool View::superFlipped() const {
    auto s = superview();
    return s && s->isFlipped();
}

// Scales from bounds to frame, then mirrors y if the two flips differ. With frame (10, 20, 100,
// 50) and bounds (0, 0, 200, 100), point (40, 20) gives x = 30 and u = 10, so y is 30, or 60 when
// mirrored.
cg::Point View::toSuperview(cg::Point p) const {
    const double sx = ratio(frame_.size.width, bounds_.size.width);
    const double sy = ratio(frame_.size.height, bounds_.size.height);
    const double u = (p.y - bounds_.origin.y) * sy;
    const double x = frame_.origin.x + (p.x - bounds_.origin.x) * sx;
    const double y = isFlipped() != superFlipped() ? frame_.origin.y + frame_.size.height - u : frame_.origin.y + u;
    return {x, y};
}

// The exact inverse of toSuperview, so the two must change together: in its example, mirrored (30,
// 60) gives u = 10 and returns to (40, 20).
cg::Point View::fromSuperview(cg::Point q) const {
    const double sx = ratio(frame_.size.width, bounds_.size.width);
    const double sy = ratio(frame_.size.height, bounds_.size.height);
    const double u = isFlipped() != superFlipped() ? frame_.origin.y + frame_.size.height - q.y : q.y - frame_.origin.y;
    return {bounds_.origin.x + (q.x - frame_.origin.x) / sx, bounds_.origin.y + u / sy};
}

// Climbs to the root and, for a given view, descends again from there. No common ancestor is
// sought, so the result means something only if both views share a root; a null view stands for
// the root's outer space.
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
    // The chain was gathered from this view upwards, so it is walked backwards: each step needs a
    // point already in its superview's coordinates.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) w = (*it)->fromSuperview(w);
    return w;
}

// Two opposite corners are enough, as each step only scales, shifts or mirrors an axis. Mirroring
// swaps them: in toSuperview's example, y from 20 to 40 maps to 60 and 50, hence the min and abs.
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

// Offsets cancel out in the rectangle's size, which leaves only the scale, never negative.
cg::Size View::convertFrom(cg::Size s, const View* view) const {
    const cg::Rect r = convertFrom(cg::Rect(0, 0, s.width, s.height), view);
    return r.size;
}

// Outside a window the main screen's scale is used, and 1 if there is no screen.
double View::backingScaleFactor() const {
    if (auto w = window()) return w->backingScaleFactor();
    auto s = Screen::main();
    return s ? s->backingScaleFactor() : 1;
}

// Scales about the view's own origin only; neither its place in the window nor its flip enters.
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

// Aligns in window space, since a pixel edge there may fall anywhere in the view's own
// coordinates. Edges move outwards: at scale 2, 10.3 to 20.3 becomes 10 to 20.5.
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

// A negative intrinsic size means none on that axis, and the frame's size stands in; zero counts
// as a real size.
cg::Size View::fittingSize() const {
    const cg::Size i = intrinsicContentSize();
    return {i.width >= 0 ? i.width : frame_.size.width, i.height >= 0 ? i.height : frame_.size.height};
}

} // namespace ns
