#pragma once
// Draws the launcher's Dock tile in the style kept in DockIcon.plist and redraws it whenever
// the launcher announces a new choice. The Dock-tile plug-in makes one with the launcher
// identifier and the product bundle and attaches the tile the Dock hands it. Main thread.

#include "TileIcon/TileIconChoice.h"
#include "TileIcon/TileIconPictures.h"
#include "TileIcon/TileIconTile.h"

#include "AppKit/DockTile.h"
#include "Foundation/DistributedNotificationCenter.h"

#include <memory>
#include <optional>
#include <string>

namespace corvane {

class TileIconHost final : public std::enable_shared_from_this<TileIconHost> {
public:
    // Finds the pictures now; touches no Dock tile.
    static std::shared_ptr<TileIconHost> make(std::string_view launcherID, const ns::URL& productBundle);

    // Takes over the tile (reading the choice and drawing it at once), or, with none, gives the
    // old one back to the bundle's own icon and stops listening.
    void attach(std::shared_ptr<ns::DockTile> tile);

    const std::optional<ns::URL>& file() const { return file_; }
    const std::string& word() const { return word_; }
    const TileIconPictures& pictures() const { return pictures_; }
    const std::shared_ptr<TileIconTile>& tile() const { return tile_; }
    // The registration with the distributed centre while a tile is attached.
    const std::shared_ptr<ns::DistributedNotificationCenter::Token>& observer() const { return observer_; }

    TileIconHost(std::string_view launcherID, const ns::URL& productBundle);
    // A host released while attached stops listening, so no registration outlives it.
    ~TileIconHost();

private:
    std::optional<ns::URL> file_;
    std::string word_;
    TileIconPictures pictures_;
    std::shared_ptr<TileIconTile> tile_;
    std::shared_ptr<ns::DistributedNotificationCenter::Token> observer_;
};

} // namespace corvane
