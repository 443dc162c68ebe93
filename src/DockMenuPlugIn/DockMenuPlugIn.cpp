/*
 * Gives the Dock a menu and a tile icon for the launcher. Loading the code registers the class;
 * after that the host calls setDockTile() and dockMenu(), through the protocol or as messages, and
 * both ways end in the same two methods. Those reach their hosts through icon() and menu(), which
 * depend on the launcher identifier found from where the code lies on disk.
 */
#include "DockMenuPlugIn/DockMenuPlugIn.h"

#include "Dispatch/MainLoop.h"
#include "Foundation/Bundle.h"
#include "ObjC/Runtime.h"

#include <dlfcn.h>

#include <mutex>

namespace corvane {

namespace {

// Registered when the bundle's code is loaded, so the Dock finds the principal class by name.
// The selectors are there too, for hosts that message the object rather than use the protocol.
const bool registered = [] {
    auto cls = objc::registerClass(DockMenuPlugIn::className, "NSObject", {},
                                   [] { return std::static_pointer_cast<objc::Object>(std::make_shared<DockMenuPlugIn>()); });
    if (!cls)
        return false;
    // The type string says: returns nothing, 24 bytes of arguments, the object at 0, the selector
    // at 8 and the tile at 16. It has to agree with what the function below reads.
    cls->addMethod("setDockTile:", "v24@0:8@16", [](objc::Object& self, std::vector<ns::Any>& arguments) -> ns::Any {
        if (auto* plugIn = dynamic_cast<DockMenuPlugIn*>(&self))
            plugIn->setDockTile(arguments.empty() ? nullptr : arguments[0].object<ns::DockTile>());
        return {};
    });
    cls->addMethod("dockMenu", "@16@0:8", [](objc::Object& self, std::vector<ns::Any>&) -> ns::Any {
        auto* plugIn = dynamic_cast<DockMenuPlugIn*>(&self);
        return plugIn ? ns::Any::object(plugIn->dockMenu()) : ns::Any();
    });
    return true;
}();

} // namespace

DockMenuPlugIn::DockMenuPlugIn() : objc::Object(className) {}

std::optional<std::string> DockMenuPlugIn::launcherIDFor(const std::optional<std::string>& bundleIdentifier)
{
    if (!bundleIdentifier || !bundleIdentifier->ends_with(suffix))
        return std::nullopt;
    return bundleIdentifier->substr(0, bundleIdentifier->size() - suffix.size());
}

std::optional<ns::URL> DockMenuPlugIn::holdingBundle()
{
    // The process's main bundle would be that of the host that loaded the plug-in, so the file is
    // found from the address of this function instead.
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<const void*>(&DockMenuPlugIn::holdingBundle), &info) || !info.dli_fname)
        return std::nullopt;
    const ns::URL executable = ns::URL::fileURL(info.dli_fname);
    const ns::URL macOS = executable.deletingLastPathComponent();
    const ns::URL contents = macOS.deletingLastPathComponent();
    // B.bundle/Contents/MacOS/B gives B.bundle; any other layout gives none.
    if (macOS.lastPathComponent() != "MacOS" || contents.lastPathComponent() != "Contents")
        return std::nullopt;
    return contents.deletingLastPathComponent();
}

const std::optional<std::string>& DockMenuPlugIn::launcherID()
{
    static std::once_flag once;
    static std::optional<std::string> id;
    std::call_once(once, [] {
        const auto url = holdingBundle();
        const auto bundle = url ? ns::Bundle::make(*url) : nullptr;
        id = launcherIDFor(bundle ? bundle->bundleIdentifier() : std::nullopt);
    });
    return id;
}

std::shared_ptr<DockMenuHost> DockMenuPlugIn::menu()
{
    // The outer optional tells whether the host was tried for, the pointer inside whether there is
    // one. A failed attempt is kept as a null pointer, so it is not repeated and the dereference
    // below is valid.
    if (!menu_) {
        const auto& id = launcherID();
        menu_ = id ? DockMenuHost::make(*id) : nullptr;
    }
    return *menu_;
}

std::shared_ptr<TileIconHost> DockMenuPlugIn::icon()
{
    if (!icon_) {
        const auto& id = launcherID();
        // With the plug-in at A.app/Contents/PlugIns/B.bundle, the three steps up give PlugIns,
        // Contents and then A.app.
        const auto bundle = holdingBundle();
        // The plug-in lies three folders below the product's application bundle.
        icon_ = id && bundle ? TileIconHost::make(*id, bundle->deletingLastPathComponent().deletingLastPathComponent().deletingLastPathComponent())
                             : nullptr;
    }
    return *icon_;
}

void DockMenuPlugIn::setDockTile(std::shared_ptr<ns::DockTile> tile)
{
    dispatch::assertMain();
    if (const auto host = icon())
        host->attach(std::move(tile));
}

std::shared_ptr<ns::Menu> DockMenuPlugIn::dockMenu()
{
    dispatch::assertMain();
    // Without a launcher identifier there is no host, and the answer is a null menu.
    const auto host = menu();
    return host ? host->menu() : nullptr;
}

} // namespace corvane
