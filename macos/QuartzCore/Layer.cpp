#include "QuartzCore/Layer.h"

#include "CoreGraphics/Context.h"
#include "CoreGraphics/Image.h"
#include "Dispatch/Dispatch.h"
#include "ObjC/Runtime.h"
#include "IOSurface/Surface.h"
#include "QuartzCore/AnimationGroup.h"
#include "QuartzCore/AnimationRun.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Classes.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/RenderContext.h"
#include "QuartzCore/Transaction.h"
#include "QuartzCore/Transition.h"
#include "QuartzCore/ValueMath.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <typeinfo>

namespace ca {

// Layer construction and the tree ------------------------------------------------------------

Layer::Layer(std::string_view className) : objc::Object(registeredClass(className)) {}

Layer::Layer(const Layer& other) : objc::Object(other.cls()), m_(other.m_) {}

Layer::~Layer() {
    // Animations that die with their layer count as removed for the blocks waiting on them.
    for (auto& e : animations_)
        if (e.run) e.run->end(false);
    for (auto& s : sublayers_)
        if (s) s->superlayer_.reset();
}

std::shared_ptr<Layer> Layer::make() { return std::make_shared<Layer>(); }

std::shared_ptr<Layer> Layer::make(const std::string& className) {
    auto cls = objc::lookUpClass(className);
    if (!cls || !cls->isSubclassOf("CALayer")) return nullptr;
    return std::dynamic_pointer_cast<Layer>(cls->make());
}

double Layer::currentMediaTimeForLayers() { return currentMediaTime(); }

std::shared_ptr<Layer> Layer::clone() const {
    return std::make_shared<Layer>(*this);
}

void Layer::adopt(const std::shared_ptr<Layer>& layer) {
    if (auto old = layer->superlayer()) old->removeSublayer(layer.get());
    layer->superlayer_ = std::static_pointer_cast<Layer>(shared_from_this());
}

void Layer::removeSublayer(const Layer* layer) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& s) { return s.get() == layer; });
    if (it == sublayers_.end()) return;
    auto keep = *it;  // the layer may be held only here
    sublayers_.erase(it);
    keep->superlayer_.reset();
    detail::touchTransaction();
}

void Layer::setSublayers(std::vector<std::shared_ptr<Layer>> layers) {
    for (auto& s : sublayers_) s->superlayer_.reset();
    sublayers_.clear();
    for (auto& l : layers)
        if (l) addSublayer(l);
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayer(std::move(layer), SIZE_MAX); }

void Layer::insertSublayer(std::shared_ptr<Layer> layer, std::size_t index) {
    if (!layer || layer.get() == this) return;
    adopt(layer);
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
    detail::touchTransaction();
}

void Layer::insertSublayerAbove(std::shared_ptr<Layer> layer, const std::shared_ptr<Layer>& sibling) {
    if (!layer || layer == sibling) return;
    adopt(layer);
    auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
    std::size_t index = it == sublayers_.end() ? sublayers_.size() : std::size_t(it - sublayers_.begin()) + 1;
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
    detail::touchTransaction();
}

void Layer::insertSublayerBelow(std::shared_ptr<Layer> layer, const std::shared_ptr<Layer>& sibling) {
    if (!layer || layer == sibling) return;
    adopt(layer);
    auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
    std::size_t index = it == sublayers_.end() ? 0 : std::size_t(it - sublayers_.begin());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
    detail::touchTransaction();
}

void Layer::replaceSublayer(const std::shared_ptr<Layer>& old, std::shared_ptr<Layer> replacement) {
    auto it = std::find(sublayers_.begin(), sublayers_.end(), old);
    if (it == sublayers_.end()) return;
    const std::size_t index = std::size_t(it - sublayers_.begin());
    removeSublayer(old.get());
    if (replacement) insertSublayer(std::move(replacement), index);
}

void Layer::removeFromSuperlayer() {
    if (auto parent = superlayer()) parent->removeSublayer(this);
}

