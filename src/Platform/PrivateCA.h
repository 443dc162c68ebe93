#pragma once
// Reaches the private Core Animation layer classes, effects and filters by name at run time,
// guarding every private selector, so each feature can go quietly without a missing piece:
// absent results, false or the public fallback, never an error or a log line. Main thread.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Any.h"
#include "ObjC/EncodedValue.h"

namespace ca { class Layer; }
namespace cg { class ColorSpace; }
namespace objc { class Object; }

namespace corvane::PrivateCA {

inline constexpr const char* backdropLayerClass = "CABackdropLayer";
inline constexpr const char* sdfLayerClass = "CASDFLayer";
inline constexpr const char* sdfElementLayerClass = "CASDFElementLayer";
inline constexpr const char* portalLayerClass = "CAPortalLayer";
inline constexpr const char* sdfOutputEffectClass = "CASDFOutputEffect";
inline constexpr const char* sdfGradientEffectClass = "CASDFGradientEffect";
inline constexpr const char* sdfFillEffectClass = "CASDFFillEffect";
inline constexpr const char* sdfKeyFillHighlightEffectClass = "CASDFKeyFillHighlightEffect";
inline constexpr const char* gaussianBlurFilter = "gaussianBlur";
inline constexpr const char* glassBackgroundFilter = "glassBackground";
inline constexpr const char* vibrantColorMatrixFilter = "vibrantColorMatrix";

// A 4 x 5 colour matrix: row r gives output channel r (R, G, B, A) from the input channels plus
// an offset. Starts as the identity.
struct ColorMatrix {
    float m11 = 1, m12 = 0, m13 = 0, m14 = 0, m15 = 0;
    float m21 = 0, m22 = 1, m23 = 0, m24 = 0, m25 = 0;
    float m31 = 0, m32 = 0, m33 = 1, m34 = 0, m35 = 0;
    float m41 = 0, m42 = 0, m43 = 0, m44 = 1, m45 = 0;

    static constexpr const char* objCType = "{CAColorMatrix=ffffffffffffffffffff}";

    // The twenty floats as one 80-byte block in field order, the form colour-matrix filters take.
    objc::EncodedValue value() const;
    std::array<float, 20> floats() const;
    // The twenty numbers row by row, as floats() gives them.
    static ColorMatrix fromFloats(const std::array<float, 20>& m);

    friend bool operator==(const ColorMatrix&, const ColorMatrix&) = default;
};

// A new instance of a class that exists and descends from CALayer (or, for objects, NSObject);
// looked up anew on every call.
std::shared_ptr<ca::Layer> makeLayer(const std::string& className);
std::shared_ptr<objc::Object> makeObject(const std::string& className);
std::shared_ptr<objc::Object> makeFilter(const std::string& type);

std::vector<std::string> inputKeys(const std::shared_ptr<objc::Object>& filter);
// Key-value set without testing the key first.
void setFilterInput(const std::shared_ptr<objc::Object>& filter, const std::string& key, ns::Any value);
// Whether a setter exists, so a read-only property counts as absent.
bool hasProperty(const objc::Object& object, const std::string& key);
// Sets only when the property exists; an empty value sets nil.
bool set(objc::Object& object, const std::string& key, std::optional<ns::Any> value);
bool passesBlending(ca::Layer& layer);
std::shared_ptr<const cg::ColorSpace> contextColorSpace(ca::Layer& layer);
// Tells a layer its surface contents were redrawn in place; without the private selector the
// contents are set to nil and back.
void contentsChanged(ca::Layer& layer);

} // namespace corvane::PrivateCA
