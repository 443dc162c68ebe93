// Key-value coding of layers: the property table, structure and transform key paths, and
// filters by name.

#include "CoreGraphics/Image.h"
#include "IOSurface/Surface.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/ValueMath.h"

#include <map>

namespace ca {

namespace {

// A bool is asked for before anything else, so true reads as 1 and false as 0 whatever the value's
// own number() makes of a bool. No number at all gives nullopt, and each caller picks its own
// fallback or refuses.
std::optional<double> number(const ns::Any& v) {
    if (auto b = v.as<bool>()) return *b ? 1.0 : 0.0;
    return v.number();
}

// A value with no number in it counts as false, so setting a flag key such as "hidden" to an empty
// value turns the flag off.
bool boolean(const ns::Any& v) { return number(v).value_or(0) != 0; }

// Pointers to const and to non-const colours are different types inside an Any, so both are asked
// for. Anything else gives null, which means that writing a value of the wrong type to a colour
// key passes a null colour to the setter instead of leaving the old one.
ColorRef color(const ns::Any& v) {
    if (auto c = v.as<ColorRef>()) return *c;
    if (auto c = v.as<std::shared_ptr<cg::Color>>()) return *c;
    return nullptr;
}

std::shared_ptr<objc::Object> object(const ns::Any& v) { return v.object<objc::Object>(); }

// Takes three list shapes. A list of objects comes back as it is, null entries included, which is
// why findFilter skips nulls. Any other kind of value gives an empty list, so writing one to
// "filters" hands the setter no filters at all.
std::vector<std::shared_ptr<objc::Object>> objects(const ns::Any& v) {
    if (auto list = v.as<std::vector<std::shared_ptr<objc::Object>>>()) return *list;
    std::vector<std::shared_ptr<objc::Object>> out;
    // A vector of Filter pointers is not convertible to a vector of Object pointers, so it is
    // rebuilt entry by entry.
    if (auto list = v.as<std::vector<std::shared_ptr<Filter>>>())
        for (auto& f : *list) out.push_back(f);
    // Items of a mixed list that hold no object are dropped, so the result can be shorter than the
    // list given.
    if (auto list = v.as<std::vector<ns::Any>>())
        for (auto& item : *list)
            if (auto o = object(item)) out.push_back(o);
    return out;
}

// A value that is no string gives an empty string, and the setters in the table receive that empty
// string rather than being skipped.
std::string string(const ns::Any& v) {
    if (auto s = v.as<std::string>()) return *s;
    return {};
}

// For the structure keys of the table: a value of another type gives nullopt and the setter is not
// called, so the property keeps what it had. Number keys differ, as they fall back to a fixed
// number.
template <class T> std::optional<T> as(const ns::Any& v) {
    if (auto p = v.as<T>()) return *p;
    return std::nullopt;
}

// An affine transform is lifted to a 3D one, and a null or empty value resets the property to
// identity. Only a value of some other type gives nullopt, on which the table leaves the transform
// unchanged.
std::optional<Transform3D> transform(const ns::Any& v) {
    if (auto t = v.as<Transform3D>()) return *t;
    if (auto a = v.as<cg::AffineTransform>()) return Transform3D::makeAffineTransform(*a);
    if (v.isNull() || v.isEmpty()) return Transform3D::identity();
    return std::nullopt;
}

// The overloads are picked by argument type. An unsigned or int argument would be ambiguous
// between double and bool, and a string literal would go to the bool overload, so convert such
// arguments before the call.
ns::Any any(double d) { return ns::Any(d); }
ns::Any any(bool b) { return ns::Any(b); }
ns::Any any(const std::string& s) { return ns::Any(s); }
// A null colour turns into an empty Any, not an Any holding a null pointer, so that readers
// testing isEmpty() see that there is no colour.
ns::Any any(const ColorRef& c) { return c ? ns::Any::of(c) : ns::Any(); }
template <class T> ns::Any anyOf(const T& v) { return ns::Any::of(v); }

// Cuts at the first dot only: "bounds.size.width" gives "bounds" and "size.width", and the second
// part is split again by whoever handles it. Without a dot the second part is empty, which callers
// take as "the whole value is meant".
std::pair<std::string, std::string> splitFirst(const std::string& path) {
    const auto dot = path.find('.');
    if (dot == std::string::npos) return {path, {}};
    return {path.substr(0, dot), path.substr(dot + 1)};
}

// Structure members: "x", "y" of points; "width", "height" of sizes; "origin", "size" and
// their members of rectangles.
ns::Any structMember(const ns::Any& v, const std::string& member) {
    // An empty Any is the answer both for an unknown member and for a value that is no structure.
    // valueForKeyPath relies on this to go on to the base class.
    if (auto p = v.as<cg::Point>()) {
        if (member == "x") return ns::Any(p->x);
        if (member == "y") return ns::Any(p->y);
        return {};
    }
    if (auto s = v.as<cg::Size>()) {
        if (member == "width") return ns::Any(s->width);
        if (member == "height") return ns::Any(s->height);
        return {};
    }
    // Rectangles also take the short forms "x", "y", "width" and "height", so "bounds.width" reads
    // the same number as "bounds.size.width".
    if (auto r = v.as<cg::Rect>()) {
        auto [head, rest] = splitFirst(member);
        ns::Any part;
        if (head == "origin") part = ns::Any::of(r->origin);
        else if (head == "size") part = ns::Any::of(r->size);
        else if (head == "x") return ns::Any(r->origin.x);
        else if (head == "y") return ns::Any(r->origin.y);
        else if (head == "width") return ns::Any(r->size.width);
        else if (head == "height") return ns::Any(r->size.height);
        else return {};
        // With nothing after "origin" or "size" the whole point or size is the answer; otherwise
        // the rest is looked up in that part, so "size.width" becomes "width" of a size.
        return rest.empty() ? part : structMember(part, rest);
    }
    return {};
}

// The writing twin of structMember: gives a changed copy and leaves `v` alone. It gives nullopt
// when `v` is no structure, the member is unknown or the new value has the wrong type, so a caller
// can refuse before anything in the layer has changed.
std::optional<ns::Any> withStructMember(const ns::Any& v, const std::string& member, const ns::Any& value) {
    if (auto p = v.as<cg::Point>()) {
        auto n = number(value);
        if (!n) return std::nullopt;
        cg::Point q = *p;
        if (member == "x") q.x = *n;
        else if (member == "y") q.y = *n;
        else return std::nullopt;
        return ns::Any::of(q);
    }
    if (auto s = v.as<cg::Size>()) {
        auto n = number(value);
        if (!n) return std::nullopt;
        cg::Size q = *s;
        if (member == "width") q.width = *n;
        else if (member == "height") q.height = *n;
        else return std::nullopt;
        return ns::Any::of(q);
    }
    if (auto r = v.as<cg::Rect>()) {
        auto [head, rest] = splitFirst(member);
        cg::Rect q = *r;
        if (head == "origin" || head == "size") {
            ns::Any part = head == "origin" ? ns::Any::of(q.origin) : ns::Any::of(q.size);
            // "origin" or "size" alone is replaced by the value itself; a longer path changes one
            // member of the part. For a rectangle at 0, 0 of 100 by 50, setting "size.width" to 80
            // recurses with the size 100 by 50 and "width", gets 80 by 50 and puts that back
            // beside the old origin.
            std::optional<ns::Any> changed = rest.empty() ? std::optional<ns::Any>(value) : withStructMember(part, rest, value);
            if (!changed) return std::nullopt;
            if (head == "origin") {
                // The check matters when the value was taken over whole: a size given for "origin"
                // passes the step above and is refused here.
                auto o = as<cg::Point>(*changed);
                if (!o) return std::nullopt;
                q.origin = *o;
            } else {
                auto s = as<cg::Size>(*changed);
                if (!s) return std::nullopt;
                q.size = *s;
            }
            return ns::Any::of(q);
        }
        // Reached by the short forms alone, since "origin" and "size" have returned by now. The
        // number is asked for this late because those two may be given a structure instead.
        auto n = number(value);
        if (!n) return std::nullopt;
        if (head == "x") q.origin.x = *n;
        else if (head == "y") q.origin.y = *n;
        else if (head == "width") q.size.width = *n;
        else if (head == "height") q.size.height = *n;
        else return std::nullopt;
        return ns::Any::of(q);
    }
    return std::nullopt;
}

// "scale" reads the mean of the three axis scales, as on the platform.
ns::Any transformMember(const Transform3D& t, const std::string& member) {
    // With axis scales 2, 2 and 1 this reads 5 / 3, about 1.67. Writing "scale" sets all three
    // axes to one number, so writing back what was read here evens out unequal axes.
    if (member == "scale") return ns::Any((t.scaleX() + t.scaleY() + t.scaleZ()) / 3);
    if (member == "scale.x") return ns::Any(t.scaleX());
    if (member == "scale.y") return ns::Any(t.scaleY());
    if (member == "scale.z") return ns::Any(t.scaleZ());
    // The translation as a whole is a size made of the x and y offsets; the z offset has to be
    // read through "translation.z".
    if (member == "translation") return ns::Any::of(cg::Size{t.m41, t.m42});
    if (member == "translation.x") return ns::Any(t.m41);
    if (member == "translation.y") return ns::Any(t.m42);
    if (member == "translation.z") return ns::Any(t.m43);
    if (member == "rotation" || member == "rotation.z") return ns::Any(t.rotationZ());
    // These two read as 0 whatever the matrix holds, and withTransformMember refuses to write
    // them.
    if (member == "rotation.x" || member == "rotation.y") return ns::Any(0.0);
    return {};
}

// Gives a changed copy of `t`, or nullopt for an unknown member or a value of the wrong type;
// setValueForKeyPath turns nullopt into false without calling a setter.
std::optional<Transform3D> withTransformMember(const Transform3D& t, const std::string& member, const ns::Any& value) {
    // Must come before the number is asked for, because this member takes a size and would be
    // refused as not numeric. The z offset in m43 is kept.
    if (member == "translation") {
        auto s = as<cg::Size>(value);
        if (!s) return std::nullopt;
        Transform3D r = t;
        r.m41 = s->width;
        r.m42 = s->height;
        return r;
    }
    auto n = number(value);
    if (!n) return std::nullopt;
    Transform3D r = t;
    if (member == "scale") return t.withScale(*n, *n, *n);
    // withScale takes all three axes, so the two that are not meant are passed their present
    // scales to keep them.
    if (member == "scale.x") return t.withScale(*n, t.scaleY(), t.scaleZ());
    if (member == "scale.y") return t.withScale(t.scaleX(), *n, t.scaleZ());
    if (member == "scale.z") return t.withScale(t.scaleX(), t.scaleY(), *n);
    if (member == "translation.x") { r.m41 = *n; return r; }
    if (member == "translation.y") { r.m42 = *n; return r; }
    if (member == "translation.z") { r.m43 = *n; return r; }
    if (member == "rotation" || member == "rotation.z") return t.withRotationZ(*n);
    return std::nullopt;
}

// The first filter of that name in list order wins, so a later one with the same name cannot be
// reached by key path. The shared pointer returned keeps the filter alive while the caller works
// on it, even if the list is replaced meanwhile.
std::shared_ptr<objc::Object> findFilter(const std::vector<std::shared_ptr<objc::Object>>& list, const std::string& name) {
    for (auto& f : list) {
        if (!f) continue;
        // A Filter is judged by its name() alone and the loop moves on when that differs; other
        // objects are asked through their "name" key, and match only if it holds a string.
        if (auto filter = std::dynamic_pointer_cast<Filter>(f)) {
            if (filter->name() == name) return f;
            continue;
        }
        if (const ns::Any n = f->value("name"); n.string() && *n.string() == name) return f;
    }
    return nullptr;
}

} // namespace

// The table of the layer's own keys.
struct LayerProperties {
    using Get = ns::Any (*)(const Layer&);
    using Set = void (*)(Layer&, const ns::Any&);
    // Plain function pointers, so the lambdas in the table must not capture anything; the layer to
    // work on is always passed in.
    struct Entry {
        Get get;
        Set set;
    };