std::shared_ptr<Layer> Layer::sublayerNamed(const std::string& name) const {
    if (m_.name == name) return std::const_pointer_cast<Layer>(std::static_pointer_cast<const Layer>(shared_from_this()));
    for (auto& s : sublayers_)
        if (auto found = s->sublayerNamed(name)) return found;
    return nullptr;
}

// Geometry -----------------------------------------------------------------------------------

Transform3D Layer::transformToSuperlayer() const {
    const cg::Rect b = m_.bounds;
    const double ax = b.origin.x + m_.anchorPoint.x * b.size.width;
    const double ay = b.origin.y + m_.anchorPoint.y * b.size.height;
    Transform3D t = Transform3D::makeTranslation(-ax, -ay, -m_.anchorPointZ)
                        .concat(m_.transform)
                        .concat(Transform3D::makeTranslation(m_.position.x, m_.position.y, m_.zPosition));
    if (auto parent = superlayer()) {
        const cg::Rect pb = parent->m_.bounds;
        // A flipped superlayer turns its sublayers' y over within its bounds, before its
        // sublayer transform (the renderer does the same).
        if (parent->m_.geometryFlipped)
            t = t.concat(Transform3D::makeScale(1, -1, 1)).concat(Transform3D::makeTranslation(0, pb.minY() + pb.maxY(), 0));
        const Transform3D& s = parent->m_.sublayerTransform;
        if (!s.isIdentity()) {
            // The sublayer transform acts about the superlayer's anchor point.
            const double px = pb.origin.x + parent->m_.anchorPoint.x * pb.size.width;
            const double py = pb.origin.y + parent->m_.anchorPoint.y * pb.size.height;
            t = t.concat(Transform3D::makeTranslation(-px, -py, 0)).concat(s).concat(Transform3D::makeTranslation(px, py, 0));
        }
    }
    return t;
}

namespace {

// The plane z = 0 of a layer maps onto its parent's plane by a homography; layers flatten at
// every level, so chains of these convert points exactly.
struct Homography {
    double h[3][3];
    static Homography of(const Transform3D& t) {
        return {{{t.m11, t.m12, t.m14}, {t.m21, t.m22, t.m24}, {t.m41, t.m42, t.m44}}};
    }
    static Homography identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }
    Homography then(const Homography& b) const {
        Homography r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double sum = 0;
                for (int k = 0; k < 3; ++k) sum += h[i][k] * b.h[k][j];
                r.h[i][j] = sum;
            }
        return r;
    }
    std::optional<Homography> inverse() const {
        const double a = h[0][0], b = h[0][1], c = h[0][2], d = h[1][0], e = h[1][1], f = h[1][2], g = h[2][0],
                     hh = h[2][1], i = h[2][2];
        const double det = a * (e * i - f * hh) - b * (d * i - f * g) + c * (d * hh - e * g);
        if (std::fabs(det) < 1e-15) return std::nullopt;
        Homography r{};
        r.h[0][0] = (e * i - f * hh) / det;
        r.h[0][1] = (c * hh - b * i) / det;
        r.h[0][2] = (b * f - c * e) / det;
        r.h[1][0] = (f * g - d * i) / det;
        r.h[1][1] = (a * i - c * g) / det;
        r.h[1][2] = (c * d - a * f) / det;
        r.h[2][0] = (d * hh - e * g) / det;
        r.h[2][1] = (b * g - a * hh) / det;
        r.h[2][2] = (a * e - b * d) / det;
        return r;
    }
    cg::Point apply(cg::Point p) const {
        const double x = p.x * h[0][0] + p.y * h[1][0] + h[2][0];
        const double y = p.x * h[0][1] + p.y * h[1][1] + h[2][1];
        const double w = p.x * h[0][2] + p.y * h[1][2] + h[2][2];
        if (w == 0) return {x, y};
        return {x / w, y / w};
    }
};

