// A view: its creation, its place in the view tree, its appearance and what it tells
// accessibility. Geometry (ViewGeometry.cpp), layers and drawing (ViewDrawing.cpp) and key
// views and events (ViewEvents.cpp) live beside it.

#include "AppKit/View.h"
#include "AppKit/ViewInternal.h"

#include "AppKit/AccessibilityElement.h"
#include "AppKit/Appearance.h"
#include "AppKit/Application.h"
#include "AppKit/Screen.h"
#include "AppKit/Window.h"
#include "Dispatch/MainLoop.h"

#include <algorithm>

namespace ns {

using detail::QuietLayers;

View::View(cg::Rect frame) : View(frame, "NSView") {}

// Bounds start at a zero origin with the frame's size: a frame of (10, 20, 100, 50) gives bounds
// of (0, 0, 100, 50).
View::View(cg::Rect frame, std::string_view className)
    : Responder(className), frame_(frame), bounds_(0, 0, frame.size.width, frame.size.height) {}

View::~View() = default;

// ---- Tree

bool View::isDescendant(const View& of) const {
    // The walk starts at this view itself, so a view counts as its own descendant.
    for (const View* v = this; v; v = v->superview_.lock().get())
        if (v == &of) return true;
    return false;
}

void View::addSubview(std::shared_ptr<View> v) { addSubview(std::move(v), WindowOrderingMode::above, nullptr); }

void View::addSubview(std::shared_ptr<View> v, WindowOrderingMode place, const std::shared_ptr<View>& relativeTo) {
    dispatch::assertMain();
    // Adding an ancestor would close a loop in the tree, and the upward walks would never end.
    if (!v || v.get() == this || isDescendant(*v)) return;
    auto me = self();
    if (v->superview().get() == this) {
        // Reordering among siblings: no moves, only the order (and the layer order) change.
        subviews_.erase(std::find(subviews_.begin(), subviews_.end(), v));
        if (v->layer_ && layer_ && v->layer_->superlayer() == layer_) v->layer_->removeFromSuperlayer();
    } else {
        v->viewWillMoveToSuperview(me);
        // The old parent's removal clears superview_, so the new link can only be set after it.
        // The by-value pointer keeps the view alive in between.
        if (v->superview()) v->removeFromSuperview();
        v->superview_ = me;
    }
    // Looked up only now, because the removals above invalidate iterators into subviews_.
    auto at = subviews_.end();
    if (relativeTo) {
        auto it = std::find(subviews_.begin(), subviews_.end(), relativeTo);
        // With subviews a, b, c, placing above a inserts at index 1 and below a at index 0. A
        // relative view that isn't among the subviews, or is the moved view itself, falls back to
        // the front or back of the whole list.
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
    // Runs once the parent link and list entry are in place, so the window hooks see the view in
    // its new position.
    v->setWindowRecursively(window());
    // This hook and didAddSubview also run after a mere reorder, with the superview unchanged.
    v->viewDidMoveToSuperview();
    didAddSubview(v);
    if (auto w = window()) w->invalidateCursorRects(v);
    noteDisplayNeeded();
}

void View::removeFromSuperview() {
    auto sup = superview();
    if (!sup) return;
    // Holds a strong reference, since erasing the entry in the superview's list may drop the last
    // other one.
    auto me = self();
    sup->willRemoveSubview(me);
    viewWillMoveToSuperview(nullptr);
    if (auto w = window()) {
        auto fr = w->firstResponder();
        // The keyboard focus is given up while the view still has its window; this covers the view
        // itself and everything below it.
        if (auto frView = std::dynamic_pointer_cast<View>(fr); frView && frView->isDescendant(*this)) w->makeFirstResponder(nullptr);
    }
    // The window is left before the superview link is cut, so the window hooks can still reach the
    // superview.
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
    // Iterates over a copy because each removal edits subviews_.
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_))
        if (std::find(views.begin(), views.end(), v) == views.end()) v->removeFromSuperview();
    // Each add puts the view on top, kept ones included, so the final order is that of the
    // argument: from a, b to b, c, a the list goes a, b then a, b, c then b, c, a.
    for (auto& v : views) addSubview(v);
}

