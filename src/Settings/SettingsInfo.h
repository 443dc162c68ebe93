#pragma once
// What an (i) button shows: the symbol on the button, the popover's text, which is also the
// button's accessibility help, an optional link inside that text, the symbol's size and the
// button's side (symbol size + 6 when none is given).

#include "CoreGraphics/Point.h"

#include <functional>
#include <optional>
#include <string>

namespace corvane {

struct SettingsInfo {
    struct Link {
        // The part of `text` that acts as the link.
        std::string words;
        std::function<void()> action;
    };

    std::string symbol;
    std::string text;
    std::optional<Link> link;
    cg::Float symbolSize = 12;
    std::optional<cg::Float> boxSide;

    SettingsInfo(std::string symbol, std::string text, std::optional<Link> link = std::nullopt)
        : symbol(std::move(symbol)), text(std::move(text)), link(std::move(link)) {}

    // The notice that the system already uses a gesture.
    static SettingsInfo blocked(std::string text, std::optional<Link> link = std::nullopt);
    // The Low Power Mode notices.
    static SettingsInfo lowPower(std::string text, std::optional<Link> link = std::nullopt);

    cg::Float side() const { return boxSide ? *boxSide : symbolSize + 6; }
};

} // namespace corvane
