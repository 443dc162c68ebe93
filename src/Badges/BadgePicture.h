#pragma once
// One badge picture: a capsule with the badge text and a soft shadow, drawn into an IOSurface
// that a cell shows directly as layer contents, with the rectangles that place it on an icon.
// Immutable once drawn.

#include "Badges/NativeBadge.h"

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Rect.h"
#include "IOSurface/Surface.h"

#include <memory>
#include <string>
#include <string_view>

namespace corvane {

class BadgePicture final {
public:
    // The layout of one badge for a text and an icon box, in points, in the box's top-left
    // coordinates. Reference units are those of a badge for a 128-point icon at size factor
    // 1: 54 high, its capsule 50, the text set at 25.
    struct Geometry {
        cg::Rect label;       // the badge's outer area relative to the icon box
        cg::Size fill;        // the filled capsule
        double canvasWidth;   // badge width in reference units, 54 or more
        double textWidth;     // text width in reference units, whole, at most 129.28
        double textLeft;      // the text's left offset in reference units inside the badge

        // Measures the text in the regular 25-point system font.
        Geometry(const std::string& text, double box, double size);
        // With the text's typographic width at 25 points already measured.
        static Geometry measured(const std::string& text, double width, double box, double size);

        friend bool operator==(const Geometry& a, const Geometry& b)
        {
            return a.label == b.label && a.fill == b.fill && a.canvasWidth == b.canvasWidth && a.textWidth == b.textWidth &&
                   a.textLeft == b.textLeft;
        }

    private:
        Geometry() = default;
    };

    // The part of a text a badge can show: at most 64 characters (the widest badge holds some
    // 130 reference units of text, a few dozen of the narrowest characters), read from at most
    // its first 1 KiB. Only this part is ever measured or drawn, so a label of any length costs
    // what a full badge costs.
    static std::string_view shownText(std::string_view text);

    // Null when the picture would be under a pixel either way or no surface can be had.
    static std::shared_ptr<const BadgePicture> make(const std::string& text, std::shared_ptr<const cg::ColorSpace> space,
                                                    const NativeBadge::Style& style, NativeBadge::Contrast contrast, double box,
                                                    double scale, double size);

    // A picture drawn elsewhere into `surface`, with its rectangles as `make` would give them.
    static std::shared_ptr<const BadgePicture> drawn(std::shared_ptr<io::Surface> surface, cg::Size size, cg::Rect capsule,
                                                     cg::Rect label, cg::Point labelOrigin, double scale);

    const std::string& text() const { return text_; }
    const std::shared_ptr<io::Surface>& surface() const { return surface_; }
    // The label area plus a 6-point margin on every side.
    cg::Size size() const { return size_; }
    // The filled capsule and the label area inside the picture, top-left origin.
    cg::Rect capsule() const { return capsule_; }
    cg::Rect label() const { return label_; }
    // Where the label area's origin sits relative to the icon box's origin (y downward).
    cg::Point labelOrigin() const { return labelOrigin_; }
    double box() const { return box_; }
    // The layer's contents scale.
    double scale() const { return scale_; }

    // Where the picture goes on an icon rectangle in the grid's top-left coordinates.
    cg::Rect frame(const cg::Rect& icon) const;

    BadgePicture() = default;

private:
    std::string text_;
    std::shared_ptr<io::Surface> surface_;
    cg::Size size_;
    cg::Rect capsule_;
    cg::Rect label_;
    cg::Point labelOrigin_;
    double box_ = 1;
    double scale_ = 1;
};

} // namespace corvane
