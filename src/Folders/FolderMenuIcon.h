#pragma once
// A small picture of a folder for menus and lists: a rounded translucent plate with the
// folder's face picture (its mini icons) on it, as a 16-point image that draws itself afresh in
// the appearance in force, or as a bitmap of a given pixel size. FolderFaces::menuIcon makes one.

#include "AppKit/Image.h"
#include "CoreGraphics/Color.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Image.h"
#include "CoreGraphics/Rect.h"

#include <memory>

namespace corvane {

struct FolderMenuIcon {
    static constexpr double side = 16.0;

    // The folder's face picture; null when the face is not drawn.
    std::shared_ptr<cg::Image> minis;
    // The face picture's width as a share of the plate's; 0 when the cache has no placement.
    double share = 0;

    bool showsMinis() const { return minis && share > 0; }

    // 16 x 16 points, not flipped; the plate takes the text colour at 0.2 alpha of whatever
    // appearance it is drawn in.
    std::shared_ptr<ns::Image> image() const;

    // A square bitmap of `pixels` a side (sRGB, premultiplied alpha last) with a mid-grey plate
    // inset by a sixteenth; null without minis, or when the bitmap cannot be made.
    std::shared_ptr<cg::Image> cgImage(long pixels) const;

    // Fills the rounded plate over the rectangle in `color` and draws the minis centred on it.
    void draw(const cg::Rect& rect, const std::shared_ptr<const cg::Color>& color, cg::Context& context) const;
};

} // namespace corvane
