/*
 * Creates fonts by asking CoreText for one and wrapping it, so each factory and withSize() returns
 * null when CoreText gives none.
 */
#include "AppKit/Font.h"

namespace ns {

namespace {
std::shared_ptr<Font> wrap(std::shared_ptr<const ct::Font> f) { return f ? std::make_shared<Font>(std::move(f)) : nullptr; }
}

std::shared_ptr<Font> Font::systemFont(double size, double weight) { return wrap(ct::Font::systemFont(size, weight)); }
std::shared_ptr<Font> Font::monospacedDigitSystemFont(double size, double weight) {
    return wrap(ct::Font::monospacedDigitSystemFont(size, weight));
}
std::shared_ptr<Font> Font::monospacedSystemFont(double size, double weight) {
    return wrap(ct::Font::monospacedSystemFont(size, weight));
}
// This font stays as it is; the resized one is a new object.
std::shared_ptr<Font> Font::withSize(double size) const { return wrap(font_->copyWithSize(size)); }

} // namespace ns
