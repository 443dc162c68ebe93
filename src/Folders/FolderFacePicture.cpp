/*
 * Draws a folder's minis into a square bitmap over a pool slot, either whole or as a patch.
 * picture() takes the side from the placement and passes draw() as the callback that fills the
 * bitmap. draw() lays down the previous pixels first and then replaces the listed cells, so the
 * two steps can't be swapped.
 */
#include "Folders/FolderFacePicture.h"

#include "Icons/IconBitmap.h"

namespace corvane::FolderFacePicture {

std::shared_ptr<cg::Image> picture(const CellArt& art, const std::shared_ptr<cg::Image>& previous,
                                   const FolderFacePlacement& placement,
                                   const std::shared_ptr<const cg::ColorSpace>& space,
                                   const std::shared_ptr<IconPool>& pool)
{
    const long side = placement.gridSidePixels();
    return IconBitmap::picture(side, space, pool,
                               [&](cg::Context& context) { draw(context, previous, side, art, placement); });
}

void draw(cg::Context& context, const std::shared_ptr<cg::Image>& previous, long side, const CellArt& art,
          const FolderFacePlacement& placement)
{
    const auto n = static_cast<std::size_t>(side);
    if (previous && side > 0 && previous->width() == n && previous->height() == n) {
        // Copied pixel for pixel, so the cells that are not redrawn stay bit-identical.
        context.saveGState();
        context.setBlendMode(cg::BlendMode::copy);
        context.setInterpolationQuality(cg::InterpolationQuality::none);
        context.draw(*previous, cg::Rect(0, 0, double(side), double(side)));
        context.restoreGState();
    }
    // The map is ordered by cell already.
    for (const auto& [cell, image] : art) {
        if (cell < 0 || cell >= FolderFacePlacement::count)
            continue;
        // With 24 pixel minis at a pitch of 30, cell 0 lands at (0, 60). Clearing first keeps old
        // art from showing through transparent parts of the new.
        const cg::Rect rect = placement.miniPixelRect(cell);
        context.clear(rect);
        if (image)
            IconBitmap::draw(*image, rect, context);
    }
}

} // namespace corvane::FolderFacePicture
