#pragma once
// The search pill's measures and the arithmetic that places the pill, its magnifier, text,
// placeholder and cancel glyph. Every measure derives from five tunable numbers and the font
// size: glyphs and gaps are twentieths of the font size, so a larger font scales the whole
// content. Rounding is half away from zero unless floor or ceiling is named.

#include "CoreGraphics/Rect.h"
#include "Layout/LaunchpadLayout.h"

namespace corvane::SearchPill {

inline constexpr const char* placeholder = "App Library";

// Tunable measures (user defaults "corvane.launchpadSearch..."), read once per process.
double width();
double height();
double fontSize();
double topNoNotch();
double glyphRise();

constexpr double glyphPointSize(double f) { return f * 18.5 / 20; }
constexpr double glyphSlotWidth(double f) { return f * 22 / 20; }
constexpr double glyphGap(double f) { return f * 8 / 20; }
constexpr double centringNudge(double f) { return f * 2 / 20; }

// The field's inset from each end of a pill of this height.
double inset(double height);
// The centre of the pill's left round end, for the field rectangle (the pill inset both sides).
double capCentreX(const cg::Rect& field);
double textMinX(double capCentreX, double fontSize, double padding, double scale);
// The idle content's sideways translation: never negative.
double centringOffset(double width, double capCentreX, double textMinX, double placeholderWidth, double fontSize,
                      double padding);
double glyphCentreY(const cg::Rect& field, double rise);
// Where an image of `size` goes so that its ink's centre lands on `centre` (flipped coordinates).
cg::Point glyphOrigin(cg::Size size, const cg::Rect& ink, cg::Point centre);
cg::Point pixelGlyphOrigin(cg::Size size, const cg::Rect& ink, cg::Point centre, double scale);
double cancelCentreX(const cg::Rect& field, double glyphWidth);
// The text rectangle fitted vertically into the bounds so the cap height sits on their middle.
cg::Rect fitText(const cg::Rect& text, const cg::Rect& bounds, double lineHeight, double baselineOffset,
                 double capHeight, double scale);
// The pill's frame in the launcher (y measured from the top).
cg::Rect frame(const LaunchpadLayout& layout, double containerWidth, double width, double height, double topNoNotch);

} // namespace corvane::SearchPill