// From the layer's bounds coordinates to its root's (the root's own transform excluded).
Homography toRoot(const Layer* layer) {
    Homography h = Homography::identity();
    for (const Layer* l = layer; l; ) {
        auto parent = l->superlayer();
        if (!parent) break;
        h = h.then(Homography::of(l->transformToSuperlayer()));
        l = parent.get();
    }
    return h;
}

const Layer* rootOf(const Layer* layer) {
    const Layer* l = layer;
    while (auto parent = l->superlayer()) l = parent.get();
    return l;
}

} // namespace

cg::Point Layer::convertFrom(cg::Point p, const Layer* layer) const {
    Homography from = layer ? toRoot(layer) : Homography::identity();
    if (layer && rootOf(layer) != rootOf(this)) return p;
    auto inverse = toRoot(this).inverse();
    if (!inverse) return p;
    return from.then(*inverse).apply(p);
}

cg::Point Layer::convertTo(cg::Point p, const Layer* layer) const {
    if (layer && rootOf(layer) != rootOf(this)) return p;
    Homography to = layer ? toRoot(layer) : Homography::identity();
    auto inverse = to.inverse();
    if (!inverse) return p;
    return toRoot(this).then(*inverse).apply(p);
}

namespace {
cg::Rect boundingBox(const cg::Rect& r, const std::function<cg::Point(cg::Point)>& map) {
    if (r.isNull()) return r;
    const cg::Rect s = r.standardized();
    const cg::Point corners[4] = {{s.minX(), s.minY()}, {s.maxX(), s.minY()}, {s.minX(), s.maxY()}, {s.maxX(), s.maxY()}};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (auto c : corners) {
        const cg::Point m = map(c);
        x0 = std::min(x0, m.x);
        y0 = std::min(y0, m.y);
        x1 = std::max(x1, m.x);
        y1 = std::max(y1, m.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}
} // namespace

cg::Rect Layer::convertFrom(const cg::Rect& r, const Layer* layer) const {
    return boundingBox(r, [&](cg::Point p) { return convertFrom(p, layer); });
}

cg::Rect Layer::convertTo(const cg::Rect& r, const Layer* layer) const {
    return boundingBox(r, [&](cg::Point p) { return convertTo(p, layer); });
}

cg::Rect Layer::frame() const {
    // The frame ignores the superlayer's sublayer transform.
    const cg::Rect b = m_.bounds;
    const double ax = b.origin.x + m_.anchorPoint.x * b.size.width;
    const double ay = b.origin.y + m_.anchorPoint.y * b.size.height;
    const Transform3D t = Transform3D::makeTranslation(-ax, -ay, 0)
                              .concat(m_.transform)
                              .concat(Transform3D::makeTranslation(m_.position.x, m_.position.y, 0));
    if (m_.transform.isIdentity())
        return {m_.position.x - m_.anchorPoint.x * b.size.width, m_.position.y - m_.anchorPoint.y * b.size.height,
                b.size.width, b.size.height};
    return boundingBox(b, [&](cg::Point p) { return t.apply(p); });
}

void Layer::setFrame(const cg::Rect& r) {
    const cg::Rect f = r.standardized();
    cg::Rect b = m_.bounds;
    b.size = f.size;
    if (!m_.transform.isIdentity()) {
        // Under a transform the size given is the transformed one; undo the scale it carries.
        const double sx = m_.transform.scaleX(), sy = m_.transform.scaleY();
        if (sx != 0) b.size.width = f.size.width / sx;
        if (sy != 0) b.size.height = f.size.height / sy;
    }
    setPosition({f.origin.x + m_.anchorPoint.x * f.size.width, f.origin.y + m_.anchorPoint.y * f.size.height});
    setBounds(b);
}

bool Layer::contains(cg::Point p) const { return m_.bounds.contains(p); }

std::shared_ptr<Layer> Layer::hitTest(cg::Point p) {
    if (m_.hidden || m_.opacity <= 0) return nullptr;
    // The point comes in the superlayer's coordinates.
    cg::Point local = p;
    if (superlayer()) {
        auto inverse = Homography::of(transformToSuperlayer()).inverse();
        if (!inverse) return nullptr;
        local = inverse->apply(p);
    }
    if (!contains(local)) return nullptr;
    // Topmost first: higher z position, then later in the list.
    std::vector<std::shared_ptr<Layer>> order = sublayers_;
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a->m_.zPosition < b->m_.zPosition; });
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (auto hit = (*it)->hitTest(local)) return hit;
    return std::static_pointer_cast<Layer>(shared_from_this());
}

