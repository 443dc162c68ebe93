#pragma once
// The small centred text at the bottom of a pane, with an optional underlined link above it.

#include <functional>
#include <optional>
#include <string>

namespace corvane {

struct SettingsFooter {
    struct Link {
        std::string title;
        std::function<void()> action;
    };
    std::string text;
    std::optional<Link> link;
};

} // namespace corvane
