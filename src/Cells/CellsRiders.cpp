// Layers outside the strip that move sideways with it as if they stood on one page.

#include "Cells/CellReflow.h"
#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Dispatch.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

void setShift(ca::Layer& layer, double dx)
{
    ca::ActionsOff off;
    layer.setTransform(dx == 0 ? ca::Transform3D() : ca::Transform3D::makeTranslation(dx, 0, 0));
}

} // namespace

void LaunchpadCellsView::ride(const std::shared_ptr<ca::Layer>& layer, long p)
{
    dispatch::assertMain();
    std::erase_if(riders, [&](const auto& rider) {
        auto held_ = rider->layer.lock();
        return !held_ || held_ == layer;
    });
    auto rider = std::make_shared<Rider>();
    rider->layer = layer;
    rider->rest = pageStride() * double(p);
    riders.push_back(rider);
    setShift(*layer, 0);
}

void LaunchpadCellsView::settleRiders()
{
    dispatch::assertMain();
    for (const auto& rider : riders) {
        if (rider->isTaken)
            continue;
        rider->isTaken = true;
        auto layer = rider->layer.lock();
        if (!layer)
            continue;
        const double d = offset_ - rider->rest;
        setShift(*layer, -d);
        // Half a point or less is taken at once; more glides from where the layer stood.
        if (std::abs(d) > 0.5) {
            auto spring = CellReflow::spring("transform.translation.x", ns::Any(d), ns::Any(0.0));
            spring->setAdditive(true);
            layer->add(spring, "corvane.riding");
        }
    }
}

void LaunchpadCellsView::unride(const std::shared_ptr<ca::Layer>& layer)
{
    dispatch::assertMain();
    std::erase_if(riders, [&](const auto& rider) {
        auto held_ = rider->layer.lock();
        return !held_ || held_ == layer;
    });
    layer->removeAnimation("corvane.riding");
    setShift(*layer, 0);
}

} // namespace corvane