// Time ---------------------------------------------------------------------------------------

namespace {
double toLocal(const Layer& l, double parent) { return (parent - l.beginTime()) * l.speed() + l.timeOffset(); }
double toParent(const Layer& l, double local) {
    if (l.speed() == 0) return l.beginTime();
    return (local - l.timeOffset()) / l.speed() + l.beginTime();
}
double mediaToLayer(const Layer* layer, double t) {
    if (!layer) return t;
    auto parent = layer->superlayer();
    return toLocal(*layer, mediaToLayer(parent.get(), t));
}
double layerToMedia(const Layer* layer, double t) {
    for (const Layer* l = layer; l;) {
        t = toParent(*l, t);
        auto parent = l->superlayer();
        l = parent.get();
    }
    return t;
}
} // namespace

double Layer::convertTimeFrom(double t, const Layer* layer) const { return mediaToLayer(this, layerToMedia(layer, t)); }
double Layer::convertTimeTo(double t, const Layer* layer) const { return mediaToLayer(layer, layerToMedia(this, t)); }

// Animations ---------------------------------------------------------------------------------

namespace {

// Layers with animations still to end (main thread), and the media time the one end timer is
// set for.
std::vector<std::weak_ptr<Layer>> watchedLayers;
double endTimerAt = INFINITY;

// A media time a moment past which an animation counts as over: the clock counts whole
// nanoseconds, so an end timer lands within half of one of the end.
constexpr double endTolerance = 1e-9;

// The media time at which a layer-local time comes; infinity when the layer or an ancestor
// is paused or runs backwards, since then the clock never brings it.
double mediaTimeOfLocal(const Layer* layer, double t) {
    for (const Layer* l = layer; l;) {
        if (!(l->speed() > 0)) return INFINITY;
        t = toParent(*l, t);
        auto parent = l->superlayer();
        l = parent.get();
    }
    return t;
}

} // namespace

void Layer::add(std::shared_ptr<Animation> animation, std::string key) {
    if (!animation) return;
    if (isPresentation_) return;
    // An animation handed over by its only holder can change no more, so it is kept as it is;
    // a group is copied anyway, since its maker may still hold its children.
    const bool handedOver = animation.use_count() == 1 && typeid(*animation) != typeid(AnimationGroup);
    auto copy = handedOver ? std::move(animation) : animation->copy();
    if (copy->beginTime() == 0) copy->setBeginTime(localTime());
    // No duration of its own: the transaction's, which is 0.25 s unless set.
    if (!(copy->duration() > 0)) {
        const double d = Transaction::animationDuration();
        copy->setDuration(d > 0 ? d : 0.25);
    }
    if (auto* property = copy->asPropertyAnimation(); property && property->keyPath().empty())
        property->setKeyPath(key);
    std::string storedKey = std::move(key);
    // A transition without a key goes under "transition", as on the platform.
    if (storedKey.empty() && dynamic_cast<Transition*>(copy.get())) storedKey = "transition";
    if (storedKey.empty()) storedKey = "\x1f" + std::to_string(++unnamedAnimations_);
    // Replacing stops the earlier animation unfinished.
    auto existing = std::find_if(animations_.begin(), animations_.end(), [&](auto& e) { return e.key == storedKey; });
    if (existing != animations_.end()) {
        auto run = existing->run;
        animations_.erase(existing);
        run->end(false);
    }
    auto run = std::make_shared<detail::AnimationRun>();
    run->animation = copy;
    run->groups = detail::groupsForNewAnimation();
    for (auto& g : run->groups) g->animationAdded();
    animations_.push_back(Entry{std::move(storedKey), copy, std::move(run)});
    if (!watchedForEnds_) {
        watchedForEnds_ = true;
        watchedLayers.push_back(std::static_pointer_cast<Layer>(shared_from_this()));
    }
    if (copy->onStart || copy->delegate()) {
        dispatch::main().async([copy] {
            if (copy->delegate()) copy->delegate()->animationDidStart(*copy);
            if (copy->onStart) copy->onStart();
        });
    }
    // Ends come from the before-waiting phase, which also keeps the timer for the next one.
    detail::touchTransaction();
}

