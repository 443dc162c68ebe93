#pragma once
// The grid's cache of badge pictures, keyed by text, icon box and screen scale (both in steps
// of 1/64), drawn in one colour space, style and contrast; a change of any of the three
// empties it. Main thread only.

#include "Badges/BadgePicture.h"
#include "Badges/BadgeSource.h"
#include "Badges/NativeBadge.h"

#include "CoreGraphics/ColorSpace.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace corvane {

class BadgePictures final : public BadgeSource {
public:
    static std::shared_ptr<BadgePictures> make() { return std::make_shared<BadgePictures>(); }

    // The cached picture for the text, box side and scale, drawn on first request; none when it
    // cannot be drawn (tried again next time). A colour space other than the kept one empties
    // the cache first.
    std::shared_ptr<const BadgePicture> picture(const std::string& text, std::shared_ptr<const cg::ColorSpace> space, double box,
                                                double scale) override;

    const NativeBadge::Style& style() const { return style_; }
    void setStyle(NativeBadge::Style style);
    NativeBadge::Contrast contrast() const { return contrast_; }
    void setContrast(NativeBadge::Contrast contrast);

    // Keeps only the entries whose picture is one of these (the same object).
    void keep(const std::vector<std::shared_ptr<const BadgePicture>>& pictures);
    std::size_t count() const { return pictures_.size(); }
    // The allocation sizes of the cached surfaces.
    std::size_t bytes() const;

    // The size factor of badges ("badgeSize"), read once per process.
    static double sizeFactor();

private:
    using Key = std::tuple<std::string, std::int64_t, std::int64_t>;  // text, box × 64, scale × 64

    std::map<Key, std::shared_ptr<const BadgePicture>> pictures_;
    std::shared_ptr<const cg::ColorSpace> space_;
    NativeBadge::Style style_;
    NativeBadge::Contrast contrast_ = NativeBadge::Contrast::translucent;
};

} // namespace corvane
