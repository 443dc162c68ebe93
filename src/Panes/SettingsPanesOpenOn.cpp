// The "Open on" menu: the pointer's, the Dock's and the main screen, then one item per
// connected display with a picture of its kind, keeping a chosen display that is unplugged.

#include "Panes/SettingsPanes.h"

#include "AppKit/Image.h"
#include "AppKit/Screen.h"
#include "IOKit/Power.h"
#include "Platform/ScreenIdentity.h"

#include <optional>

namespace corvane {

namespace {

using Kind = SettingsPanes::OpenOn::Kind;

// Appended to the name of a chosen display that is unplugged, as in "Studio (not connected)".
const std::string notConnected = " (not connected)";

} // namespace

// A screen without a UUID is left out, because the UUID is what a choice is matched by.
std::vector<SettingsPanes::ConnectedScreen> SettingsPanes::connectedScreens() {
    std::vector<ConnectedScreen> screens;
    for (const auto& screen : ns::Screen::screens())
        if (auto uuid = displayUUID(*screen)) screens.push_back({std::move(*uuid), screen->localizedName()});
    return screens;
}

// Keyed by the same UUID as connectedScreens, so openOnItems can look up a choice directly. A top
// safe area inset above 0 is taken as the notch.
std::map<std::string, SettingsPanes::OpenOnScreen> SettingsPanes::OpenOnScreen::describeAll() {
    std::map<std::string, OpenOnScreen> all;
    for (const auto& screen : ns::Screen::screens())
        if (auto uuid = displayUUID(*screen)) all[*uuid] = OpenOnScreen{corvane::isBuiltIn(*screen), screen->safeAreaInsets().top > 0};
    return all;
}

// Values and titles are built side by side: reading the title sections one after another must give
// the order of values, which openOnItems depends on. With two displays connected and a third
// chosen but unplugged there are 3 + 2 + 1 = 6 values, and sections of 2, 1 and 3 titles.
SettingsPanes::OpenOnChoices SettingsPanes::openOnChoices(const OpenOn& current, const std::vector<ConnectedScreen>& screens) {
    OpenOnChoices choices;
    choices.values = {OpenOn::pointer(), OpenOn::dock(), OpenOn::main()};
    std::vector<std::string> displays;
    bool connected = false;
    for (const auto& screen : screens) {
        choices.values.push_back(OpenOn::display(screen.uuid, screen.name));
        displays.push_back(screen.name);
        connected = connected || (current.kind == Kind::display && screen.uuid == current.uuid);
    }
    // Without this entry an unplugged choice would match nothing in the loop below, and the menu
    // could not show it as selected.
    if (current.kind == Kind::display && !connected) {
        choices.values.push_back(current);
        displays.push_back(current.name + notConnected);
    }
    choices.titles = {{"Screen with pointer", "Screen with Dock"}, {"Main display"}, std::move(displays)};
    for (std::size_t i = 0; i < choices.values.size(); ++i) {
        const OpenOn& value = choices.values[i];
        // A display is the same display under a new name.
        const bool same = value.kind == current.kind && (value.kind != Kind::display || value.uuid == current.uuid);
        if (same) {
            // The index runs over all sections together: with one display connected and chosen it
            // is 3, after pointer, Dock and main.
            choices.selected = int(i);
            break;
        }
    }
    return choices;
}

// Replacements for symbols a system may not know. They are followed one step only, so the
// right-hand names are not looked up again.
const std::map<std::string, std::string>& SettingsPanes::fallbackSymbols() {
    static const std::map<std::string, std::string> table{
        {"macbook", "laptopcomputer"}, {"macbook.gen1", "laptopcomputer"}, {"desktopcomputer", "display"}};
    return table;
}

// Tries the name, then its replacement, and returns null when neither exists. An unknown
// "macbook.gen1" becomes "laptopcomputer". A given `has` decides instead of the system which names
// exist.
std::shared_ptr<ns::Image> SettingsPanes::systemImage(const std::string& name, const std::function<bool(const std::string&)>& has) {
    const auto exists = [&](const std::string& n) { return has ? has(n) : ns::Image::isKnownSymbol(n); };
    if (exists(name)) return ns::Image::systemSymbol(name);
    if (const auto it = fallbackSymbols().find(name); it != fallbackSymbols().end() && exists(it->second))
        return ns::Image::systemSymbol(it->second);
    return nullptr;
}

// A built-in display is taken for a laptop's only when there is an internal battery. An absent
// description, as for an unplugged display, gives the plain "display".
std::string SettingsPanes::displaySymbol(const std::optional<OpenOnScreen>& screen, bool battery) {
    if (!screen || !screen->isBuiltIn) return "display";
    if (!battery) return "desktopcomputer";
    return screen->hasNotch ? "macbook" : "macbook.gen1";
}

SettingsPanes::OpenOnSections SettingsPanes::openOnItems(const std::vector<std::vector<std::string>>& titles,
                                                         const std::vector<OpenOn>& values,
                                                         const std::shared_ptr<const ns::Bundle>& symbols,
                                                         const std::map<std::string, OpenOnScreen>& screens, bool battery) {
    OpenOnSections sections;
    // Counts on across sections and is never reset, which pairs each title with its value. A title
    // beyond the last value gets no picture.
    std::size_t index = 0;
    for (const auto& section : titles) {
        auto& items = sections.emplace_back();
        for (const auto& title : section) {
            std::shared_ptr<ns::Image> image;
            if (index < values.size()) {
                const OpenOn& value = values[index];
                switch (value.kind) {
                case Kind::pointer: image = symbols ? ns::Image::symbol("display.pointer") : nullptr; break;
                case Kind::dock: image = symbols ? ns::Image::symbol("display.dock") : nullptr; break;
                case Kind::main: image = systemImage("display"); break;
                case Kind::display: {
                    // Unplugged displays are not in the map, so they reach displaySymbol as
                    // nullopt.
                    const auto it = screens.find(value.uuid);
                    image = systemImage(displaySymbol(it == screens.end() ? std::nullopt : std::optional(it->second), battery));
                    break;
                }
                }
            }
            items.push_back({title, std::move(image)});
            ++index;
        }
    }
    return sections;
}

void SettingsPanes::refreshOpenOn(const OpenOn& current) {
    if (!openOnRow_) return;
    auto choices = openOnChoices(current, connectedScreens());
    // Stored before the titles are compared: two displays with equal names can change places,
    // leaving the titles the same while the values differ.
    openOnValues_ = choices.values;
    // Equal titles keep the existing items and their pictures, and at most the selection moves.
    if (choices.titles == openOnRow_->sections()) {
        if (openOnRow_->selection() != choices.selected) openOnRow_->setSelection(choices.selected);
        return;
    }
    openOnRow_->setSections(openOnItems(choices.titles, choices.values, symbols, OpenOnScreen::describeAll(), hasInternalBattery()),
                            choices.selected);
}

// True at the first source whose type is the internal battery. Sources without a description or
// type are skipped, and unreadable power information counts as no battery.
bool SettingsPanes::readInternalBattery() {
    const auto info = io::ps::copyPowerSourcesInfo();
    if (!info) return false;
    for (const std::size_t source : io::ps::copyPowerSourcesList(*info)) {
        const auto* description = io::ps::getPowerSourceDescription(*info, source);
        if (!description) continue;
        const auto it = description->find(io::ps::typeKey);
        if (it == description->end()) continue;
        if (const std::string* type = it->second.stringValue(); type && *type == io::ps::internalBatteryType) return true;
    }
    return false;
}

namespace panesnotices {

// Asked on first use (tests forget it with the notices); main thread.
std::optional<bool>& internalBattery() {
    static std::optional<bool> answer;
    return answer;
}

} // namespace panesnotices

bool SettingsPanes::hasInternalBattery() {
    auto& answer = panesnotices::internalBattery();
    // Tests whether an answer is stored, not what it is, so a stored false is not read again.
    if (!answer)
        answer = readInternalBattery();
    return *answer;
}

} // namespace corvane
