#pragma once
// The content view of the launcher's Dock tile: draws one picture over its whole bounds, an
// application's icon rendered at the exact device pixel size, or a picture file.

#include "TileIcon/TileIconPictures.h"

#include "AppKit/View.h"

namespace corvane {

class TileIconArt final : public ns::View {
public:
    TileIconArt(TileIconPicture picture, const cg::Rect& frame);

    const TileIconPicture& picture() const { return picture_; }

    // Draws the whole bounds, whatever the rectangle asked for.
    void draw(const cg::Rect& dirtyRect) override;

private:
    const TileIconPicture picture_;
};

} // namespace corvane
