#pragma once
// The search's "No Results": its localised title, its picture and where it sits in an area
// (15 points below the area's centre). Any thread.

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Rect.h"
#include "IOSurface/Surface.h"

#include <memory>
#include <optional>
#include <string>

namespace corvane::NoResultsText {

struct Drawn {
    std::shared_ptr<io::Surface> surface;
    double width = 0; // points
    double height = 0;
};

std::string title();
std::optional<Drawn> draw(std::shared_ptr<const cg::ColorSpace> space, double scale);
cg::Rect frame(cg::Size size, const cg::Rect& area, double scale);

} // namespace corvane::NoResultsText
