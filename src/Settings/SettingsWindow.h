#pragma once
// The settings application's main window: a translucent sidebar, a one-point divider and a
// column that shows one pane at a time. Built once from sections of panes; afterwards it only
// switches the shown pane, shows sidebar badges, places itself and reports selection and
// closing. Main thread only.
//
// Renames: `maskImage(cornerRadius:)` is maskImage(radius); `present(on:)` is present(screen).

#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"
#include "Settings/SettingsFooter.h"
#include "Settings/SettingsItem.h"
#include "Settings/SettingsTile.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns { class Image; class Screen; }

namespace corvane {

class SettingsPaneView;
class SettingsSidebar;
class SpaceArrival;

class SettingsWindow final : public ns::Window {
public:
    struct Pane {
        std::string id;
        std::string title;
        SettingsTile tile;
        std::optional<SettingsPreview> preview;
        std::vector<SettingsItem> items;
        std::optional<SettingsFooter> footer;
    };
    struct Section {
        std::optional<std::string> title;
        std::vector<Pane> panes;
    };

    // The sections hold at least one pane between them.
    static std::shared_ptr<SettingsWindow> make(const std::vector<Section>& sections, std::optional<std::string> selected);
    SettingsWindow(cg::Float height);
    ~SettingsWindow() override;

    const std::string& selected() const { return selected_; }
    std::function<void(const std::string&)> onSelect;
    std::function<void()> onClose;
    const std::vector<std::shared_ptr<SettingsPaneView>>& panes() const { return panes_; }
    const std::vector<std::string>& order() const { return order_; }
    const std::shared_ptr<SettingsSidebar>& sidebar() const { return sidebar_; }
    const std::shared_ptr<ns::View>& column() const { return column_; }
    const std::shared_ptr<ns::View>& divider() const { return divider_; }
    const std::shared_ptr<SpaceArrival>& arrival() const { return arrival_; }

    void select(const std::string& id);
    // Places a window that is not shown yet on the screen (the main one without it), then
    // brings it to the active Space and to the front.
    void present(const std::shared_ptr<ns::Screen>& screen);
    void setBadge(std::int64_t count, const std::string& id, std::optional<std::string> saying);
    // The platform's close, then onClose once.
    void close() override;

    // A stretchable opaque rounded rectangle with continuous corners.
    static std::shared_ptr<ns::Image> maskImage(cg::Float radius);
    static constexpr cg::Float cornerRadiusValue = 25;

    bool performKeyEquivalent(const ns::Event& e) override;
    // Keys nothing took end here, quietly.
    void keyDown(const ns::Event&) override {}

private:
    void build();
    void show(const std::string& id);
    void recolor();

    std::string selected_;
    std::vector<std::shared_ptr<SettingsPaneView>> panes_;
    std::vector<std::string> order_;
    std::shared_ptr<SettingsSidebar> sidebar_;
    std::shared_ptr<ns::View> column_, divider_;
    std::vector<std::shared_ptr<ns::NotificationCenter::Token>> observers_;
    std::shared_ptr<SpaceArrival> arrival_;
};

} // namespace corvane