bool Layer::endAnimationsDue(double now, double& earliest) {
    std::vector<std::shared_ptr<detail::AnimationRun>> over;
    bool left = false;
    for (auto& e : animations_) {
        if (e.run->ended) continue;
        const double end = mediaTimeOfLocal(this, e.animation->endTime());
        if (end <= now + endTolerance) {
            over.push_back(e.run);
            continue;
        }
        left = true;
        earliest = std::min(earliest, end);
    }
    for (auto& run : over) {
        if (run->animation->isRemovedOnCompletion())
            std::erase_if(animations_, [&](const Entry& e) { return e.run == run; });
        run->end(true);
    }
    return left;
}

namespace detail {

void endAnimationsDue() {
    const double now = currentMediaTime();
    double earliest = INFINITY;
    // By index: ending an animation only posts its callbacks, but a layer may still be
    // watched for the first time meanwhile.
    for (std::size_t i = 0; i < watchedLayers.size();) {
        auto layer = watchedLayers[i].lock();
        // A paused animation keeps its layer watched: it ends once the layer runs again.
        if (layer && layer->endAnimationsDue(now, earliest)) {
            ++i;
            continue;
        }
        if (layer) layer->watchedForEnds_ = false;
        watchedLayers.erase(watchedLayers.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (!std::isfinite(earliest)) return;
    // One timer for the earliest end; it only brings a turn, whose phase ends what is due.
    // The one set before may be gone without firing (a test clock going away drops it).
    const auto next = dispatch::mainLoop().nextDeadline();
    const bool pending = endTimerAt > now && next && *next <= endTimerAt + endTolerance;
    if (!pending || earliest < endTimerAt) {
        endTimerAt = earliest;
        dispatch::main().asyncAfter(earliest - now, [] {});
    }
}

} // namespace detail

std::shared_ptr<Animation> Layer::animation(const std::string& key) const {
    for (auto& e : animations_)
        if (e.key == key) return e.animation;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& e : animations_)
        if (!e.key.empty() && e.key[0] != '\x1f') keys.push_back(e.key);
    return keys;
}

void Layer::removeAnimation(const std::string& key) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](auto& e) { return e.key == key; });
    if (it == animations_.end()) return;
    auto run = it->run;
    animations_.erase(it);
    run->end(false);
}

void Layer::removeAllAnimations() {
    auto entries = std::move(animations_);
    animations_.clear();
    for (auto& e : entries) e.run->end(false);
}

void Layer::applyAnimations(Layer& target, double time) const {
    for (auto& e : animations_) e.animation->apply(target, time);
}

std::shared_ptr<Layer> Layer::presentation() const { return presentationAt(currentMediaTime()); }

std::shared_ptr<Layer> Layer::presentationAt(double mediaTime) const {
    auto self = std::const_pointer_cast<Layer>(std::static_pointer_cast<const Layer>(shared_from_this()));
    if (isPresentation_) return self;
    auto copy = clone();
    copy->isPresentation_ = true;
    copy->model_ = self;
    copy->superlayer_ = superlayer_;
    // Filters are objects: the copy gets its own so animated inputs stay off the model.
    for (auto* list : {&copy->m_.filters, &copy->m_.backgroundFilters})
        for (auto& f : *list)
            if (auto filter = std::dynamic_pointer_cast<Filter>(f)) f = filter->copy();
    if (auto filter = m_.compositingFilter.as<std::shared_ptr<objc::Object>>())
        if (auto caFilter = std::dynamic_pointer_cast<Filter>(*filter))
            copy->m_.compositingFilter = ns::Any::of(std::shared_ptr<objc::Object>(caFilter->copy()));
    applyAnimations(*copy, convertTimeFrom(mediaTime, nullptr));
    return copy;
}

