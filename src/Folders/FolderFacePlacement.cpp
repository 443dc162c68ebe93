#include "Folders/FolderFacePlacement.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

constexpr double targetGap = 0.243;

// Gap between the art of two neighbouring minis relative to the art: an icon's art fills only
// `share` of its square.
double gap(double pitch, double share, double mini)
{
    return pitch / (share * mini) - 1;
}

} // namespace

FolderFacePlacement::FolderFacePlacement(long box, double plateShare, double givenScale)
{
    // NaN compares false everywhere; treat it as the low end like any value at or below 0.1.
    const double share = !(plateShare > 0.1) ? 0.1 : std::min(plateShare, 1.0);
    const long b = box > 1 ? box : 1;
    const long margin = std::lround((1 - share) * double(b) * 0.5);
    const long plate = std::max(b - 2 * margin, 1L);
    const long pitch = std::max(std::lround(double(plate) / 4), 1L);

    long mini = std::lround(double(plate) * 0.203125 / share);
    if (mini < 2) {
        mini = 1;
    } else {
        // Lower the mini only while the gap is too small and one pixel less comes nearer.
        while (gap(double(pitch), share, double(mini)) < targetGap) {
            const double now = std::fabs(gap(double(pitch), share, double(mini)) - targetGap);
            const double less = std::fabs(gap(double(pitch), share, double(mini - 1)) - targetGap);
            if (!(less < now))
                break;
            --mini;
            if (mini < 2) {
                mini = 1;
                break;
            }
        }
    }

    scale = givenScale > 0 && std::isfinite(givenScale) ? givenScale : 1;
    boxPixels = b;
    platePixels = plate;
    miniPixels = mini;
    pitchPixels = pitch;
}

cg::Rect FolderFacePlacement::gridRect() const
{
    const double side = double(gridSidePixels());
    const double origin = std::floor(double(platePixels - gridSidePixels()) / 2);
    return {origin / scale, origin / scale, side / scale, side / scale};
}

cg::Rect FolderFacePlacement::plateRect() const
{
    const double origin = double((boxPixels - platePixels) / 2);
    return {origin / scale, origin / scale, double(platePixels) / scale, double(platePixels) / scale};
}

double FolderFacePlacement::corner() const
{
    return std::min(cornerShare * double(platePixels) / scale, 0.5 * double(platePixels) / scale);
}

cg::Rect FolderFacePlacement::miniRect(long index) const
{
    const cg::Rect g = gridRect();
    const double pitch = double(pitchPixels) / scale;
    return {g.minX() + double(index % columns) * pitch, g.minY() + double(index / columns) * pitch,
            miniPoints(), miniPoints()};
}

cg::Rect FolderFacePlacement::miniPixelRect(long index) const
{
    return {double((index % columns) * pitchPixels), double((2 - index / columns) * pitchPixels),
            double(miniPixels), double(miniPixels)};
}

double FolderFacePlacement::artPoints() const
{
    return std::max(miniPoints(), 32.0);
}

} // namespace corvane
