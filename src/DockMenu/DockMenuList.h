#pragma once
// The Dock menu's list of apps and folders, kept by the launcher in DockMenu.plist beside its
// other Dock files: the file's place, its bounded reader and atomic writer, the normalisation
// applied on reading, the filter for what is still installed and the look-ups the launcher
// uses to reuse folder tiles. A plain value; reads and writes run on the caller's thread.

#include "Foundation/Result.h"
#include "Foundation/URL.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane {

struct DockMenuList {
    struct App {
        // The app's identifier as the launcher knows it; any string, empty included.
        std::string id;
        // Never empty in a list that was read.
        std::string name;
        // Absolute; begins with "/" in a list that was read.
        std::string path;

        App() = default;
        App(std::string id, std::string name, std::string path)
            : id(std::move(id)), name(std::move(name)), path(std::move(path)) {}
        friend bool operator==(const App&, const App&) = default;
    };

    struct Folder {
        std::string name;
        std::vector<App> apps;
        // The absolute path of the folder's tile file; none without one.
        std::optional<std::string> tile;
        friend bool operator==(const Folder&, const Folder&) = default;
    };

    // `app` or `folder`.
    using Row = std::variant<App, Folder>;

    std::vector<Row> rows;

    // The largest file read; one byte more and the list counts as absent.
    static constexpr std::size_t largestFile = 1 << 20;

    DockMenuList() = default;
    // Normalises: folders without apps go, each folder's apps are sorted by name, and then all
    // rows by name, in Finder's order; equal names keep their order.
    explicit DockMenuList(std::vector<Row> rows);

    // ".../Application Support/<launcher identifier>/DockMenu.plist"; none without an
    // Application Support folder. Touches nothing on disk.
    static std::optional<ns::URL> file(std::string_view launcherID);
    // Reads, validates and normalises; none for a missing, unreadable, empty, oversized or
    // malformed file, anything but a regular file (refused without blocking), or a root that
    // is not an array. Bad entries are skipped one by one.
    static std::optional<DockMenuList> read(const ns::URL& file);
    // The launcher's writer: the rows exactly as held, as a binary property list, replacing
    // the file atomically after making its folder. The first error is returned unchanged.
    ns::Result<void> write(const ns::URL& file) const;

    // The rows whose paths `exists` accepts: apps it refuses go, folders left without apps go,
    // and a folder keeps its tile only when the tile is accepted too. Order is kept.
    DockMenuList installed(const std::function<bool(const std::string& path)>& exists) const;
    // The tile of every folder that has one.
    std::set<std::string> tiles() const;
    // The tile of the first folder with this name, a tile and the same set of app identifiers
    // (order and repeats do not count); none when no folder matches.
    std::optional<std::string> tile(std::string_view folderName, const std::vector<App>& apps) const;

    // An app row's name, or a folder row's.
    static const std::string& name(const Row& row);

    friend bool operator==(const DockMenuList&, const DockMenuList&) = default;
};

} // namespace corvane
