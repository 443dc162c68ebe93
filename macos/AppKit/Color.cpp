/*
 * Builds colour objects that hold a recipe and turn it into a CoreGraphics colour only when asked.
 * The factories store one source (a fixed colour, a table name, a provider or the pattern flag),
 * and the "with" methods copy that source with one modifier changed. Component reads go through
 * cgColor() to resolved(), which picks the source, applies the effect and then the alpha. System
 * colours read a process-wide table guarded by tableMutex, so a table change shows in existing
 * colours the next time they are resolved.
 */
#include "AppKit/Color.h"

#include "AppKit/Appearance.h"
#include "Foundation/NotificationCenter.h"

#include <map>
#include <mutex>

namespace ns {

// Carries the constructor's arguments. The constructor is public so that make_shared can reach it,
// but the type is completed only here, so code elsewhere has to go through the factories. Field
// order matters: withAlphaComponent and withSystemEffect fill the struct by position.
struct Color::Private {
    std::shared_ptr<const cg::Color> fixed;
    std::optional<std::string> systemName;
    std::function<std::shared_ptr<Color>(const Appearance&)> provider;
    bool pattern = false;
    std::optional<double> alpha;
    SystemEffect effect = SystemEffect::none;
};

Color::Color(Private p)
    : fixed_(std::move(p.fixed)), systemName_(std::move(p.systemName)), provider_(std::move(p.provider)),
      pattern_(p.pattern), alpha_(p.alpha), effect_(p.effect) {}

namespace {

struct Pair { Color::RGBA light, dark; };

// Our own values for the system colours, in sRGB, light then dark.
const std::map<std::string, Pair, std::less<>>& defaultTable() {
    // Kept const and apart from the live table, so that the accent or the whole table can be
    // restored after changes. The transparent comparator lets find and count take a string_view
    // without building a string.
    static const std::map<std::string, Pair, std::less<>> table = {
        {"labelColor", {{0, 0, 0, 0.85}, {1, 1, 1, 0.85}}},
        {"secondaryLabelColor", {{0, 0, 0, 0.50}, {1, 1, 1, 0.55}}},
        {"tertiaryLabelColor", {{0, 0, 0, 0.26}, {1, 1, 1, 0.25}}},
        {"quaternaryLabelColor", {{0, 0, 0, 0.10}, {1, 1, 1, 0.10}}},
        {"textColor", {{0, 0, 0, 1}, {1, 1, 1, 1}}},
        {"controlTextColor", {{0, 0, 0, 0.85}, {1, 1, 1, 0.85}}},
        {"placeholderTextColor", {{0, 0, 0, 0.25}, {1, 1, 1, 0.25}}},
        {"linkColor", {{0.0, 0.41, 0.85, 1}, {0.2, 0.58, 1.0, 1}}},
        {"controlAccentColor", {{0.0, 0.478, 1.0, 1}, {0.04, 0.518, 1.0, 1}}},
        {"alternateSelectedControlTextColor", {{1, 1, 1, 1}, {1, 1, 1, 1}}},
        {"selectedContentBackgroundColor", {{0.0, 0.39, 0.88, 1}, {0.0, 0.35, 0.82, 1}}},
        {"unemphasizedSelectedContentBackgroundColor", {{0.86, 0.86, 0.86, 1}, {0.27, 0.27, 0.27, 1}}},
        {"keyboardFocusIndicatorColor", {{0.0, 0.4, 1.0, 0.25}, {0.1, 0.5, 1.0, 0.3}}},
        {"windowBackgroundColor", {{0.925, 0.925, 0.925, 1}, {0.196, 0.196, 0.196, 1}}},
        {"underPageBackgroundColor", {{0.59, 0.59, 0.59, 1}, {0.16, 0.16, 0.16, 1}}},
        {"controlBackgroundColor", {{1, 1, 1, 1}, {0.118, 0.118, 0.118, 1}}},
        {"controlColor", {{1, 1, 1, 1}, {1, 1, 1, 0.25}}},
        {"separatorColor", {{0, 0, 0, 0.1}, {1, 1, 1, 0.1}}},
        {"gridColor", {{0.9, 0.9, 0.9, 1}, {0.1, 0.1, 0.1, 1}}},
        {"shadowColor", {{0, 0, 0, 1}, {0, 0, 0, 1}}},
        {"systemRedColor", {{1.0, 0.231, 0.188, 1}, {1.0, 0.271, 0.227, 1}}},
        {"systemOrangeColor", {{1.0, 0.584, 0.0, 1}, {1.0, 0.624, 0.039, 1}}},
        {"systemYellowColor", {{1.0, 0.8, 0.0, 1}, {1.0, 0.839, 0.039, 1}}},
        {"systemGreenColor", {{0.157, 0.804, 0.255, 1}, {0.196, 0.843, 0.294, 1}}},
        {"systemBlueColor", {{0.0, 0.478, 1.0, 1}, {0.039, 0.518, 1.0, 1}}},
        {"systemPurpleColor", {{0.686, 0.322, 0.871, 1}, {0.749, 0.353, 0.949, 1}}},
        {"systemPinkColor", {{1.0, 0.176, 0.333, 1}, {1.0, 0.216, 0.373, 1}}},
        {"systemGrayColor", {{0.557, 0.557, 0.576, 1}, {0.596, 0.596, 0.616, 1}}},
    };
    return table;
}

// Guards the live table; the defaults are never written once built. It is not recursive, so a
// Color method that takes it must not be called while it is held.
std::mutex tableMutex;
// The live table, which starts as a copy of the defaults. Callers must hold tableMutex for as long
// as they use the returned reference or an iterator into it.
std::map<std::string, Pair, std::less<>>& table() {
    static std::map<std::string, Pair, std::less<>> t = defaultTable();
    return t;
}

std::shared_ptr<const cg::Color> fromRGBA(const Color::RGBA& c) { return cg::Color::srgb(c[0], c[1], c[2], c[3]); }

} // namespace

std::shared_ptr<Color> Color::srgb(double r, double g, double b, double a) { return withCGColor(cg::Color::srgb(r, g, b, a)); }

std::shared_ptr<Color> Color::white(double w, double a) { return withCGColor(cg::Color::gray(w, a)); }

std::shared_ptr<Color> Color::withCGColor(std::shared_ptr<const cg::Color> color) {
    if (!color) return nullptr;
    Private p;
    p.fixed = std::move(color);
    return std::make_shared<Color>(std::move(p));
}

std::shared_ptr<Color> Color::dynamic(std::string name, std::function<std::shared_ptr<Color>(const Appearance&)> provider) {
    Private p;
    // An empty provider is accepted: the colour then resolves to null and isDynamic() is false.
    p.provider = std::move(provider);
    (void)name;
    return std::make_shared<Color>(std::move(p));
}

std::shared_ptr<Color> Color::patternForTesting() {
    Private p;
    p.pattern = true;
    return std::make_shared<Color>(std::move(p));
}

std::shared_ptr<Color> Color::system(std::string_view name) {
    {
        std::lock_guard lock(tableMutex);
        // The name is checked once, at creation. Only the name is kept, not its values, which is
        // what lets the colour follow later table changes.
        if (!table().count(name)) return nullptr;
    }
    Private p;
    p.systemName = std::string(name);
    return std::make_shared<Color>(std::move(p));
}

std::shared_ptr<Color> Color::clearColor() { return srgb(0, 0, 0, 0); }
std::shared_ptr<Color> Color::blackColor() { return srgb(0, 0, 0, 1); }
std::shared_ptr<Color> Color::whiteColor() { return srgb(1, 1, 1, 1); }

void Color::setSystemColor(std::string_view name, bool dark, RGBA value) {
    std::lock_guard lock(tableMutex);
    // operator[] adds a name the table lacks, with both values zeroed. Setting just the dark value
    // of a new name therefore leaves its light value at {0, 0, 0, 0}, and system() accepts the
    // name from then on.
    auto& entry = table()[std::string(name)];
    (dark ? entry.dark : entry.light) = value;
}

void Color::setControlAccentColor(std::optional<RGBA> value) {
    {
        std::lock_guard lock(tableMutex);
        const auto& base = defaultTable().at("controlAccentColor");
        // A given accent serves light and dark alike, while nullopt restores the two separate
        // defaults.
        table()["controlAccentColor"] = value ? Pair{*value, *value} : base;
    }
    // Posted after the lock is released, because an observer that resolved a system colour during
    // the post would otherwise block on tableMutex.
    NotificationCenter::defaultCenter()->post("NSSystemColorsDidChangeNotification");
}

void Color::resetSystemColorsForTesting() {
    std::lock_guard lock(tableMutex);
    // Names added through setSystemColor vanish here, and colours that still hold one resolve to
    // null afterwards.
    table() = defaultTable();
}

// Alpha comes last and replaces whatever the effect left. A fixed colour with alpha 0.8 resolves
// to 0.4 when disabled, but to 0.3 if withAlphaComponent(0.3) was used as well, in whichever order
// the two calls were made. The rollover effect changes nothing.
std::shared_ptr<const cg::Color> Color::resolved(const Appearance& appearance) const {
    std::shared_ptr<const cg::Color> base;
    if (pattern_) return nullptr;
    if (fixed_) {
        base = fixed_;
    } else if (systemName_) {
        std::lock_guard lock(tableMutex);
        auto it = table().find(*systemName_);
        if (it == table().end()) return nullptr;
        base = fromRGBA(appearance.isDark() ? it->second.dark : it->second.light);
    } else if (provider_) {
        // No lock is held here, so a provider may itself create or resolve system colours. The
        // returned colour applies its own effect and alpha first, then this colour's are layered
        // on top. A provider must not return the colour it belongs to, or the resolution would
        // never end.
        auto c = provider_(appearance);
        base = c ? c->resolved(appearance) : nullptr;
    }
    if (!base) return nullptr;
    if (effect_ == SystemEffect::pressed || effect_ == SystemEffect::deepPressed) {
        // Pressed darkens towards black (lightens in dark appearances), keeping alpha.
        const double amount = effect_ == SystemEffect::pressed ? 0.15 : 0.3;
        // In a light appearance a component of 0.8 becomes 0.68 when pressed and 0.56 when
        // deepPressed; in a dark one 0.2 becomes 0.32 and 0.44. The result is in sRGB whatever
        // space the base was in.
        auto c = base->srgbComponents();
        for (int i = 0; i < 3; ++i)
            c[i] = appearance.isDark() ? c[i] + (1 - c[i]) * amount : c[i] * (1 - amount);
        base = cg::Color::srgb(c[0], c[1], c[2], c[3]);
    } else if (effect_ == SystemEffect::disabled) {
        base = base->copyWithAlpha(base->alpha() * 0.5);
    }
    if (alpha_) base = base->copyWithAlpha(*alpha_);
    return base;
}

std::shared_ptr<const cg::Color> Color::cgColor() const {
    return resolved(*Appearance::currentDrawingAppearance());
}

std::shared_ptr<Color> Color::usingColorSpace(std::shared_ptr<const cg::ColorSpace> space) const {
    // Resolving first fixes the result to the current drawing appearance, with effect and alpha
    // already applied. The returned colour no longer follows appearance or table changes.
    auto c = cgColor();
    if (!c || !space) return nullptr;
    auto converted = c->converted(std::move(space));
    return converted ? withCGColor(converted) : nullptr;
}

std::shared_ptr<Color> Color::withAlphaComponent(double alpha) const {
    // The source is copied unresolved, so a system or provider colour stays dynamic. A second call
    // replaces the earlier alpha and does not multiply with it.
    Private p{fixed_, systemName_, provider_, pattern_, alpha, effect_};
    return std::make_shared<Color>(std::move(p));
}

std::shared_ptr<Color> Color::withSystemEffect(SystemEffect effect) const {
    // Effects do not stack: the new one takes the place of the old, and SystemEffect::none removes
    // it.
    Private p{fixed_, systemName_, provider_, pattern_, alpha_, effect};
    return std::make_shared<Color>(std::move(p));
}

double Color::alphaComponent() const {
    auto c = cgColor();
    return c ? c->alpha() : 0;
}

Color::RGBA Color::srgbComponents() const {
    auto c = cgColor();
    if (!c) return {0, 0, 0, 0};
    auto v = c->srgbComponents();
    return {v[0], v[1], v[2], v[3]};
}

} // namespace ns
