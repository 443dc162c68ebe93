/*
 * Resolves a style choice to a picture and puts it on a Dock tile. A show works out the next
 * picture, compares it with the one kept in picture_, stores it, and lets present build the
 * content view from that member. An empty picture_ is a state of its own, in which the tile has no
 * content view. Calls to show must come on the main thread.
 */
#include "TileIcon/TileIconTile.h"

#include "TileIcon/TileIconArt.h"

#include "Dispatch/MainLoop.h"
#include "Icons/IconArt.h"

namespace corvane {

std::shared_ptr<TileIconTile> TileIconTile::make(std::shared_ptr<ns::DockTile> tile, TileIconPictures pictures)
{
    return std::make_shared<TileIconTile>(std::move(tile), std::move(pictures));
}

TileIconTile::TileIconTile(std::shared_ptr<ns::DockTile> tile, TileIconPictures pictures)
    : tile_(std::move(tile)), pictures_(std::move(pictures))
{
}

std::optional<TileIconPicture> TileIconTile::pictureFor(const TileIconChoice& choice) const
{
    using Style = TileIconChoice::Style;
    switch (choice.style) {
    case Style::corvane:
        // The light one is the Dock's own.
        if (!choice.isDark)
            return std::nullopt;
        return TileIconPicture::app(pictures_.app, true);
    case Style::traditional:
        // A picture that was not supplied reads as no picture, so the choice falls back to the
        // bundle's own icon.
        if (!pictures_.rocket)
            return std::nullopt;
        return TileIconPicture::file(*pictures_.rocket);
    case Style::native:
        if (!pictures_.apps)
            return std::nullopt;
        return TileIconPicture::app(*pictures_.apps, choice.isDark);
    }
    return std::nullopt;
}

TileIconTile::Redraw TileIconTile::show(const TileIconChoice& choice)
{
    dispatch::assertMain();
    auto next = pictureFor(choice);
    // Two empty optionals compare equal, so a choice without a picture leaves a tile that is
    // already bare untouched.
    if (next == picture_)
        return Redraw::none;
    // Under the glass styles the Dock keeps the old look unless the view goes first when the
    // tile moves between its own icon, a light app icon and anything else.
    const bool lightChanges = (next && next->isLight()) != (picture_ && picture_->isLight());
    // Both cannot be empty after the comparison above, so the two tests for empty mean a move to
    // or from the bundle's own icon. Two pictures that are both light, or both not, replace each
    // other without clearing.
    const bool clearFirst =
        IconArt::isGlassStyle(IconArt::currentStyle()) && (!next || !picture_ || lightChanges);
    // Stored before present, which takes the picture from the member and not from an argument.
    picture_ = std::move(next);
    present(clearFirst);
    return clearFirst ? Redraw::clearedFirst : Redraw::replaced;
}

void TileIconTile::clear()
{
    if (!picture_)
        return;
    picture_.reset();
    present(false);
}

void TileIconTile::present(bool clearingFirst)
{
    if (!picture_) {
        tile_->setContentView(nullptr);
        useIconServices(false);
        tile_->display();
        return;
    }
    if (clearingFirst)
        tile_->setContentView(nullptr);
    useIconServices(picture_->isLight());
    const cg::Size size = tile_->size();
    tile_->setContentView(std::make_shared<TileIconArt>(*picture_, cg::Rect(0, 0, size.width, size.height)));
    tile_->display();
}

void TileIconTile::useIconServices(bool on)
{
    if (tile_->responds("setUsesIconServices:"))
        tile_->setValue("usesIconServices", ns::Any(on));
}

} // namespace corvane
