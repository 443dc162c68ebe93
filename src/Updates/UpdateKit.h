#pragma once
// The update window's own small view kit: its two roundings, the shared sRGB colours, rounded
// push buttons backed by a closure, label measuring, tinted symbol views and the dark test.
// Main thread only.

#include "AppKit/Appearance.h"
#include "AppKit/Button.h"
#include "AppKit/ImageView.h"
#include "AppKit/TextField.h"
#include "CoreGraphics/Color.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace corvane {

// The nearest half point: ⌊2v + 0.5⌋ ÷ 2.
inline double halfRound(double v) { return std::floor(2 * v + 0.5) / 2; }
// Raised to the half point: ⌈2v⌉ ÷ 2.
inline double halfRaise(double v) { return std::ceil(2 * v) / 2; }

// An opaque or translucent colour in the kit's one shared sRGB space.
std::shared_ptr<const cg::Color> kitColor(double r, double g, double b, double a = 1);

// A rounded push button whose press runs `action`; it is as wide as its 13-point title raised
// to the half point plus 24, and 24 high. The closure target lives exactly as long as it.
std::shared_ptr<ns::Button> makeRoundedButton(const std::string& title, std::function<void()> action);
// The width a title of that measured width gives a rounded button.
inline double roundedButtonWidth(double titleWidth) { return halfRaise(titleWidth) + 24; }

// The width a label's current text needs, raised to the half point.
double textWidth(const ns::TextField& label);

// An image view showing a system symbol at a point size and weight in a tint, sized to the
// image (0 × 0 and no image for a name the system does not know).
std::shared_ptr<ns::ImageView> makeSymbolView(const std::string& name, std::shared_ptr<ns::Color> tint, double pointSize,
                                              double weight);

// Whether the appearance matches dark aqua better than aqua.
bool isDarkAppearance(const ns::Appearance& appearance);

} // namespace corvane
