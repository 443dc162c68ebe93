#pragma once
// One pane in the settings window's column: a title area with the pane's tile and name, an
// optional preview box, and the scrolling list of its items with an optional footer, under the
// scroll pocket. It arranges what it is given and keeps the layout current as rows show, hide
// or change height; the window reads its measures to size itself. Main thread only.
//
// Renames: the title label is titleLabel() beside title(); the preview's fields are
// previewBox(), previewHeight() and previewWidth().

#include "AppKit/View.h"
#include "Foundation/NotificationCenter.h"
#include "Settings/SettingsFooter.h"
#include "Settings/SettingsItem.h"
#include "Settings/SettingsTile.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns { class ScrollView; class TextField; }

namespace corvane {

class SettingsFooterView;
class SettingsGroupView;
class SettingsPreviewView;
class SettingsScrollPocket;
class SettingsTileView;

class SettingsPaneView final : public ns::View {
public:
    struct Entry {
        std::shared_ptr<ns::View> view;
        std::optional<std::string> title;
        std::function<cg::Float()> height;
    };

    static std::shared_ptr<SettingsPaneView> make(std::string id, std::string title, const SettingsTile& tile,
                                                  std::optional<SettingsPreview> preview,
                                                  const std::vector<SettingsItem>& items,
                                                  std::optional<SettingsFooter> footer);
    SettingsPaneView(std::string id, std::string title, const SettingsTile& tile, std::optional<SettingsPreview> preview,
                     const std::vector<SettingsItem>& items, std::optional<SettingsFooter> footer);
    ~SettingsPaneView() override;

    const std::string& id() const { return id_; }
    const std::string& title() const { return title_; }
    // The laid-out items and footer.
    cg::Float itemsHeight() const { return itemsHeight_; }
    // Every grouped row's height at the content width, shown or not, measured at creation.
    cg::Float fullest() const { return fullest_; }
    const std::vector<std::shared_ptr<SettingsGroupView>>& groups() const { return groups_; }
    const std::shared_ptr<SettingsTileView>& tile() const { return tile_; }
    const std::shared_ptr<ns::TextField>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ns::ScrollView>& scroll() const { return scroll_; }
    const std::shared_ptr<ns::View>& document() const { return document_; }
    std::shared_ptr<SettingsPreviewView> previewBox() const;
    cg::Float previewHeight() const { return preview_ ? preview_->height : 0; }
    bool hasPreview() const { return preview_.has_value(); }
    const std::shared_ptr<SettingsScrollPocket>& pocket() const { return pocket_; }
    const std::shared_ptr<SettingsFooterView>& footer() const { return footer_; }
    const std::vector<Entry>& entries() const { return entries_; }
    const std::vector<std::shared_ptr<ns::TextField>>& titleLabels() const { return titleLabels_; }
    // How far the content has left its resting position.
    cg::Float offset() const;

    void layoutItems();

    bool isFlipped() const override { return true; }
    void layout() override;
    void setFrameSize(cg::Size s) override;
    void scrollWheel(const ns::Event& e) override;

private:
    struct Preview {
        std::shared_ptr<SettingsPreviewView> box;
        cg::Float height = 0, width = 0;
    };
    void build();
    cg::Float footerHeight() const;
    void updatePocket();

    std::string id_, title_;
    cg::Float itemsHeight_ = 0, fullest_ = 0;
    std::vector<std::shared_ptr<SettingsGroupView>> groups_;
    std::shared_ptr<SettingsTileView> tile_;
    std::shared_ptr<ns::TextField> titleLabel_;
    std::shared_ptr<ns::ScrollView> scroll_;
    std::shared_ptr<ns::View> document_;
    std::optional<Preview> preview_;
    std::shared_ptr<SettingsScrollPocket> pocket_;
    bool passesScroll_ = false;
    std::shared_ptr<SettingsFooterView> footer_;
    std::vector<std::shared_ptr<ns::NotificationCenter::Token>> observers_;
    std::vector<Entry> entries_;
    std::vector<std::shared_ptr<ns::TextField>> titleLabels_;
    std::vector<std::shared_ptr<SettingsRowView>> singleRows_;
};

} // namespace corvane
