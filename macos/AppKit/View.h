#pragma once
// A view (NSView): a rectangle in its superview with its own bounds coordinates (which may be
// flipped or scaled against the frame), subviews in order, a backing layer kept in step with
// its geometry, layout and display passes, hit testing, point conversion, tracking areas, the
// responder methods, appearance and accessibility. Main thread only.
//
// Subclasses override the hooks (draw, layout, hitTest, isFlipped, the mouse methods...).
// Make views with View::make<T>(frame, ...) or std::make_shared<T>(frame).

#include "AppKit/Responder.h"
#include "CoreGraphics/Rect.h"
#include "QuartzCore/Layer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cg { class Context; }

namespace ns {

class AccessibilityElement;
class BitmapImageRep;
class Appearance;
class GraphicsContext;
class TrackingArea;
class Window;

namespace autoresizing {
inline constexpr unsigned notSizable = 0, minXMargin = 1, widthSizable = 2, maxXMargin = 4,
                          minYMargin = 8, heightSizable = 16, maxYMargin = 32;
}

enum class LayerContentsRedrawPolicy : std::int64_t { never = 0, onSetNeedsDisplay = 1, duringViewResize = 2, beforeViewResize = 3, crossfade = 4 };
enum class WindowOrderingMode : std::int64_t { below = -1, out = 0, above = 1 };

inline constexpr cg::Float viewNoIntrinsicMetric = -1;

// Accessibility properties a view or element carries (recorded; readers ask for them).
struct AccessibilityCustomAction {
    std::string name;
    std::function<bool()> handler;
};

class View : public Responder, public ca::LayerDelegate {
public:
    template <class T = View, class... A>
    static std::shared_ptr<T> make(A&&... args) { return std::make_shared<T>(std::forward<A>(args)...); }
    explicit View(cg::Rect frame = {});
    ~View() override;

