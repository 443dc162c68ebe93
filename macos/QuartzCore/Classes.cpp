/*
 * Publishes the layer, effect, filter, transaction and animation classes to the object runtime
 * under their platform names. Each registration joins a class name to its superclass, to keys
 * whose accessors read and write the C++ object, and in places to a factory and to methods called
 * by name. Values cross in both directions boxed as ns::Any, and the setters decide what a wrong
 * or empty value does. registeredClass is the way in: its first call runs the whole registration
 * once, later ones only look up, and a static initialiser makes that first call at load. Within
 * each function a superclass is registered before the classes that name it.
 */
#include "QuartzCore/Classes.h"

#include "ObjC/Object.h"
#include "ObjC/Runtime.h"
#include "QuartzCore/AnimationGroup.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/DisplayLink.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/GradientLayer.h"
#include "QuartzCore/KeyframeAnimation.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/RenderContext.h"
#include "QuartzCore/ShapeLayer.h"
#include "QuartzCore/SpringAnimation.h"
#include "QuartzCore/Transaction.h"
#include "QuartzCore/Transition.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace ca {

// Declared by hand, so the signature has to be kept equal to that of the definition; only the
// linker ties the two together.
std::vector<objc::Key> layerKeys();  // LayerKeyValueCoding.cpp

