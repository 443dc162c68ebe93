#pragma once
// The principal class of the CorvaneDockMenu bundle, the Dock's only way into the plug-in: it
// hands the Dock's tile to the tile icon and answers the Dock's menu requests with the Dock
// menu. Both hosts are made at first use, from the launcher identifier that the bundle's own
// identifier carries. Main thread.

#include "DockMenu/DockMenuHost.h"
#include "TileIcon/TileIconHost.h"

#include "AppKit/DockTile.h"
#include "AppKit/DockTilePlugIn.h"
#include "AppKit/Menu.h"
#include "Foundation/URL.h"
#include "ObjC/Object.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class DockMenuPlugIn final : public objc::Object, public ns::DockTilePlugIn {
public:
    // The name the class is registered under, and the bundle's principal class.
    static constexpr const char* className = "CorvaneDockMenu";
    static constexpr std::string_view suffix = ".tile.dockmenu";

    DockMenuPlugIn();

    void setDockTile(std::shared_ptr<ns::DockTile> tile) override;
    std::shared_ptr<ns::Menu> dockMenu() override;

    // The identifier of the bundle holding this class without ".tile.dockmenu"; none when it
    // has no identifier or another ending. Worked out once per process.
    static const std::optional<std::string>& launcherID();
    // The rule on its own: "gg.velk.corvane.tile.dockmenu" gives "gg.velk.corvane".
    static std::optional<std::string> launcherIDFor(const std::optional<std::string>& bundleIdentifier);
    // The bundle that holds this class's code (its executable lies in Contents/MacOS); none
    // when the code is not inside a bundle.
    static std::optional<ns::URL> holdingBundle();

    // Made at first use (none without a launcher identifier), then kept.
    std::shared_ptr<DockMenuHost> menu();
    std::shared_ptr<TileIconHost> icon();

private:
    std::optional<std::shared_ptr<DockMenuHost>> menu_;
    std::optional<std::shared_ptr<TileIconHost>> icon_;
};

} // namespace corvane
