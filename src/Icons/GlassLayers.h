#pragma once
// What every glass layer tree shares (icon glass, plate glass, folder faces): how an actions
// dictionary that keeps their layers from animating implicitly is made, and how a recipe's named
// value becomes a filter or effect input.

#include <initializer_list>
#include <memory>
#include <string>

#include "Foundation/Any.h"
#include "Icons/IconGlassRecipe.h"
#include "QuartzCore/Layer.h"

namespace objc { class Object; }

namespace corvane::GlassLayers {

// Maps each key to no action. Each tree keeps its own list: glass and face layers follow their
// cells inside the grid's own motions, never implicitly, for exactly the properties they change.
ca::Actions actionsOff(std::initializer_list<const char*> keys);

// A recipe value as the private filters take it: numbers, flags, sRGB colours or sizes.
ns::Any filterInput(const IconGlassRecipe::Value& value);

// Sets `key` when the object (which may be absent) has that property.
void setIfPresent(const std::shared_ptr<objc::Object>& object, const std::string& key, ns::Any value);

} // namespace corvane::GlassLayers
