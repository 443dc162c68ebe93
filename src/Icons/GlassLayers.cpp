/*
 * Builds action dictionaries without actions for layers, boxes typed recipe values for filters,
 * and passes a boxed value on to an object that may be null.
 */
#include "Icons/GlassLayers.h"

#include "CoreGraphics/Color.h"
#include "ObjC/Object.h"
#include "Platform/PrivateCA.h"

namespace corvane::GlassLayers {

ca::Actions actionsOff(std::initializer_list<const char*> keys)
{
    ca::Actions actions;
    // A null entry ends Core Animation's search for an action; a key left out would still animate
    // by default.
    for (const char* key : keys)
        actions.emplace(key, nullptr);
    return actions;
}

ns::Any filterInput(const IconGlassRecipe::Value& value)
{
    if (const auto* n = value.asNumber())
        return ns::Any(n->value);
    if (const auto* f = value.asFlag())
        return ns::Any(f->value);
    if (const auto* c = value.asColor())
        return ns::Any::of(cg::Color::srgb(c->red, c->green, c->blue, c->alpha));
    // The other three kinds are ruled out above, so the value must be a size here; a new kind
    // needs its own test before this line.
    const auto* s = value.asSize();
    return ns::Any::of(cg::Size{s->width, s->height});
}

void setIfPresent(const std::shared_ptr<objc::Object>& object, const std::string& key, ns::Any value)
{
    if (object)
        PrivateCA::set(*object, key, std::move(value));
}

} // namespace corvane::GlassLayers
