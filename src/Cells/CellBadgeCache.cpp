/*
 * Hands the grid's cells one stable wrapper per real badge picture and turns wrappers back into
 * real pictures. `picture` asks the real cache on each call and looks up the wrapper by the
 * address it gets back; `keep` goes the other way, unwrapping what the grid shows before passing
 * it on.
 */
#include "Cells/CellBadgeCache.h"

#include <iterator>

namespace corvane {

std::shared_ptr<CellBadgeCache> CellBadgeCache::make(std::shared_ptr<BadgePictures> cache)
{
    if (!cache)
        return nullptr;
    return std::make_shared<CellBadgeCache>(std::move(cache));
}

std::shared_ptr<const CellBadgePicture> CellBadgeCache::picture(const std::string& text,
                                                                std::shared_ptr<const cg::ColorSpace> space, double box,
                                                                double scale)
{
    auto real = cache_->picture(text, std::move(space), box, scale);
    if (!real)
        return nullptr;
    auto& slot = wrapped_[real.get()];
    // A live wrapper holds its picture, so a live entry cannot name a reused address.
    if (auto shown = slot.lock())
        return shown;
    auto made = std::make_shared<const Picture>(real);
    slot = made;
    // The sweep comes after the new entry is stored, while `made` keeps it alive, so it cannot
    // drop that entry. If 40 entries survive, the next sweep waits for 80; if 20 survive, the
    // limit stays 64.
    if (wrapped_.size() >= pruneAt_) {
        std::erase_if(wrapped_, [](const auto& entry) { return entry.second.expired(); });
        pruneAt_ = std::max<std::size_t>(64, wrapped_.size() * 2);
    }
    return made;
}

std::vector<std::shared_ptr<const BadgePicture>>
CellBadgeCache::pictures(const std::vector<std::shared_ptr<const CellBadgePicture>>& shown)
{
    std::vector<std::shared_ptr<const BadgePicture>> out;
    for (const auto& picture : shown)
        if (const auto* wrapper = dynamic_cast<const Picture*>(picture.get()))
            out.push_back(wrapper->picture());
    return out;
}

void CellBadgeCache::keep(const std::vector<std::shared_ptr<const CellBadgePicture>>& shown)
{
    cache_->keep(pictures(shown));
}

} // namespace corvane
