#pragma once
// What a pane is made of: its items (a group of rows with an optional title, or one row on its
// own) and the optional live preview box above them.

#include "CoreGraphics/Point.h"
#include "Settings/SettingsMetrics.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ns { class View; }

namespace corvane {

class SettingsRowView;

struct SettingsItem {
    struct Group {
        std::optional<std::string> title;
        std::vector<std::shared_ptr<SettingsRowView>> rows;
    };
    struct View {
        std::shared_ptr<SettingsRowView> row;
    };
    std::variant<Group, View> kind;

    static SettingsItem group(std::optional<std::string> title, std::vector<std::shared_ptr<SettingsRowView>> rows) {
        return {Group{std::move(title), std::move(rows)}};
    }
    static SettingsItem view(std::shared_ptr<SettingsRowView> row) { return {View{std::move(row)}}; }
};

struct SettingsPreview {
    std::shared_ptr<ns::View> view;
    // Width over height.
    cg::Float aspect = 0;
    cg::Float width = 0;

    // The width kept between 1 and the pane's content width.
    static SettingsPreview make(std::shared_ptr<ns::View> view, cg::Float aspect, cg::Float width) {
        // A width that is no number counts as the least.
        const cg::Float kept = width >= 1 ? std::min<cg::Float>(width, SettingsMetrics::contentWidth) : 1;
        return {std::move(view), aspect, kept};
    }
};

} // namespace corvane
