#pragma once
// How a symbol image is drawn (NSImage.SymbolConfiguration): point size and weight, palette
// colours, and the monochrome / hierarchical preferences. Configurations combine with
// applying(), the later one winning where both say something.

#include <memory>
#include <optional>
#include <vector>

namespace ns {

class Color;

struct SymbolConfiguration {
    std::optional<double> pointSize;
    std::optional<double> weight;  // NSFont.Weight values (ct::fontweight)
    std::vector<std::shared_ptr<Color>> paletteColors;
    bool prefersMonochrome = false;
    bool prefersHierarchical = false;

    static SymbolConfiguration make(double pointSize, double weight) { return {pointSize, weight, {}, false, false}; }
    static SymbolConfiguration palette(std::vector<std::shared_ptr<Color>> colors) { return {{}, {}, std::move(colors), false, false}; }
    static SymbolConfiguration preferringMonochrome() { return {{}, {}, {}, true, false}; }
    SymbolConfiguration applying(const SymbolConfiguration& other) const {
        SymbolConfiguration c = *this;
        if (other.pointSize) c.pointSize = other.pointSize;
        if (other.weight) c.weight = other.weight;
        if (!other.paletteColors.empty()) c.paletteColors = other.paletteColors;
        c.prefersMonochrome = c.prefersMonochrome || other.prefersMonochrome;
        c.prefersHierarchical = c.prefersHierarchical || other.prefersHierarchical;
        return c;
    }
};

} // namespace ns
