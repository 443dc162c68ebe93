#pragma once
// A row that stacks other rows: single rows with a chosen gap below each, and rounded groups
// with an optional heading above and footnote below, one under the other. It answers its own
// height for a width, so it stands in a pane like any row. Main thread only.
//
// Not final: the About header builds on it.

#include "Settings/SettingsRowView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ns { class TextField; }

namespace corvane {

class SettingsStackView : public SettingsRowView {
public:
    struct View {
        std::shared_ptr<SettingsRowView> row;
        cg::Float under = 0;
    };
    struct Group {
        std::optional<std::string> title;
        std::vector<std::shared_ptr<SettingsRowView>> rows;
        std::optional<std::string> footer;
    };
    using Item = std::variant<View, Group>;

    struct Footer {
        std::shared_ptr<ns::TextField> label;
        cg::Float x = 0;
    };
    struct Entry {
        std::shared_ptr<ns::View> view;
        std::function<cg::Float(cg::Float)> height;
        std::shared_ptr<ns::TextField> title;
        cg::Float under = 0;
        std::optional<Footer> footer;
    };

    static std::shared_ptr<SettingsStackView> make();
    explicit SettingsStackView(cg::Rect frame = {}) : SettingsRowView(frame) {}

    virtual const std::vector<Entry>& entries() const { return entries_; }
    virtual void setEntries(std::vector<Entry> entries) { entries_ = std::move(entries); }
    // Replaces everything shown; reports a change of the stacked height through onHeightChange.
    virtual void setItems(const std::vector<Item>& items);

    cg::Float height(cg::Float width) const override;
    void layout() override;
    void setFrameSize(cg::Size s) override;

    // Below a group, always.
    static constexpr cg::Float groupUnder = 16;

private:
    Entry entryFor(const Item& item);

    std::vector<Entry> entries_;
};

} // namespace corvane
