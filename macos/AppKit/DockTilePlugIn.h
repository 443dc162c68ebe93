#pragma once
// What a Dock-tile plug-in's principal class provides (NSDockTilePlugIn): the host hands it the
// tile (null when the tile goes away) and asks it for a Dock menu.

#include <memory>

namespace ns {

class DockTile;
class Menu;

class DockTilePlugIn {
public:
    virtual ~DockTilePlugIn() = default;
    virtual void setDockTile(std::shared_ptr<ns::DockTile> dockTile) = 0;
    virtual std::shared_ptr<ns::Menu> dockMenu() { return nullptr; }
};

} // namespace ns
