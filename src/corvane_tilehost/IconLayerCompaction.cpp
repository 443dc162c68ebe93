/*
 * Replaces the images in an icon view's layers whose longer side exceeds a pixel limit.
 * compactIconLayers() walks from groups to layers to images, and compacted() redraws one image. A
 * replaced image leads to a rebuilt element, and a rebuilt element to a new layer list set on its
 * group. The classes are private, so they are reached by name after checks on class and selectors,
 * and a part that does not match is left as it was.
 */
#include "corvane_tilehost/IconLayerCompaction.h"

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Image.h"
#include "ObjC/ObjC.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace corvane {

namespace {

// The private initialisers the host calls, made by name (their classes are private too).
namespace CompactImageSPI {
std::shared_ptr<objc::Object> make(const objc::Class& cls, std::shared_ptr<cg::Image> image, double scale) {
    auto fresh = cls.make();
    if (!fresh) return nullptr;
    // An initialiser may return a different object from the one it was called on, so its result is
    // preferred; the allocated object serves only when no object came back.
    const auto made = fresh->perform("initWithCGImage:scale:", {ns::Any::of(std::move(image)), ns::Any(scale)});
    if (auto object = made.object<objc::Object>()) return object;
    return fresh;
}
} // namespace CompactImageSPI

namespace CompactElementSPI {
std::shared_ptr<objc::Object> make(const objc::Class& cls, ns::Any images) {
    auto fresh = cls.make();
    if (!fresh) return nullptr;
    const auto made = fresh->perform("initWithImages:", {std::move(images)});
    if (auto object = made.object<objc::Object>()) return object;
    return fresh;
}
} // namespace CompactElementSPI

// An array value as its items, when every item is an object; arrays come either way.
std::optional<std::vector<ns::Any>> objects(const ns::Any& value) {
    std::vector<ns::Any> items;
    if (const auto* list = value.as<objc::ObjectArray>()) {
        for (const auto& o : *list) {
            // One missing item refuses the whole list, because writing back a list without it
            // would shift or lose layers.
            if (!o) return std::nullopt;
            items.push_back(ns::Any::object(o));
        }
        return items;
    }
    if (const auto* list = value.as<objc::AnyArray>()) {
        for (const auto& a : *list) {
            if (!a.isObject()) return std::nullopt;
        }
        return *list;
    }
    // No value means this was not a usable array, which differs from an array that is empty.
    return std::nullopt;
}

// Writes items back in the shape the array came in.
ns::Any sameShape(const ns::Any& original, const std::vector<ns::Any>& items) {
    // The original is consulted only for its array type; its contents come entirely from items.
    if (original.is<objc::ObjectArray>()) {
        objc::ObjectArray list;
        for (const auto& a : items) list.push_back(a.object<objc::Object>());
        return ns::Any::of(std::move(list));
    }
    return ns::Any::of(objc::AnyArray(items));
}

std::shared_ptr<cg::Image> imageOf(const ns::Any& value) {
    if (const auto* i = value.as<std::shared_ptr<cg::Image>>()) return *i;
    // The const is cast away only to give both cases one return type; compacted() just reads the
    // picture.
    if (const auto* i = value.as<std::shared_ptr<const cg::Image>>()) return std::const_pointer_cast<cg::Image>(*i);
    return nullptr;
}

// Both halves are needed because the value is read from the old element and set on the new one.
bool answersWithSetter(const objc::Object& o, const std::string& key) {
    return o.responds(key) && o.responds(objc::setterSelector(key));
}

// The element's initialiser takes images alone, so these properties are carried over by hand. An
// element that lacks any of them is skipped rather than rebuilt without it.
const char* const copiedKeys[] = {"opacities", "effects", "fillColors"};

// A smaller copy of one image, or nothing to keep the image as it is.
std::optional<ns::Any> compacted(const ns::Any& item, long limit, const objc::Class& imageClass,
                                 const std::shared_ptr<const cg::ColorSpace>& p3) {
    const auto image = item.object<objc::Object>();
    if (!image || !image->isKindOf("IFImage") || !image->responds("CGImage")) return std::nullopt;
    const auto picture = imageOf(image->perform("CGImage"));
    if (!picture) return std::nullopt;
    const std::size_t longer = std::max(picture->width(), picture->height());
    // A negative limit is raised to 0 before the cast, which would otherwise turn it into a huge
    // number. Zero or less therefore does not mean unlimited: such a limit shrinks a picture to 1
    // by 1.
    if (longer <= static_cast<std::size_t>(std::max(limit, 0L))) return std::nullopt;
    if (!image->responds("scale")) return std::nullopt;
    // Read before any drawing, so an image without a usable scale costs no bitmap.
    const auto scale = image->perform("scale").number();
    if (!scale || !std::isfinite(*scale) || *scale <= 0) return std::nullopt;

    // One factor for both sides keeps the proportions: with limit 256, a 1024 by 512 picture gets
    // 0.25 and becomes 256 by 128. A 1024 by 1 strip would round to height 0, so each side is at
    // least 1.
    const double factor = double(limit) / double(longer);
    // lround rounds halves away from zero.
    const auto width = static_cast<std::size_t>(std::max(1L, std::lround(factor * double(picture->width()))));
    const auto height = static_cast<std::size_t>(std::max(1L, std::lround(factor * double(picture->height()))));
    // The picture's own RGB space avoids a colour conversion; grey, indexed or missing spaces use
    // extended Display P3.
    const auto own = picture->colorSpace() && picture->colorSpace()->isRGB() ? picture->colorSpace() : p3;
    // Half-float components can hold extended colours outside 0 to 1, which an integer format
    // would clip. The null pointer and row length 0 leave the memory to Core Graphics.
    auto bitmap = cg::Context::make(nullptr, width, height, 16, 0, own, cg::bitmapinfo::halfFloatPremultipliedLast16Little);
    // Core Graphics may refuse a bitmap in the picture's own space, so P3 gets a second try unless
    // it was the first.
    if (!bitmap && own != p3) {
        bitmap = cg::Context::make(nullptr, width, height, 16, 0, p3, cg::bitmapinfo::halfFloatPremultipliedLast16Little);
    }
    if (!bitmap) return std::nullopt;
    bitmap->setInterpolationQuality(cg::InterpolationQuality::high);
    bitmap->draw(*picture, cg::Rect{0, 0, cg::Float(width), cg::Float(height)});
    auto small = bitmap->makeImage();
    if (!small) return std::nullopt;
    auto fresh = CompactImageSPI::make(imageClass, std::move(small), *scale);
    if (!fresh) return std::nullopt;
    if (image->responds("setLargest:")) fresh->perform("setLargest:", {ns::Any(true)});
    return ns::Any::object(fresh);
}

} // namespace

