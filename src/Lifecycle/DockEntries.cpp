/*
 * Builds Dock tiles as nested dictionaries and edits lists of them by bundle identifier. bundleID
 * is the one reader of an entry; contains, removing and placing all match through it, so they
 * agree on what counts as a given app. The list functions return new arrays and leave their input
 * unchanged.
 */
#include "Lifecycle/DockEntries.h"

#include <algorithm>

namespace corvane::DockEntries {

const IDs& launcherIDs()
{
    static const IDs ids{"com.apple.apps.launcher", "com.apple.launchpad.launcher"};
    return ids;
}

ns::Value::Dictionary tile(const ns::URL& url, const std::string& bundleID, const std::string& label)
{
    ns::Value::Dictionary fileData{
        {"_CFURLString", ns::Value(url.absoluteString())},
        {"_CFURLStringType", ns::Value(15)},
    };
    ns::Value::Dictionary tileData{
        {"bundle-identifier", ns::Value(bundleID)},
        {"file-data", ns::Value(std::move(fileData))},
        {"file-label", ns::Value(label)},
        {"file-type", ns::Value(41)},
    };
    return {{"tile-type", ns::Value("file-tile")}, {"tile-data", ns::Value(std::move(tileData))}};
}

std::optional<std::string> bundleID(const ns::Value& entry)
{
    // Value's subscript gives the null value for a missing key or a non-dictionary, so each
    // step of the path checks the kind of the one before.
    const auto* type = entry["tile-type"].stringValue();
    if (!type || *type != "file-tile")
        return std::nullopt;
    const auto* id = entry["tile-data"]["bundle-identifier"].stringValue();
    if (!id)
        return std::nullopt;
    return *id;
}

namespace {
bool isIn(const ns::Value& entry, const IDs& ids)
{
    // An entry without a readable identifier never matches, which is why removing keeps it.
    const auto id = bundleID(entry);
    return id && ids.contains(*id);
}
} // namespace

bool contains(const ns::Value::Array& entries, const IDs& anyOf)
{
    return std::any_of(entries.begin(), entries.end(), [&](const ns::Value& e) { return isIn(e, anyOf); });
}

ns::Value::Array removing(const IDs& ids, const ns::Value::Array& entries)
{
    ns::Value::Array kept;
    kept.reserve(entries.size());
    for (const auto& e : entries)
        if (!isIn(e, ids))
            kept.push_back(e);
    return kept;
}

ns::Value::Array placing(const ns::Value& tile, const ns::Value::Array& entries, const IDs& ids)
{
    // Removing first prevents duplicates and means the launcher is searched for in the final list,
    // so the insert position stays valid. For example, [tile, A, launcher, B] becomes [A,
    // launcher, tile, B]; an empty list becomes just the tile.
    auto result = removing(ids, entries);
    const auto launcher =
        std::find_if(result.begin(), result.end(), [](const ns::Value& e) { return isIn(e, launcherIDs()); });
    const auto at = launcher == result.end() ? result.begin() : std::next(launcher);
    result.insert(at, tile);
    return result;
}

} // namespace corvane::DockEntries
