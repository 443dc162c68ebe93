#pragma once
// Lines of an attributed string wrapped into a rectangle (CTFrame): each line with its origin
// relative to the rectangle's bottom-left corner (y up), as the platform reports them.

#include "CoreText/Line.h"

#include <memory>
#include <vector>

namespace ct {

class Frame final {
public:
    const std::vector<std::shared_ptr<const Line>>& lines() const { return lines_; }
    const std::vector<cg::Point>& lineOrigins() const { return origins_; }
    const cg::Rect& pathRect() const { return rect_; }
    Range stringRange() const { return range_; }
    // The characters that got a line inside the rectangle.
    Range visibleStringRange() const { return visible_; }
    // Every line at its origin (plus the rectangle's origin) in the context.
    void draw(cg::Context& context) const;

    Frame(std::vector<std::shared_ptr<const Line>> lines, std::vector<cg::Point> origins, cg::Rect rect,
          Range range, Range visible);

private:
    std::vector<std::shared_ptr<const Line>> lines_;
    std::vector<cg::Point> origins_;
    cg::Rect rect_;
    Range range_;
    Range visible_;
};

} // namespace ct