namespace {

// A registered key of a private layer class, kept with the layer's model values.
objc::Key extra(const std::string& name, ns::Any defaultValue = {}) {
    // The accessors hold the name and the default by value, because the key outlives this call.
    // The default is handed over on every read and is not written to the layer up front. A null
    // object is stored as an empty value.
    return objc::Key::typed<Layer>(
        name, [name, defaultValue](const Layer& l) { return l.extraValue(name, defaultValue); },
        [name](Layer& l, const ns::Any& v) { l.setExtraValue(name, v.isNull() ? ns::Any() : v); });
}

// A pair with {} as its value declares a key without a default.
std::vector<objc::Key> extras(std::initializer_list<std::pair<const char*, ns::Any>> keys) {
    std::vector<objc::Key> out;
    for (auto& [name, value] : keys) out.push_back(extra(name, value));
    return out;
}

// For keys that have no C++ accessor: only the name is given, and the runtime's stored kind of key
// does the rest.
std::vector<objc::Key> stored(std::initializer_list<const char*> names) {
    std::vector<objc::Key> out;
    for (auto* n : names) out.push_back(objc::Key::stored(n));
    return out;
}

// T is named by the caller because plain lambdas do not reveal it; the accessor types are deduced.
template <class T, class Get, class Set> objc::Key key(const char* name, Get get, Set set) {
    return objc::Key::typed<T>(name, get, set);
}

// Gives nullopt for a value that is no number, which lets each setter choose its own fallback,
// such as 0 for a duration and 1 for a speed.
std::optional<double> num(const ns::Any& v) { return v.number(); }

// Accepts a colour boxed as either pointer type. Anything else, an empty value included, gives
// null, so setting a colour key to such a value sets a null colour.
ColorRef colorOf(const ns::Any& v) {
    if (auto c = v.as<ColorRef>()) return *c;
    if (auto c = v.as<std::shared_ptr<cg::Color>>()) return *c;
    return nullptr;
}

// A typed list is taken as it is. In an untyped array the items that are not colours are dropped,
// so three items with one stranger among them give two colours. Any other value gives an empty
// list.
std::vector<ColorRef> colorList(const ns::Any& v) {
    if (auto list = v.as<std::vector<ColorRef>>()) return *list;
    std::vector<ColorRef> out;
    if (auto list = v.as<objc::AnyArray>())
        for (auto& item : *list)
            if (auto c = colorOf(item)) out.push_back(c);
    return out;
}

// Works like colorList: items without a number are left out and the rest close up, and a value
// that is no list at all gives an empty one.
std::vector<double> numberList(const ns::Any& v) {
    if (auto list = v.as<std::vector<double>>()) return *list;
    std::vector<double> out;
    if (auto list = v.as<objc::AnyArray>())
        for (auto& item : *list)
            if (auto n = item.number()) out.push_back(*n);
    return out;
}

// CALayer comes first because every other class in this function names it as its superclass.
void registerLayers() {
    objc::ClassSpec layer;
    layer.name = "CALayer";
    layer.keys = layerKeys();
    // Added to the built-in layer keys, not in place of them; these three live among the layer's
    // extra values.
    for (auto& k : extras({{"allowsGroupBlending", ns::Any(true)}, {"allowsColorMatching", ns::Any(true)},
                           {"needsDisplayOnBoundsChange", ns::Any(false)}}))
        layer.keys.push_back(k);
    layer.factory = [] { return std::make_shared<Layer>("CALayer"); };
    layer.acceptsAnyKey = true;
    auto cls = objc::registerClass(layer);
    // Without the base class nothing else here is registered either: this leaves the whole
    // function, subclasses included.
    if (!cls) return;
    // The type strings are Objective-C encodings: the result first (v for nothing, @ for an
    // object), then the receiver and the selector. A method can be handed any object, so each body
    // casts first, and a receiver that is no Layer gets an empty result.
    cls->addMethod("setContentsChanged", "v@:", [](objc::Object& self, std::vector<ns::Any>&) {
        if (auto* l = dynamic_cast<Layer*>(&self)) l->setContentsChanged();
        return ns::Any();
    });
    cls->addMethod("context", "@@:", [](objc::Object& self, std::vector<ns::Any>&) {
        // A layer without a context answers with an empty value, not with a boxed null pointer.
        if (auto* l = dynamic_cast<Layer*>(&self))
            if (auto c = l->context()) return ns::Any::of(c);
        return ns::Any();
    });
    cls->addMethod("setNeedsDisplay", "v@:", [](objc::Object& self, std::vector<ns::Any>&) {
        if (auto* l = dynamic_cast<Layer*>(&self)) l->setNeedsDisplay();
        return ns::Any();
    });
    cls->addMethod("removeFromSuperlayer", "v@:", [](objc::Object& self, std::vector<ns::Any>&) {
        if (auto* l = dynamic_cast<Layer*>(&self)) l->removeFromSuperlayer();
        return ns::Any();
    });
    cls->addMethod("removeAllAnimations", "v@:", [](objc::Object& self, std::vector<ns::Any>&) {
        if (auto* l = dynamic_cast<Layer*>(&self)) l->removeAllAnimations();
        return ns::Any();
    });

    // The private subclasses from here to the portal layer have no C++ type of their own in these
    // keys: each key is an extra on Layer, with its default beside it. Adding one takes just
    // another pair. "groupName" has no default, while "scale" reads 1 and "enabled" reads true.
    objc::registerClass("CABackdropLayer", "CALayer",
                        extras({{"windowServerAware", ns::Any(false)}, {"allowsInPlaceFiltering", ns::Any(false)},
                                {"tracksLuma", ns::Any(false)}, {"captureOnly", ns::Any(false)},
                                {"lumaUpdateRate", ns::Any(0.0)}, {"allowsFilteredLuma", ns::Any(false)},
                                {"disablesOccludedBackdropBlurs", ns::Any(false)},
                                {"ignoresOffscreenGroups", ns::Any(false)}, {"groupName", {}},
                                {"scale", ns::Any(1.0)}, {"marginWidth", ns::Any(0.0)}, {"enabled", ns::Any(true)},
                                {"sourceSublayerDefinesBounds", ns::Any(false)}, {"bleedAmount", ns::Any(0.0)}}));
    // "effect" starts without a value; the effect classes themselves are set up in
    // registerEffects.
    objc::registerClass("CASDFLayer", "CALayer",
                        extras({{"smoothness", ns::Any(0.0)}, {"effect", {}}, {"effectOffset", ns::Any(0.0)},
                                {"mergeElements", ns::Any(false)}, {"gaussianRadius", ns::Any(0.0)}}));
    objc::registerClass("CASDFElementLayer", "CALayer",
                        extras({{"mode", {}}, {"contentsZeroValueDistance", ns::Any(0.0)},
                                {"contentsOneValueDistance", ns::Any(1.0)}, {"gradientOvalization", ns::Any(0.0)},
                                {"hitTestsAsFill", ns::Any(false)}}));
    // "sourceLayer" has no default, and the switches for hiding and matching the source start as
    // false.
    objc::registerClass("CAPortalLayer", "CALayer",
                        extras({{"sourceLayer", {}}, {"hidesSourceLayer", ns::Any(false)},
                                {"matchesPosition", ns::Any(false)}, {"matchesTransform", ns::Any(false)},
                                {"matchesOpacity", ns::Any(false)}}));
    // Adds a name and nothing else.
    objc::registerClass("CATransformLayer", "CALayer");
    // Has a C++ type, so its keys reach real members and the factory makes a GradientLayer where
    // the private classes above pass none.
    objc::registerClass(
        "CAGradientLayer", "CALayer",
        {key<GradientLayer>("colors",
                            [](const GradientLayer& g) {
                                // Boxes each colour by itself, the form colorList can read back. A
                                // gradient without colours answers with an empty value, not an
                                // empty array, so "not set" and "set to no colours" read the same.
                                objc::AnyArray out;
                                for (auto& c : g.colors()) out.push_back(ns::Any::of(c));
                                return g.colors().empty() ? ns::Any() : ns::Any::of(out);
                            },
                            [](GradientLayer& g, const ns::Any& v) { g.setColors(colorList(v)); }),
         key<GradientLayer>("locations",
                            [](const GradientLayer& g) {
                                // Same rule as for the colours: no locations read as an empty
                                // value.
                                objc::AnyArray out;
                                for (double l : g.locations()) out.push_back(ns::Any(l));
                                return g.locations().empty() ? ns::Any() : ns::Any::of(out);
                            },
                            [](GradientLayer& g, const ns::Any& v) { g.setLocations(numberList(v)); }),
         key<GradientLayer>("startPoint", [](const GradientLayer& g) { return ns::Any::of(g.startPoint()); },
                            [](GradientLayer& g, const ns::Any& v) {
                                // A value that is no point leaves the old point in place, unlike
                                // "colors" and "locations", where a wrong value empties the list.
                                if (auto p = v.as<cg::Point>()) g.setStartPoint(*p);
                            }),
         key<GradientLayer>("endPoint", [](const GradientLayer& g) { return ns::Any::of(g.endPoint()); },
                            [](GradientLayer& g, const ns::Any& v) {
                                if (auto p = v.as<cg::Point>()) g.setEndPoint(*p);
                            }),
         key<GradientLayer>("type", [](const GradientLayer& g) { return ns::Any(g.type()); },
                            [](GradientLayer& g, const ns::Any& v) {
                                // Only a string changes the type; other values are ignored.
                                if (auto s = v.string()) g.setType(*s);
                            })},
        [] { return GradientLayer::make(); });
    // Clearing a numeric key puts a usable number back: 1 for "lineWidth", 0 for "strokeStart" and
    // 1 for "strokeEnd", so with both stroke ends cleared the whole path is stroked again.
    objc::registerClass(
        "CAShapeLayer", "CALayer",
        {key<ShapeLayer>("path", [](const ShapeLayer& l) { return l.path() ? ns::Any::of(*l.path()) : ns::Any(); },
                         [](ShapeLayer& l, const ns::Any& v) {
                             // Here a wrong or empty value does have an effect: it takes the path
                             // away.
                             if (auto p = v.as<cg::Path>()) l.setPath(*p);
                             else l.setPath(std::nullopt);
                         }),
         key<ShapeLayer>("fillColor", [](const ShapeLayer& l) { return l.fillColor() ? ns::Any::of(l.fillColor()) : ns::Any(); },
                         [](ShapeLayer& l, const ns::Any& v) { l.setFillColor(colorOf(v)); }),
         key<ShapeLayer>("strokeColor", [](const ShapeLayer& l) { return l.strokeColor() ? ns::Any::of(l.strokeColor()) : ns::Any(); },
                         [](ShapeLayer& l, const ns::Any& v) { l.setStrokeColor(colorOf(v)); }),
         key<ShapeLayer>("lineWidth", [](const ShapeLayer& l) { return ns::Any(l.lineWidth()); },
                         [](ShapeLayer& l, const ns::Any& v) { l.setLineWidth(num(v).value_or(1)); }),
         key<ShapeLayer>("fillRule", [](const ShapeLayer& l) { return ns::Any(l.fillRule()); },
                         [](ShapeLayer& l, const ns::Any& v) {
                             // As with the gradient's type, anything but a string keeps the rule
                             // in force.
                             if (auto s = v.string()) l.setFillRule(*s);
                         }),
         key<ShapeLayer>("strokeStart", [](const ShapeLayer& l) { return ns::Any(l.strokeStart()); },
                         [](ShapeLayer& l, const ns::Any& v) { l.setStrokeStart(num(v).value_or(0)); }),
         key<ShapeLayer>("strokeEnd", [](const ShapeLayer& l) { return ns::Any(l.strokeEnd()); },
                         [](ShapeLayer& l, const ns::Any& v) { l.setStrokeEnd(num(v).value_or(1)); })},
        [] { return ShapeLayer::make(); });
}

// The effects are plain holders of named values: they have keys but no accessors, factories or
// methods here. CASDFEffect goes first, being the superclass of the other four.
void registerEffects() {
    objc::registerClass("CASDFEffect", "NSObject");
    objc::registerClass("CASDFOutputEffect", "CASDFEffect", stored({"minimum", "maximum"}));
    objc::registerClass("CASDFGradientEffect", "CASDFEffect", stored({"colors", "distances", "interpolations", "premultiplied"}));
    objc::registerClass("CASDFFillEffect", "CASDFEffect", stored({"color"}));
    objc::registerClass("CASDFKeyFillHighlightEffect", "CASDFEffect",
                        stored({"keyColor", "fillColor", "keyAmount", "keyAngle", "keyHeight", "keySpread",
                                "keyHeightScale", "keyHeightOffset", "keySpreadScale", "keySpreadOffset",
                                "fillAmount", "fillAngle", "fillHeight", "fillSpread", "fillHeightScale",
                                "fillHeightOffset", "fillSpreadScale", "fillSpreadOffset", "diffuseAmount",
                                "diffuseAmountScale", "diffuseHeightScale", "diffuseSpreadScale", "curvature", "inset",
                                "appliesDisplayAngle", "global"}));
}

// Keys come from two sources: a fixed handful for the filter itself, and one for every input name
// the Filter class knows.
void registerFilter() {
    objc::ClassSpec spec;
    spec.name = "CAFilter";
    spec.acceptsAnyKey = true;
    // A filter made without a type still needs one, so it starts as a Gaussian blur.
    spec.factory = [] { return std::make_shared<Filter>("gaussianBlur"); };
    spec.keys.push_back(key<Filter>("name", [](const Filter& f) { return ns::Any(f.name()); },
                                    [](Filter& f, const ns::Any& v) {
                                        // A value that is no string keeps the old name.
                                        if (auto s = v.string()) f.setName(*s);
                                    }));
    spec.keys.push_back(key<Filter>("enabled", [](const Filter& f) { return ns::Any(f.isEnabled()); },
                                    [](Filter& f, const ns::Any& v) { f.setEnabled(v.boolean().value_or(false)); }));
    // Read-only: by key the type cannot be changed, so "filterWithType:" is the call for getting a
    // filter of another type.
    spec.keys.push_back(objc::Key::typedReadOnly<Filter>("type", [](const Filter& f) { return ns::Any(f.type()); }));
    // Lists the inputs of this one filter, whereas the loop below registers those of all types.
    spec.keys.push_back(objc::Key::typedReadOnly<Filter>("inputKeys", [](const Filter& f) {
        objc::AnyArray keys;
        for (auto& k : f.inputKeys()) keys.push_back(ns::Any(k));
        return ns::Any::of(keys);
    }));
    // Keys belong to the class and not to one filter, so every filter has a key for each known
    // input, whatever its own type. The name is captured by value because the accessors are used
    // long after the loop has ended.
    for (auto& name : Filter::allInputKeys())
        spec.keys.push_back(objc::Key::typed<Filter>(
            name, [name](const Filter& f) { return f.input(name); },
            [name](Filter& f, const ns::Any& v) { f.setInput(name, v); }));
    auto cls = objc::registerClass(spec);
    if (!cls) return;
    cls->addClassMethod("filterWithType:", "@@:@", [](objc::Class&, std::vector<ns::Any>& args) {
        // No argument, or one that is no string, gives an empty result; so does a type for which
        // make returns null.
        if (args.empty() || !args[0].string()) return ns::Any();
        auto f = Filter::make(*args[0].string());
        return f ? ns::Any::of(f) : ns::Any();
    });
    // Goes through the key of the same name, so calling the method and reading the key give the
    // same list.
    cls->addMethod("inputKeys", "@@:", [](objc::Object& self, std::vector<ns::Any>&) { return self.value("inputKeys"); });
}

// Class methods that forward to the static Transaction calls, so callers by name and C++ callers
// work on the same transactions.
void registerTransaction() {
    auto cls = objc::registerClass("CATransaction", "NSObject");
    if (!cls) return;
    // Unpacks the first argument as a block. A missing argument or one of another type gives an
    // empty function, never an error. The methods below capture this helper by value since they
    // outlive this function.
    auto block = [](const std::vector<ns::Any>& args) -> std::function<void()> {
        if (args.empty()) return {};
        if (auto f = args[0].as<std::function<void()>>()) return *f;
        return {};
    };
    // Opens a nesting level that the caller has to close with "commit", as on the platform.
    cls->addClassMethod("begin", "v@:", [](objc::Class&, std::vector<ns::Any>&) {
        Transaction::begin();
        return ns::Any();
    });
    cls->addClassMethod("commit", "v@:", [](objc::Class&, std::vector<ns::Any>&) {
        Transaction::commit();
        return ns::Any();
    });
    cls->addClassMethod("flush", "v@:", [](objc::Class&, std::vector<ns::Any>&) {
        Transaction::flush();
        return ns::Any();
    });
    cls->addClassMethod("disableActions", "c@:", [](objc::Class&, std::vector<ns::Any>&) {
        return ns::Any(Transaction::disableActions());
    });
    cls->addClassMethod("setDisableActions:", "v@:c", [](objc::Class&, std::vector<ns::Any>& args) {
        // A missing or non-boolean argument counts as false, which leaves actions enabled.
        Transaction::setDisableActions(!args.empty() && args[0].boolean().value_or(false));
        return ns::Any();
    });
    cls->addClassMethod("setCompletionBlock:", "v@:@?", [block](objc::Class&, std::vector<ns::Any>& args) {
        // A nil block arrives here as an empty function and is passed on as such.
        Transaction::setCompletionBlock(block(args));
        return ns::Any();
    });
    // The private hook: a block and a phase (0 pre-layout, 1 pre-commit, 2 post-commit).
    cls->addClassMethod("addCommitHandler:forPhase:", "c@:@?i", [block](objc::Class&, std::vector<ns::Any>& args) {
        // A phase that is absent or no integer becomes -1, outside the three phases, so it cannot
        // be mistaken for phase 0. addCommitHandler gets the block and the phase as they are, and
        // its answer goes back to the caller.
        const auto phase = args.size() > 1 ? args[1].integer().value_or(-1) : -1;
        return ns::Any(Transaction::addCommitHandler(block(args), static_cast<int>(phase)));
    });
}

void registerDisplayLink() {
    // Only pausing and the frame rate can be written; the three times are readings of the link.
    // Clearing "paused" gives false, so the link runs, and clearing the rate gives 0. No factory
    // is passed.
    auto cls = objc::registerClass(
        "CADisplayLink", "NSObject",
        {key<DisplayLink>("paused", [](const DisplayLink& l) { return ns::Any(l.isPaused()); },
                          [](DisplayLink& l, const ns::Any& v) { l.setPaused(v.boolean().value_or(false)); }),
         key<DisplayLink>("preferredFramesPerSecond", [](const DisplayLink& l) { return ns::Any(l.preferredFramesPerSecond()); },
                          [](DisplayLink& l, const ns::Any& v) { l.setPreferredFramesPerSecond(int(v.integer().value_or(0))); }),
         objc::Key::typedReadOnly<DisplayLink>("timestamp", [](const DisplayLink& l) { return ns::Any(l.timestamp()); }),
         objc::Key::typedReadOnly<DisplayLink>("targetTimestamp", [](const DisplayLink& l) { return ns::Any(l.targetTimestamp()); }),
         objc::Key::typedReadOnly<DisplayLink>("duration", [](const DisplayLink& l) { return ns::Any(l.duration()); })});
    if (!cls) return;
    cls->addMethod("invalidate", "v@:", [](objc::Object& self, std::vector<ns::Any>&) {
        if (auto* l = dynamic_cast<DisplayLink*>(&self)) l->invalidate();
        return ns::Any();
    });
    // Every run loop here is the main queue's.
    cls->addMethod("addToRunLoop:forMode:", "v@:@@", [](objc::Object& self, std::vector<ns::Any>&) {
        // Both arguments are ignored, the mode as well as the run loop.
        if (auto* l = dynamic_cast<DisplayLink*>(&self)) l->add();
        return ns::Any();
    });
}

void registerOthers() {
    // A context without a colour space answers with an empty value.
    objc::registerClass("CAContext", "NSObject",
                        {objc::Key::typedReadOnly<RenderContext>("colorSpace", [](const RenderContext& c) {
                            return c.colorSpace() ? ns::Any::of(c.colorSpace()) : ns::Any();
                        })});
    // Fills in a full ClassSpec because the short registration call has no place for
    // acceptsAnyKey, which every class below sets. The calls have to stay in order from superclass
    // to subclass: CAAnimation, then CAPropertyAnimation, then CABasicAnimation, then
    // CASpringAnimation.
    auto accepting = [](const char* name, const char* super, std::vector<objc::Key> keys, objc::Factory factory) {
        objc::ClassSpec spec;
        spec.name = name;
        spec.superName = super;
        spec.keys = std::move(keys);
        spec.factory = std::move(factory);
        spec.acceptsAnyKey = true;
        objc::registerClass(spec);
    };
    // Neither keys nor a factory: the class is there to be found by name.
    accepting("CAMediaTimingFunction", "NSObject", {}, {});
    // The fallback of each setter equals the default of the member in Animation: speed 1,
    // removedOnCompletion true, the other numbers 0 and autoreverses false. Clearing a key
    // therefore brings the default back. A default changed in the header has to be changed here
    // too.
    accepting("CAAnimation", "NSObject",
              {key<Animation>("duration", [](const Animation& a) { return ns::Any(a.duration()); },
                              [](Animation& a, const ns::Any& v) { a.setDuration(num(v).value_or(0)); }),
               key<Animation>("beginTime", [](const Animation& a) { return ns::Any(a.beginTime()); },
                              [](Animation& a, const ns::Any& v) { a.setBeginTime(num(v).value_or(0)); }),
               key<Animation>("speed", [](const Animation& a) { return ns::Any(a.speed()); },
                              [](Animation& a, const ns::Any& v) { a.setSpeed(num(v).value_or(1)); }),
               key<Animation>("timeOffset", [](const Animation& a) { return ns::Any(a.timeOffset()); },
                              [](Animation& a, const ns::Any& v) { a.setTimeOffset(num(v).value_or(0)); }),
               key<Animation>("repeatCount", [](const Animation& a) { return ns::Any(a.repeatCount()); },
                              [](Animation& a, const ns::Any& v) { a.setRepeatCount(num(v).value_or(0)); }),
               key<Animation>("autoreverses", [](const Animation& a) { return ns::Any(a.autoreverses()); },
                              [](Animation& a, const ns::Any& v) { a.setAutoreverses(v.boolean().value_or(false)); }),
               key<Animation>("fillMode", [](const Animation& a) { return ns::Any(fillModeName(a.fillMode())); },
                              [](Animation& a, const ns::Any& v) {
                                  // Two conditions have to hold, a string and a known mode name;
                                  // otherwise the mode stays. This is the one key of the class
                                  // that ignores a wrong value and does not fall back to a
                                  // default.
                                  if (auto s = v.string())
                                      if (auto m = fillModeNamed(*s)) a.setFillMode(*m);
                              }),
               key<Animation>("removedOnCompletion", [](const Animation& a) { return ns::Any(a.isRemovedOnCompletion()); },
                              [](Animation& a, const ns::Any& v) { a.setRemovedOnCompletion(v.boolean().value_or(true)); })},
              [] { return Animation::make(); });
    // Has an empty factory, so unlike its subclasses it offers no way to make an instance. A key
    // path that is no string becomes the empty path.
    accepting("CAPropertyAnimation", "CAAnimation",
              {key<PropertyAnimation>("keyPath", [](const PropertyAnimation& a) { return ns::Any(a.keyPath()); },
                                      [](PropertyAnimation& a, const ns::Any& v) { a.setKeyPath(v.string() ? *v.string() : ""); }),
               key<PropertyAnimation>("additive", [](const PropertyAnimation& a) { return ns::Any(a.isAdditive()); },
                                      [](PropertyAnimation& a, const ns::Any& v) { a.setAdditive(v.boolean().value_or(false)); }),
               key<PropertyAnimation>("cumulative", [](const PropertyAnimation& a) { return ns::Any(a.isCumulative()); },
                                      [](PropertyAnimation& a, const ns::Any& v) { a.setCumulative(v.boolean().value_or(false)); })},
              {});
    // The three values pass through as they are, with no conversion or check of type. Setting an
    // empty value removes that end, and BasicAnimation::apply then picks another pairing of ends.
    accepting("CABasicAnimation", "CAPropertyAnimation",
              {key<BasicAnimation>("fromValue", [](const BasicAnimation& a) { return a.fromValue(); },
                                   [](BasicAnimation& a, const ns::Any& v) { a.setFromValue(v); }),
               key<BasicAnimation>("toValue", [](const BasicAnimation& a) { return a.toValue(); },
                                   [](BasicAnimation& a, const ns::Any& v) { a.setToValue(v); }),
               key<BasicAnimation>("byValue", [](const BasicAnimation& a) { return a.byValue(); },
                                   [](BasicAnimation& a, const ns::Any& v) { a.setByValue(v); })},
              [] { return BasicAnimation::make(); });
    // Cleared keys fall back to mass 1, stiffness 100, damping 10 and initial velocity 0.
    // "settlingDuration" is read-only because it is worked out from the spring.
    accepting("CASpringAnimation", "CABasicAnimation",
              {key<SpringAnimation>("mass", [](const SpringAnimation& a) { return ns::Any(a.mass()); },
                                    [](SpringAnimation& a, const ns::Any& v) { a.setMass(num(v).value_or(1)); }),
               key<SpringAnimation>("stiffness", [](const SpringAnimation& a) { return ns::Any(a.stiffness()); },
                                    [](SpringAnimation& a, const ns::Any& v) { a.setStiffness(num(v).value_or(100)); }),
               key<SpringAnimation>("damping", [](const SpringAnimation& a) { return ns::Any(a.damping()); },
                                    [](SpringAnimation& a, const ns::Any& v) { a.setDamping(num(v).value_or(10)); }),
               key<SpringAnimation>("initialVelocity", [](const SpringAnimation& a) { return ns::Any(a.initialVelocity()); },
                                    [](SpringAnimation& a, const ns::Any& v) { a.setInitialVelocity(num(v).value_or(0)); }),
               objc::Key::typedReadOnly<SpringAnimation>(
                   "settlingDuration", [](const SpringAnimation& a) { return ns::Any(a.settlingDuration()); })},
              [] { return SpringAnimation::make(); });
    accepting("CAKeyframeAnimation", "CAPropertyAnimation",
              {key<KeyframeAnimation>("calculationMode", [](const KeyframeAnimation& a) { return ns::Any(a.calculationMode()); },
                                      [](KeyframeAnimation& a, const ns::Any& v) {
                                          // Any string is accepted. A mode that effectiveKeyTimes
                                          // and valueAt do not test for is played like linear key
                                          // frames.
                                          if (auto s = v.string()) a.setCalculationMode(*s);
                                      })},
              [] { return KeyframeAnimation::make(); });
    // Brings no keys of its own; the children are set through setAnimations in C++.
    accepting("CAAnimationGroup", "CAAnimation", {}, [] { return AnimationGroup::make(); });
    accepting("CATransition", "CAAnimation",
              {key<Transition>("type", [](const Transition& t) { return ns::Any(t.type()); },
                               [](Transition& t, const ns::Any& v) {
                                   // Only a string replaces the type, and the same goes for the
                                   // subtype.
                                   if (auto s = v.string()) t.setType(*s);
                               }),
               key<Transition>("subtype", [](const Transition& t) { return ns::Any(t.subtype()); },
                               [](Transition& t, const ns::Any& v) {
                                   if (auto s = v.string()) t.setSubtype(*s);
                               })},
              [] { return Transition::make(); });
}

// Guards the first run from registeredClass. Nothing that runs during registration may call
// registeredClass, since entering call_once again on the same flag from inside its own function
// deadlocks. The factories that do so when they build an object are only stored at that point, not
// run.
std::once_flag firstRegistration;
// registerClasses can also be called directly, past the once flag, so it needs a lock of its own.
// Being recursive, the lock lets a call nested on the same thread go through.
std::recursive_mutex registering;

} // namespace

// The six steps do not depend on each other's order: every superclass named is either NSObject or
// registered earlier in the same step.
void registerClasses() {
    std::lock_guard lock(registering);
    registerLayers();
    registerEffects();
    registerFilter();
    registerTransaction();
    registerDisplayLink();
    registerOthers();
}

// Threads that arrive during the first registration wait in call_once until it is complete, so
// none sees half of the classes. If registration throws, the flag stays unset and the next call
// tries again.
std::shared_ptr<objc::Class> registeredClass(std::string_view name) {
    std::call_once(firstRegistration, [] { registerClasses(); });
    return objc::classNamed(name);
}

namespace {
// The classes are there as soon as the library is loaded, for code that looks them up by name.
const bool loaded = [] {
    // Any name would do, as only the registration matters and the class returned is dropped. The
    // initialiser has to stay below the mutex: those of one source file run from top to bottom,
    // and the mutex must be constructed before registerClasses locks it.
    registeredClass("CALayer");
    return true;
}();
} // namespace

} // namespace ca
