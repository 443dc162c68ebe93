#pragma once
// A font at a size (CTFont / NSFont): the system font in a weight, its monospaced-digit and
// monospaced variants, metrics in points, glyph look-up, advances, ink boxes and outlines.
// Immutable and shared between threads.

#include "CoreGraphics/Path.h"
#include "CoreGraphics/Rect.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ct {

using Glyph = std::uint16_t;

// NSFont.Weight values; a weight between two named ones takes the nearer face.
namespace fontweight {
inline constexpr double ultraLight = -0.8;
inline constexpr double thin = -0.6;
inline constexpr double light = -0.4;
inline constexpr double regular = 0.0;
inline constexpr double medium = 0.23;
inline constexpr double semibold = 0.3;
inline constexpr double bold = 0.4;
inline constexpr double heavy = 0.56;
inline constexpr double black = 0.62;
} // namespace fontweight

struct Face;

class Font final {
public:
    // NSFont.systemFontSize and friends.
    static constexpr double systemFontSize = 13;
    static constexpr double smallSystemFontSize = 11;
    static constexpr double labelFontSize = 10;

    // Inter in the nearest weight. Never null while fonts-inter is installed.
    static std::shared_ptr<const Font> systemFont(double size, double weight = fontweight::regular);
    // The same with tabular ("tnum") figures, so every digit has one advance.
    static std::shared_ptr<const Font> monospacedDigitSystemFont(double size, double weight = fontweight::regular);
    // DejaVu Sans Mono (Book, or Bold from semibold up).
    static std::shared_ptr<const Font> monospacedSystemFont(double size, double weight = fontweight::regular);
    // A font by family or PostScript name through fontconfig; null when nothing of that
    // family is installed (no silent substitution).
    static std::shared_ptr<const Font> make(std::string_view name, double size);

    std::shared_ptr<const Font> copyWithSize(double size) const;

    double pointSize() const { return size_; }
    double weight() const { return weight_; }
    bool hasTabularDigits() const { return tabular_; }
    std::string familyName() const;
    std::string postScriptName() const;
    unsigned unitsPerEm() const;
    // Points, from the horizontal header (ascender, -descender, line gap) and the OS/2 table.
    double ascent() const;
    double descent() const;  // positive
    double leading() const;
    double capHeight() const;
    double xHeight() const;
    double underlinePosition() const;
    double underlineThickness() const;
    // The font's bounding box in points (y up from the baseline).
    cg::Rect boundingBox() const;

    // 0 (the missing glyph) for a code point the font does not have.
    Glyph glyph(char32_t codePoint) const;
    bool hasGlyph(char32_t codePoint) const { return glyph(codePoint) != 0; }
    // Horizontal advance in points (unhinted).
    double advance(Glyph g) const;
    // Ink box in points, y up from the baseline; null for a glyph without ink (a space).
    cg::Rect boundingRect(Glyph g) const;
    // The outline in points, y up, optionally transformed; absent for an unknown glyph.
    std::optional<cg::Path> path(Glyph g, const cg::AffineTransform* t = nullptr) const;

    // Internals for the layout code of this library.
    const std::shared_ptr<Face>& face() const { return face_; }
    double scale() const;  // points per font unit
    Font(std::shared_ptr<Face> face, double size, double weight, bool tabular);

private:
    std::shared_ptr<Face> face_;
    double size_;
    double weight_;
    bool tabular_;
};

// CFEqual: the same face file, size and features.
bool operator==(const Font& a, const Font& b);

} // namespace ct
