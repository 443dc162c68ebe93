#pragma once
// The motions of names and new-app dots while the grid's layout changes: names taken off their
// cells fade out on the page strip while following their icon, names that stay ride from where
// they stood to their new place, names coming back fade in from where their icon was. Every
// motion lasts as long as the icons' flight, with the same curve, and shows its start values
// until it begins, so a name attached late joins a flight already under way. The grid decides
// who moves and when; these add the animations. Main thread only.

#include "CoreGraphics/Rect.h"
#include "QuartzCore/Layer.h"

#include <memory>
#include <optional>
#include <vector>

namespace corvane::RelayoutNames {

// The icons' flight: its length, and the key of its opacity animations on names (and of the
// transform animations on art and badges).
inline constexpr double duration = 0.3;
inline constexpr const char* key = "corvane.relayout";
// The additive position animations of names.
inline constexpr const char* rideKey = "corvane.relayout.ride";
// Smaller moves, in points along both axes, are not animated.
inline constexpr double still = 0.01;

// Whether a move is big enough to animate: more than `still` along x or y.
bool moves(cg::Point offset);

// Removes the names still fading out on the strip from an earlier flight (its sublayers with an
// opacity animation under `key`) and gives the highest opacity they showed; none without any.
std::optional<float> removeFading(ca::Layer& strip);

// Moves a name taken off its cell onto the strip, standing where it stood (`at`: the cell's
// position on screen plus its own), and fades it out; it leaves the strip when its fade ends.
void fadeOut(const std::shared_ptr<ca::Layer>& name, ca::Layer& strip, cg::Point at);

// A fading name follows its icon, which moved by (dx, dy); nothing for a move that is still.
void follow(ca::Layer& name, cg::Point by);

// Rides a name from `offset` (away from its place) to its place, beginning at the media time
// `start`, or at once for 0; nothing for a move that is still.
void ride(ca::Layer& name, cg::Point offset, double start);

// Shows a name and fades it in from `from`, starting displaced by `offset`, beginning at the
// media time `start`, or at once for 0.
void fadeIn(ca::Layer& name, float from, cg::Point offset, double start);

} // namespace corvane::RelayoutNames
