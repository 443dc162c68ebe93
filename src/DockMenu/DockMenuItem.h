#pragma once
// An item of the Dock menu: an ordinary menu item that also carries the icon the Dock shows
// beside it and, for items that open an app, that app. The flattening hook reads the icon.

#include "DockMenu/DockMenuList.h"

#include "AppKit/MenuItem.h"
#include "Foundation/Any.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

class DockMenuItem final : public ns::MenuItem {
public:
    // A file whose icon is shown (an app bundle or a folder tile file), or a system icon by its
    // four-character code.
    struct Icon {
        enum class Kind { file, type };
        Kind kind = Kind::file;
        std::string path;        // file
        std::uint32_t code = 0;  // type

        static Icon file(std::string path) { return {Kind::file, std::move(path), 0}; }
        static Icon type(std::uint32_t code) { return {Kind::type, {}, code}; }
        friend bool operator==(const Icon&, const Icon&) = default;
    };
    // The generic folder.
    static constexpr std::uint32_t folderType = 0x666C6472;  // 'fldr'

    static std::shared_ptr<DockMenuItem> make(std::string title, std::string action, std::string keyEquivalent);

    std::optional<Icon> icon;
    std::optional<DockMenuList::App> app;

    // A copy of a flattened item's dictionary with this item's icon key added ("system-icon" or
    // "icon-path"); anything but a dictionary comes back unchanged, and so does the original.
    ns::Any flattened(const ns::Any& result) const;
};

} // namespace corvane