void compactIconLayers(objc::Object& view, long limit) {
    if (!view.responds("layerGroups")) return;
    const auto groups = objects(view.perform("layerGroups"));
    if (!groups) return;
    const auto groupClass = objc::lookUpClass("ISIconLayerGroup");
    const auto imageClass = objc::lookUpClass("IFImage");
    const auto elementClass = objc::lookUpClass("ISIconLayerElement");
    if (!groupClass || !imageClass || !elementClass) return;
    // Both initialisers are checked before anything is touched, since sending an unknown selector
    // raises an exception in Objective-C.
    if (!imageClass->instancesRespond("initWithCGImage:scale:") || !elementClass->instancesRespond("initWithImages:")) return;
    const auto p3 = cg::ColorSpace::named(cg::colorspacename::extendedDisplayP3);
    if (!p3 || groups->empty()) return;

    for (const auto& groupValue : *groups) {
        const auto group = groupValue.object<objc::Object>();
        if (!group || !group->isKindOf("ISIconLayerGroup") || !group->responds("setLayers:") || !group->responds("layers")) continue;
        // Kept beside the unpacked list because sameShape() needs the original array type when the
        // layers are written back.
        const ns::Any layersValue = group->perform("layers");
        auto layers = objects(layersValue);
        if (!layers || layers->empty()) continue;
        bool groupChanged = false;
        for (auto& layerValue : *layers) {
            const auto element = layerValue.object<objc::Object>();
            if (!element->isKindOf("ISIconLayerElement") || !element->responds("images")) continue;
            if (!std::all_of(std::begin(copiedKeys), std::end(copiedKeys),
                             [&](const char* k) { return answersWithSetter(*element, k); })) continue;
            const ns::Any imagesValue = element->perform("images");
            // Unpacked without objects(), so one unusable item does not rule out the rest:
            // compacted() returns nothing for it and it keeps its place.
            std::vector<ns::Any> images;
            if (const auto* list = imagesValue.as<objc::AnyArray>()) images = *list;
            else if (const auto* objectList = imagesValue.as<objc::ObjectArray>()) {
                for (const auto& o : *objectList) images.push_back(ns::Any::object(o));
            }
            if (images.empty()) continue;
            bool elementChanged = false;
            for (auto& image : images) {
                if (auto smaller = compacted(image, limit, *imageClass, p3)) {
                    image = std::move(*smaller);
                    elementChanged = true;
                }
            }
            if (!elementChanged) continue;
            auto rebuilt = CompactElementSPI::make(*elementClass, sameShape(imagesValue, images));
            // If rebuilding fails, the old element stays in the list with its full-size images.
            if (!rebuilt) continue;
            for (const char* key : copiedKeys) rebuilt->setValue(key, element->value(key));
            layerValue = ns::Any::object(rebuilt);
            groupChanged = true;
        }
        // Set once, after all the group's layers are done, and only if one was replaced, so an
        // unaffected group never has its setter called.
        if (groupChanged) group->setValue("layers", sameShape(layersValue, *layers));
    }
}

} // namespace corvane
