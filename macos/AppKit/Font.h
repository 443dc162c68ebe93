/*
 * Holds one shared, read-only CoreText font and answers metric queries by forwarding to it. The
 * factories and withSize() hand out new wrappers, and no method replaces the wrapped font, so one
 * wrapper can be shared by many users.
 */
#pragma once
// A font (NSFont) over the CoreText stand-in: the system font in a weight, the monospaced-digit
// and monospaced system fonts, and the metrics as NSFont reports them (descender negative).

#include "CoreText/Font.h"

#include <memory>

namespace ns {

namespace fontweight = ct::fontweight;

class Font final {
public:
    static std::shared_ptr<Font> systemFont(double size, double weight = ct::fontweight::regular);
    static std::shared_ptr<Font> boldSystemFont(double size) { return systemFont(size, ct::fontweight::bold); }
    static std::shared_ptr<Font> monospacedDigitSystemFont(double size, double weight = ct::fontweight::regular);
    static std::shared_ptr<Font> monospacedSystemFont(double size, double weight = ct::fontweight::regular);
    static double systemFontSize() { return ct::Font::systemFontSize; }
    static double smallSystemFontSize() { return ct::Font::smallSystemFontSize; }
    static double labelFontSize() { return ct::Font::labelFontSize; }

    double pointSize() const { return font_->pointSize(); }
    double weight() const { return font_->weight(); }
    double ascender() const { return font_->ascent(); }
    // The sign is turned here: a CoreText descent of 3 below the baseline is reported as -3.
    double descender() const { return -font_->descent(); }
    double leading() const { return font_->leading(); }
    double capHeight() const { return font_->capHeight(); }
    double xHeight() const { return font_->xHeight(); }
    std::string familyName() const { return font_->familyName(); }
    const std::shared_ptr<const ct::Font>& ctFont() const { return font_; }
    std::shared_ptr<Font> withSize(double size) const;

    // Needs a non-null font, because the metric accessors dereference it directly; the factories
    // return null rather than build an empty wrapper.
    explicit Font(std::shared_ptr<const ct::Font> f) : font_(std::move(f)) {}

private:
    std::shared_ptr<const ct::Font> font_;
};

} // namespace ns