    // Geometry. The frame is in the superview's coordinates; the bounds are this view's own.
    cg::Rect frame() const { return frame_; }
    virtual void setFrame(const cg::Rect& f);
    virtual void setFrameOrigin(cg::Point p);
    // Keeps the bounds scale (bounds size changes in proportion), resizes subviews.
    virtual void setFrameSize(cg::Size s);
    cg::Rect bounds() const { return bounds_; }
    void setBounds(const cg::Rect& b);
    // Virtual so a clip view can animate its scrolling through the animator.
    virtual void setBoundsOrigin(cg::Point p);
    void setBoundsSize(cg::Size s);
    virtual bool isFlipped() const { return false; }
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned m) { autoresizingMask_ = m; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    virtual void resizeSubviews(cg::Size oldSize);
    virtual void resize(cg::Size oldSuperviewSize);
    // The part of the bounds not clipped by ancestors.
    cg::Rect visibleRect() const;

    // The tree.
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    std::shared_ptr<Window> window() const { return window_.lock(); }
    void addSubview(std::shared_ptr<View> v);
    void addSubview(std::shared_ptr<View> v, WindowOrderingMode place, const std::shared_ptr<View>& relativeTo);
    void removeFromSuperview();
    void setSubviews(std::vector<std::shared_ptr<View>> views);
    bool isDescendant(const View& of) const;
    std::shared_ptr<View> self() { return std::static_pointer_cast<View>(shared_from_this()); }

    virtual void viewWillMoveToWindow(const std::shared_ptr<Window>& newWindow) { (void)newWindow; }
    virtual void viewDidMoveToWindow() {}
    virtual void viewWillMoveToSuperview(const std::shared_ptr<View>& newSuperview) { (void)newSuperview; }
    virtual void viewDidMoveToSuperview() {}
    virtual void didAddSubview(const std::shared_ptr<View>& v) { (void)v; }
    virtual void willRemoveSubview(const std::shared_ptr<View>& v) { (void)v; }
    virtual void viewDidHide() {}
    virtual void viewDidUnhide() {}
    // The window's scale or colour space changed (moved to another screen).
    virtual void viewDidChangeBackingProperties() {}
    virtual void viewDidChangeEffectiveAppearance() {}

    bool isHidden() const { return hidden_; }
    void setHidden(bool on);
    bool isHiddenOrHasHiddenAncestor() const;
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double a);
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string id) { identifier_ = std::move(id); }
    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t t) { tag_ = t; }
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string t) { toolTip_ = std::move(t); }

    // Layers. A layer-backed view makes its layer with makeBackingLayer and keeps its geometry
    // in step (no implicit animations); a layer-hosting view had its layer set before wantsLayer
    // and draws nothing into it. Views inside a window are always layer-backed.
    bool wantsLayer() const { return wantsLayer_; }
    void setWantsLayer(bool on);
    std::shared_ptr<ca::Layer> layer() const { return layer_; }
    void setLayer(std::shared_ptr<ca::Layer> l);
    virtual std::shared_ptr<ca::Layer> makeBackingLayer();
    bool isLayerHosting() const { return hosting_; }
    LayerContentsRedrawPolicy layerContentsRedrawPolicy() const { return redrawPolicy_; }
    void setLayerContentsRedrawPolicy(LayerContentsRedrawPolicy p) { redrawPolicy_ = p; }
    virtual bool wantsUpdateLayer() const { return false; }
    virtual void updateLayer() {}
    bool canDrawSubviewsIntoLayer() const { return drawSubviewsIntoLayer_; }
    void setCanDrawSubviewsIntoLayer(bool on) { drawSubviewsIntoLayer_ = on; }

    // Layout.
    bool needsLayout() const { return needsLayout_; }
    void setNeedsLayout(bool on);
    virtual void layout() {}
    void layoutSubtreeIfNeeded();

    // Display. draw runs with a current GraphicsContext whose CTM maps bounds coordinates onto
    // the backing layer's bitmap at the window's scale; the picture becomes the layer contents.
    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsDisplay(bool on);
    void setNeedsDisplayInRect(const cg::Rect& r);
    // The part of the bounds drawn into the backing layer: all of it, unless a clip view
    // limits its document to what can be seen (with some overdraw), so a tall document costs
    // only its visible part. Changing it redraws.
    cg::Rect preparedContentRect() const { return preparedContent_ ? *preparedContent_ : bounds_; }
    void setPreparedContentRect(std::optional<cg::Rect> r);
    void display();
    void displayIfNeeded();
    virtual void draw(const cg::Rect& dirtyRect);
    // Draws this view and its subviews (their draw methods) into a context whose CTM maps this
    // view's base coordinates (y up, the bounds' origin at 0) onto the bitmap.
    void displayRectIgnoringOpacity(const cg::Rect& rect, GraphicsContext& context);
    // NSView's caching display: a bitmap at the window's scale for a rectangle, and the
    // rectangle of this view's tree drawn into it.
    std::shared_ptr<BitmapImageRep> bitmapImageRepForCachingDisplay(const cg::Rect& rect) const;
    void cacheDisplay(const cg::Rect& rect, BitmapImageRep& rep);
    // The animator proxy: changes made through it animate the backing layer with the current
    // animation group (or the default duration).
    struct Animator {
        View& view;
        void setAlphaValue(double a);
        void setFrame(const cg::Rect& f);
        void setFrameOrigin(cg::Point p);
        void setFrameSize(cg::Size s);
        void setBoundsOrigin(cg::Point p);
    };
    Animator animator() { return Animator{*this}; }
    // How many times draw ran (tests).
    int drawCount() const { return drawCount_; }
    double backingScaleFactor() const;

    // Hit testing: the point is in the superview's coordinates.
    virtual std::shared_ptr<View> hitTest(cg::Point pointInSuperview);
    // NSMouseInRect with this view's flipping.
    bool mouse(cg::Point pointInView, const cg::Rect& rect) const;

    // Conversions; `view` null means the window's base coordinates.
    cg::Point convertFrom(cg::Point p, const View* view) const;
    cg::Point convertTo(cg::Point p, const View* view) const;
    cg::Rect convertFrom(const cg::Rect& r, const View* view) const;
    cg::Rect convertTo(const cg::Rect& r, const View* view) const;
    cg::Size convertFrom(cg::Size s, const View* view) const;
    // The platform's `convert(_:from:)` spelling.
    cg::Point convert(cg::Point p, const View* from) const { return convertFrom(p, from); }
    cg::Rect convert(const cg::Rect& r, const View* from) const { return convertFrom(r, from); }
    cg::Point convertPointToBacking(cg::Point p) const;
    cg::Point convertPointFromBacking(cg::Point p) const;
    cg::Rect convertRectToBacking(const cg::Rect& r) const;
    cg::Rect convertRectFromBacking(const cg::Rect& r) const;
    // Rounded outwards to whole backing pixels.
    cg::Rect backingAlignedRect(const cg::Rect& r) const;
    // This view's point in screen coordinates (through its window); unchanged without one.
    cg::Point convertPointToScreen(cg::Point p) const;

    // Sizes.
    virtual cg::Size intrinsicContentSize() const { return {viewNoIntrinsicMetric, viewNoIntrinsicMetric}; }
    virtual cg::Size fittingSize() const;
    // Subclasses hear every change of their natural size here (after calling this one).
    virtual void invalidateIntrinsicContentSize() { ++intrinsicInvalidations_; }
    int intrinsicContentSizeInvalidations() const { return intrinsicInvalidations_; }

    // Tracking areas and cursor rectangles.
    void addTrackingArea(std::shared_ptr<TrackingArea> area);
    void removeTrackingArea(const std::shared_ptr<TrackingArea>& area);
    const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const { return trackingAreas_; }
    virtual void updateTrackingAreas() {}
    virtual void resetCursorRects() {}
    void addCursorRect(const cg::Rect& r, std::string cursorName) { cursorRects_.push_back({r, std::move(cursorName)}); }
    void discardCursorRects() { cursorRects_.clear(); }
    struct CursorRect { cg::Rect rect; std::string cursor; };
    const std::vector<CursorRect>& cursorRects() const { return cursorRects_; }

    // Responder behaviour.
    virtual bool acceptsFirstMouse(const Event* e) const { (void)e; return false; }
    virtual bool mouseDownCanMoveWindow() const { return !isOpaqueForMouse(); }
    virtual bool needsPanelToBecomeKey() const { return false; }
    virtual bool canBecomeKeyView() const { return acceptsFirstResponder() && !isHiddenOrHasHiddenAncestor(); }
    // Explicit key-view links; setting a next view makes this its previous one.
    std::shared_ptr<View> nextKeyView() const { return nextKeyView_.lock(); }
    void setNextKeyView(const std::shared_ptr<View>& v);
    std::shared_ptr<View> previousKeyView() const { return previousKeyView_.lock(); }
    // The first view along the links that can become key now (null when none does).
    std::shared_ptr<View> nextValidKeyView() const;
    std::shared_ptr<View> previousValidKeyView() const;
    virtual bool allowsVibrancy() const { return false; }
    // The focus ring follows this mask (the bounds by default).
    virtual cg::Rect focusRingMaskBounds() const { return bounds(); }
    virtual void drawFocusRingMask() {}
    // NSPressureConfiguration(pressureBehavior:).set(), recorded by its raw behaviour.
    std::optional<std::int64_t> pressureBehavior;
    // "NSViewFrameDidChangeNotification" / "NSViewBoundsDidChangeNotification" on the default
    // centre, both on by default as on the platform.
    bool postsFrameChangedNotifications = true;
    bool postsBoundsChangedNotifications = true;
    // Shows the contextual menu from menuForEvent when there is one, else passes the click up.
    void rightMouseDown(const Event& e) override;
    // Key equivalents go to every subview, front first, until one takes it.
    bool performKeyEquivalent(const Event& e) override;
    // Whether it accepts mouse-moved events as first responder.
    bool acceptsMouseMovedEvents = false;

    // Appearance: own, else the superview's, the window's, the application's.
    std::shared_ptr<const Appearance> appearance() const { return appearance_; }
    void setAppearance(std::shared_ptr<const Appearance> a);
    std::shared_ptr<const Appearance> effectiveAppearance() const;

    // Accessibility (recorded, readable).
    bool isAccessibilityElement() const { return axElement_; }
    void setAccessibilityElement(bool on) { axElement_ = on; }
    const std::string& accessibilityRole() const { return axRole_; }
    void setAccessibilityRole(std::string r) { axRole_ = std::move(r); }
    const std::string& accessibilityLabel() const { return axLabel_; }
    void setAccessibilityLabel(std::string l) { axLabel_ = std::move(l); }
    const std::string& accessibilityTitle() const { return axTitle_; }
    void setAccessibilityTitle(std::string t) { axTitle_ = std::move(t); }
    const std::string& accessibilityHelp() const { return axHelp_; }
    void setAccessibilityHelp(std::string h) { axHelp_ = std::move(h); }
    const ns::Any& accessibilityValue() const { return axValue_; }
    void setAccessibilityValue(ns::Any v) { axValue_ = std::move(v); }
    const std::string& accessibilityIdentifier() const { return axIdentifier_; }
    void setAccessibilityIdentifier(std::string i) { axIdentifier_ = std::move(i); }
    bool isAccessibilityEnabled() const { return axEnabled_; }
    void setAccessibilityEnabled(bool on) { axEnabled_ = on; }
    // Children: set explicitly, else the subviews.
    virtual std::vector<std::shared_ptr<objc::Object>> accessibilityChildren() const;
    void setAccessibilityChildren(std::optional<std::vector<std::shared_ptr<objc::Object>>> c) { axChildren_ = std::move(c); }
    // The nearest element above; then the window, or the application when the window is no element.
    std::shared_ptr<objc::Object> accessibilityParent() const;
    // Grids, lists and rows: counts (0 unless set), whether the children run row by row, and
    // selection. Selected children are the children reporting themselves selected, in order.
    virtual std::int64_t accessibilityRowCount() const { return axRows_; }
    void setAccessibilityRowCount(std::int64_t n) { axRows_ = n; }
    virtual std::int64_t accessibilityColumnCount() const { return axColumns_; }
    void setAccessibilityColumnCount(std::int64_t n) { axColumns_ = n; }
    virtual bool isAccessibilityOrderedByRow() const { return axOrderedByRow_; }
    void setAccessibilityOrderedByRow(bool on) { axOrderedByRow_ = on; }
    virtual bool isAccessibilitySelected() const { return axSelected_; }
    void setAccessibilitySelected(bool on) { axSelected_ = on; }
    virtual std::vector<std::shared_ptr<objc::Object>> accessibilitySelectedChildren() const;
    // The child at a row and column of a grid ordered by row; null outside it.
    std::shared_ptr<objc::Object> accessibilityChild(std::int64_t row, std::int64_t column) const;
    // The frame in screen coordinates.
    cg::Rect accessibilityFrame() const;
    std::vector<AccessibilityCustomAction> accessibilityCustomActions;
    // The element under a screen point: the nearest accessibility element at or above the view
    // hit there, else this view; null outside it.
    virtual std::shared_ptr<objc::Object> accessibilityHitTest(cg::Point screenPoint);
    virtual bool accessibilityPerformPress() { return false; }
    virtual bool accessibilityPerformCancel() { return false; }
    virtual bool accessibilityPerformShowMenu() { return false; }

    // LayerDelegate: backing layers take no implicit animations (inside an animation context
    // that allows them, they do).
    std::optional<std::shared_ptr<ca::Animation>> actionForLayer(ca::Layer& layer, const std::string& key) override;

    // Called by the window.
    void setWindowRecursively(const std::shared_ptr<Window>& w);
    void backingPropertiesChanged();
    void effectiveAppearanceChanged();
    void syncLayerGeometry();

