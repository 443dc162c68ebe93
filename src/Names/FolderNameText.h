#pragma once
// The one rule every launcher name follows: one font and colour, a line truncated in the middle
// past its widest, and the pixel rectangle that holds its ink with room for the shadow. A name
// drawn into a page atlas and one drawn into its own picture therefore look alike. Any thread.

#include "CoreGraphics/Color.h"
#include "CoreGraphics/Rect.h"
#include "CoreText/Font.h"
#include "CoreText/Line.h"
#include "IOSurface/Surface.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::FolderNameText {

inline constexpr double fontSize = 13;
inline constexpr double defaultMargin = 4.5;

// One laid-out name. The text origin lies -left pixels right of the rectangle's left edge and
// -top pixels below its top edge.
struct Prepared {
    std::shared_ptr<const ct::Line> line;
    double textWidth = 0; // points, trailing white space excluded
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// One name in its own picture (BGRA premultiplied, tagged sRGB).
struct Drawn {
    std::shared_ptr<io::Surface> surface;
    cg::Size size;         // points
    cg::Point textOrigin;  // baseline origin in points from the top-left, y down
    double textWidth = 0;
};

// Monospaced digits, 13 points, medium; made once.
const std::shared_ptr<const ct::Font>& font();
double ascent();
double descent();
const std::shared_ptr<const cg::Color>& color();
const std::shared_ptr<const cg::Color>& shadowColor();

std::shared_ptr<const ct::Line> line(const std::string& label, double maxWidth);
double measure(const std::string& label, double maxWidth);
std::optional<Prepared> prepare(const std::string& label, double maxWidth, std::optional<double> margin, double scale);
// shadowBlur absent: the "nameShadowBlur" tunable.
std::optional<Drawn> draw(const std::string& label, double maxWidth, std::optional<double> shadowBlur,
                          std::optional<double> margin, bool shadow, double scale);
// The distinct pixel columns, ascending, where the name's visible glyphs start in its rectangle.
std::vector<int> glyphStarts(const std::string& label, double maxWidth, double scale);

} // namespace corvane::FolderNameText
