#pragma once
// A layer (CALayer): model values for geometry, look and contents, a tree of sublayers, and the
// animations that run on it. Changing an animatable value looks an implicit action up (see
// `action`) and runs it; `presentation()` gives a copy holding the values shown at the current
// media time. Layers live on the main thread.
//
// Renames: the platform's `add(_:forKey:)` is `add`; `convert(_:from:)`/`convert(_:to:)` are
// `convertFrom`/`convertTo` and `convertTime(_:from:)`/`(_:to:)` are `convertTimeFrom`/
// `convertTimeTo`, with `convert` and `convertTime` kept as the "from" forms.

#include "CoreGraphics/Color.h"
#include "CoreGraphics/Path.h"
#include "CoreGraphics/Rect.h"
#include "Foundation/Any.h"
#include "ObjC/Object.h"
#include "QuartzCore/Animation.h"
#include "QuartzCore/Transform3D.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cg { class Context; class Image; }
namespace io { class Surface; }

namespace ca {

class Layer;
class RenderContext;
namespace detail {
struct AnimationRun;
void endAnimationsDue();
} // namespace detail

using ColorRef = std::shared_ptr<const cg::Color>;
// An action per key; a null entry stands for NSNull and means "no action".
using Actions = std::map<std::string, std::shared_ptr<Animation>, std::less<>>;

// kCALayerMinXMinYCorner and friends.
enum CornerMask : unsigned {
    minXMinYCorner = 1,
    maxXMinYCorner = 2,
    minXMaxYCorner = 4,
    maxXMaxYCorner = 8,
    allCorners = 15,
};

// The layer's delegate (CALayerDelegate). A view is the delegate of its backing layer.
class LayerDelegate {
public:
    virtual ~LayerDelegate() = default;
    // actionForLayer:forKey:. Absent: no answer, the search goes on. A null animation: NSNull,
    // no action at all.
    virtual std::optional<std::shared_ptr<Animation>> actionForLayer(Layer&, const std::string& /*key*/) {
        return std::nullopt;
    }
    virtual void drawLayer(Layer&, cg::Context&) {}
    virtual void layoutSublayers(Layer&) {}
};

class Layer : public objc::Object {
public:
    static std::shared_ptr<Layer> make();
    // A layer of a registered layer class ("CALayer", "CABackdropLayer", ...); null when the
    // class is unknown, unregistered or no layer class.
    static std::shared_ptr<Layer> make(const std::string& className);
    explicit Layer(std::string_view className = "CALayer");
    // Copies the model values only (no tree, animations or display state): the start of a
    // presentation copy.
    Layer(const Layer& other);
    Layer& operator=(const Layer&) = delete;
    ~Layer() override;

    // Geometry.
    cg::Rect bounds() const { return m_.bounds; }
    void setBounds(const cg::Rect& r);
    cg::Point position() const { return m_.position; }
    void setPosition(cg::Point p);
    cg::Point anchorPoint() const { return m_.anchorPoint; }
    void setAnchorPoint(cg::Point p);
    double anchorPointZ() const { return m_.anchorPointZ; }
    void setAnchorPointZ(double z);
    double zPosition() const { return m_.zPosition; }
    void setZPosition(double z);
    const Transform3D& transform() const { return m_.transform; }
    void setTransform(const Transform3D& t);
    cg::AffineTransform affineTransform() const { return m_.transform.affineTransform(); }
    void setAffineTransform(const cg::AffineTransform& t) { setTransform(Transform3D::makeAffineTransform(t)); }
    const Transform3D& sublayerTransform() const { return m_.sublayerTransform; }
    void setSublayerTransform(const Transform3D& t);
    // The bounding box of the bounds under the transform, in the superlayer's coordinates.
    // Setting it sets the bounds size and the position (through the anchor point).
    cg::Rect frame() const;
    void setFrame(const cg::Rect& r);
    bool isGeometryFlipped() const { return m_.geometryFlipped; }
    void setGeometryFlipped(bool on);
    // A flipped view's backing layer turns its bounds top-down through a y-flipping transform;
    // set, that flip stands for a flipped geometry: like isGeometryFlipped it places the
    // sublayers top-down but turns no contents image over. Not animatable.
    bool transformFlipsGeometry() const { return m_.transformFlipsGeometry; }
    void setTransformFlipsGeometry(bool on) { m_.transformFlipsGeometry = on; }

