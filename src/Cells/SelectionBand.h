#pragma once
// The look of the selection band behind a selected cell's name: a stand-off colour worked out
// from the backdrop behind the band by a colour matrix, or a plain colour. Cells remember the
// look they were given so an equal one is not applied twice.

#include "CoreGraphics/Color.h"

#include <memory>
#include <variant>
#include <vector>

namespace corvane::SelectionBand {

struct StandOff {
    std::vector<double> accent; // red, green, blue
    double base = 0;
    double gain = 0;
    friend bool operator==(const StandOff&, const StandOff&) = default;
};

struct Solid {
    std::shared_ptr<const cg::Color> color;
    friend bool operator==(const Solid& a, const Solid& b)
    {
        return a.color == b.color || (a.color && b.color && *a.color == *b.color);
    }
};

using Look = std::variant<StandOff, Solid>;

} // namespace corvane::SelectionBand
