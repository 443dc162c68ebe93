/*
 * Looks up badge pictures by their rounded key and draws the missing ones. What the key leaves out
 * must be the same for all entries, so changing the colour space, style or contrast clears the
 * map, while the size factor is fixed for the process. Clearing drops only the cache's references;
 * a picture held elsewhere lives on.
 */
#include "Badges/BadgePictures.h"

#include "Dispatch/MainLoop.h"
#include "Platform/Tuning.h"

#include <algorithm>
#include <cmath>

namespace corvane {

double BadgePictures::sizeFactor()
{
    static const Tuning::Kept factor("badgeSize", 0.85, {0.5, 1.2});
    return factor.get();
}

std::shared_ptr<const BadgePicture> BadgePictures::picture(const std::string& text, std::shared_ptr<const cg::ColorSpace> space,
                                                           double box, double scale)
{
    dispatch::assertMain();
    if (!space_ || !cg::equal(space_, space)) {
        pictures_.clear();
        space_ = space;
    }
    // Rounded as passed, before the drawing raises them to 1.
    const Key key{text, std::llround(box * 64), std::llround(scale * 64)};
    // Sizes in the same step share the picture drawn first: boxes of 48.3 and 48.301 both give
    // 3091.
    if (auto it = pictures_.find(key); it != pictures_.end())
        return it->second;
    auto drawn = BadgePicture::make(text, space_, style_, contrast_, box, scale, sizeFactor());
    if (drawn)
        pictures_.emplace(key, drawn);
    return drawn;
}

void BadgePictures::setStyle(NativeBadge::Style style)
{
    // Setting an equal style again keeps the cache warm.
    if (style == style_)
        return;
    style_ = std::move(style);
    pictures_.clear();
}

void BadgePictures::setContrast(NativeBadge::Contrast contrast)
{
    if (contrast == contrast_)
        return;
    contrast_ = contrast;
    pictures_.clear();
}

void BadgePictures::keep(const std::vector<std::shared_ptr<const BadgePicture>>& pictures)
{
    // Compares pointers, so an empty list clears everything.
    std::erase_if(pictures_, [&](const auto& entry) {
        return std::find(pictures.begin(), pictures.end(), entry.second) == pictures.end();
    });
}

std::size_t BadgePictures::bytes() const
{
    std::size_t total = 0;
    for (const auto& [key, picture] : pictures_)
        if (picture->surface())
            total += picture->surface()->allocSize();
    return total;
}

} // namespace corvane
