/*
 * Reads which Spaces a display has and which Spaces hold a window, then moves windows so that they
 * sit on the display's current Space alone. Both overloads of hold end in the one taking window
 * numbers, and isShown and shown use the same two readers, displayEntry and spacesOf. Everything
 * first asks for the shared table of private calls and stops when it is incomplete. Answers from
 * the window server are checked for shape before use, and one that cannot be read leaves the
 * windows untouched.
 */
#include "Platform/OneSpace.h"
#include "Platform/ScreenIdentity.h"
#include "Platform/WindowServerCalls.h"

#include "Private/Resolver/Resolver.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace corvane {

namespace {

using namespace windowserver;

constexpr std::int32_t allSpaces = 7;

struct Table {
    MainConnectionID mainConnection = nullptr;
    CopyManagedDisplaySpaces copyDisplays = nullptr;
    CopySpacesForWindows copySpaces = nullptr;
    ChangeWindowsSpaces add = nullptr;
    ChangeWindowsSpaces remove = nullptr;
    bool complete = false;
};

// Looked up once for the life of the process; one missing call disables all of them.
const Table& table()
{
    static const Table t = [] {
        Table found;
        found.mainConnection = priv::function<MainConnectionID>("SLSMainConnectionID");
        found.copyDisplays = priv::function<CopyManagedDisplaySpaces>("SLSCopyManagedDisplaySpaces");
        found.copySpaces = priv::function<CopySpacesForWindows>("SLSCopySpacesForWindows");
        found.add = priv::function<ChangeWindowsSpaces>("SLSAddWindowsToSpaces");
        found.remove = priv::function<ChangeWindowsSpaces>("SLSRemoveWindowsFromSpaces");
        found.complete = found.mainConnection && found.copyDisplays && found.copySpaces && found.add && found.remove;
        // A partial find is swapped for an empty table, so the pointers may be called only after
        // complete has been tested.
        return found.complete ? found : Table{};
    }();
    return t;
}

// As NSNumber's unsignedLongLongValue; absent for what is not a number.
std::optional<std::uint64_t> unsignedNumber(const ns::Value& v)
{
    // Integers are tried first and keep their 64 bits, so -1 becomes 18446744073709551615. Reals
    // lose their fraction (3.9 gives 3) and must lie below 2 to the 64th, because converting a
    // larger one is undefined behaviour.
    if (auto i = v.integerValue())
        return static_cast<std::uint64_t>(*i);
    if (auto b = v.boolValue())
        return *b ? 1 : 0;
    if (auto d = v.realValue(); d && std::isfinite(*d) && *d >= 0 && *d < 18446744073709551616.0)
        return static_cast<std::uint64_t>(*d);
    return std::nullopt;
}

std::optional<std::uint64_t> spaceNumber(const ns::Value& space)
{
    if (!space.isDictionary())
        return std::nullopt;
    // When id64 is present it decides alone: if it is not a number the Space has no number, and
    // ManagedSpaceID is not consulted.
    if (const auto* id64 = space.find("id64"))
        return unsignedNumber(*id64);
    if (const auto* managed = space.find("ManagedSpaceID"))
        return unsignedNumber(*managed);
    return std::nullopt;
}

// What displayEntry could read about one display; it is handed out only with a non-zero current
// Space and at least one numbered Space.
struct Entry {
    std::vector<std::uint64_t> spaces;
    std::uint64_t current = 0;
};

std::optional<Entry> displayEntry(const Table& t, const ns::Screen& screen)
{
    // Kept in a local for the whole method, because list and chosen point into it.
    const auto displays = adopt(t.copyDisplays(t.mainConnection()));
    if (!displays || !displays->arrayValue())
        return std::nullopt;
    const auto& list = *displays->arrayValue();
    // One entry that is not a dictionary rejects the whole answer, so the key lookups below only
    // meet dictionaries.
    if (!std::all_of(list.begin(), list.end(), [](const ns::Value& d) { return d.isDictionary(); }))
        return std::nullopt;

    const auto uuid = displayUUID(screen);
    const ns::Value* chosen = nullptr;
    for (const auto& d : list) {
        const auto* id = d["Display Identifier"].stringValue();
        // With a known UUID the identifier must equal it; without one, the first entry that has no
        // identifier text is taken.
        if (uuid ? (id && *id == *uuid) : !id) {
            chosen = &d;
            break;
        }
    }
    // With a single entry there is nothing to confuse it with, so it is used whatever identifier
    // it carries.
    if (!chosen && list.size() == 1)
        chosen = &list.front();
    if (!chosen)
        return std::nullopt;

    Entry entry;
    if (const auto* spaces = (*chosen)["Spaces"].arrayValue())
        for (const auto& space : *spaces)
            if (auto n = spaceNumber(space))
                entry.spaces.push_back(*n);
    const auto current = spaceNumber((*chosen)["Current Space"]);
    if (!current || *current == 0 || entry.spaces.empty())
        return std::nullopt;
    entry.current = *current;
    return entry;
}

ns::Value windowArray(const std::vector<std::int64_t>& windows)
{
    ns::Value::Array a;
    for (auto w : windows)
        a.emplace_back(w);
    return ns::Value(std::move(a));
}

ns::Value spaceArray(const std::vector<std::uint64_t>& spaces)
{
    ns::Value::Array a;
    // The signed cast keeps the 64 bits, and unsignedNumber turns them back the same way when
    // Spaces are read.
    for (auto s : spaces)
        a.emplace_back(static_cast<std::int64_t>(s));
    return ns::Value(std::move(a));
}

// A window's spaces; empty when the answer is absent or not all numbers.
std::vector<std::uint64_t> spacesOf(const Table& t, std::int64_t window)
{
    const auto query = windowArray({window});
    const auto answer = adopt(t.copySpaces(t.mainConnection(), allSpaces, &query));
    std::vector<std::uint64_t> spaces;
    if (!answer || !answer->arrayValue())
        return spaces;
    for (const auto& v : *answer->arrayValue()) {
        auto n = unsignedNumber(v);
        // Dropping just the odd element could make a window look absent from a Space it is on, so
        // the whole answer is given up; callers treat an empty list as unknown.
        if (!n)
            return {};
        spaces.push_back(*n);
    }
    return spaces;
}

} // namespace