std::shared_ptr<Layer> Layer::modelLayer() const {
    if (isPresentation_)
        if (auto model = model_.lock()) return std::const_pointer_cast<Layer>(model);
    return std::const_pointer_cast<Layer>(std::static_pointer_cast<const Layer>(shared_from_this()));
}

// Actions ------------------------------------------------------------------------------------

bool Layer::isAnimatable(const std::string& key) {
    static const std::set<std::string, std::less<>> keys = {
        "anchorPoint", "anchorPointZ", "backgroundColor", "backgroundFilters", "borderColor", "borderWidth",
        "bounds", "compositingFilter", "contents", "contentsCenter", "contentsRect", "cornerRadius",
        "doubleSided", "filters", "hidden", "mask", "masksToBounds", "minificationFilterBias", "opacity",
        "position", "rasterizationScale", "shadowColor", "shadowOffset", "shadowOpacity", "shadowPath",
        "shadowRadius", "shouldRasterize", "sublayerTransform", "transform", "zPosition",
        // Gradient and shape layers.
        "colors", "locations", "startPoint", "endPoint", "path", "fillColor", "strokeColor", "lineWidth",
        "strokeStart", "strokeEnd",
    };
    if (keys.count(key)) return true;
    return key.rfind("filters.", 0) == 0 || key.rfind("backgroundFilters.", 0) == 0;
}

std::optional<std::shared_ptr<Animation>> Layer::defaultAction(const std::string&) const { return std::nullopt; }

std::shared_ptr<Animation> Layer::action(const std::string& key) {
    if (Transaction::disableActions()) return nullptr;
    if (auto d = delegate())
        if (auto answer = d->actionForLayer(*this, key)) return *answer;
    if (auto it = m_.actions.find(key); it != m_.actions.end()) return it->second;
    if (auto answer = defaultAction(key)) return *answer;
    if (!isAnimatable(key)) return nullptr;
    auto implicit = BasicAnimation::make(key);
    implicit->setFromValue(animations_.empty() ? valueForKeyPath(key) : presentation()->valueForKeyPath(key));
    implicit->setDuration(Transaction::animationDuration());
    auto timing = Transaction::animationTimingFunction();
    implicit->setTimingFunction(timing ? timing : MediaTimingFunction::defaultCurve());
    return implicit;
}

void Layer::change(const std::string& key, const std::function<void()>& apply) {
    if (isPresentation_) {
        apply();
        return;
    }
    auto found = action(key);
    std::shared_ptr<Animation> run;
    if (found) {
        run = found->copy();
        // An action without values of its own runs from the value shown before the change.
        if (auto* basic = dynamic_cast<BasicAnimation*>(run.get());
            basic && basic->fromValue().isEmpty() && basic->toValue().isEmpty() && basic->byValue().isEmpty())
            basic->setFromValue(animations_.empty() ? valueForKeyPath(key) : presentation()->valueForKeyPath(key));
    }
    apply();
    if (run) add(std::move(run), key);
    detail::touchTransaction();
}

// Setters ------------------------------------------------------------------------------------