    // Look.
    float opacity() const { return static_cast<float>(m_.opacity); }
    void setOpacity(float o);
    bool isHidden() const { return m_.hidden; }
    void setHidden(bool on);
    bool masksToBounds() const { return m_.masksToBounds; }
    void setMasksToBounds(bool on);
    const std::shared_ptr<Layer>& mask() const { return m_.mask; }
    void setMask(std::shared_ptr<Layer> mask);
    const ColorRef& backgroundColor() const { return m_.backgroundColor; }
    void setBackgroundColor(ColorRef c);
    const ColorRef& borderColor() const { return m_.borderColor; }
    void setBorderColor(ColorRef c);
    double borderWidth() const { return m_.borderWidth; }
    void setBorderWidth(double w);
    double cornerRadius() const { return m_.cornerRadius; }
    void setCornerRadius(double r);
    // "circular" or "continuous".
    const std::string& cornerCurve() const { return m_.cornerCurve; }
    void setCornerCurve(std::string curve);
    unsigned maskedCorners() const { return m_.maskedCorners; }
    void setMaskedCorners(unsigned corners);
    bool allowsGroupOpacity() const { return m_.allowsGroupOpacity; }
    void setAllowsGroupOpacity(bool on);
    bool allowsEdgeAntialiasing() const { return m_.allowsEdgeAntialiasing; }
    void setAllowsEdgeAntialiasing(bool on);
    bool isDoubleSided() const { return m_.doubleSided; }
    void setDoubleSided(bool on);
    bool shouldRasterize() const { return m_.shouldRasterize; }
    void setShouldRasterize(bool on);
    double rasterizationScale() const { return m_.rasterizationScale; }
    void setRasterizationScale(double s);
    bool isOpaque() const { return m_.opaque; }
    void setOpaque(bool on);

    // Shadow.
    const ColorRef& shadowColor() const { return m_.shadowColor; }
    void setShadowColor(ColorRef c);
    float shadowOpacity() const { return static_cast<float>(m_.shadowOpacity); }
    void setShadowOpacity(float o);
    double shadowRadius() const { return m_.shadowRadius; }
    void setShadowRadius(double r);
    cg::Size shadowOffset() const { return m_.shadowOffset; }
    void setShadowOffset(cg::Size s);
    const std::optional<cg::Path>& shadowPath() const { return m_.shadowPath; }
    void setShadowPath(std::optional<cg::Path> p);

    // Contents: a cg::Image or an io::Surface (as std::shared_ptr) held in an Any, or an object
    // answering "CGImage" (an image of AppKit), or empty. Compared by identity.
    const ns::Any& contents() const { return m_.contents; }
    void setContents(ns::Any contents);
    // Contents drawn in the layer's own coordinates (by display or a view's drawing) follow its
    // geometry, flips included; other contents images always show upright. Sets the contents
    // without an action.
    void setDrawnContents(ns::Any contents);
    bool contentsAreDrawn() const { return m_.contentsDrawn; }
    std::shared_ptr<cg::Image> contentsImage() const;
    std::shared_ptr<io::Surface> contentsSurface() const;
    double contentsScale() const { return m_.contentsScale; }
    void setContentsScale(double s);
    // "center", "top", "bottom", "left", "right", "topLeft", "topRight", "bottomLeft",
    // "bottomRight", "resize", "resizeAspect", "resizeAspectFill".
    const std::string& contentsGravity() const { return m_.contentsGravity; }
    void setContentsGravity(std::string g);
    // In unit coordinates of the contents.
    cg::Rect contentsRect() const { return m_.contentsRect; }
    void setContentsRect(const cg::Rect& r);
    // The part of the contents that stretches, in unit coordinates: outside it the edges
    // stretch along their side only and the corners keep their size (nine slices).
    cg::Rect contentsCenter() const { return m_.contentsCenter; }
    void setContentsCenter(const cg::Rect& r);
    // "linear", "nearest", "trilinear" and the private "lanczos".
    const std::string& minificationFilter() const { return m_.minificationFilter; }
    void setMinificationFilter(std::string f);
    const std::string& magnificationFilter() const { return m_.magnificationFilter; }
    void setMagnificationFilter(std::string f);
    float minificationFilterBias() const { return static_cast<float>(m_.minificationFilterBias); }
    void setMinificationFilterBias(float b);

