#pragma once
// The Badges module's picture cache seen through the grid's badge interfaces. Each real picture
// is wrapped once for as long as a cell holds it, so the grid's identity checks (a picture
// already shown is not set again) hold across calls. Main thread only, like the cache.

#include "Badges/BadgePicture.h"
#include "Badges/BadgePictures.h"
#include "Cells/CellBadge.h"

#include <map>
#include <memory>
#include <vector>

namespace corvane {

class CellBadgeCache final : public CellBadgePictures {
public:
    // One real picture as a cell's badge picture.
    class Picture final : public CellBadgePicture {
    public:
        explicit Picture(std::shared_ptr<const BadgePicture> picture) : picture_(std::move(picture)) {}
        const std::shared_ptr<const BadgePicture>& picture() const { return picture_; }

        std::shared_ptr<io::Surface> surface() const override { return picture_->surface(); }
        cg::Size size() const override { return picture_->size(); }
        cg::Rect capsule() const override { return picture_->capsule(); }
        cg::Rect label() const override { return picture_->label(); }
        cg::Point labelOrigin() const override { return picture_->labelOrigin(); }
        double scale() const override { return picture_->scale(); }

    private:
        std::shared_ptr<const BadgePicture> picture_;
    };

    static std::shared_ptr<CellBadgeCache> make(std::shared_ptr<BadgePictures> cache);
    explicit CellBadgeCache(std::shared_ptr<BadgePictures> cache) : cache_(std::move(cache)) {}

    std::shared_ptr<const CellBadgePicture> picture(const std::string& text, std::shared_ptr<const cg::ColorSpace> space,
                                                    double box, double scale) override;

    const std::shared_ptr<BadgePictures>& cache() const { return cache_; }
    // The real pictures behind the grid's (those of other caches are skipped), for
    // `BadgePictures::keep`.
    static std::vector<std::shared_ptr<const BadgePicture>> pictures(const std::vector<std::shared_ptr<const CellBadgePicture>>& shown);
    // Keeps in the cache only the pictures the grid shows.
    void keep(const std::vector<std::shared_ptr<const CellBadgePicture>>& shown);

private:
    std::shared_ptr<BadgePictures> cache_;
    // Wrappers by real picture; an entry whose wrapper no cell holds any more is dropped.
    std::map<const BadgePicture*, std::weak_ptr<const Picture>> wrapped_;
    std::size_t pruneAt_ = 64;
};

} // namespace corvane
