#pragma once
// Reading and building the Dock's kept app tiles, and placing the product's tile next to the
// system's own launcher. Entries that are not file tiles are carried through untouched.

#include <optional>
#include <set>
#include <string>

#include "Foundation/URL.h"
#include "Foundation/Value.h"

namespace corvane::DockEntries {

using IDs = std::set<std::string, std::less<>>;

// The system launcher's bundle identifiers.
const IDs& launcherIDs();

// A file tile: {"tile-type": "file-tile", "tile-data": {"bundle-identifier", "file-data":
// {"_CFURLString": the absolute file URL, "_CFURLStringType": 15}, "file-label", "file-type": 41}}.
ns::Value::Dictionary tile(const ns::URL& url, const std::string& bundleID, const std::string& label);

// The "bundle-identifier" of a file tile; none for any other entry.
std::optional<std::string> bundleID(const ns::Value& entry);

bool contains(const ns::Value::Array& entries, const IDs& anyOf);
// The entries without those whose bundle identifier is in the set, order kept.
ns::Value::Array removing(const IDs& ids, const ns::Value::Array& entries);
// The entries without the given identifiers, with the tile right after the first system
// launcher tile, or at the front when there is none.
ns::Value::Array placing(const ns::Value& tile, const ns::Value::Array& entries, const IDs& removing);

} // namespace corvane::DockEntries