    // Filters: filter objects (ca::Filter or any object answering "name"), reached by key path
    // as "filters.<name>.<input key>".
    const std::vector<std::shared_ptr<objc::Object>>& filters() const { return m_.filters; }
    void setFilters(std::vector<std::shared_ptr<objc::Object>> f);
    const std::vector<std::shared_ptr<objc::Object>>& backgroundFilters() const { return m_.backgroundFilters; }
    void setBackgroundFilters(std::vector<std::shared_ptr<objc::Object>> f);
    // A blend-mode name ("multiplyBlendMode", "plusL", ...) or a filter object.
    const ns::Any& compositingFilter() const { return m_.compositingFilter; }
    void setCompositingFilter(ns::Any f);

    const std::string& name() const { return m_.name; }
    void setName(std::string n);

    // Actions and the delegate.
    const Actions& actions() const { return m_.actions; }
    void setActions(Actions a) { m_.actions = std::move(a); }
    std::shared_ptr<LayerDelegate> delegate() const { return m_.delegate.lock(); }
    void setDelegate(std::weak_ptr<LayerDelegate> d) { m_.delegate = std::move(d); }

    // Layer timing (CAMediaTiming of the layer itself), for convertTime.
    double beginTime() const { return m_.beginTime; }
    void setBeginTime(double t) { m_.beginTime = t; }
    double speed() const { return m_.speed; }
    void setSpeed(double s) { m_.speed = s; }
    double timeOffset() const { return m_.timeOffset; }
    void setTimeOffset(double t) { m_.timeOffset = t; }
    // A time of `layer`'s timeline (null: media time) on this layer's, and back.
    double convertTimeFrom(double t, const Layer* layer) const;
    double convertTimeTo(double t, const Layer* layer) const;
    double convertTime(double t, const Layer* from) const { return convertTimeFrom(t, from); }
    // This layer's time for the current media time.
    double localTime() const { return convertTimeFrom(currentMediaTimeForLayers(), nullptr); }

    // The tree.
    std::shared_ptr<Layer> superlayer() const { return superlayer_.lock(); }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void setSublayers(std::vector<std::shared_ptr<Layer>> layers);
    void addSublayer(std::shared_ptr<Layer> layer);
    // The index is clamped to the sublayer count.
    void insertSublayer(std::shared_ptr<Layer> layer, std::size_t index);
    // A sibling that is not a sublayer puts the layer at the top (above) or bottom (below).
    void insertSublayerAbove(std::shared_ptr<Layer> layer, const std::shared_ptr<Layer>& sibling);
    void insertSublayerBelow(std::shared_ptr<Layer> layer, const std::shared_ptr<Layer>& sibling);
    void replaceSublayer(const std::shared_ptr<Layer>& old, std::shared_ptr<Layer> replacement);
    void removeFromSuperlayer();
    // The first layer in this subtree (this one included, depth first) with the name.
    std::shared_ptr<Layer> sublayerNamed(const std::string& name) const;

