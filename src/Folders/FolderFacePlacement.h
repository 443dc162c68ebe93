#pragma once
// The pixel geometry of a folder face inside an icon box: plate size, mini-icon size and the
// distance between minis, with the rectangles derived from them. The face cache, the face
// drawing, the face layer and the folder menu icon all take their sizes from it.

#include "CoreGraphics/Rect.h"

namespace corvane {

struct FolderFacePlacement {
    static constexpr long columns = 3;
    static constexpr long count = 9;
    static constexpr double cornerShare = 0.26;

    double scale = 1;
    long boxPixels = 1;
    long platePixels = 1;
    long miniPixels = 1;
    long pitchPixels = 1;

    FolderFacePlacement(long boxPixels, double plateShare, double scale);

    long gridSidePixels() const { return miniPixels + 2 * pitchPixels; }
    // The face picture's square centred in the plate, in plate points.
    cg::Rect gridRect() const;
    // The plate centred in the icon box, in box points.
    cg::Rect plateRect() const;
    double corner() const;
    // Top-down plate coordinates: row 0 has the smallest y.
    cg::Rect miniRect(long index) const;
    // Bottom-left bitmap coordinates of the face picture: row 0 is the top row.
    cg::Rect miniPixelRect(long index) const;
    double platePoints() const { return double(platePixels) / scale; }
    double miniPoints() const { return double(miniPixels) / scale; }
    // Art is never fetched below 32 points; a smaller mini draws it scaled down.
    double artPoints() const;

    friend bool operator==(const FolderFacePlacement&, const FolderFacePlacement&) = default;
};

} // namespace corvane
