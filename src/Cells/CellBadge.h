#pragma once
// What a cell needs of a badge picture and of the badge picture cache (surface, size, capsule,
// label, label origin, scale; a picture for a text, colour space, box width and scale). The
// Badges module draws the real pictures; `CellBadgeCache` hands them to the grid through these
// interfaces, which keeps the cells testable with plain stand-in pictures.

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Rect.h"
#include "IOSurface/Surface.h"

#include <memory>
#include <string>

namespace corvane {

class CellBadgePicture {
public:
    virtual ~CellBadgePicture() = default;

    virtual std::shared_ptr<io::Surface> surface() const = 0;
    // The whole picture in points, the filled capsule and the label area inside it (top-left).
    virtual cg::Size size() const = 0;
    virtual cg::Rect capsule() const = 0;
    virtual cg::Rect label() const = 0;
    // Where the label area's origin sits relative to the icon box's origin.
    virtual cg::Point labelOrigin() const = 0;
    virtual double scale() const = 0;

    // Where the picture lies for an icon box: box origin + label origin - label's own origin.
    cg::Rect frame(const cg::Rect& box) const
    {
        const cg::Rect l = label();
        const cg::Point o = labelOrigin();
        const cg::Size s = size();
        return {box.minX() + o.x - l.minX(), box.minY() + o.y - l.minY(), s.width, s.height};
    }
};

class CellBadgePictures {
public:
    virtual ~CellBadgePictures() = default;
    // Null when the picture cannot be drawn.
    virtual std::shared_ptr<const CellBadgePicture> picture(const std::string& text, std::shared_ptr<const cg::ColorSpace> space,
                                                            double box, double scale) = 0;
};

} // namespace corvane
