// The hand-off at the end of a carry: the carried icon goes and the lifted cell takes over,
// fading in and growing about its icon's centre on a spring, so the icon seems to settle.

#include "Cells/LaunchpadCellsView.h"
#include "Cells/ScaleAbout.h"

#include "Dispatch/Dispatch.h"
#include "Platform/DisplayOptions.h"
#include "Platform/Tuning.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/SpringAnimation.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane {

namespace {

// The shortest fade that reads as one under reduced motion, where nothing grows.
constexpr double reducedFade = 0.2;

} // namespace

LaunchpadCellsView::HandOffGrow LaunchpadCellsView::handOffGrow()
{
    static const Tuning::Kept from("handOffGrowFrom", 0.3, {0, 1});
    static const Tuning::Kept response("handOffGrowResponse", 0.35, {0.05, 2});
    static const Tuning::Kept damping("handOffGrowDamping", 0.8, {0.1, 2});
    static const Tuning::Kept fade("handOffGrowFade", 0.15, {0, 1});
    return {from.get(), response.get(), damping.get(), fade.get()};
}

double LaunchpadCellsView::handOff(const std::string& key)
{
    dispatch::assertMain();
    if (liftedKey != key)
        return 0;
    const auto found = made.find(key);
    const auto frame = found == made.end() ? std::nullopt : slotFrame(found->second->slot);
    if (!frame) {
        setLiftedKey(std::nullopt);
        return 0;
    }
    const auto cell = found->second;
    const cg::Rect box = iconBox(*frame);
    const HandOffGrow grow = handOffGrow();
    const bool reduced = DisplayOptions::currentReduceMotion();

    ca::ActionsOff off;
    setLiftedKey(std::nullopt);
    const auto& root = cell->root;

    auto fade = ca::BasicAnimation::make("opacity");
    fade->setFromValue(ns::Any(0.0));
    fade->setToValue(ns::Any(double(root->opacity())));
    fade->setDuration(reduced && grow.fade <= reducedFade ? reducedFade : grow.fade);
    fade->setTimingFunction(ca::MediaTimingFunction::easeOut());
    fade->setFillMode(ca::FillMode::backwards);
    const double fadeSeconds = fade->duration();
    root->add(std::move(fade), "corvane.handOff.fade");
    if (reduced)
        return fadeSeconds;

    const double omega = 2 * std::numbers::pi / grow.response;
    auto spring = ca::SpringAnimation::make("transform");
    spring->setMass(1);
    spring->setStiffness(omega * omega);
    spring->setDamping(grow.damping * 2 * omega);
    const cg::Point centre{box.midX(), box.midY()};
    // The root's anchor is its top-left, so the icon's centre in its own space is where it scales about.
    spring->setFromValue(ns::Any::of(scaleAbout(centre, grow.from)));
    spring->setToValue(ns::Any::of(root->transform()));
    spring->setDuration(spring->settlingDuration());
    spring->setFillMode(ca::FillMode::backwards);
    const double springSeconds = spring->duration();
    root->add(std::move(spring), "corvane.handOff.grow");
    return std::max(fadeSeconds, springSeconds);
}

} // namespace corvane