int OneSpace::hold(const std::vector<std::shared_ptr<ns::Window>>& windows, const ns::Screen& screen)
{
    std::vector<std::int64_t> numbers;
    // Null windows are dropped here; unusable and repeated numbers are left to the other overload.
    for (const auto& w : windows)
        if (w)
            numbers.push_back(w->windowNumber());
    return hold(numbers, screen);
}

int OneSpace::hold(const std::vector<std::int64_t>& windowNumbers, const ns::Screen& screen)
{
    const auto& t = table();
    if (!t.complete)
        return 0;
    std::vector<std::int64_t> windows;
    // Without the repeat check a window listed twice would be queried twice and sent twice to the
    // window server.
    for (auto n : windowNumbers)
        if (n > 0 && std::find(windows.begin(), windows.end(), n) == windows.end())
            windows.push_back(n);
    if (windows.empty())
        return 0;
    const auto entry = displayEntry(t, screen);
    if (!entry)
        return 0;
    const auto c = entry->current;

    std::vector<std::int64_t> toAdd;
    std::vector<std::int64_t> toRemove;
    std::set<std::uint64_t> others;  // ascending, without repeats
    std::set<std::int64_t> changed;
    // With current Space 5, window A on 3 and window B on 5 and 8: A goes into both lists, B only
    // into toRemove, and others becomes 3 and 8. The result is 2, since changed holds A once.
    for (auto w : windows) {
        const auto spaces = spacesOf(t, w);
        // Unknown Spaces are no reason to move a window, so it is skipped and not counted.
        if (spaces.empty())
            continue;
        const bool onCurrent = std::find(spaces.begin(), spaces.end(), c) != spaces.end();
        bool elsewhere = false;
        for (auto s : spaces)
            if (s != c) {
                elsewhere = true;
                others.insert(s);
            }
        if (!onCurrent) {
            toAdd.push_back(w);
            changed.insert(w);
        }
        if (elsewhere) {
            toRemove.push_back(w);
            changed.insert(w);
        }
    }
    // Adding comes before removing; the other way round, a window that was only elsewhere would be
    // taken off its last Space before it had a new one.
    if (!toAdd.empty()) {
        const auto ws = windowArray(toAdd);
        const auto ss = spaceArray({c});
        t.add(t.mainConnection(), &ws, &ss);
    }
    if (!toRemove.empty()) {
        const auto ws = windowArray(toRemove);
        // One call serves all windows in toRemove with the union of their other Spaces, so a
        // window may be named with a Space it is not on. The current Space is never in that union.
        const auto ss = spaceArray(std::vector<std::uint64_t>(others.begin(), others.end()));
        t.remove(t.mainConnection(), &ws, &ss);
    }
    return static_cast<int>(changed.size());
}

std::optional<bool> OneSpace::isShown(const ns::Window& window, const ns::Screen& screen)
{
    return isShown(window.windowNumber(), screen);
}

std::optional<bool> OneSpace::isShown(std::int64_t windowNumber, const ns::Screen& screen)
{
    const auto& t = table();
    if (!t.complete || windowNumber <= 0)
        return std::nullopt;
    const auto entry = displayEntry(t, screen);
    if (!entry)
        return std::nullopt;
    const auto spaces = spacesOf(t, windowNumber);
    // No readable Spaces means the question cannot be answered, which is kept apart from false, a
    // window known to be on other Spaces only.
    if (spaces.empty())
        return std::nullopt;
    return std::find(spaces.begin(), spaces.end(), entry->current) != spaces.end();
}

std::optional<std::uint64_t> OneSpace::shown(const ns::Screen& screen)
{
    const auto& t = table();
    if (!t.complete)
        return std::nullopt;
    if (auto entry = displayEntry(t, screen))
        return entry->current;
    return std::nullopt;
}

} // namespace corvane