void Layer::setBounds(const cg::Rect& r) { change("bounds", [&] { m_.bounds = r; }); }
void Layer::setPosition(cg::Point p) { change("position", [&] { m_.position = p; }); }
void Layer::setAnchorPoint(cg::Point p) { change("anchorPoint", [&] { m_.anchorPoint = p; }); }
void Layer::setAnchorPointZ(double z) { change("anchorPointZ", [&] { m_.anchorPointZ = z; }); }
void Layer::setZPosition(double z) { change("zPosition", [&] { m_.zPosition = z; }); }
void Layer::setTransform(const Transform3D& t) { change("transform", [&] { m_.transform = t; }); }
void Layer::setSublayerTransform(const Transform3D& t) { change("sublayerTransform", [&] { m_.sublayerTransform = t; }); }
void Layer::setGeometryFlipped(bool on) { change("geometryFlipped", [&] { m_.geometryFlipped = on; }); }
void Layer::setOpacity(float o) { change("opacity", [&] { m_.opacity = o; }); }
void Layer::setHidden(bool on) { change("hidden", [&] { m_.hidden = on; }); }
void Layer::setMasksToBounds(bool on) { change("masksToBounds", [&] { m_.masksToBounds = on; }); }
void Layer::setMask(std::shared_ptr<Layer> mask) { change("mask", [&] { m_.mask = std::move(mask); }); }
void Layer::setBackgroundColor(ColorRef c) { change("backgroundColor", [&] { m_.backgroundColor = std::move(c); }); }
void Layer::setBorderColor(ColorRef c) { change("borderColor", [&] { m_.borderColor = std::move(c); }); }
void Layer::setBorderWidth(double w) { change("borderWidth", [&] { m_.borderWidth = w; }); }
void Layer::setCornerRadius(double r) { change("cornerRadius", [&] { m_.cornerRadius = r; }); }
void Layer::setCornerCurve(std::string curve) { change("cornerCurve", [&] { m_.cornerCurve = std::move(curve); }); }
void Layer::setMaskedCorners(unsigned corners) { change("maskedCorners", [&] { m_.maskedCorners = corners; }); }
void Layer::setAllowsGroupOpacity(bool on) { change("allowsGroupOpacity", [&] { m_.allowsGroupOpacity = on; }); }
void Layer::setAllowsEdgeAntialiasing(bool on) { change("allowsEdgeAntialiasing", [&] { m_.allowsEdgeAntialiasing = on; }); }
void Layer::setDoubleSided(bool on) { change("doubleSided", [&] { m_.doubleSided = on; }); }
void Layer::setShouldRasterize(bool on) { change("shouldRasterize", [&] { m_.shouldRasterize = on; }); }
void Layer::setRasterizationScale(double s) { change("rasterizationScale", [&] { m_.rasterizationScale = s; }); }
void Layer::setOpaque(bool on) { change("opaque", [&] { m_.opaque = on; }); }
void Layer::setShadowColor(ColorRef c) { change("shadowColor", [&] { m_.shadowColor = std::move(c); }); }
void Layer::setShadowOpacity(float o) { change("shadowOpacity", [&] { m_.shadowOpacity = o; }); }
void Layer::setShadowRadius(double r) { change("shadowRadius", [&] { m_.shadowRadius = r; }); }
void Layer::setShadowOffset(cg::Size s) { change("shadowOffset", [&] { m_.shadowOffset = s; }); }
void Layer::setShadowPath(std::optional<cg::Path> p) { change("shadowPath", [&] { m_.shadowPath = std::move(p); }); }
void Layer::setContents(ns::Any contents) {
    change("contents", [&] {
        m_.contents = std::move(contents);
        m_.contentsDrawn = false;
    });
}

