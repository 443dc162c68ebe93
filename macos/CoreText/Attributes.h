#pragma once
// The attributes of a stretch of text: font, foreground colour, kerning and tracking, baseline
// offset and paragraph style (the CoreText/AppKit attribute dictionary as a value).

#include "CoreGraphics/Color.h"
#include "CoreText/Font.h"

#include <memory>
#include <optional>

namespace ct {

// CTTextAlignment, in its raw order.
enum class TextAlignment { left = 0, right = 1, center = 2, justified = 3, natural = 4 };

// NSLineBreakMode, in its raw order. Frames wrap by word or character; the truncating modes
// truncate the last line that fits, clipping cuts it.
enum class LineBreakMode { byWordWrapping, byCharWrapping, byClipping, byTruncatingHead, byTruncatingTail, byTruncatingMiddle };

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::natural;
    LineBreakMode lineBreakMode = LineBreakMode::byWordWrapping;
    double lineSpacing = 0;       // extra space between lines
    double paragraphSpacing = 0;  // extra space after a paragraph
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;  // 0: no limit
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

struct Attributes {
    // Absent: the system font of 12 points (the platform's default is a 12-point font too).
    std::shared_ptr<const Font> font;
    // Absent: black, or the context's fill colour when foregroundColorFromContext is set.
    std::shared_ptr<const cg::Color> foregroundColor;
    bool foregroundColorFromContext = false;
    // Points added after each character (kern) or glyph (tracking).
    double kern = 0;
    double tracking = 0;
    // Points the glyphs are raised above the baseline.
    double baselineOffset = 0;
    int underlineStyle = 0;  // recorded only
    std::optional<ParagraphStyle> paragraphStyle;

    // The font to use (the default one when none is set).
    std::shared_ptr<const Font> resolvedFont() const;
};

bool operator==(const Attributes& a, const Attributes& b);

} // namespace ct