    // Coordinates: a point or rectangle of `layer` (null: the root of this tree) in this
    // layer's bounds coordinates, and back.
    cg::Point convertFrom(cg::Point p, const Layer* layer) const;
    cg::Point convertTo(cg::Point p, const Layer* layer) const;
    cg::Rect convertFrom(const cg::Rect& r, const Layer* layer) const;
    cg::Rect convertTo(const cg::Rect& r, const Layer* layer) const;
    cg::Point convert(cg::Point p, const Layer* from) const { return convertFrom(p, from); }
    cg::Rect convert(const cg::Rect& r, const Layer* from) const { return convertFrom(r, from); }
    // The point is in the superlayer's coordinates; the deepest visible layer containing it,
    // from the top of the z order down; null when outside this layer.
    std::shared_ptr<Layer> hitTest(cg::Point p);
    // The point is in this layer's coordinates.
    virtual bool contains(cg::Point p) const;
    // Maps this layer's bounds coordinates into its superlayer's bounds coordinates (the
    // superlayer's sublayer transform included), as a 4x4 matrix on row vectors.
    Transform3D transformToSuperlayer() const;

    // Animations.
    // The key is taken by value: a caller handing over a string it built gives it up, not a copy.
    // So is the animation: one moved in by its only holder is kept without a copy.
    void add(std::shared_ptr<Animation> animation, std::string key);
    // The layer's copy of the animation under the key; null when none.
    std::shared_ptr<Animation> animation(const std::string& key) const;
    // In the order they were added.
    std::vector<std::string> animationKeys() const;
    void removeAnimation(const std::string& key);
    void removeAllAnimations();

    // A copy holding the values shown now: the model values with every animation applied in
    // the order added, additive ones summed onto what lies beneath. It has no sublayers; its
    // superlayer is this layer's superlayer. On a presentation layer it is the layer itself.
    std::shared_ptr<Layer> presentation() const;
    // The same at another media time (renderers draw a frame's time).
    std::shared_ptr<Layer> presentationAt(double mediaTime) const;
    // The model layer of a presentation copy; this layer itself otherwise.
    std::shared_ptr<Layer> modelLayer() const;
    bool isPresentation() const { return isPresentation_; }

    // Actions. The lookup follows the platform: a transaction that disables actions gives
    // none; then the delegate; then the actions dictionary (null entries give none); then
    // `defaultAction` of the class; then, for an animatable key, a basic animation from the
    // value shown now, with the transaction's duration and timing.
    std::shared_ptr<Animation> action(const std::string& key);
    // The class's own answer (+defaultActionForKey:): absent to go on, a null animation for
    // none. Subclasses may answer none for every key.
    virtual std::optional<std::shared_ptr<Animation>> defaultAction(const std::string& key) const;
    static bool isAnimatable(const std::string& key);

    // Key-value coding (through objc::Object::setValue/value): the layer's own properties are
    // registered keys of "CALayer"; private subclasses add theirs; any other key is kept as an
    // arbitrary value. Key paths also reach into structures ("position.x",
    // "bounds.size.width"), transforms ("transform.scale", "transform.translation.x",
    // "transform.rotation.z", also on "sublayerTransform") and filters by name
    // ("filters.blur.inputRadius"); a change through a key path runs the action of the
    // property it changes (of the whole path for filter inputs).
    bool setValueForKeyPath(std::string_view path, ns::Any value) override;
    ns::Any valueForKeyPath(std::string_view path) const override;
    // Registered keys of the private layer classes keep their values here, so that
    // presentation copies carry them.
    ns::Any extraValue(const std::string& key, const ns::Any& defaultValue) const;
    void setExtraValue(const std::string& key, ns::Any value);

    // Display: a layer that needs display is drawn at the next commit (or now with
    // displayIfNeeded) through `onDraw` or the delegate into a new image at the contents scale,
    // which becomes its contents.
    std::function<void(cg::Context&)> onDraw;
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    void displayIfNeeded();
    virtual void display();
    // render(in:): draws the tree as shown now into the context, in the layer's bounds
    // coordinates under the context's transform, composited over what is there.
    void render(cg::Context& context);
    // Layout: layoutSublayers runs through the delegate (or `onLayout`) at the next commit.
    std::function<void(Layer&)> onLayout;
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    virtual void layoutSublayers();