void Layer::setDrawnContents(ns::Any contents) {
    m_.contents = std::move(contents);
    m_.contentsDrawn = true;
    detail::touchTransaction();
}
void Layer::setContentsScale(double s) { change("contentsScale", [&] { m_.contentsScale = s; }); }
void Layer::setContentsGravity(std::string g) { change("contentsGravity", [&] { m_.contentsGravity = std::move(g); }); }
void Layer::setContentsRect(const cg::Rect& r) { change("contentsRect", [&] { m_.contentsRect = r; }); }
void Layer::setContentsCenter(const cg::Rect& r) { change("contentsCenter", [&] { m_.contentsCenter = r; }); }
void Layer::setMinificationFilter(std::string f) { change("minificationFilter", [&] { m_.minificationFilter = std::move(f); }); }
void Layer::setMagnificationFilter(std::string f) { change("magnificationFilter", [&] { m_.magnificationFilter = std::move(f); }); }
void Layer::setMinificationFilterBias(float b) { change("minificationFilterBias", [&] { m_.minificationFilterBias = b; }); }
void Layer::setFilters(std::vector<std::shared_ptr<objc::Object>> f) { change("filters", [&] { m_.filters = std::move(f); }); }
void Layer::setBackgroundFilters(std::vector<std::shared_ptr<objc::Object>> f) {
    change("backgroundFilters", [&] { m_.backgroundFilters = std::move(f); });
}
void Layer::setCompositingFilter(ns::Any f) { change("compositingFilter", [&] { m_.compositingFilter = std::move(f); }); }
void Layer::setName(std::string n) { change("name", [&] { m_.name = std::move(n); }); }

std::shared_ptr<cg::Image> Layer::contentsImage() const {
    if (auto image = m_.contents.as<std::shared_ptr<cg::Image>>()) return *image;
    if (auto object = m_.contents.object<objc::Object>(); object && object->responds("CGImage")) {
        const ns::Any answer = object->perform("CGImage");
        if (auto image = answer.as<std::shared_ptr<cg::Image>>()) return *image;
    }
    return nullptr;
}

std::shared_ptr<io::Surface> Layer::contentsSurface() const {
    if (auto surface = m_.contents.as<std::shared_ptr<io::Surface>>()) return *surface;
    return nullptr;
}

// Display, layout, private selectors ---------------------------------------------------------

void Layer::setNeedsDisplay() {
    needsDisplay_ = true;
    if (!isPresentation_) detail::scheduleDisplay(std::static_pointer_cast<Layer>(shared_from_this()));
}

void Layer::displayIfNeeded() {
    if (!needsDisplay_) return;
    needsDisplay_ = false;
    display();
}

void Layer::display() {
    auto d = delegate();
    if (!onDraw && !d) return;
    const double scale = m_.contentsScale > 0 ? m_.contentsScale : 1;
    // Casting a NaN or negative length to a pixel count is undefined: such bounds draw nothing.
    const auto pixels = [](double length) {
        return length >= 1 ? static_cast<std::size_t>(std::min(length, 1e15)) : std::size_t{0};
    };
    const auto width = pixels(std::ceil(m_.bounds.width() * scale));
    const auto height = pixels(std::ceil(m_.bounds.height() * scale));
    // Drawn contents replace the old ones without an action: a redraw never cross-fades.
    if (width == 0 || height == 0) {
        m_.contents = {};
        return;
    }
    auto context = cg::Context::make(nullptr, width, height, 8, 0, cg::ColorSpace::sRGB(),
                                     cg::bitmapinfo::premultipliedFirst32Little);
    if (!context) return;
    context->scaleBy(scale, scale);
    context->translateBy(-m_.bounds.minX(), -m_.bounds.minY());
    if (onDraw)
        onDraw(*context);
    else
        d->drawLayer(*this, *context);
    setDrawnContents(ns::Any::of(context->makeImage()));
}

void Layer::setNeedsLayout() {
    needsLayout_ = true;
    if (!isPresentation_) detail::scheduleLayout(std::static_pointer_cast<Layer>(shared_from_this()));
}

void Layer::layoutIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSublayers();
    }
    for (auto& s : std::vector<std::shared_ptr<Layer>>(sublayers_))
        if (s->needsLayout_) s->layoutIfNeeded();
}

void Layer::layoutSublayers() {
    if (onLayout)
        onLayout(*this);
    else if (auto d = delegate())
        d->layoutSublayers(*this);
}

void Layer::setContentsChanged() {
    ++contentsChangedCount_;
    detail::touchTransaction();
}

std::shared_ptr<RenderContext> Layer::context() const {
    const Layer* l = this;
    while (auto parent = l->superlayer()) l = parent.get();
    return l->renderContext_;
}

} // namespace ca
