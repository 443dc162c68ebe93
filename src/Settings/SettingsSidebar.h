#pragma once
// The settings window's left column: pane items in sections with optional headings, each a row
// with its tile, title and count badge. It shows the selection and reports picks (mouse, arrow
// keys, accessibility) through onChoose; only the window's select() changes the selection.
// Main thread only.
//
// Renames: `setBadge(_:for:saying:)` is setBadge(count, id, saying); the row's title label is
// titleLabel() beside the item's title.

#include "AppKit/View.h"
#include "Settings/SettingsColored.h"
#include "Settings/SettingsMetrics.h"
#include "Settings/SettingsTile.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns { class TextField; }

namespace corvane {

class SettingsBadge;
class SettingsTileView;

class SettingsSidebar final : public ns::View, public SettingsColored {
public:
    struct Item {
        std::string id;
        std::string title;
        SettingsTile tile;
    };
    struct Section {
        std::optional<std::string> title;
        std::vector<Item> items;
    };

    class Row final : public ns::View {
    public:
        static std::shared_ptr<Row> make(const Item& item);
        explicit Row(const Item& item);

        const Item& item() const { return item_; }
        std::function<void()> onPress;
        bool isSelected() const { return selected_; }
        void setSelected(bool on) { selected_ = on; }
        bool showsFocus() const { return showsFocus_; }
        void setShowsFocus(bool on) { showsFocus_ = on; }
        const std::shared_ptr<SettingsTileView>& tile() const { return tile_; }
        const std::shared_ptr<ns::TextField>& titleLabel() const { return title_; }
        const std::shared_ptr<SettingsBadge>& badge() const { return badge_; }

        // A count below 1 hides the badge; `saying` is what accessibility reads for the count
        // (the count in the user's locale when absent).
        void setBadge(std::int64_t count, std::optional<std::string> saying);
        void refreshLook();

        bool isFlipped() const override { return true; }
        void layout() override;
        void setFrameSize(cg::Size s) override;
        void mouseDown(const ns::Event& e) override;
        bool mouseDownCanMoveWindow() const override { return false; }
        bool accessibilityPerformPress() override;
        bool isAccessibilitySelected() const override { return selected_; }

    private:
        Item item_;
        bool selected_ = false, showsFocus_ = false;
        std::shared_ptr<SettingsTileView> tile_;
        std::shared_ptr<ns::TextField> title_;
        std::shared_ptr<SettingsBadge> badge_;
    };

    static std::shared_ptr<SettingsSidebar> make(const std::vector<Section>& sections, const std::string& selected);
    SettingsSidebar(const std::vector<Section>& sections, const std::string& selected);

    // Called with an item's id when the user picks another item.
    std::function<void(const std::string&)> onChoose;

    const std::string& selected() const { return selected_; }
    const std::vector<Item>& items() const { return items_; }
    const std::vector<std::shared_ptr<Row>>& rows() const { return rows_; }
    const std::vector<std::shared_ptr<ns::TextField>>& titles() const { return titles_; }
    const SettingsMetrics::Sidebar& layoutInfo() const { return layoutInfo_; }

    void select(const std::string& id);
    void setBadge(std::int64_t count, const std::string& id, std::optional<std::string> saying);
    void recolor() override;

    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    bool canBecomeKeyView() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void keyDown(const ns::Event& e) override;
    void viewDidChangeEffectiveAppearance() override;
    std::vector<std::shared_ptr<objc::Object>> accessibilityChildren() const override;

private:
    void build(const std::vector<Section>& sections);
    void choose(const std::string& id);
    void setFocus(bool on);

    std::string selected_;
    std::vector<Item> items_;
    std::vector<std::shared_ptr<Row>> rows_;
    std::vector<std::shared_ptr<ns::TextField>> titles_;
    SettingsMetrics::Sidebar layoutInfo_;
};

} // namespace corvane
