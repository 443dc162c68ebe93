// Names during a relayout: a cell's name and new-app dot move with its icon. They are drawn
// apart and attached when their pictures are ready, possibly after the flight has begun, so
// every ride and fade starts at the flight's commit time: a late name joins the motion in step
// with its icon, and one attached after the flight is simply shown in place.

#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Dispatch.h"
#include "Names/RelayoutNames.h"
#include "QuartzCore/MediaTime.h"

#include <algorithm>

namespace corvane {

void LaunchpadCellsView::rideNames(const LaunchpadCell& cell, double start)
{
    const auto spots = relayoutFlight.spots.find(cell.key);
    if (spots == relayoutFlight.spots.end())
        return;
    const cg::Point root = cell.root->position();
    const auto ride = [&](const std::shared_ptr<ca::Layer>& layer, const std::optional<cg::Point>& spot) {
        if (!layer || !spot)
            return;
        const cg::Point p = layer->position();
        RelayoutNames::ride(*layer, {spot->x - (root.x + p.x), spot->y - (root.y + p.y)}, start);
    };
    ride(cell.name, spots->second.name);
    ride(cell.dot, spots->second.dot);
}

void LaunchpadCellsView::fadeInNames(const LaunchpadCell& cell)
{
    if (!namesFadeFrom)
        return;
    const double start = *namesFadeFrom;
    if (start > 0 && ca::currentMediaTime() >= start + RelayoutNames::duration) {
        namesFadeFrom.reset();
        return;
    }
    // The names start displaced by as much as the bottom middle of their icon moved.
    cg::Point offset{0, 0};
    const auto old = relayoutFlight.boxes.find(cell.key);
    const auto art = cell.art ? cell.art->layer() : nullptr;
    if (old != relayoutFlight.boxes.end() && art) {
        const cg::Rect f = art->frame();
        const cg::Point root = cell.root->position();
        const cg::Rect box{f.minX() + root.x, f.minY() + root.y, f.width(), f.height()};
        offset = {old->second.midX() - box.midX(), old->second.maxY() - box.maxY()};
    }
    for (const auto& layer : {cell.name, cell.dot})
        if (layer)
            RelayoutNames::fadeIn(*layer, namesFadeOpacity, offset, start);
}

void LaunchpadCellsView::namesAttached(const LaunchpadCell& cell)
{
    dispatch::assertMain();
    fadeInNames(cell);
    if (!namesRideFrom)
        return;
    const double start = *namesRideFrom;
    if (start == 0 || ca::currentMediaTime() < start + RelayoutNames::duration)
        rideNames(cell, start);
    else
        namesRideFrom.reset();
}

} // namespace corvane
