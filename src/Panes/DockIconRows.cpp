/*
 * Builds three linked settings rows from one state and keeps them in step. Construction runs from
 * the icon views outwards: the pop-up's callback holds the views, the strip's callback refers to
 * the pop-up, and the switch's callback refers to both rows, so each exists before it is captured.
 * A user edit first adjusts the neighbouring rows or pictures and then goes out through
 * `onChange`, while update() brings a state in. Style notices take a third path, from the
 * notification centres over the main queue to each view's refresh().
 */
#include "Panes/DockIconRows.h"

#include "AppKit/Image.h"
#include "AppKit/Workspace.h"
#include "CoreText/Font.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Foundation/Bundle.h"
#include "Foundation/DistributedNotificationCenter.h"
#include "Foundation/NotificationCenter.h"
#include "Icons/AppIcons.h"
#include "Icons/IconArt.h"
#include "Settings/SettingsPopUpRow.h"
#include "Settings/SettingsSwitchRow.h"
#include "Settings/SettingsThumbnailRow.h"
#include "TileIcon/TileIconPictures.h"

namespace corvane {

namespace {

using DockIcon = SettingsPanes::DockIcon;
using Change = SettingsPanes::Change;

constexpr const char* themeChanged = "AppleInterfaceThemeChangedNotification";

// Maps a style to its place in `dockIconOrder`, which is also its index in the strip and in
// `icons_`. A style not in the list falls to the first place.
int position(DockIcon icon) {
    for (std::size_t i = 0; i < SettingsPanes::dockIconOrder.size(); ++i)
        if (SettingsPanes::dockIconOrder[i] == icon) return int(i);
    return 0;
}

ns::URL productURL() {
    const auto main = ns::Bundle::main();
    return main ? main->bundleURL() : ns::URL();
}

} // namespace

SettingsTile DockIconRows::switchTile() {
    return SettingsTile::makeHex("app.dashed", nullptr, 0xA9AFBD, 0x6C7385, 1.107391192377028, ct::fontweight::light);
}

// A case returns as soon as its picture or application is found. A null bundle, an absent file, an
// unreadable picture or an uninstalled application breaks out of the switch to the product's own
// icon, so the strip keeps one view per style.
DockIconView::Source DockIconRows::source(DockIcon style, const std::shared_ptr<const ns::Bundle>& symbols) {
    switch (style) {
    case DockIcon::traditional:
        if (symbols)
            if (const auto file = symbols->url(TileIconPictures::yosemite, "icns"))
                if (auto picture = ns::Image::contentsOf(*file)) return DockIconView::Source::image(std::move(picture));
        break;
    case DockIcon::native:
        if (auto apps = ns::Workspace::shared()->urlForApplication(TileIconPictures::appsID))
            return DockIconView::Source::app(std::move(*apps));
        break;
    case DockIcon::corvane:
        break;
    }
    return DockIconView::Source::app(productURL());
}

std::shared_ptr<DockIconRows> DockIconRows::make(const SettingsPanes::State& state,
                                                 std::shared_ptr<const ns::Bundle> symbols, OnChange onChange) {
    dispatch::assertMain();
    auto rows = std::make_shared<DockIconRows>();
    // Views are added in `dockIconOrder`, because the strip below pairs title i with view i.
    for (const DockIcon style : SettingsPanes::dockIconOrder) rows->icons_.push_back(DockIconView::make(source(style, symbols)));
    // No picture has been drawn yet, so this just records the variant that the first refresh will
    // draw first.
    rows->setDark(state.darkDockIcon);

    // The callback takes a copy of the view pointers. Capturing `rows` instead would form a cycle,
    // since `rows` owns the pop-up and the pop-up owns its callback.
    const auto icons = rows->icons_;
    const bool styled = state.dockIcon != DockIcon::traditional;
    rows->appearance_ = SettingsPopUpRow::make(
        "Appearance", std::nullopt,
        std::vector<std::vector<SettingsPopUpRow::Choice>>{
            {{"Auto", ns::Image::systemSymbol("circle.lefthalf.filled")}, {"Dark", ns::Image::systemSymbol("moon.fill")}}},
        state.darkDockIcon ? 1 : 0, [icons, onChange](int i) {
            for (const auto& view : icons) view->setIsDark(i == 1);
            if (onChange) onChange(Change::toggle(Change::Kind::darkDockIcon, i == 1));
        });
    // The pop-up shows when the tile is kept in the Dock and the style is not the traditional one.
    // The two callbacks below and update() keep the same rule.
    rows->appearance_->setIsShown(state.keepsInDock && styled);

    // Rows refer to one another weakly, so a callback that outlives a neighbour skips it and
    // `rows` stays the owner.
    std::weak_ptr<SettingsPopUpRow> appearance = rows->appearance_;
    std::vector<SettingsThumbnailRow::Choice> choices;
    for (std::size_t i = 0; i < SettingsPanes::dockIconOrder.size(); ++i)
        choices.push_back({SettingsPanes::title(SettingsPanes::dockIconOrder[i]), rows->icons_[i]});
    rows->icon_ = SettingsThumbnailRow::make("Icon", std::move(choices), position(state.dockIcon), [appearance, onChange](int p) {
        if (p < 0 || p >= int(SettingsPanes::dockIconOrder.size())) return;
        const DockIcon style = SettingsPanes::dockIconOrder[std::size_t(p)];
        // Just the style is tested here, because the strip is itself hidden while the switch is
        // off.
        if (const auto row = appearance.lock()) row->setIsShown(style != DockIcon::traditional);
        if (onChange) onChange(Change::dockIcon(style));
    });
    rows->icon_->setIsShown(state.keepsInDock);

    std::weak_ptr<SettingsThumbnailRow> icon = rows->icon_;
    rows->tile_ = SettingsSwitchRow::make("Dock Tile", std::nullopt, switchTile(), state.keepsInDock,
                                          [icon, appearance, onChange](bool on) {
                                              const auto thumbnails = icon.lock();
                                              const auto pop = appearance.lock();
                                              if (thumbnails) thumbnails->setIsShown(on);
                                              if (pop) {
                                                  // The style comes from the strip's current
                                                  // selection, not from the state given at
                                                  // construction, so turning the switch off and on
                                                  // again after a change of style restores the right
                                                  // visibility.
                                                  const int p = thumbnails ? thumbnails->selection() : 0;
                                                  const bool styled = p >= 0 && p < int(SettingsPanes::dockIconOrder.size()) &&
                                                                      SettingsPanes::dockIconOrder[std::size_t(p)] != DockIcon::traditional;
                                                  pop->setIsShown(on && styled);
                                              }
                                              if (onChange) onChange(Change::toggle(Change::Kind::keepsInDock, on));
                                          });

    rows->rows_ = {rows->tile_, rows->icon_, rows->appearance_};
    rows->observeStyle();
    return rows;
}

// Each stored closure holds its centre and token, so removal needs nothing else from this object.
DockIconRows::~DockIconRows() {
    for (const auto& remove : observers_) remove();
}

// The observers hold the views weakly: a notice already queued when the rows go away finds expired
// pointers and does nothing.
void DockIconRows::observeStyle() {
    std::vector<std::weak_ptr<DockIconView>> views(icons_.begin(), icons_.end());
    // Style notices may come on any thread; the pictures are redrawn on the main one.
    const auto hop = [views] {
        dispatch::main().async([views] {
            for (const auto& weak : views)
                if (const auto view = weak.lock()) view->refresh();
        });
    };
    const std::string& style = AppIcons::styleNotification();
    if (auto center = IconArt::coordinatedCenter()) {
        auto token = center->addObserver(style, nullptr, std::nullopt, [hop](const ns::Notification&) { hop(); });
        observers_.push_back([center, token] { center->removeObserver(token); });
    }
    const auto distributed = ns::DistributedNotificationCenter::defaultCenter();
    // One change may arrive under several names or from both centres. That costs little for drawn
    // icons, as refresh() returns early when size, colour space and style are unchanged.
    for (const std::string& name : {style, std::string(themeChanged)}) {
        auto token = distributed->addObserver(name, std::nullopt, std::nullopt, [hop](const ns::DistributedNotification&) { hop(); });
        observers_.push_back([distributed, token] { distributed->removeObserver(token); });
    }
}

void DockIconRows::setDark(bool on) {
    for (const auto& view : icons_) view->setIsDark(on);
}

// Values are compared before they are set, so controls that already match the state are left
// alone. Visibility and darkness are passed on without a check here; setIsDark() makes its own
// comparison.
void DockIconRows::update(const SettingsPanes::State& state) {
    dispatch::assertMain();
    if (tile_->isOn() != state.keepsInDock) tile_->setIsOn(state.keepsInDock);
    icon_->setIsShown(state.keepsInDock);
    if (icon_->selection() != position(state.dockIcon)) icon_->setSelection(position(state.dockIcon));
    const int dark = state.darkDockIcon ? 1 : 0;
    if (appearance_->selection() != dark) appearance_->setSelection(dark);
    appearance_->setIsShown(state.keepsInDock && state.dockIcon != DockIcon::traditional);
    setDark(state.darkDockIcon);
}

} // namespace corvane
