#pragma once
// The look of the selection band behind a selected cell's name: a stand-off colour worked out
// from the backdrop behind the band by a colour matrix, or a plain colour. Cells remember the
// look they were given so an equal one is not applied twice.

#include "CoreGraphics/Color.h"
#include "CoreGraphics/ColorSpace.h"
#include "Platform/PrivateCA.h"
#include "QuartzCore/Layer.h"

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

// "selectionBandBase" (1.15, 0.25...2) and "selectionBandGain" (0.9, -2...2), read once.
double base();
double gain();
// Whether a backdrop layer and a "colorMatrix" filter can both be made; asked once.
bool matrixAvailable();
inline const std::vector<double>& fallbackAccent()
{
    static const std::vector<double> accent{0, 0.48, 1};
    return accent;
}

// Increase contrast: the selected colour; reduce transparency or no matrix: the accent; else the
// accent in the icons' space, standing off from the backdrop.
Look look(const std::shared_ptr<const cg::Color>& accent, const std::shared_ptr<const cg::Color>& selected,
          const std::shared_ptr<const cg::ColorSpace>& space, bool reduceTransparency, bool increaseContrast,
          bool matrixAvailable);
// Each channel r x (base - gain x luminance) of the backdrop, opaque.
PrivateCA::ColorMatrix matrix(const std::vector<double>& accent, double base, double gain);
std::shared_ptr<ca::Layer> layer(const Look& look);
void apply(const Look& look, ca::Layer& layer);

} // namespace corvane::SelectionBand
