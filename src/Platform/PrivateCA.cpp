/*
 * Creates layers, effects and filters from class names and talks to them through selectors that
 * are tested first. Instances come from one helper that also checks the ancestry, and guarded
 * property writes go through set, which relies on hasProperty. Colour matrices are packed into an
 * encoded value so a filter input can take them.
 */
#include "Platform/PrivateCA.h"

#include <cctype>
#include <cstring>

#include "CoreGraphics/ColorSpace.h"
#include "ObjC/ObjC.h"
#include "QuartzCore/Layer.h"

namespace corvane::PrivateCA {

std::array<float, 20> ColorMatrix::floats() const
{
    // This order is also the memory order of the encoded value and must stay in step with
    // fromFloats.
    return {m11, m12, m13, m14, m15, m21, m22, m23, m24, m25, m31, m32, m33, m34, m35, m41, m42, m43, m44, m45};
}

ColorMatrix ColorMatrix::fromFloats(const std::array<float, 20>& m)
{
    return {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9],
            m[10], m[11], m[12], m[13], m[14], m[15], m[16], m[17], m[18], m[19]};
}

objc::EncodedValue ColorMatrix::value() const
{
    return objc::EncodedValue::of(floats(), objCType);
}

namespace {

std::shared_ptr<objc::Object> instanceOf(const std::string& className, const char* base)
{
    const auto cls = objc::lookUpClass(className);
    // The ancestry test keeps a class of the same name but another kind from being instantiated at
    // all.
    if (!cls || !cls->isSubclassOf(base))
        return nullptr;
    return cls->make();
}

} // namespace

std::shared_ptr<ca::Layer> makeLayer(const std::string& className)
{
    return std::dynamic_pointer_cast<ca::Layer>(instanceOf(className, "CALayer"));
}

std::shared_ptr<objc::Object> makeObject(const std::string& className)
{
    return instanceOf(className, "NSObject");
}

std::shared_ptr<objc::Object> makeFilter(const std::string& type)
{
    const auto cls = objc::lookUpClass("CAFilter");
    // The factory is a class method, so the class itself is asked whether it responds, not an
    // instance.
    if (!cls || !cls->responds("filterWithType:"))
        return nullptr;
    return cls->perform("filterWithType:", {ns::Any(type)}).object<objc::Object>();
}

std::vector<std::string> inputKeys(const std::shared_ptr<objc::Object>& filter)
{
    if (!filter || !filter->responds("inputKeys"))
        return {};
    const ns::Any result = filter->perform("inputKeys");
    const auto* array = result.as<objc::AnyArray>();
    if (!array)
        return {};
    std::vector<std::string> keys;
    for (const auto& element : *array) {
        const auto text = element.string();
        // One element that is not text voids the whole list, so callers see either all the keys or
        // none.
        if (!text)
            return {};
        keys.push_back(*text);
    }
    return keys;
}

void setFilterInput(const std::shared_ptr<objc::Object>& filter, const std::string& key, ns::Any value)
{
    if (filter)
        filter->setValue(key, std::move(value));
}

bool hasProperty(const objc::Object& object, const std::string& key)
{
    if (key.empty())
        return false;
    // The setter name is built by hand: "cornerRadius" gives "setcornerRadius:", and raising the
    // letter at index 3 gives "setCornerRadius:". An empty key is turned away above, as index 3
    // would then be the colon.
    std::string selector = "set" + key + ":";
    selector[3] = char(std::toupper(static_cast<unsigned char>(selector[3])));
    return object.responds(selector);
}

// The result tells whether a setter was there to use, so a caller can fall back when it is false.
bool set(objc::Object& object, const std::string& key, std::optional<ns::Any> value)
{
    if (!hasProperty(object, key))
        return false;
    object.setValue(key, value.value_or(ns::Any()));
    return true;
}

bool passesBlending(ca::Layer& layer)
{
    return set(layer, "allowsGroupBlending", ns::Any(false));
}

std::shared_ptr<const cg::ColorSpace> contextColorSpace(ca::Layer& layer)
{
    // Each step is tested before it is taken, and the final cast answers null when the result is
    // not a colour space.
    if (!layer.responds("context"))
        return nullptr;
    const auto context = layer.perform("context").object<objc::Object>();
    if (!context || !context->responds("colorSpace"))
        return nullptr;
    const ns::Any space = context->perform("colorSpace");
    if (const auto* held = space.as<std::shared_ptr<const cg::ColorSpace>>())
        return *held;
    return nullptr;
}

void contentsChanged(ca::Layer& layer)
{
    if (layer.responds("setContentsChanged")) {
        layer.perform("setContentsChanged");
        return;
    }
    // The contents are held in a local across the nil, then put back; setting the same object
    // directly might not register as a change.
    const ns::Any contents = layer.value("contents");
    layer.setValue("contents", ns::Any());
    layer.setValue("contents", contents);
}

} // namespace corvane::PrivateCA
