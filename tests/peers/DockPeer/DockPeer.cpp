// A Dock for tests: loads a Dock-tile plug-in bundle as the Dock would (its shared object, its
// principal class, the plug-in protocol), hands it a tile, opens its menu and records what it
// gets. It reads one command per line on standard input and answers on standard output, each
// answer ending with the line "ok":
//   load <bundle>        loaded | failed <reason>
//   tile | untile        hands the plug-in a new tile, or none; answers with the tile's state
//   state                tile view=<yes|no> displays=<count>
//   png <file>           the tile drawn at scale 2 as a PNG: png yes | png no
//   menu                 menu none | menu <items>, then one line per item as the Dock flattens
//                        it: item<TAB>depth<TAB>title<TAB>has-action<TAB>icon-path<TAB>system-icon
//   choose <i> [<j>]     performs item i of the last menu (or item j of its submenu): chose 1|0
//   sync                 waits for the distributed notification "gg.velk.corvane.tests.dockpeer.sync"
//                        (what was posted before it has been delivered by then): synced | unsynced
//   quit

#include "AppKit/Application.h"
#include "AppKit/DockTile.h"
#include "AppKit/DockTilePlugIn.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/Menu.h"
#include "AppKit/MenuItem.h"
#include "AppKit/View.h"
#include "CoreGraphics/Context.h"
#include "Dispatch/MainLoop.h"
#include "Foundation/Bundle.h"
#include "Foundation/DistributedNotificationCenter.h"
#include "ImageIO/ImageDestination.h"
#include "ObjC/ObjC.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr const char* flattenSelector = "_flattenMenuItem:flatList:extraUpdateFlags:";
constexpr const char* syncName = "gg.velk.corvane.tests.dockpeer.sync";

struct Peer {
    std::shared_ptr<objc::Object> principal;
    ns::DockTilePlugIn* plugIn = nullptr;
    std::shared_ptr<ns::DockTile> tile;
    std::shared_ptr<ns::Menu> menu;
    int syncs = 0;

    std::string load(const std::string& path)
    {
        const auto bundle = ns::Bundle::make(ns::URL::fileURL(path, true));
        if (!bundle)
            return "failed no bundle";
        if (!bundle->load())
            return "failed " + bundle->loadError();
        const auto cls = bundle->principalClass();
        principal = cls ? cls->make() : nullptr;
        plugIn = dynamic_cast<ns::DockTilePlugIn*>(principal.get());
        return plugIn ? "loaded" : "failed no principal class";
    }

    std::string state() const
    {
        if (!tile)
            return "tile none";
        return std::string("tile view=") + (tile->contentView() ? "yes" : "no") + " displays=" + std::to_string(tile->displayCount());
    }

    bool png(const std::string& file) const
    {
        const auto view = tile ? tile->contentView() : nullptr;
        if (!view)
            return false;
        constexpr double scale = 2;
        const cg::Size size = tile->size();
        auto bitmap = cg::Context::make(nullptr, static_cast<std::size_t>(size.width * scale),
                                        static_cast<std::size_t>(size.height * scale), 8, 0, cg::ColorSpace::sRGB(), 8194);
        if (!bitmap)
            return false;
        bitmap->scaleBy(scale, scale);
        auto context = ns::GraphicsContext::make(std::shared_ptr<cg::Context>(std::shared_ptr<cg::Context>{}, bitmap.get()), view->isFlipped());
        ns::GraphicsContext::with(context, [&] { view->displayRectIgnoringOpacity(view->bounds(), *context); });
        auto destination = cg::ImageDestination::make(ns::URL::fileURL(file), "public.png");
        if (!destination)
            return false;
        destination->addImage(bitmap->makeImage());
        return destination->finalize();
    }

    static std::string field(const objc::AnyDictionary& d, const char* key)
    {
        const auto it = d.find(key);
        if (it == d.end())
            return "";
        if (const std::string* s = it->second.string())
            return *s;
        if (auto n = it->second.integer())
            return std::to_string(*n);
        return it->second.description();
    }

    static void describe(const ns::Any& flat, int depth, std::ostream& out)
    {
        const auto* d = flat.as<objc::AnyDictionary>();
        if (!d) {
            out << "item\t" << depth << "\t(" << flat.description() << ")\t\t\t\n";
            return;
        }
        out << "item\t" << depth << '\t' << field(*d, "title") << '\t' << field(*d, "has-action") << '\t' << field(*d, "icon-path")
            << '\t' << field(*d, "system-icon") << '\n';
        if (const auto it = d->find("submenu"); it != d->end())
            if (const auto* children = it->second.as<objc::AnyArray>())
                for (const auto& child : *children)
                    describe(child, depth + 1, out);
    }

    void showMenu(std::ostream& out)
    {
        menu = plugIn ? plugIn->dockMenu() : nullptr;
        if (!menu) {
            out << "menu none\n";
            return;
        }
        out << "menu " << menu->numberOfItems() << '\n';
        const auto app = ns::Application::shared();
        for (const auto& item : menu->items())
            describe(app->perform(flattenSelector, {ns::Any::object(item), ns::Any(), ns::Any(0)}), 0, out);
    }

    bool choose(std::istringstream& words)
    {
        std::size_t i = 0, j = 0;
        if (!menu || !(words >> i))
            return false;
        if (!(words >> j))
            return menu->performActionForItem(i);
        const auto item = menu->item(i);
        return item && item->submenu() && item->submenu()->performActionForItem(j);
    }
};

} // namespace

int main()
{
    ns::Application::shared();
    Peer peer;
    const auto observer = ns::DistributedNotificationCenter::defaultCenter()->addObserver(
        syncName, std::nullopt, dispatch::main(), [&](const ns::DistributedNotification&) { ++peer.syncs; });
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::ostringstream out;
        if (command == "quit")
            break;
        if (command == "load") {
            std::string path;
            std::getline(words >> std::ws, path);
            out << peer.load(path) << '\n';
        } else if (command == "tile" || command == "untile") {
            if (peer.plugIn) {
                peer.tile = command == "tile" ? ns::DockTile::make(ns::Application::shared()) : peer.tile;
                peer.plugIn->setDockTile(command == "tile" ? peer.tile : nullptr);
            }
            out << peer.state() << '\n';
        } else if (command == "state") {
            out << peer.state() << '\n';
        } else if (command == "png") {
            std::string file;
            std::getline(words >> std::ws, file);
            out << "png " << (peer.png(file) ? "yes" : "no") << '\n';
        } else if (command == "menu") {
            peer.showMenu(out);
        } else if (command == "choose") {
            out << "chose " << (peer.choose(words) ? 1 : 0) << '\n';
        } else if (command == "sync") {
            const int wanted = peer.syncs + 1;
            out << (dispatch::mainLoop().runUntil([&] { return peer.syncs >= wanted; }, 10) ? "synced" : "unsynced") << '\n';
        } else {
            out << "unknown " << command << '\n';
        }
        dispatch::mainLoop().runUntilIdle();
        std::cout << out.str() << "ok" << std::endl;
    }
    ns::DistributedNotificationCenter::defaultCenter()->removeObserver(observer);
    return 0;
}
