// The Launchpad and About panes as they stand so far: their records and tiles, and the About
// header when one is supplied.

#include "Panes/SettingsPanes.h"

#include "AppKit/Image.h"
#include "CoreText/Font.h"
#include "Settings/SettingsAppHeader.h"

namespace corvane {

SettingsTile SettingsPanes::launchpadTile(const std::shared_ptr<const ns::Bundle>& symbols) {
    if (symbols && ns::Image::symbol("searchbar.grid.3x2"))
        return SettingsTile::makeHex("searchbar.grid.3x2", symbols, 0x4DB5FF, 0x0A6BFF, 0.579, ct::fontweight::semibold);
    return SettingsTile::makeHex("square.grid.3x3.fill", nullptr, 0x4DB5FF, 0x0A6BFF, 0.52, ct::fontweight::semibold);
}

SettingsTile SettingsPanes::aboutTile() {
    return SettingsTile::makeHex("info.circle.fill", nullptr, 0xA9AFBD, 0x6C7385, 0.62, ct::fontweight::semibold);
}

SettingsWindow::Pane SettingsPanes::appearancePane(const State&, const std::shared_ptr<ns::Screen>&) {
    return {"launchpad", "Launchpad", launchpadTile(symbols), std::nullopt, {}, std::nullopt};
}

SettingsWindow::Pane SettingsPanes::aboutPane() {
    std::vector<SettingsItem> items;
    if (aboutHeader)
        if (auto header = aboutHeader()) items.push_back(SettingsItem::view(std::move(header)));
    return {"about", "About", aboutTile(), std::nullopt, std::move(items), std::nullopt};
}

void SettingsPanes::updateAppearancePane(const State&) {}

} // namespace corvane
