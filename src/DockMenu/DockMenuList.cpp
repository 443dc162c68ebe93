/*
 * Converts between the property list on disk and rows in memory, and answers questions about those
 * rows. Reading goes from bytes to a root array, then entry by entry through appFrom or
 * folderFrom, and ends in the constructor that drops empty folders and sorts. Writing takes the
 * rows as they stand and uses the same keys, so the two directions must change together. The
 * filter and the look-ups work on rows in memory and leave this list unchanged.
 */
#include "DockMenu/DockMenuList.h"

#include "Foundation/RegularFile.h"
#include "Foundation/FileManager.h"
#include "Foundation/Strings.h"
#include "Foundation/Value.h"

#include <algorithm>

namespace corvane {

namespace {

// Null both for a missing key and for a value that is not a string, so callers need one test. The
// pointer leads into the dictionary and is good only as long as that is.
const std::string* stringAt(const ns::Value::Dictionary& d, std::string_view key)
{
    const auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.stringValue();
}

std::optional<DockMenuList::App> appFrom(const ns::Value& element)
{
    const auto* d = element.dictionaryValue();
    if (!d)
        return std::nullopt;
    const std::string* id = stringAt(*d, "id");
    const std::string* name = stringAt(*d, "name");
    const std::string* path = stringAt(*d, "path");
    // The identifier only has to be a string: an entry with id "", name "A" and path "/A.app"
    // passes, while an empty name or the path "A.app" rejects the entry.
    if (!id || !name || !path || name->empty() || !path->starts_with('/'))
        return std::nullopt;
    return DockMenuList::App(*id, *name, *path);
}

std::optional<DockMenuList::Folder> folderFrom(const ns::Value& element)
{
    const auto* d = element.dictionaryValue();
    if (!d)
        return std::nullopt;
    const std::string* name = stringAt(*d, "name");
    const auto apps = d->find("apps");
    // Unlike an app's name, a folder's may be empty. A missing or non-array "apps" rejects the
    // folder.
    if (!name || apps == d->end() || !apps->second.isArray())
        return std::nullopt;
    DockMenuList::Folder folder{*name, {}, std::nullopt};
    // Bad apps are skipped without losing the folder. If none is left, the folder still returns
    // empty and the list's constructor removes it.
    for (const ns::Value& a : *apps->second.arrayValue())
        if (auto app = appFrom(a))
            folder.apps.push_back(std::move(*app));
    // A relative or non-string tile costs the folder only its tile.
    if (const std::string* tile = stringAt(*d, "tile"); tile && tile->starts_with('/'))
        folder.tile = *tile;
    return folder;
}

ns::Value appValue(const DockMenuList::App& app)
{
    return ns::Value(ns::Value::Dictionary{{"id", ns::Value(app.id)}, {"name", ns::Value(app.name)}, {"path", ns::Value(app.path)}});
}

// The comparison reads digits as numbers, so "App 2" comes before "App 10".
bool nameBefore(const std::string& a, const std::string& b) { return ns::localizedStandardCompare(a, b) < 0; }

} // namespace

const std::string& DockMenuList::name(const Row& row)
{
    return std::visit([](const auto& r) -> const std::string& { return r.name; }, row);
}

DockMenuList::DockMenuList(std::vector<Row> input)
{
    rows.reserve(input.size());
    for (Row& row : input) {
        if (auto* folder = std::get_if<Folder>(&row)) {
            // Skipped before the move below, so the rows never receive a folder without apps.
            if (folder->apps.empty())
                continue;
            std::stable_sort(folder->apps.begin(), folder->apps.end(),
                             [](const App& a, const App& b) { return nameBefore(a.name, b.name); });
        }
        rows.push_back(std::move(row));
    }
    // Apps and folders share one order: a folder "Games" stands between the apps "Chess" and
    // "Maps". The sort is stable, so rows with equal names do not swap places from one reading to
    // the next.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return nameBefore(name(a), name(b)); });
}

std::optional<ns::URL> DockMenuList::file(std::string_view launcherID)
{
    const auto folders = ns::FileManager::defaultManager().urls(ns::FileManager::SearchPathDirectory::applicationSupport);
    if (folders.empty())
        return std::nullopt;
    // Only the path is put together; the folder may not exist until write creates it.
    return folders.front().appendingPathComponent(launcherID, true).appendingPathComponent("DockMenu.plist");
}

std::optional<DockMenuList> DockMenuList::read(const ns::URL& file)
{
    // Read on the Dock's main thread: a FIFO, folder or device in the list's place is refused
    // without blocking, as is a file over the limit.
    const auto bytes = ns::readRegularFile(file.path(), largestFile);
    // An empty file gives no list at all, whereas a valid file holding an empty array gives a list
    // without rows.
    if (!bytes || bytes->empty())
        return std::nullopt;
    const auto root = ns::plist::read(*bytes);
    if (!root || !root->isArray())
        return std::nullopt;
    std::vector<Row> rows;
    for (const ns::Value& element : *root->arrayValue()) {
        // Whatever reads as an app is one, even with "apps" or "tile" beside its keys.
        if (auto app = appFrom(element))
            rows.emplace_back(std::move(*app));
        else if (auto folder = folderFrom(element))
            rows.emplace_back(std::move(*folder));
    }
    // Sorting happens here, so the order of entries in the file matters only between equal names.
    return DockMenuList(std::move(rows));
}

ns::Result<void> DockMenuList::write(const ns::URL& file) const
{
    auto& files = ns::FileManager::defaultManager();
    // A failure here ends the write before any data is produced or the old file is touched.
    if (auto made = files.createDirectory(file.deletingLastPathComponent(), true); !made)
        return made;
    ns::Value::Array list;
    list.reserve(rows.size());
    for (const Row& row : rows) {
        if (const auto* app = std::get_if<App>(&row)) {
            list.push_back(appValue(*app));
            continue;
        }
        const auto& folder = std::get<Folder>(row);
        ns::Value::Array apps;
        for (const App& app : folder.apps)
            apps.push_back(appValue(app));
        ns::Value::Dictionary d{{"name", ns::Value(folder.name)}, {"apps", ns::Value(std::move(apps))}};
        // Without a tile the key is left out, which folderFrom reads back as none.
        if (folder.tile)
            d.emplace("tile", ns::Value(*folder.tile));
        list.emplace_back(std::move(d));
    }
    const auto bytes = ns::plist::write(ns::Value(std::move(list)), ns::plist::Format::binary);
    // The conversion is finished before the file is opened for writing, so a failure leaves the
    // previous list in place.
    if (!bytes)
        return ns::Error(ns::CocoaErrorDomain, 3851, std::string("The data couldn\xE2\x80\x99t be written in the binary format."));
    // The last argument asks for an atomic replacement, so a Dock reading at that moment gets the
    // whole old list or the whole new one.
    return files.write(*bytes, file, true);
}

DockMenuList DockMenuList::installed(const std::function<bool(const std::string&)>& exists) const
{
    // Rows are appended directly, without the sorting constructor, so the result keeps the order
    // of this list even if it was never sorted.
    DockMenuList kept;
    for (const Row& row : rows) {
        if (const auto* app = std::get_if<App>(&row)) {
            if (exists(app->path))
                kept.rows.push_back(*app);
            continue;
        }
        const auto& folder = std::get<Folder>(row);
        Folder left{folder.name, {}, std::nullopt};
        for (const App& app : folder.apps)
            if (exists(app.path))
                left.apps.push_back(app);
        if (left.apps.empty())
            continue;
        // With apps A and B, only B present and the tile file gone, the folder stays with B and no
        // tile. The tile is looked up only for folders that are kept.
        if (folder.tile && exists(*folder.tile))
            left.tile = folder.tile;
        kept.rows.push_back(std::move(left));
    }
    return kept;
}

std::set<std::string> DockMenuList::tiles() const
{
    std::set<std::string> out;
    // Folders that share a tile path give one entry, as the result is a set.
    for (const Row& row : rows)
        if (const auto* folder = std::get_if<Folder>(&row); folder && folder->tile)
            out.insert(*folder->tile);
    return out;
}

std::optional<std::string> DockMenuList::tile(std::string_view folderName, const std::vector<App>& apps) const
{
    // Sets make the comparison ignore order and repeats: identifiers a, b, a equal b, a.
    const auto ids = [](const std::vector<App>& list) {
        std::set<std::string> out;
        for (const App& app : list)
            out.insert(app.id);
        return out;
    };
    const std::set<std::string> wanted = ids(apps);
    for (const Row& row : rows) {
        const auto* folder = std::get_if<Folder>(&row);
        // A match without a tile is passed over, so a later folder with the same name and apps can
        // still supply one. The name is compared before the set is built, which spares that work
        // for other folders.
        if (folder && folder->tile && folder->name == folderName && ids(folder->apps) == wanted)
            return folder->tile;
    }
    return std::nullopt;
}

} // namespace corvane
