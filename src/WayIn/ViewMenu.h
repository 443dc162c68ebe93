#pragma once
// The launcher's context menu as data: which rows an app, a folder or the empty background
// gets, in order, with their titles, check states, key equivalents, submenus and identifiers.
// The launcher turns the rows into menu items and acts on the chosen one.

#include <optional>
#include <string>
#include <vector>

namespace corvane::ViewMenu {

struct Target {
    enum class Kind { app, folder, background };
    Kind kind = Kind::background;
    bool inFolder = false;  // only for `app`

    static Target app(bool inFolder) { return {Kind::app, inFolder}; }
    static Target folder() { return {Kind::folder, false}; }
    static Target background() { return {Kind::background, false}; }
    friend bool operator==(const Target&, const Target&) = default;
};

// A folder an app can be moved into.
struct Folder {
    std::string id;
    std::string name;
    friend bool operator==(const Folder&, const Folder&) = default;
};

// The launcher's current display choices.
struct Switches {
    bool largeIcons = false;  // larger icons without names: "Show App Names" shows the opposite
    bool liveIcons = false;
    bool dimsBackground = false;
    bool liveIconsPaused = false;  // as under Low Power Mode
    friend bool operator==(const Switches&, const Switches&) = default;
};

struct Row {
    enum class Kind {
        moveTo, moveInto, showAppNames, showLiveIcons, dimBackground, open, getInfo, revealInFinder,
        removeFromFolder, rename, ungroup, editPages, settings, separator,
    };
    Kind kind = Kind::separator;
    // Payloads: the folders of `moveTo`, the folder of `moveInto`, the check of the three
    // switch rows. Unused payloads stay empty so that equality compares cases and payloads.
    std::vector<Folder> folders;
    std::optional<Folder> folder;
    bool on = false;

    static Row moveTo(std::vector<Folder> folders) { return {Kind::moveTo, std::move(folders), {}, false}; }
    static Row moveInto(Folder folder) { return {Kind::moveInto, {}, std::move(folder), false}; }
    static Row showAppNames(bool on) { return {Kind::showAppNames, {}, {}, on}; }
    static Row showLiveIcons(bool on) { return {Kind::showLiveIcons, {}, {}, on}; }
    static Row dimBackground(bool on) { return {Kind::dimBackground, {}, {}, on}; }
    static Row plain(Kind kind) { return {kind, {}, {}, false}; }  // a row without payload
    static Row separator() { return plain(Kind::separator); }

    std::string title() const;
    // One `moveInto` row per folder for `moveTo`; none for every other row.
    std::optional<std::vector<Row>> children() const;
    // The check of the three switch rows; none for the others.
    std::optional<bool> state() const;
    std::string keyEquivalent() const;
    // The title lower-cased without spaces and ellipses ("launchpadsettings", "moveto"); "-"
    // for the separator.
    std::string identifier() const;
    bool isEnabled(const Switches& switches) const;

    friend bool operator==(const Row&, const Row&) = default;
};

std::vector<Row> rows(const Target& target, const Switches& switches, const std::vector<Folder>& folders);
// The folders to offer under "Move to": without the excluded one (the folder the app is in),
// in Finder's name order; folders of the same name keep their given order.
std::vector<Folder> folders(const std::vector<Folder>& folders, const std::optional<std::string>& excluding);

} // namespace corvane::ViewMenu
