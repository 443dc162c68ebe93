/*
 * Builds Dock menu items and adds an item's icon to its flattened dictionary.
 */
#include "DockMenu/DockMenuItem.h"

#include "ObjC/Object.h"

namespace corvane {

std::shared_ptr<DockMenuItem> DockMenuItem::make(std::string title, std::string action, std::string keyEquivalent)
{
    auto item = std::make_shared<DockMenuItem>();
    item->setTitle(std::move(title));
    item->setAction(std::move(action));
    item->setKeyEquivalent(std::move(keyEquivalent));
    return item;
}

ns::Any DockMenuItem::flattened(const ns::Any& result) const
{
    const auto* dictionary = result.as<objc::AnyDictionary>();
    // An item without an icon adds no key, so its result passes through as it came.
    if (!dictionary || !icon)
        return result;
    objc::AnyDictionary copy = *dictionary;
    // Exactly one key is added; the code is widened to 64 bits, so folderType goes out as
    // 1718379634.
    if (icon->kind == Icon::Kind::type)
        copy["system-icon"] = ns::Any(std::int64_t{icon->code});
    else
        copy["icon-path"] = ns::Any(icon->path);
    return ns::Any::of(std::move(copy));
}

} // namespace corvane