    // Built on the first call and shared from then on, so it does not depend on the order in which
    // globals are initialised. The entries go through the layer's public getters and setters, not
    // its stored fields, so a write by key has the same effects as calling the setter. That is
    // also how "frame", which has no field of its own, can be a key.
    static const std::map<std::string, Entry, std::less<>>& table() {
        // What a value of the wrong type does depends on the entry: structures are left unchanged,
        // while numbers fall back to a constant. That constant is 1 for "speed", "contentsScale"
        // and "rasterizationScale", 15 (all corners) for "maskedCorners" and 0 for the rest. It
        // need not be the value of a new layer: "opacity" falls back to 0, but a new layer has 1.
        static const std::map<std::string, Entry, std::less<>> t = {
            {"bounds", {[](const Layer& l) { return anyOf(l.bounds()); },
                        [](Layer& l, const ns::Any& v) { if (auto r = as<cg::Rect>(v)) l.setBounds(*r); }}},
            {"position", {[](const Layer& l) { return anyOf(l.position()); },
                          [](Layer& l, const ns::Any& v) { if (auto p = as<cg::Point>(v)) l.setPosition(*p); }}},
            {"anchorPoint", {[](const Layer& l) { return anyOf(l.anchorPoint()); },
                             [](Layer& l, const ns::Any& v) { if (auto p = as<cg::Point>(v)) l.setAnchorPoint(*p); }}},
            {"anchorPointZ", {[](const Layer& l) { return any(l.anchorPointZ()); },
                              [](Layer& l, const ns::Any& v) { l.setAnchorPointZ(number(v).value_or(0)); }}},
            {"zPosition", {[](const Layer& l) { return any(l.zPosition()); },
                           [](Layer& l, const ns::Any& v) { l.setZPosition(number(v).value_or(0)); }}},
            {"transform", {[](const Layer& l) { return anyOf(l.transform()); },
                           [](Layer& l, const ns::Any& v) { if (auto t = transform(v)) l.setTransform(*t); }}},
            {"sublayerTransform", {[](const Layer& l) { return anyOf(l.sublayerTransform()); },
                                   [](Layer& l, const ns::Any& v) { if (auto t = transform(v)) l.setSublayerTransform(*t); }}},
            {"frame", {[](const Layer& l) { return anyOf(l.frame()); },
                       [](Layer& l, const ns::Any& v) { if (auto r = as<cg::Rect>(v)) l.setFrame(*r); }}},
            {"geometryFlipped", {[](const Layer& l) { return any(l.isGeometryFlipped()); },
                                 [](Layer& l, const ns::Any& v) { l.setGeometryFlipped(boolean(v)); }}},
            {"opacity", {[](const Layer& l) { return any(double(l.opacity())); },
                         [](Layer& l, const ns::Any& v) { l.setOpacity(float(number(v).value_or(0))); }}},
            {"hidden", {[](const Layer& l) { return any(l.isHidden()); },
                        [](Layer& l, const ns::Any& v) { l.setHidden(boolean(v)); }}},
            {"masksToBounds", {[](const Layer& l) { return any(l.masksToBounds()); },
                               [](Layer& l, const ns::Any& v) { l.setMasksToBounds(boolean(v)); }}},
            {"mask", {[](const Layer& l) { return l.mask() ? ns::Any::of(l.mask()) : ns::Any(); },
                      [](Layer& l, const ns::Any& v) { l.setMask(std::dynamic_pointer_cast<Layer>(object(v))); }}},
            {"backgroundColor", {[](const Layer& l) { return any(l.backgroundColor()); },
                                 [](Layer& l, const ns::Any& v) { l.setBackgroundColor(color(v)); }}},
            {"borderColor", {[](const Layer& l) { return any(l.borderColor()); },
                             [](Layer& l, const ns::Any& v) { l.setBorderColor(color(v)); }}},
            {"borderWidth", {[](const Layer& l) { return any(l.borderWidth()); },
                             [](Layer& l, const ns::Any& v) { l.setBorderWidth(number(v).value_or(0)); }}},
            {"cornerRadius", {[](const Layer& l) { return any(l.cornerRadius()); },
                              [](Layer& l, const ns::Any& v) { l.setCornerRadius(number(v).value_or(0)); }}},
            {"cornerCurve", {[](const Layer& l) { return any(l.cornerCurve()); },
                             [](Layer& l, const ns::Any& v) { l.setCornerCurve(string(v)); }}},
            {"maskedCorners", {[](const Layer& l) { return ns::Any(std::int64_t(l.maskedCorners())); },
                               [](Layer& l, const ns::Any& v) { l.setMaskedCorners(unsigned(number(v).value_or(15))); }}},
            {"allowsGroupOpacity", {[](const Layer& l) { return any(l.allowsGroupOpacity()); },
                                    [](Layer& l, const ns::Any& v) { l.setAllowsGroupOpacity(boolean(v)); }}},
            {"allowsEdgeAntialiasing", {[](const Layer& l) { return any(l.allowsEdgeAntialiasing()); },
                                        [](Layer& l, const ns::Any& v) { l.setAllowsEdgeAntialiasing(boolean(v)); }}},
            {"doubleSided", {[](const Layer& l) { return any(l.isDoubleSided()); },
                             [](Layer& l, const ns::Any& v) { l.setDoubleSided(boolean(v)); }}},
            {"shouldRasterize", {[](const Layer& l) { return any(l.shouldRasterize()); },
                                 [](Layer& l, const ns::Any& v) { l.setShouldRasterize(boolean(v)); }}},
            {"rasterizationScale", {[](const Layer& l) { return any(l.rasterizationScale()); },
                                    [](Layer& l, const ns::Any& v) { l.setRasterizationScale(number(v).value_or(1)); }}},
            {"opaque", {[](const Layer& l) { return any(l.isOpaque()); },
                        [](Layer& l, const ns::Any& v) { l.setOpaque(boolean(v)); }}},
            {"shadowColor", {[](const Layer& l) { return any(l.shadowColor()); },
                             [](Layer& l, const ns::Any& v) { l.setShadowColor(color(v)); }}},
            {"shadowOpacity", {[](const Layer& l) { return any(double(l.shadowOpacity())); },
                               [](Layer& l, const ns::Any& v) { l.setShadowOpacity(float(number(v).value_or(0))); }}},
            {"shadowRadius", {[](const Layer& l) { return any(l.shadowRadius()); },
                              [](Layer& l, const ns::Any& v) { l.setShadowRadius(number(v).value_or(0)); }}},
            {"shadowOffset", {[](const Layer& l) { return anyOf(l.shadowOffset()); },
                              [](Layer& l, const ns::Any& v) { if (auto s = as<cg::Size>(v)) l.setShadowOffset(*s); }}},
            {"shadowPath", {[](const Layer& l) { return l.shadowPath() ? ns::Any::of(*l.shadowPath()) : ns::Any(); },
                            [](Layer& l, const ns::Any& v) { l.setShadowPath(as<cg::Path>(v)); }}},
            {"contents", {[](const Layer& l) { return l.contents(); },
                          [](Layer& l, const ns::Any& v) { l.setContents(v.isNull() ? ns::Any() : v); }}},
            {"contentsScale", {[](const Layer& l) { return any(l.contentsScale()); },
                               [](Layer& l, const ns::Any& v) { l.setContentsScale(number(v).value_or(1)); }}},
            {"contentsGravity", {[](const Layer& l) { return any(l.contentsGravity()); },
                                 [](Layer& l, const ns::Any& v) { l.setContentsGravity(string(v)); }}},
            {"contentsRect", {[](const Layer& l) { return anyOf(l.contentsRect()); },
                              [](Layer& l, const ns::Any& v) { if (auto r = as<cg::Rect>(v)) l.setContentsRect(*r); }}},
            {"contentsCenter", {[](const Layer& l) { return anyOf(l.contentsCenter()); },
                                [](Layer& l, const ns::Any& v) { if (auto r = as<cg::Rect>(v)) l.setContentsCenter(*r); }}},
            {"minificationFilter", {[](const Layer& l) { return any(l.minificationFilter()); },
                                    [](Layer& l, const ns::Any& v) { l.setMinificationFilter(string(v)); }}},
            {"magnificationFilter", {[](const Layer& l) { return any(l.magnificationFilter()); },
                                     [](Layer& l, const ns::Any& v) { l.setMagnificationFilter(string(v)); }}},
            {"minificationFilterBias", {[](const Layer& l) { return any(double(l.minificationFilterBias())); },
                                        [](Layer& l, const ns::Any& v) { l.setMinificationFilterBias(float(number(v).value_or(0))); }}},
            {"filters", {[](const Layer& l) { return l.filters().empty() ? ns::Any() : ns::Any::of(l.filters()); },
                         [](Layer& l, const ns::Any& v) { l.setFilters(objects(v)); }}},
            {"backgroundFilters", {[](const Layer& l) { return l.backgroundFilters().empty() ? ns::Any() : ns::Any::of(l.backgroundFilters()); },
                                   [](Layer& l, const ns::Any& v) { l.setBackgroundFilters(objects(v)); }}},
            {"compositingFilter", {[](const Layer& l) { return l.compositingFilter(); },
                                   [](Layer& l, const ns::Any& v) {
                                       // An object is stored again as a pointer to the base
                                       // Object, whatever pointer type it came in as. Other
                                       // values, such as a blend mode's name, are kept as given,
                                       // and null becomes empty.
                                       if (auto o = object(v)) l.setCompositingFilter(ns::Any::of(o));
                                       else l.setCompositingFilter(v.isNull() ? ns::Any() : v);
                                   }}},
            {"name", {[](const Layer& l) { return l.name().empty() ? ns::Any() : any(l.name()); },
                      [](Layer& l, const ns::Any& v) { l.setName(string(v)); }}},
            {"beginTime", {[](const Layer& l) { return any(l.beginTime()); },
                           [](Layer& l, const ns::Any& v) { l.setBeginTime(number(v).value_or(0)); }}},
            {"speed", {[](const Layer& l) { return any(l.speed()); },
                       [](Layer& l, const ns::Any& v) { l.setSpeed(number(v).value_or(1)); }}},
            {"timeOffset", {[](const Layer& l) { return any(l.timeOffset()); },
                            [](Layer& l, const ns::Any& v) { l.setTimeOffset(number(v).value_or(0)); }}},
        };
        return t;
    }
};

// The layer's own keys for the ObjC registry.
std::vector<objc::Key> layerKeys() {
    std::vector<objc::Key> keys;
    for (auto& [name, entry] : LayerProperties::table()) {
        // The pointers are copied into locals because a lambda cannot capture a structured binding
        // before C++20. The copies also leave the key independent of the table entry.
        auto get = entry.get;
        auto set = entry.set;
        keys.push_back(objc::Key::typed<Layer>(
            name, [get](const Layer& l) { return get(l); }, [set](Layer& l, const ns::Any& v) { set(l, v); }));
    }
    return keys;
}

// The default comes from the caller on each read and is not stored, so two callers passing
// different defaults for an unset key get different answers.
ns::Any Layer::extraValue(const std::string& key, const ns::Any& defaultValue) const {
    auto it = m_.extras.find(key);
    return it == m_.extras.end() ? defaultValue : it->second;
}

// Goes through `change`, so a key of a private layer class has its action looked up and run like a
// built-in property.
void Layer::setExtraValue(const std::string& key, ns::Any value) {
    change(key, [&] {
        // An empty value removes the entry, after which extraValue gives the caller's default
        // again. The value is moved out of the parameter here, so this function must run no more
        // than once per call.
        if (value.isEmpty()) m_.extras.erase(key);
        else m_.extras[key] = std::move(value);
    });
}

// Null means that the name is no filter list, and the key path methods use that as their test.
// "compositingFilter" is not found here because it holds a single value, so they handle it
// separately.
std::vector<std::shared_ptr<objc::Object>>* Layer::filterList(std::string_view name) {
    if (name == "filters") return &m_.filters;
    if (name == "backgroundFilters") return &m_.backgroundFilters;
    return nullptr;
}

const std::vector<std::shared_ptr<objc::Object>>* Layer::filterList(std::string_view name) const {
    if (name == "filters") return &m_.filters;
    if (name == "backgroundFilters") return &m_.backgroundFilters;
    return nullptr;
}

// The order of the cases matters. Filters and transforms have their own member names and are
// handled first; then a value that is an object takes the rest of the path, then structures are
// tried, and what is left goes to the base class.
ns::Any Layer::valueForKeyPath(std::string_view pathView) const {
    const std::string path(pathView);
    auto [head, rest] = splitFirst(path);
    if (rest.empty()) {
        ns::Any v = value(head);
        // Arbitrary keyed values stay with the model; a presentation copy reads them there.
        if (v.isEmpty() && isPresentation_)
            if (auto model = model_.lock(); model && model.get() != this) return model->value(head);
        return v;
    }
    if (auto* list = filterList(head)) {
        // For "filters.blur.inputRadius" the name is "blur" and the key "inputRadius". The key may
        // contain further dots, since the filter resolves it as a path of its own.
        auto [name, key] = splitFirst(rest);
        if (key.empty()) return {};
        auto filter = findFilter(*list, name);
        return filter ? filter->valueForKeyPath(key) : ns::Any();
    }
    if (head == "compositingFilter") {
        // When the compositing filter is given as a blend mode's name there is no object to ask,
        // and any path below it reads as empty.
        if (auto o = object(m_.compositingFilter)) return o->valueForKeyPath(rest);
        return {};
    }
    if (head == "transform") return transformMember(m_.transform, rest);
    if (head == "sublayerTransform") return transformMember(m_.sublayerTransform, rest);
    // Reads the head through this same method rather than value(), so that on a presentation copy
    // a structure or object kept as an arbitrary value is still found on the model.
    const ns::Any whole = valueForKeyPath(head);
    if (auto o = object(whole)) return o->valueForKeyPath(rest);
    if (auto m = structMember(whole, rest); !m.isEmpty()) return m;
    return objc::Object::valueForKeyPath(pathView);
}

// Returns whether the value was taken. Each refusal made here comes before `change` or a setter is
// called, so a path that cannot be resolved runs no action.
bool Layer::setValueForKeyPath(std::string_view pathView, ns::Any v) {
    const std::string path(pathView);
    auto [head, rest] = splitFirst(path);
    if (rest.empty()) return setValue(head, std::move(v));
    if (auto* list = filterList(head)) {
        auto [name, key] = splitFirst(rest);
        auto filter = findFilter(*list, name);
        if (!filter || key.empty()) return false;
        // A filter input changed through the layer animates under the whole key path.
        bool taken = false;
        // `change` takes a function without a result, so the outcome is carried out through
        // `taken`. The capture `&key = key` is needed because `key` is a structured binding, which
        // a plain capture does not cover before C++20.
        change(path, [&, &key = key] { taken = filter->setValueForKeyPath(key, v); });
        return taken;
    }
    if (head == "compositingFilter") {
        auto o = object(m_.compositingFilter);
        if (!o) return false;
        bool taken = false;
        // Handled like a filter input: the action is looked up under the whole path, for example
        // "compositingFilter.inputAmount", not under "compositingFilter".
        change(path, [&, &rest = rest] { taken = o->setValueForKeyPath(rest, v); });
        return taken;
    }
    if (head == "transform" || head == "sublayerTransform") {
        const Transform3D& t = head == "transform" ? m_.transform : m_.sublayerTransform;
        // The new matrix is complete before the setter runs, so it does not matter that `t` refers
        // to the very field being replaced. Setting "transform.scale.x" to 2 arrives here with
        // "scale.x" and ends in one setTransform call, under the key "transform".
        auto changed = withTransformMember(t, rest, v);
        if (!changed) return false;
        if (head == "transform") setTransform(*changed);
        else setSublayerTransform(*changed);
        return true;
    }
    const ns::Any whole = value(head);
    if (auto o = object(whole)) return o->setValueForKeyPath(rest, std::move(v));
    // Reads the whole structure, changes one member and writes the whole back. With the position
    // at 10, 20, setting "position.x" to 30 makes 30, 20 and calls setPosition once, so the action
    // is that of "position". `v` is passed without a move, as the base class still needs it if
    // this fails.
    if (auto changed = withStructMember(whole, rest, v)) return setValue(head, *changed);
    return objc::Object::setValueForKeyPath(pathView, std::move(v));
}

} // namespace ca
