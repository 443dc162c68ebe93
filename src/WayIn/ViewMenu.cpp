/*
 * Builds the context menu as plain values and derives what each row displays from its kind and
 * payload. `rows` chooses the list by the kind of target and takes the folders exactly as given,
 * so a caller that wants them filtered and sorted passes the result of `folders`. The switches are
 * read when the rows are built, except for the pause of live icons, which `isEnabled` reads later.
 */
#include "WayIn/ViewMenu.h"

#include "Foundation/Strings.h"

#include <algorithm>

namespace corvane::ViewMenu {

// `identifier` is derived from these words, so rewording a title also changes that row's
// identifier.
std::string Row::title() const {
    switch (kind) {
    case Kind::moveTo: return "Move to";
    case Kind::moveInto: return folder ? folder->name : std::string();
    case Kind::showAppNames: return "Show App Names";
    case Kind::showLiveIcons: return "Show Live Icons";
    case Kind::dimBackground: return "Dim Background";
    case Kind::open: return "Open";
    case Kind::getInfo: return "Get Info";
    case Kind::revealInFinder: return "Reveal in Finder";
    case Kind::removeFromFolder: return "Remove from Folder";
    case Kind::rename: return "Rename";
    case Kind::ungroup: return "Ungroup";
    case Kind::editPages: return "Edit Pages";
    case Kind::settings: return "Launchpad Settings…";
    case Kind::separator: return "-";
    }
    return {};
}

// A `moveTo` row without folders gives an empty list, while the other kinds give no list at all.
std::optional<std::vector<Row>> Row::children() const {
    if (kind != Kind::moveTo) return std::nullopt;
    std::vector<Row> out;
    out.reserve(folders.size());
    for (const auto& f : folders) out.push_back(moveInto(f));
    return out;
}

std::optional<bool> Row::state() const {
    switch (kind) {
    case Kind::showAppNames:
    case Kind::showLiveIcons:
    case Kind::dimBackground: return on;
    default: return std::nullopt;
    }
}

std::string Row::keyEquivalent() const { return kind == Kind::settings ? "," : ""; }

std::string Row::identifier() const {
    std::string id = ns::lowercased(title());
    const std::string ellipsis = "…";
    // The ellipsis takes several bytes in UTF-8, so it is erased as a string; erasing by single
    // char, as for the space below, could not match it.
    for (std::size_t at; (at = id.find(ellipsis)) != std::string::npos;) id.erase(at, ellipsis.size());
    std::erase(id, ' ');
    return id;
}

bool Row::isEnabled(const Switches& switches) const {
    return !(kind == Kind::showLiveIcons && switches.liveIconsPaused);
}

std::vector<Row> rows(const Target& target, const Switches& switches, const std::vector<Folder>& folders) {
    using K = Row::Kind;
    switch (target.kind) {
    case Target::Kind::folder:
        return {Row::plain(K::open), Row::plain(K::rename), Row::separator(), Row::plain(K::ungroup)};
    case Target::Kind::background:
        // The names check is the inverse of `largeIcons`: with large icons on, "Show App Names" is
        // unchecked.
        return {Row::plain(K::editPages), Row::separator(), Row::showAppNames(!switches.largeIcons),
                Row::showLiveIcons(switches.liveIcons), Row::dimBackground(switches.dimsBackground),
                Row::separator(), Row::plain(K::settings)};
    case Target::Kind::app: {
        std::vector<Row> out{Row::plain(K::open), Row::separator()};
        // Tracks whether the middle group has a row, so that two separators never meet. Without
        // folders and outside a folder the menu is Open, separator, Get Info, Reveal in Finder.
        bool added = false;
        if (!folders.empty()) {
            out.push_back(Row::moveTo(folders));
            added = true;
        }
        if (target.inFolder) {
            out.push_back(Row::plain(K::removeFromFolder));
            added = true;
        }
        if (added) out.push_back(Row::separator());
        out.push_back(Row::plain(K::getInfo));
        out.push_back(Row::plain(K::revealInFinder));
        return out;
    }
    }
    return {};
}

std::vector<Folder> folders(const std::vector<Folder>& given, const std::optional<std::string>& excluding) {
    std::vector<Folder> out;
    // Folders are matched by id, so another folder with the excluded one's name stays.
    for (const auto& f : given)
        if (!excluding || f.id != *excluding) out.push_back(f);
    std::stable_sort(out.begin(), out.end(), [](const Folder& a, const Folder& b) {
        return ns::localizedStandardCompare(a.name, b.name) < 0;
    });
    return out;
}

} // namespace corvane::ViewMenu
