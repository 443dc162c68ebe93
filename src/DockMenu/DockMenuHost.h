#pragma once
// Builds the Dock menu each time the Dock asks: reads DockMenu.plist afresh, keeps what is
// still installed, makes one item per app and one submenu per folder with their icons, and on
// a choice opens the app and tells the launcher. Main thread.
//
// The items' target must be a responder in this AppKit, so the host is one (on the platform
// any object will do).

#include "DockMenu/DockMenuItem.h"
#include "DockMenu/DockMenuList.h"

#include "AppKit/Menu.h"
#include "AppKit/Responder.h"
#include "Foundation/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class DockMenuHost final : public ns::Responder {
public:
    // Also installs the icon hook, once per process.
    static std::shared_ptr<DockMenuHost> make(std::string_view launcherID);

    // A new menu, or none when there is no list or nothing in it is installed.
    std::shared_ptr<ns::Menu> menu();
    // The action of every app item: opens the item's app; anything else does nothing.
    void chosen(const std::shared_ptr<objc::Object>& sender);

    const std::optional<ns::URL>& file() const { return file_; }
    // The menu last handed to the Dock, kept alive while it is shown.
    const std::shared_ptr<ns::Menu>& handed() const { return handed_; }

    bool performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) override;

    explicit DockMenuHost(std::string_view launcherID);

private:
    std::shared_ptr<DockMenuItem> appItem(const DockMenuList::App& app);

    const std::optional<ns::URL> file_;
    // Opens an app and posts ".dockmenu.opened"; holds the launcher identifier.
    const std::function<void(const DockMenuList::App&)> open_;
    std::shared_ptr<ns::Menu> handed_;
};

} // namespace corvane
