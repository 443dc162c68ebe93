#pragma once
// Where an icon sits inside a grid cell, how many pixels its picture has and where the glass
// plate under it lies. Everything that places an icon, its glass, its badge or a dragged copy
// asks here, so they all agree to the pixel.

#include "CoreGraphics/Rect.h"
#include "Layout/LaunchpadLayout.h"
#include "Platform/GlassRelease.h"

namespace corvane::IconPlacement {

// The scale pictures are drawn at: the scale when it is above 0 and finite, else 1.
double drawn(double scale);

// Icon side in pixels: max(round(drawn(scale) x icon), 1).
long pixels(const LaunchpadLayout& layout, double scale);

// The icon's square frame in points; the side is exactly `pixels` pixels and, for a real
// scale, the origin is snapped to the pixel grid with halves away from zero.
cg::Rect frame(cg::Rect cell, const LaunchpadLayout& layout, double scale);

// The glass plate inside an icon box; the older glass rounds its inset to whole points.
cg::Rect plate(cg::Rect box, double scale, GlassRelease release);

double plateCorner(cg::Rect box);

} // namespace corvane::IconPlacement