void View::setWindowRecursively(const std::shared_ptr<Window>& w) {
    auto before = window();
    // Over a copy: a subview's move callbacks may add or remove its siblings.
    if (before == w) {
        for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->setWindowRecursively(w);
        return;
    }
    // Zero stands for no window, so entering one counts as a change of scale.
    const double oldScale = before ? before->backingScaleFactor() : 0;
    viewWillMoveToWindow(w);
    // Must come before window_ is replaced, while the old window still goes with this view's
    // areas.
    if (before) before->forgetTrackingAreas(*this);
    window_ = w;
    if (w) ensureLayer();
    // Subviews move before this view's own viewDidMoveToWindow, so that hook finds the whole
    // subtree in the new window; the "will" hooks run parent first.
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
    // Setting the same value again runs no hooks.
    if (hidden_ == on) return;
    hidden_ = on;
    if (layer_) {
        QuietLayers quiet;
        layer_->setHidden(on);
    }
    // Only this view hears the hook; subviews keep their own flag and learn of it through
    // isHiddenOrHasHiddenAncestor.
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

// ---- Appearance

void View::setAppearance(std::shared_ptr<const Appearance> a) {
    auto before = effectiveAppearance();
    appearance_ = std::move(a);
    // Compares the resolved objects by pointer, so setting the very appearance already inherited
    // notifies nobody.
    if (effectiveAppearance() != before) effectiveAppearanceChanged();
}

std::shared_ptr<const Appearance> View::effectiveAppearance() const {
    if (appearance_) return appearance_;
    // The superview comes before the window, so an appearance set on any ancestor wins over the
    // window's.
    if (auto s = superview()) return s->effectiveAppearance();
    if (auto w = window()) return w->effectiveAppearance();
    return Application::shared()->effectiveAppearance();
}

void View::effectiveAppearanceChanged() {
    viewDidChangeEffectiveAppearance();
    setNeedsDisplay(true);
    // A subview with its own appearance is skipped with its whole subtree, as nothing it resolves
    // to has changed.
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_))
        if (!v->appearance_) v->effectiveAppearanceChanged();
}

void View::backingPropertiesChanged() {
    syncLayerGeometry();
    viewDidChangeBackingProperties();
    setNeedsDisplay(true);
    // Unlike an appearance change this skips no subview, since none can override the window's
    // scale.
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->backingPropertiesChanged();
}

// ---- Accessibility

std::vector<std::shared_ptr<objc::Object>> View::accessibilityChildren() const {
    // An explicit list wins even when it is empty.
    if (axChildren_) return *axChildren_;
    std::vector<std::shared_ptr<objc::Object>> out;
    for (auto& v : subviews_) {
        if (v->hidden_) continue;
        if (v->isAccessibilityElement()) {
            out.push_back(v);
        } else {
            // A view that is no element is replaced by its own children, so a plain container
            // holding two buttons that are elements contributes both buttons.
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
        // Children that are neither views nor AccessibilityElements are left out.
        if (auto v = std::dynamic_pointer_cast<View>(child); v && v->isAccessibilitySelected()) out.push_back(child);
        else if (auto e = std::dynamic_pointer_cast<AccessibilityElement>(child); e && e->selected) out.push_back(child);
    }
    return out;
}

std::shared_ptr<objc::Object> View::accessibilityChild(std::int64_t row, std::int64_t column) const {
    const std::int64_t rows = accessibilityRowCount(), columns = accessibilityColumnCount();
    // Counts are 0 unless set or overridden, so every cell is then outside the grid.
    if (row < 0 || column < 0 || row >= rows || column >= columns) return nullptr;
    const auto children = accessibilityChildren();
    // In a grid of 2 rows and 3 columns, row 1, column 0 is index 1 * 3 + 0 = 3 by row, or 0 * 2 +
    // 1 = 1 by column.
    const std::int64_t index = isAccessibilityOrderedByRow() ? row * columns + column : column * rows + row;
    // Fewer children than cells is allowed; the cells past the end give null.
    return index < std::int64_t(children.size()) ? children[std::size_t(index)] : nullptr;
}

std::shared_ptr<objc::Object> View::accessibilityHitTest(cg::Point screenPoint) {
    auto w = window();
    if (!w) return nullptr;
    auto sup = superview();
    const cg::Point inWindow = w->convertPointFromScreen(screenPoint);
    // hitTest wants the superview's coordinates; a view without a superview takes the window's as
    // they are.
    auto hit = hitTest(sup ? sup->convertFrom(inWindow, nullptr) : inWindow);
    // The nearest element at or above the hit view.
    for (auto v = hit; v; v = v->superview()) {
        if (v->isAccessibilityElement()) return v;
        // Stops here so that the answer is never an ancestor of the view that was asked.
        if (v.get() == this) break;
    }
    return hit ? std::static_pointer_cast<objc::Object>(self()) : nullptr;
}

cg::Rect View::accessibilityFrame() const {
    // Uses the whole bounds, not the part left visible by ancestors; without a window the result
    // stays unconverted to the screen.
    const cg::Rect inWindow = convertTo(bounds_, nullptr);
    if (auto w = window()) return w->convertRectToScreen(inWindow);
    return inWindow;
}

} // namespace ns