    // The private selectors. "setContentsChanged" tells the layer its surface was redrawn in
    // place; it is counted so callers can tell a refresh from a rebuild.
    void setContentsChanged();
    int contentsChangedCount() const { return contentsChangedCount_; }
    // "context": the render context of the tree (set on its root by a window); null while
    // the layer is in no window.
    std::shared_ptr<RenderContext> context() const;
    void setRenderContext(std::shared_ptr<RenderContext> c) { renderContext_ = std::move(c); }

    // The media time every layer reads (ca::currentMediaTime()).
    static double currentMediaTimeForLayers();

protected:
    // The presentation copy; subclasses with values of their own override it.
    virtual std::shared_ptr<Layer> clone() const;
    // Runs the action lookup, applies the change and runs the action, for one key.
    void change(const std::string& key, const std::function<void()>& apply);

private:
    struct Model {
        cg::Rect bounds;
        cg::Point position;
        cg::Point anchorPoint{0.5, 0.5};
        double anchorPointZ = 0;
        double zPosition = 0;
        Transform3D transform;
        Transform3D sublayerTransform;
        bool geometryFlipped = false;
        bool transformFlipsGeometry = false;
        bool contentsDrawn = false;
        double opacity = 1;
        bool hidden = false;
        bool masksToBounds = false;
        std::shared_ptr<Layer> mask;
        ColorRef backgroundColor;
        ColorRef borderColor;
        double borderWidth = 0;
        double cornerRadius = 0;
        std::string cornerCurve = "circular";
        unsigned maskedCorners = allCorners;
        bool allowsGroupOpacity = true;
        bool allowsEdgeAntialiasing = false;
        bool doubleSided = true;
        bool shouldRasterize = false;
        double rasterizationScale = 1;
        bool opaque = false;
        ColorRef shadowColor;
        double shadowOpacity = 0;
        double shadowRadius = 3;
        cg::Size shadowOffset{0, -3};
        std::optional<cg::Path> shadowPath;
        ns::Any contents;
        double contentsScale = 1;
        std::string contentsGravity = "resize";
        cg::Rect contentsRect{0, 0, 1, 1};
        cg::Rect contentsCenter{0, 0, 1, 1};
        std::string minificationFilter = "linear";
        std::string magnificationFilter = "linear";
        double minificationFilterBias = 0;
        std::vector<std::shared_ptr<objc::Object>> filters;
        std::vector<std::shared_ptr<objc::Object>> backgroundFilters;
        ns::Any compositingFilter;
        std::string name;
        Actions actions;
        std::weak_ptr<LayerDelegate> delegate;
        double beginTime = 0;
        double speed = 1;
        double timeOffset = 0;
        std::map<std::string, ns::Any, std::less<>> extras;
    };
    struct Entry {
        std::string key;
        std::shared_ptr<Animation> animation;
        std::shared_ptr<detail::AnimationRun> run;
    };
    friend struct LayerProperties;

    void removeSublayer(const Layer* layer);
    void adopt(const std::shared_ptr<Layer>& layer);
    // Ends the animations over at media time `now`; lowers `earliest` to the media time of the
    // next end still to come. False when no animation is left to end.
    bool endAnimationsDue(double now, double& earliest);
    friend void detail::endAnimationsDue();
    std::vector<std::shared_ptr<objc::Object>>* filterList(std::string_view name);
    const std::vector<std::shared_ptr<objc::Object>>* filterList(std::string_view name) const;
    bool setStructPath(const std::string& path, const ns::Any& value);
    void applyAnimations(Layer& target, double time) const;

    Model m_;
    std::weak_ptr<Layer> superlayer_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::vector<Entry> animations_;
    std::uint64_t unnamedAnimations_ = 0;
    bool isPresentation_ = false;
    bool watchedForEnds_ = false;
    std::weak_ptr<const Layer> model_;
    bool needsDisplay_ = false;
    bool needsLayout_ = false;
    int contentsChangedCount_ = 0;
    std::shared_ptr<RenderContext> renderContext_;
};

} // namespace ca