protected:
    // For stand-in subclasses that answer as another platform class ("NSImageView").
    View(cg::Rect frame, std::string_view className);
    virtual bool isOpaqueForMouse() const { return false; }

private:
    void ensureLayer();
    void attachLayerToSuperlayer();
    void drawIntoLayer();
    void drawPreparedTile(double scale);
    void displayTree(bool onlyIfNeeded);
    void drawRecursively(cg::Context& cg, const cg::Rect& rectInSelf, bool flippedContext);
    void noteLayoutNeeded();
    void noteDisplayNeeded();
    cg::Point toSuperview(cg::Point p) const;
    cg::Point fromSuperview(cg::Point p) const;
    bool superFlipped() const;

    cg::Rect frame_, bounds_;
    bool boundsCustom_ = false;
    unsigned autoresizingMask_ = 0;
    bool autoresizesSubviews_ = true;
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<Window> window_;
    bool hidden_ = false;
    double alpha_ = 1;
    std::string identifier_, toolTip_;
    std::int64_t tag_ = 0;
    bool wantsLayer_ = false, hosting_ = false, drawSubviewsIntoLayer_ = false;
    std::shared_ptr<ca::Layer> layer_;
    // Holds the drawing when only the prepared part of the bounds is drawn.
    std::shared_ptr<ca::Layer> preparedTile_;
    std::optional<cg::Rect> preparedContent_;
    LayerContentsRedrawPolicy redrawPolicy_ = LayerContentsRedrawPolicy::duringViewResize;
    bool needsLayout_ = false, needsDisplay_ = true;
    bool drawsNothing_ = false;
    bool managedTransform_ = false;
    int drawCount_ = 0;
    int intrinsicInvalidations_ = 0;
    std::vector<std::shared_ptr<TrackingArea>> trackingAreas_;
    std::vector<CursorRect> cursorRects_;
    std::weak_ptr<View> nextKeyView_, previousKeyView_;
    std::shared_ptr<const Appearance> appearance_;
    bool axElement_ = false, axEnabled_ = true, axOrderedByRow_ = false, axSelected_ = false;
    std::int64_t axRows_ = 0, axColumns_ = 0;
    std::string axRole_, axLabel_, axTitle_, axHelp_, axIdentifier_;
    ns::Any axValue_;
    std::optional<std::vector<std::shared_ptr<objc::Object>>> axChildren_;
    friend class Window;
};

} // namespace ns
