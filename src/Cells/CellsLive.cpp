// Live tile pictures and badges: the host hands the newest surface of an app and the complete
// set of badge texts; the grid keeps both and applies them to the cells built now and later.

#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Dispatch.h"
#include "QuartzCore/Transaction.h"

namespace corvane {

// Keeps live surfaces by app path and badge texts by cell key, apart from the cells, so both
// outlast a cell and reach one built later. The picture of an app is its live surface if there is
// one, else its cached image, else empty. setLive files a surface and sends a built cell through
// refreshGlass, which chooses between glass and picture. setBadgeLabels stores the texts and has
// applyBadge set or remove the badge of each built cell.
ns::Any LaunchpadCellsView::picture(const ns::URL& app) const
{
    if (auto surface = live.find(app.path()); surface != live.end() && surface->second)
        return ns::Any::of(surface->second);
    if (auto image = icons_->image(app))
        return ns::Any::of(image);
    return {};
}

// A null surface ends the live picture and the cell goes back to its other art. The same surface
// handed again takes a short path that only tells the cell its contents changed, without choosing
// the art anew.
void LaunchpadCellsView::setLive(std::shared_ptr<io::Surface> surface, const std::string& path)
{
    dispatch::assertMain();
    ca::ActionsOff off;
    const auto old = live.find(path);
    const auto built = made.find(path);
    // The tile host draws into the surface it handed before: only its contents changed.
    if (surface && old != live.end() && old->second == surface) {
        if (built != made.end())
            built->second->surfaceChanged(surface);
        return;
    }
    if (surface)
        live[path] = std::move(surface);
    else if (old != live.end())
        live.erase(old);
    // With no cell built the surface simply stays filed until one asks for it.
    if (built == made.end())
        return;
    const auto& cell = built->second;
    if (cell->slot < 0 || std::size_t(cell->slot) >= contents.size() || !contents[std::size_t(cell->slot)])
        return;
    // Folders are never live, even when a surface is filed under their identifier.
    if (const auto* app = contents[std::size_t(cell->slot)]->asApp())
        refreshGlass(app->url, cell);
}

// Counts what is really shown: a cell whose surface is filed but whose layer still has another
// picture is not counted. Cells without an icon layer, such as folder faces, are left out.
long LaunchpadCellsView::liveShowingCount() const
{
    long count = 0;
    for (const auto& [key, cell] : made) {
        if (!cell->art || !cell->art->iconLayer())
            continue;
        const auto surface = live.find(key);
        if (surface == live.end() || !surface->second)
            continue;
        if (auto layer = cell->pictureLayer(); layer && layer->contentsSurface() == surface->second)
            ++count;
    }
    return count;
}

// The map replaces the old one whole, so a key missing from it loses its badge. Equal labels end
// the call early unless force is set, which applies them all again.
void LaunchpadCellsView::setBadgeLabels(const std::map<std::string, std::string>& labels, bool force)
{
    dispatch::assertMain();
    if (!force && labels == badgeLabels)
        return;
    badgeLabels = labels;
    {
        ca::ActionsOff off;
        for (const auto& [key, cell] : made) {
            // Without a grid there is no icon box, which takes every badge away.
            const auto frame = slotFrame(cell->slot);
            applyBadge(cell, frame ? iconBox(*frame) : cg::Rect{});
        }
    }
    recount();
}

// A badge needs a label, art, a box with width, the badge pictures and a colour space. If one is
// missing, or no picture can be made, control falls through to the removal below.
void LaunchpadCellsView::applyBadge(const std::shared_ptr<LaunchpadCell>& cell, const cg::Rect& box)
{
    const auto label = badgeLabels.find(cell->key);
    if (label != badgeLabels.end() && cell->art && box.width() > 0 && badgePictures && icons_->colorSpace()) {
        if (auto picture = badgePictures->picture(label->second, icons_->colorSpace(), box.width(), scale)) {
            const cg::Rect frame = picture->frame(box);
            cell->setBadge(std::move(picture), frame);
            return;
        }
    }
    if (cell->badge)
        cell->setBadge(nullptr, {});
}

// Makes a separate badge layer for an icon of the given size and leaves the cell's own badge
// alone. The cell must still be built and have art; otherwise the result is null.
std::shared_ptr<ca::Layer> LaunchpadCellsView::badgeLayer(const std::string& key, cg::Size size, double pictureScale) const
{
    const auto label = badgeLabels.find(key);
    const auto cell = made.find(key);
    if (label == badgeLabels.end() || cell == made.end() || !cell->second->art || !(size.width > 0) || !badgePictures ||
        !icons_->colorSpace())
        return nullptr;
    auto picture = badgePictures->picture(label->second, icons_->colorSpace(), size.width, pictureScale);
    if (!picture)
        return nullptr;
    auto layer = ca::Layer::make();
    // Without actions, the settings below and later changes by the caller take effect without
    // implicit animation.
    layer->setActions(LaunchpadCell::noActions());
    layer->setContents(ns::Any::of(picture->surface()));
    layer->setContentsScale(picture->scale());
    layer->setFrame(picture->frame({0, 0, size.width, size.height}));
    return layer;
}

std::vector<std::shared_ptr<const BadgePicture>> LaunchpadCellsView::badgePicturesInUse() const
{
    std::vector<std::shared_ptr<const BadgePicture>> out;
    for (const auto& [key, cell] : made)
        if (cell->badgePicture)
            out.push_back(cell->badgePicture);
    return out;
}

// Counts badges present in cells, so a label whose cell is not built adds nothing.
long LaunchpadCellsView::badgedCellCount() const
{
    long count = 0;
    for (const auto& [key, cell] : made)
        if (cell->badge)
            ++count;
    return count;
}

} // namespace corvane
