/*
 * Keeps a map from display to backdrop view in step with the screens it is given: each wanted
 * display gets a view, made on first need and reused afterwards, and told to show its screen at
 * full size. Views whose display is no longer wanted leave the map first and are then told to let
 * go.
 */
#include "Backdrop/PicturesAhead.h"

#include "Dispatch/Dispatch.h"
#include "Platform/ScreenIdentity.h"

#include <set>

namespace corvane {

void PicturesAhead::prepare(const std::shared_ptr<ns::Screen>& screen, bool blurs)
{
    dispatch::assertMain();
    const std::uint32_t id = displayID(*screen);
    // Indexing adds an empty slot for a new display, which is filled right below, so no null view
    // stays in the map.
    auto& view = views_[id];
    if (!view)
        view = DesktopBackdropView::make({});
    // A changed value on a view that shows something re-shows it at once.
    view->setBlurs(blurs);
    view->show(screen, false, screen->frame().size, {0, 0}, screen->backingScaleFactor());
}

void PicturesAhead::prepare(const std::vector<std::shared_ptr<ns::Screen>>& screens, std::optional<std::uint32_t> except,
                            bool blurs)
{
    std::vector<std::shared_ptr<ns::Screen>> kept;
    std::set<std::uint32_t> ids;
    for (const auto& screen : screens) {
        const std::uint32_t id = displayID(*screen);
        if (except && id == *except)
            continue;
        kept.push_back(screen);
        ids.insert(id);
    }
    for (const auto& screen : kept)
        prepare(screen, blurs);
    for (auto it = views_.begin(); it != views_.end();) {
        if (ids.count(it->first)) {
            ++it;
            continue;
        }
        const auto view = it->second;
        // Erased before letGo runs, so the map never lists a view that has let go; the local copy
        // keeps it alive meanwhile.
        it = views_.erase(it);
        view->letGo();
    }
}

void PicturesAhead::letGo()
{
    auto old = std::move(views_);
    // A moved-from map is only guaranteed to be valid, not empty, so it is cleared explicitly.
    views_.clear();
    for (const auto& [id, view] : old)
        view->letGo();
}

std::map<std::uint32_t, DesktopBackdropView::Source> PicturesAhead::sources() const
{
    std::map<std::uint32_t, DesktopBackdropView::Source> out;
    for (const auto& [id, view] : views_)
        out.emplace(id, view->source());
    return out;
}

} // namespace corvane
