/*
 * Keeps one shared, immutable table of eight appearances, one for each mix of dark, vibrant and
 * high contrast, and answers lookups by name or by traits from it. It also decides what drawing
 * code sees: the top of a per-thread stack, then a process-wide default guarded by a mutex, then
 * aqua. Lookups hand out the table's own pointers, so two results for the same name compare equal
 * as pointers.
 */
#include "AppKit/Appearance.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace ns {

namespace {

const std::array<std::shared_ptr<const Appearance>, 8>& all() {
    // Order matters: aqua() and darkAqua() read entries 0 and 1 by index.
    static const std::array<std::shared_ptr<const Appearance>, 8> table = {
        std::make_shared<const Appearance>(std::string(appearancename::aqua), false, false, false),
        std::make_shared<const Appearance>(std::string(appearancename::darkAqua), true, false, false),
        std::make_shared<const Appearance>(std::string(appearancename::vibrantLight), false, true, false),
        std::make_shared<const Appearance>(std::string(appearancename::vibrantDark), true, true, false),
        std::make_shared<const Appearance>(std::string(appearancename::accessibilityHighContrastAqua), false, false, true),
        std::make_shared<const Appearance>(std::string(appearancename::accessibilityHighContrastDarkAqua), true, false, true),
        std::make_shared<const Appearance>(std::string(appearancename::accessibilityHighContrastVibrantLight), false, true, true),
        std::make_shared<const Appearance>(std::string(appearancename::accessibilityHighContrastVibrantDark), true, true, true),
    };
    return table;
}

// The table covers all eight combinations, so a match is found for any arguments. bestMatch()
// relies on that when it dereferences its candidates unchecked.
std::shared_ptr<const Appearance> find(bool dark, bool vibrant, bool highContrast) {
    for (const auto& a : all())
        if (a->isDark() == dark && a->isVibrant() == vibrant && a->isHighContrast() == highContrast) return a;
    return nullptr;
}

thread_local std::vector<std::shared_ptr<const Appearance>> drawingStack;
std::mutex defaultMutex;
std::shared_ptr<const Appearance> defaultAppearance;

} // namespace

Appearance::Appearance(std::string name, bool dark, bool vibrant, bool highContrast)
    : name_(std::move(name)), dark_(dark), vibrant_(vibrant), highContrast_(highContrast) {}

std::shared_ptr<const Appearance> Appearance::named(std::string_view name) {
    for (const auto& a : all())
        if (a->name() == name) return a;
    return nullptr;
}

std::shared_ptr<const Appearance> Appearance::aqua() { return all()[0]; }
std::shared_ptr<const Appearance> Appearance::darkAqua() { return all()[1]; }

std::optional<std::string> Appearance::bestMatch(const std::vector<std::string>& names) const {
    const std::array<std::shared_ptr<const Appearance>, 4> order = {
        find(dark_, vibrant_, highContrast_),
        find(dark_, vibrant_, false),
        find(dark_, !vibrant_, highContrast_),
        find(dark_, !vibrant_, false),
    };
    // Preference follows `order`, not the order of `names`. Without high contrast the first two
    // candidates are the same, and the repeat is harmless.
    for (const auto& candidate : order)
        if (std::find(names.begin(), names.end(), candidate->name()) != names.end()) return candidate->name();
    return std::nullopt;
}

void Appearance::performAsCurrentDrawingAppearance(const std::function<void()>& body) const {
    // The stack holds shared pointers and this object cannot make one to itself, so the table's
    // instance of the same name is pushed.
    drawingStack.push_back(named(name_));
    // A destructor does the pop, so the stack stays balanced even when `body` throws.
    struct Pop { ~Pop() { drawingStack.pop_back(); } } pop;
    if (body) body();
}

std::shared_ptr<const Appearance> Appearance::currentDrawingAppearance() {
    if (!drawingStack.empty()) return drawingStack.back();
    std::lock_guard lock(defaultMutex);
    return defaultAppearance ? defaultAppearance : aqua();
}

void Appearance::setDefaultDrawingAppearance(std::shared_ptr<const Appearance> appearance) {
    std::lock_guard lock(defaultMutex);
    defaultAppearance = std::move(appearance);
}

} // namespace ns
