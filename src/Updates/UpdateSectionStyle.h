#pragma once
// How a release-notes section looks: its shown title, its header symbol, the two colours of
// the symbol's tile and the bullet before each note. The usual headings look alike from one
// update to the next; any other heading is shown as written.

#include "CoreGraphics/Color.h"

#include <memory>
#include <optional>
#include <string>

namespace corvane {

struct UpdateSectionStyle {
    struct Colors {
        std::shared_ptr<const cg::Color> top, bottom;
    };

    std::string title;
    std::string symbol;
    Colors colors;
    std::optional<std::string> bullet;

    explicit UpdateSectionStyle(const std::string& heading);
    // Opaque sRGB from components 0…255.
    static std::shared_ptr<const cg::Color> color(double r, double g, double b);
};

} // namespace corvane
