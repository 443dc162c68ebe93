#pragma once
// The drawing of a folder picture (a face, a page picture or a page-turn picture): the 3 x 3
// mini cells drawn into a fresh bitmap, or patched into a copy of the previous picture so the
// cells left alone stay bit-identical.

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Image.h"
#include "Folders/FolderFacePlacement.h"
#include "Icons/IconPool.h"

#include <map>
#include <memory>

namespace corvane::FolderFacePicture {

// The art of the cells to draw, by mini index; a null image clears its cell.
using CellArt = std::map<long, std::shared_ptr<cg::Image>>;

// A picture of the placement's grid side over a slot of `pool`, drawn with draw(...) below.
// Null when the space is not RGB or the pool cannot take it.
std::shared_ptr<cg::Image> picture(const CellArt& art, const std::shared_ptr<cg::Image>& previous,
                                   const FolderFacePlacement& placement,
                                   const std::shared_ptr<const cg::ColorSpace>& space,
                                   const std::shared_ptr<IconPool>& pool);

// Copies `previous` when it is exactly side x side pixels, then clears each listed cell below 9
// and draws its art into it at the cell's pixel size.
void draw(cg::Context& context, const std::shared_ptr<cg::Image>& previous, long side, const CellArt& art,
          const FolderFacePlacement& placement);

} // namespace corvane::FolderFacePicture
