#pragma once
// The white glyph of a tile: the symbol drawn eightfold supersampled, its ink centred in the
// output square with its near edge on a whole pixel, box-filtered down and cached for the life
// of the process by tile, side and scale. Main thread only (the cache has no lock).

#include "Settings/SettingsTile.h"

#include "CoreGraphics/Rect.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace cg { class Image; }
namespace ns { class Image; }

namespace corvane::SettingsTileGlyph {

struct Key {
    SettingsTile tile;
    cg::Float size = 0;
    cg::Float scale = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

// Null when the symbol does not exist or has no ink.
std::shared_ptr<cg::Image> image(const SettingsTile& tile, cg::Float size, cg::Float scale);

// The alpha of every pixel of the image drawn at ceil(width) × ceil(height), top row first.
std::optional<std::vector<std::uint8_t>> alphaBitmap(const ns::Image& image, cg::Float width, cg::Float height);
// The ink's box, its edges estimated to a fraction of a pixel from their coverage.
std::optional<cg::Rect> inkRect(std::size_t width, std::size_t height, const std::vector<std::uint8_t>& alpha);
// From per-index coverages in 0...1: where the ink starts and how far it runs.
struct Edges {
    cg::Float start = 0, length = 0;
};
std::optional<Edges> edges(const std::vector<double>& coverage);
// The offset, in the eightfold grid, that centres ink of `size` starting at `min` in a square
// of `side` output pixels with its near edge on a whole pixel.
long snapOffset(cg::Float min, cg::Float size, long side);

// How many glyphs are cached (tests).
std::size_t cacheCount();

} // namespace corvane::SettingsTileGlyph
