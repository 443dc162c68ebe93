/*
 * Turns the stored list into a menu and a choice in that menu into an app launch. Each call of
 * menu reads the file again, filters it and builds new items, each app item carrying its own app.
 * A choice comes back through performAction with the item as sender, and chosen hands that item's
 * app to open_. The choice therefore needs no second look at the list, which may have changed on
 * disk since the menu was built.
 */
#include "DockMenu/DockMenuHost.h"

#include "DockMenu/DockMenuItem.h"
#include "DockMenu/DockMenuWord.h"
#include "DockMenu/FlatteningHook.h"

#include "Dispatch/MainLoop.h"
#include "Foundation/DistributedNotificationCenter.h"
#include "Foundation/FileManager.h"
#include "Launch/AppLaunch.h"

namespace corvane {

std::shared_ptr<DockMenuHost> DockMenuHost::make(std::string_view launcherID) { return std::make_shared<DockMenuHost>(launcherID); }

DockMenuHost::DockMenuHost(std::string_view launcherID)
    : file_(DockMenuList::file(launcherID)),
      open_([word = DockMenuWord::opened(launcherID)](const DockMenuList::App& app) {
          // The outcome is not looked at, and the launcher hears of the choice either way.
          AppLaunch::request(ns::URL::fileURL(app.path, true), [](const AppLaunch::Answer&) {});
          // Posted right after the launch request, without waiting for its answer; only the app's
          // identifier is sent.
          ns::DistributedNotificationCenter::defaultCenter()->post(word, app.id, std::nullopt, true);
      })
{
    installFlatteningHook();
}

std::shared_ptr<DockMenuItem> DockMenuHost::appItem(const DockMenuList::App& app)
{
    auto item = DockMenuItem::make(app.name, "chosen:", "");
    // Taking itself as target requires the host to be held by a shared pointer, as make arranges.
    // The action string above must match the one tested in performAction.
    item->setTarget(std::static_pointer_cast<ns::Responder>(shared_from_this()));
    item->icon = DockMenuItem::Icon::file(app.path);
    item->app = app;
    return item;
}

std::shared_ptr<ns::Menu> DockMenuHost::menu()
{
    dispatch::assertMain();
    // Dropped first, so each early return below leaves no menu from an earlier call behind.
    handed_.reset();
    if (!file_)
        return nullptr;
    const auto list = DockMenuList::read(*file_);
    if (!list)
        return nullptr;
    const auto& files = ns::FileManager::defaultManager();
    const DockMenuList shown = list->installed([&](const std::string& path) { return files.fileExists(path); });
    if (shown.rows.empty())
        return nullptr;

    auto menu = ns::Menu::make();
    // With this on, AppKit would set each item's state by looking for a target that answers its
    // action; off, the items keep the state they were made with.
    menu->setAutoenablesItems(false);
    for (const DockMenuList::Row& row : shown.rows) {
        if (const auto* app = std::get_if<DockMenuList::App>(&row)) {
            menu->addItem(appItem(*app));
            continue;
        }
        const auto& folder = std::get<DockMenuList::Folder>(row);
        auto item = DockMenuItem::make(folder.name, "", "");
        // A tile is still set here only if its file was found by the filter above; otherwise the
        // generic folder icon stands in.
        item->icon = folder.tile ? DockMenuItem::Icon::file(*folder.tile) : DockMenuItem::Icon::type(DockMenuItem::folderType);
        auto submenu = ns::Menu::make();
        submenu->setAutoenablesItems(false);
        for (const DockMenuList::App& app : folder.apps)
            submenu->addItem(appItem(app));
        item->setSubmenu(std::move(submenu));
        menu->addItem(std::move(item));
    }
    handed_ = menu;
    return menu;
}

void DockMenuHost::chosen(const std::shared_ptr<objc::Object>& sender)
{
    const auto item = std::dynamic_pointer_cast<DockMenuItem>(sender);
    // Folder items are of the same class but carry no app, so they stop here.
    if (item && item->app)
        open_(*item->app);
}

bool DockMenuHost::performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender)
{
    if (selector == "chosen:") {
        chosen(sender);
        // The selector counts as handled even when the sender carried no app and nothing was
        // opened.
        return true;
    }
    return ns::Responder::performAction(selector, sender);
}

} // namespace corvane
