#pragma once
// The welcome window's geometry as one pure function of its cards' heights: the icon, the
// heading, the cards one under another and the "Get Started" button on a 464-point card. All
// rectangles are in the window's canvas, origin top-left, y down.
//
// Renames: `frames(for:)` is frames(heights).

#include "CoreGraphics/Rect.h"

#include <vector>

namespace corvane::WelcomeLayout {

inline constexpr cg::Float windowWidth = 464;
inline constexpr cg::Float cardWidth = 400;

struct Frames {
    cg::Rect icon;
    cg::Rect heading;
    std::vector<cg::Rect> cards;
    cg::Rect button;
    cg::Float height = 0;  // the window's content height

    friend bool operator==(const Frames&, const Frames&) = default;
};

Frames frames(const std::vector<cg::Float>& heights);

} // namespace corvane::WelcomeLayout
