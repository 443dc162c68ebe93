// The icon services reached by name. Classes, selectors and the centre are looked up once and
// kept for the life of the process; styles are fetched on every call.

#include "Icons/IconArt.h"

#include "AppKit/Appearance.h"
#include "AppKit/Color.h"
#include "AppKit/Image.h"
#include "AppKit/Workspace.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Size.h"
#include "ObjC/Runtime.h"
#include "Platform/GlassRelease.h"
#include "Platform/OnceKept.h"
#include "Private/Resolver/Resolver.h"

#include <cmath>
#include <optional>

namespace corvane::IconArt {

namespace {

constexpr const char* initWithURL = "initWithURL:";
constexpr const char* prepareImage = "prepareImageForDescriptor:";
constexpr const char* imageForDescriptor = "CGImageForImageDescriptor:";
constexpr const char* fetchCurrent = "fetchCurrentIconAppearanceConfiguration";
constexpr const char* applyConfiguration = "applyIconAppearanceConfiguration:";
constexpr const char* finderPath = "/System/Library/CoreServices/Finder.app";

// A class is null when it was not found or lacks the selectors its callers use without asking.
struct Services {
    std::shared_ptr<objc::Class> iconClass;
    std::shared_ptr<objc::Class> descriptorClass;
};

// The window server library; on the platform it is always loaded, here it registers the style
// class when it opens.
const priv::Library& windowServer()
{
    static const priv::Library library = priv::open(windowServerPath);
    return library;
}

Services findServices()
{
    Services found;
    windowServer();
    // Classes count only when the library itself could be opened.
    if (!priv::open(servicesPath).isOpen())
        return found;
    // The selector is checked here because icon() performs it unchecked.
    if (auto cls = objc::lookUpClass("ISIconFactory"); cls && cls->instancesRespond(initWithURL))
        found.iconClass = cls;
    // descriptor() sets size and scale without asking first, so a class lacking either setter is
    // not accepted.
    if (auto cls = objc::lookUpClass("ISImageDescriptor");
        cls && cls->isSubclassOf("NSObject") && cls->instancesRespond("setSize:") && cls->instancesRespond("setScale:"))
        found.descriptorClass = cls;
    return found;
}

// Found once per process (tests forget them) and asked from the drawing queues as well as the
// main thread.
struct Found {
    OnceKept<Services> services;
    OnceKept<float> headroom;
    OnceKept<std::shared_ptr<ns::NotificationCenter>> center;
};

Found& found()
{
    // Allocated once and never destroyed, so a drawing queue still running while the process exits
    // does not meet a destroyed object.
    static auto* const stored = new Found;
    return *stored;
}

Services services() { return found().services.get(findServices); }

// Reads a number by key, giving nothing for a null object, an absent property or a value that is
// not a number. Callers compare the optional directly: an empty one equals no number, so "== 1"
// fails and "!= 2" holds.
std::optional<std::int64_t> integerValue(const char* key, const std::shared_ptr<objc::Object>& object)
{
    if (!object || !object->responds(key))
        return std::nullopt;
    const ns::Any v = object->value(key);
    if (!v.isNumber())
        return std::nullopt;
    return v.integer();
}

// Makes the request that the drawing and style queries share. Size is in points with the scale
// given apart, and null comes back when the class is missing or cannot be instantiated.
std::shared_ptr<objc::Object> descriptor(cg::Float points, cg::Float scale, const Style& style)
{
    const auto cls = services().descriptorClass;
    if (!cls)
        return nullptr;
    auto d = cls->make();
    if (!d)
        return nullptr;
    d->perform("setSize:", {ns::Any::of(cg::Size{points, points})});
    d->perform("setScale:", {ns::Any(scale)});
    // With a null style, or a descriptor that cannot take one, the descriptor keeps the values it
    // was made with.
    if (style && d->responds(applyConfiguration))
        d->perform(applyConfiguration, {ns::Any::object(style)});
    return d;
}

// Both selectors are needed, since drawWith performs one after the other.
bool canDraw(const Icon& icon) { return icon && icon->responds(prepareImage) && icon->responds(imageForDescriptor); }

std::shared_ptr<cg::Image> drawWith(const Icon& icon, const std::shared_ptr<objc::Object>& d)
{
    if (!canDraw(icon) || !d)
        return nullptr;
    // Preparing comes before asking for the image, with the same descriptor for both, so that the
    // picture is ready when it is fetched.
    icon->perform(prepareImage, {ns::Any::object(d)});
    const ns::Any answer = icon->perform(imageForDescriptor, {ns::Any::object(d)});
    // An answer of another type, or none, counts as no picture.
    const auto* image = answer.as<std::shared_ptr<cg::Image>>();
    return image ? *image : nullptr;
}

// A colour object as the services hand one out: a CGColor, or an AppKit colour.
std::shared_ptr<const cg::Color> colorOf(const ns::Any& v)
{
    // Pointers to const and to mutable colours are different types, so each is asked for in turn.
    if (const auto* c = v.as<std::shared_ptr<const cg::Color>>())
        return *c;
    if (const auto* c = v.as<std::shared_ptr<cg::Color>>())
        return *c;
    if (const auto* c = v.as<std::shared_ptr<ns::Color>>(); c && *c)
        return (*c)->cgColor();
    return nullptr;
}

// The descriptor's "tintColor" object's "cgColor".
std::shared_ptr<const cg::Color> descriptorTint(const std::shared_ptr<objc::Object>& d)
{
    if (!d)
        return nullptr;
    auto tint = d->value("tintColor").object<objc::Object>();
    if (!tint || !tint->responds("cgColor"))
        return nullptr;
    return colorOf(tint->value("cgColor"));
}

// The style's own tint as sRGB red, green and blue, with alpha left out. Nothing is returned when
// the style lacks the property, the value is no colour or the conversion fails.
std::optional<IconGlassRecipe::Tint> resolvedTint(const Style& style)
{
    if (!style || !style->responds("resolvedIconTintColor"))
        return std::nullopt;
    const ns::Any v = style->value("resolvedIconTintColor");
    std::shared_ptr<const cg::Color> srgb;
    if (const auto* c = v.as<std::shared_ptr<ns::Color>>(); c && *c) {
        // Dynamic colours resolve against the light appearance.
        ns::Appearance::aqua()->performAsCurrentDrawingAppearance([&] {
            if (auto converted = (*c)->usingSRGB())
                srgb = converted->cgColor();
        });
    } else if (auto color = colorOf(v)) {
        srgb = color->converted(cg::ColorSpace::sRGB());
    }
    // Three components are read below, so a colour with fewer is refused.
    if (!srgb || srgb->numberOfComponents() < 3)
        return std::nullopt;
    const auto& c = srgb->components();
    return IconGlassRecipe::Tint{c[0], c[1], c[2]};
}

// Flattens a value into text for a substring search: an array of "a" and "b" becomes "(a, b, )".
// Nested arrays are followed recursively and unknown types give an empty text.
std::string describe(const ns::Any& v)
{
    if (const auto* s = v.string())
        return *s;
    if (auto o = v.object<objc::Object>())
        return o->description();
    if (const auto* a = v.as<objc::AnyArray>()) {
        std::string text = "(";
        for (const auto& item : *a)
            text += describe(item) + ", ";
        return text + ")";
    }
    if (const auto* a = v.as<std::vector<std::string>>()) {
        std::string text;
        for (const auto& item : *a)
            text += item + ", ";
        return text;
    }
    return {};
}

} // namespace

bool isAvailable()
{
    // Taken as one copy so that both classes come from the same lookup.
    const auto s = services();
    return s.iconClass && s.descriptorClass;
}

Style currentStyle()
{
    // Opening the library registers the class, so this must come before the lookup.
    windowServer();
    auto cls = objc::lookUpClass("SLSIconAppearanceConfiguration");
    if (!cls || !cls->responds(fetchCurrent))
        return nullptr;
    return cls->perform(fetchCurrent).object<objc::Object>();
}

// Builds a style for a numbered theme by changing a copy of the current one, so the other settings
// carry over. Null means the theme is out of range, there is no current style to copy, or the copy
// did not take the theme.
Style style(std::uint32_t theme)
{
    if (theme > 8)
        return nullptr;
    auto current = currentStyle();
    if (!current || !current->responds("copy"))
        return nullptr;
    // The fetched configuration itself is left untouched.
    auto copy = current->perform("copy").object<objc::Object>();
    if (!copy)
        return nullptr;
    if (copy->responds("setIconAppearanceTheme:"))
        copy->perform("setIconAppearanceTheme:", {ns::Any(static_cast<std::int64_t>(theme))});
    // Read back because the setter may be absent or ignore the number: if 5 is asked for and the
    // copy still says 2, the result is null and the caller chooses a fallback.
    if (integerValue("iconAppearanceTheme", copy) != static_cast<std::int64_t>(theme))
        return nullptr;
    return copy;
}

bool isGlassStyle(const Style& style)
{
    const auto theme = integerValue("iconAppearanceTheme", style);
    // A style without a readable theme is not glass.
    return theme && *theme >= 3 && *theme <= 8;
}

// Reduces a style to comparable values, which restyleIfMoved uses to tell whether anything visible
// changed. A null style gives an empty key, and a style without a descriptor gives one with the
// theme alone.
StyleKey styleKey(const Style& style)
{
    StyleKey key;
    if (!style)
        return key;
    key.theme = integerValue("iconAppearanceTheme", style);
    // This descriptor is only read, never drawn, so its size and scale are arbitrary.
    auto d = descriptor(32, 1, style);
    if (!d)
        return key;
    if (auto tint = descriptorTint(d))
        if (auto srgb = tint->converted(cg::ColorSpace::sRGB())) {
            std::vector<double> components;
            // Rounded to steps of 1/4096 so that tiny conversion differences do not pass for a new
            // tint: 0.50001 times 4096 is 2048.04, which rounds to 2048 and gives 0.5.
            for (double c : srgb->components())
                components.push_back(std::round(c * 4096) / 4096);
            key.tint = components;
        }
    key.appearance = integerValue("appearance", d);
    key.variant = integerValue("appearanceVariant", d);
    return key;
}

StyleTraits styleTraits(const Style& style)
{
    StyleTraits traits;
    if (!style)
        return traits;
    traits.theme = integerValue("iconAppearanceTheme", style);
    // The remaining traits are read from a descriptor that has taken the style. If it cannot take
    // one, its values would not be the style's, so only the theme is filled in.
    const auto cls = services().descriptorClass;
    if (!cls || !cls->instancesRespond(applyConfiguration))
        return traits;
    auto d = descriptor(32, 1, style);
    // A missing appearance compares unequal to 1 and so reads as not dark.
    traits.isDark = integerValue("appearance", d) == 1;
    traits.tint = descriptorTint(d);
    return traits;
}

// Derives the glass look from the values a descriptor reports once the style is applied to it.
// Nothing is returned for themes outside 3 to 8 or variants other than 2 and 3, and a look may
// come back without a tint.
std::optional<IconGlassLook> glassLook(const Style& style)
{
    if (!isGlassStyle(style) || !services().descriptorClass)
        return std::nullopt;
    auto d = descriptor(32, 1, style);
    const auto variant = integerValue("appearanceVariant", d);
    // An unreadable variant also ends here, because an empty optional differs from both numbers.
    if (variant != 2 && variant != 3)
        return std::nullopt;
    const bool dark = integerValue("appearance", d) == 1;
    // The style's resolved tint takes precedence; the descriptor's is asked only when there is
    // none.
    auto tint = resolvedTint(style);
    if (!tint)
        if (auto c = descriptorTint(d))
            if (auto srgb = c->converted(cg::ColorSpace::sRGB()); srgb && srgb->numberOfComponents() > 2)
                tint = IconGlassRecipe::Tint{srgb->components()[0], srgb->components()[1], srgb->components()[2]};
    return IconGlassLook(dark, variant == 2, tint, currentGlassRelease());
}

Icon icon(const ns::URL& application)
{
    const auto cls = services().iconClass;
    if (!cls)
        return nullptr;
    auto instance = cls->make();
    if (!instance)
        return nullptr;
    // The initializer's answer is used rather than the instance it was sent to, since an
    // initializer may return a different object or null. Links are resolved so that the icon is
    // that of the real bundle.
    return instance->perform(initWithURL, {ns::Any::of(application.resolvingSymlinksInPath())}).object<objc::Object>();
}

// Draws one icon, or its mask, for an object obtained from icon(). Null means that the object
// cannot draw, no descriptor could be made, or a mask was asked for and the descriptor has no
// background setting.
std::shared_ptr<cg::Image> render(const Icon& icon, cg::Float points, cg::Float scale, const Style& style, bool mask)
{
    if (!canDraw(icon))
        return nullptr;
    auto d = descriptor(points, scale, style);
    if (!d)
        return nullptr;
    if (mask) {
        // Giving up here keeps an ordinary picture from being returned as a mask.
        if (!d->responds("setBackground:"))
            return nullptr;
        const auto appearance = integerValue("appearance", d);
        // A light tinted icon's mask is drawn as the tinted background variant.
        if (integerValue("appearanceVariant", d) == 2 && appearance != 1)
            d->setValue("appearanceVariant", ns::Any(std::int64_t{3}));
        d->perform("setBackground:", {ns::Any(std::int64_t{1})});
    }
    return drawWith(icon, d);
}

Art art(const ns::URL& application, cg::Float points, cg::Float scale, const Style& style)
{
    auto object = icon(application);
    // Without an icon object the workspace supplies a picture, which does not follow the style: 64
    // points at scale 2 asks for 128 pixels.
    if (!object)
        return {workspaceIcon(application, std::lround(points * scale)), false};
    Art result;
    // An object that cannot draw leaves the image null, without the workspace fallback, but its
    // unsupported mark is still worked out.
    if (canDraw(object))
        result.image = drawWith(object, descriptor(points, scale, style));
    result.unsupported = isUnsupported(object);
    return result;
}

bool isUnsupported(const Icon& icon)
{
    // The class name is tested first, so the decorations are read and flattened only for decorated
    // icons.
    if (!icon || icon->className().find("Decorated") == std::string::npos || !icon->responds("decorations"))
        return false;
    return describe(icon->value("decorations")).find("icon-decoration.system.unsupported") != std::string::npos;
}

std::shared_ptr<cg::Image> workspaceIcon(const ns::URL& file, long pixels)
{
    auto image = ns::Workspace::shared()->icon(file.resolvingSymlinksInPath().path());
    if (!image)
        return nullptr;
    // The proposed size guides which representation is chosen; the image returned may have other
    // dimensions.
    const cg::Rect proposed{{0, 0}, {double(pixels), double(pixels)}};
    return image->cgImage(&proposed, nullptr);
}

// Measures the headroom once on a small Finder icon and reuses it for later calls. When the icon
// cannot be drawn the answer is 0, and that is kept as well.
float artHeadroom()
{
    auto& kept = found().headroom;
    if (const auto headroom = kept.current())
        return *headroom;
    // Measured outside the lock: drawing asks for the services. Two first callers measure alike.
    const float measured = [] {
        auto finder = icon(ns::URL::fileURL(finderPath, true));
        if (!canDraw(finder))
            return 0.0f;
        // 16 points at scale 1 keeps the measurement cheap, as only the headroom of the picture is
        // read.
        auto d = descriptor(16, 1, currentStyle());
        if (!d)
            return 0.0f;
        auto picture = drawWith(finder, d);
        return picture ? picture->contentHeadroom() : 0.0f;
    }();
    return kept.get([measured] { return measured; });
}

std::shared_ptr<ns::NotificationCenter> coordinatedCenter()
{
    return found().center.get([]() -> std::shared_ptr<ns::NotificationCenter> {
        const auto& library = windowServer();
        auto find = library.function<ns::NotificationCenter* (*)()>("SLSCoordinatedLocalNotificationCenter");
        // The function is looked up by name and may be absent; callers then get null and have to
        // do without this centre.
        if (!find)
            return nullptr;
        ns::NotificationCenter* raw = find();
        if (!raw)
            return nullptr;
        // The centre lives as long as the process; hold it without owning it.
        return std::shared_ptr<ns::NotificationCenter>(std::shared_ptr<void>(), raw);
    });
}

void forgetForTesting()
{
    // Clears the three kept results, so the next call looks each up again. The window server
    // library stays open, as its handle is a separate static.
    auto& f = found();
    f.services.forget();
    f.headroom.forget();
    f.center.forget();
}

} // namespace corvane::IconArt
