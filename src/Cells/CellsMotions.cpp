// The grid's motions and companions in their plainest form. Each keeps the grid right without
// its motion: faces show their flat pictures, and page pictures stay those of the face cache. Their own sources
// replace these one by one.

#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Clock.h"
#include "Dispatch/Dispatch.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

double hundredth(double v)
{
    return std::round(v * 100) / 100;
}

} // namespace

void LaunchpadCellsView::dropMiniLandings()
{
    flyingMinis.clear();
    for (const auto& [key, layer] : arrivingArt)
        layer->removeFromSuperlayer();
    arrivingArt.clear();
    whenDrawn.clear();
}

void LaunchpadCellsView::runWhenDrawn()
{
    // Nothing waits for pictures until mini landings exist.
}

void LaunchpadCellsView::updatePagePictures(bool /*keep*/)
{
    // Faces show the face cache's first page until page pictures exist.
}

std::vector<ns::URL> LaunchpadCellsView::shownMinis(const LaunchpadFolder& folder) const
{
    const auto shown = shownPages.find(folder.id);
    return folder.page(shown == shownPages.end() ? 0 : shown->second.page);
}

void LaunchpadCellsView::applyHolds(const std::shared_ptr<FolderFaceLayer>& face, const LaunchpadFolder& folder,
                                    const FolderFacePlacement& facePlacement)
{
    const auto flying = flyingMinis.find(folder.id);
    if (flying == flyingMinis.end() || flying->second.empty())
        return;
    const auto minis = shownMinis(folder);
    std::set<long> slots;
    for (std::size_t i = 0; i < minis.size(); ++i)
        if (flying->second.count(minis[i].path()))
            slots.insert(long(i));
    if (!slots.empty())
        face->hold(slots, facePlacement);
}

std::vector<double> LaunchpadCellsView::figures(const ca::Layer& layer, cg::Point offset)
{
    const cg::Rect b = layer.bounds();
    const cg::Point p = layer.position(), a = layer.anchorPoint();
    return {hundredth(offset.x + p.x - a.x * b.width()), hundredth(offset.y + p.y - a.y * b.height()), hundredth(b.width()),
            hundredth(b.height())};
}

} // namespace corvane
