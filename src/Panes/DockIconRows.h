#pragma once
// The Dock-tile rows of the General pane and of the welcome flow: the "Dock Tile" switch, the
// "Icon" strip of the three styles as live pictures, and the "Appearance" pop-up (Auto or
// Dark). Built from a state; user edits report one change each, updates report nothing. The
// pictures follow the system icon style for as long as the rows live. Main thread only.
//
// Renames: `switchTile` is switchTile(); the `tile`, `icon` and `appearance` fields are
// tileRow(), iconRow() and appearanceRow().

#include "Panes/DockIconView.h"
#include "Panes/SettingsPanes.h"
#include "Settings/SettingsTile.h"

#include <functional>
#include <memory>
#include <vector>

namespace ns { class Bundle; }

namespace corvane {

class SettingsPopUpRow;
class SettingsRowView;
class SettingsSwitchRow;
class SettingsThumbnailRow;

class DockIconRows final {
public:
    using OnChange = std::function<void(const SettingsPanes::Change&)>;

    static std::shared_ptr<DockIconRows> make(const SettingsPanes::State& state, std::shared_ptr<const ns::Bundle> symbols,
                                              OnChange onChange);
    ~DockIconRows();
    DockIconRows(const DockIconRows&) = delete;
    DockIconRows& operator=(const DockIconRows&) = delete;

    // Switch, thumbnails, pop-up: the order they stand in a group.
    const std::vector<std::shared_ptr<SettingsRowView>>& rows() const { return rows_; }
    const std::shared_ptr<SettingsSwitchRow>& tileRow() const { return tile_; }
    const std::shared_ptr<SettingsThumbnailRow>& iconRow() const { return icon_; }
    const std::shared_ptr<SettingsPopUpRow>& appearanceRow() const { return appearance_; }
    // Traditional, native, corvane.
    const std::vector<std::shared_ptr<DockIconView>>& icons() const { return icons_; }

    void update(const SettingsPanes::State& state);

    static SettingsTile switchTile();
    // The classic picture from the bundle, the system launcher, the product itself; each falls
    // back to the product's own icon.
    static DockIconView::Source source(SettingsPanes::DockIcon style, const std::shared_ptr<const ns::Bundle>& symbols);

    DockIconRows() = default;

private:
    void observeStyle();
    void setDark(bool on);

    std::vector<std::shared_ptr<SettingsRowView>> rows_;
    std::shared_ptr<SettingsSwitchRow> tile_;
    std::shared_ptr<SettingsThumbnailRow> icon_;
    std::shared_ptr<SettingsPopUpRow> appearance_;
    std::vector<std::shared_ptr<DockIconView>> icons_;
    // Each removes one style observation from its centre.
    std::vector<std::function<void()>> observers_;
};

} // namespace corvane
