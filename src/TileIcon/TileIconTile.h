#pragma once
// One Dock tile as the launcher's tile host serves it: the picture it shows now (none: no
// content view, the Dock shows the bundle's own icon) and the redraw rules between pictures.

#include "TileIcon/TileIconChoice.h"
#include "TileIcon/TileIconPictures.h"

#include "AppKit/DockTile.h"

#include <memory>
#include <optional>

namespace corvane {

class TileIconTile final {
public:
    // What a show did to the tile.
    enum class Redraw { none, replaced, clearedFirst };

    static std::shared_ptr<TileIconTile> make(std::shared_ptr<ns::DockTile> tile, TileIconPictures pictures);

    const std::shared_ptr<ns::DockTile>& tile() const { return tile_; }
    const std::optional<TileIconPicture>& picture() const { return picture_; }

    // Shows the picture for the choice; an unchanged picture redraws nothing.
    Redraw show(const TileIconChoice& choice);
    // Gives the tile back to the bundle's own icon.
    void clear();
    void present(bool clearingFirst);
    // The Dock's private "usesIconServices", set only where the tile answers its setter.
    void useIconServices(bool on);

    TileIconTile(std::shared_ptr<ns::DockTile> tile, TileIconPictures pictures);

private:
    std::optional<TileIconPicture> pictureFor(const TileIconChoice& choice) const;

    std::shared_ptr<ns::DockTile> tile_;
    TileIconPictures pictures_;
    std::optional<TileIconPicture> picture_;
};

} // namespace corvane
