#pragma once
// An open folder's title: a bold line that shrinks in half-point steps down to a minimum to fit
// its width, truncated at the end when even that is too wide. Any thread.

#include "CoreGraphics/Color.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Size.h"
#include "CoreText/Font.h"
#include "CoreText/Line.h"
#include "IOSurface/Surface.h"

#include <memory>
#include <optional>
#include <string>

namespace corvane::FolderTitleText {

struct Drawn {
    std::shared_ptr<io::Surface> surface; // BGRA premultiplied, in the caller's colour space
    cg::Size size;                        // points
    double textLeft = 3;
    double baseline = 0;  // points from the top
    double textWidth = 0; // trailing white space included
    double fontSize = 0;
};

std::shared_ptr<const ct::Font> boldFont(double size);
// The largest size from `size` down in half points whose line fits; a size at or below the
// minimum comes back unmeasured.
double fitSize(const std::string& label, double maxWidth, double size, double minimum);
std::shared_ptr<const ct::Line> line(const std::string& label, std::shared_ptr<const cg::Color> color, double size);
std::optional<Drawn> draw(const std::string& label, std::shared_ptr<const cg::ColorSpace> space, double maxWidth,
                          double size, double minimum, double scale);

} // namespace corvane::FolderTitleText
