// The fly-in: when the grid appears, the current page's cells start far in front of the screen,
// larger and farther out from the middle, and spring back into their slots while they fade in.
// A cell's depth spring is slower the farther it lies from the middle, so the middle arrives
// first. Only animations are added: the cells' model values never change, so removing the
// animations leaves every cell at rest.

#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Dispatch.h"
#include "Platform/LetterRoll.h"
#include "QuartzCore/AnimationGroup.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/KeyframeAnimation.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane {

namespace {

constexpr const char* flyInKey = "corvane.flyIn";
// The eye distance of the perspective, and the depth every cell starts from.
constexpr double eyeDistance = 5082.15;
constexpr double startDepth = 10000;
// The perspective centre lies this far above the middle of the strip's height.
constexpr double centreLift = 16;
// Share of the strip's diagonal at which a cell counts as farthest out.
constexpr double reachShare = 0.77 * 0.5;
constexpr double depthResponse = 0.42;
constexpr double depthSlowing = 1.4;
constexpr double depthDamping = 0.82;
constexpr double spread = 0.7;
constexpr LetterRoll::Spring spreadSpring{0.36, 1};
// The cell shows from five times its apparent size and is opaque at twice.
constexpr double visibleFrom = 5;
constexpr double opaqueAt = 2;
// What a cell shows between its fade-out and its flight: not quite nothing.
constexpr float waitingOpacity = 0.0025f;

ca::Transform3D perspective()
{
    ca::Transform3D p;
    p.m34 = -1 / eyeDistance;
    return p;
}

} // namespace

std::vector<std::shared_ptr<ca::Layer>> LaunchpadCellsView::currentPageLayers() const
{
    std::vector<std::shared_ptr<ca::Layer>> layers;
    if (!grid)
        return layers;
    const auto range = grid->range(page, long(contents.size()));
    for (long s = range.lowerBound; s < range.upperBound; ++s) {
        const auto& content = contents[std::size_t(s)];
        if (!content)
            continue;
        if (auto cell = made.find(content->key()); cell != made.end())
            layers.push_back(cell->second->root);
    }
    return layers;
}

double LaunchpadCellsView::timeToScale(double k, double response)
{
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = depthDamping;
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    const auto remaining = [&](double t) {
        return std::exp(-zeta * omega * t) * (std::cos(omegaD * t) + zeta * omega / omegaD * std::sin(omegaD * t));
    };
    // At this share of the start depth the eye distance makes a cell look k times its size.
    const double target = (1 - 1 / k) / (startDepth / eyeDistance);
    double low = 0, high = response;
    for (int i = 0; i < 40; ++i) {
        const double middle = (low + high) / 2;
        if (remaining(middle) > target)
            low = middle;
        else
            high = middle;
    }
    return (low + high) / 2;
}

void LaunchpadCellsView::flyIn(double delay, double fade, std::function<void()> done)
{
    dispatch::assertMain();
    stopFlyIn();
    const auto layers = currentPageLayers();
    if (layers.empty()) {
        if (done)
            done();
        return;
    }
    const long number = ++flights;
    isFlying_ = true;
    flightTime_ = 0;
    const double fadeOut = std::min(delay, std::max(fade, 0.0));

    const cg::Rect b = strip_->bounds();
    const double w = b.width(), h = b.height(), minX = b.minX();
    const double cy = h * 0.5 - centreLift;
    const double reach = std::sqrt(w * w + h * h) * reachShare;
    const double lead = timeToScale(visibleFrom, depthResponse);

    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    const std::weak_ptr<LaunchpadCellsView> weak = std::static_pointer_cast<LaunchpadCellsView>(self());
    ca::Transaction::setCompletionBlock([weak, number, done = std::move(done)] {
        dispatch::assertMain();
        if (auto view = weak.lock(); view && view->flights == number) {
            ca::ActionsOff off;
            view->isFlying_ = false;
            view->strip_->setSublayerTransform(ca::Transform3D::identity());
        }
        // Called also for a fly-in that a newer one stopped.
        if (done)
            done();
    });
    strip_->setSublayerTransform(ca::Transform3D::makeTranslation(-w / 2, -cy, 0)
                                     .concat(perspective())
                                     .concat(ca::Transform3D::makeTranslation(w / 2, cy, 0)));

    const std::size_t n = layers.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& layer = layers[i];
        const cg::Rect frame = layer->frame();
        const double dx = frame.midX() - minX - w / 2, dy = frame.midY() - cy;
        double d = std::sqrt(dx * dx + dy * dy);
        if (reach > 1)
            d /= reach;
        const double e = std::clamp(d, 0.0, 1.0);
        const double response = e * e * e / depthSlowing + depthResponse;

        auto depth = LetterRoll::spring("zPosition", {response, depthDamping});
        depth->setFromValue(ns::Any(startDepth));
        depth->setToValue(ns::Any(0.0));
        depth->setAdditive(true);

        auto sideways = LetterRoll::spring("position", spreadSpring);
        sideways->setFromValue(ns::Any::of(cg::Point{dx * spread, dy * spread}));
        sideways->setToValue(ns::Any::of(cg::Point{0, 0}));
        sideways->setAdditive(true);

        const double t5 = timeToScale(visibleFrom, response), t2 = timeToScale(opaqueAt, response);
        auto appearing = ca::KeyframeAnimation::make("opacity");
        appearing->setValues({ns::Any(0.0), ns::Any(0.0), ns::Any(1.0)});
        appearing->setKeyTimes({0, t5 / t2, 1});
        appearing->setDuration(t2);

        // The three start `lead` seconds into their own timelines, where the middle cell
        // already looks five times its size.
        double longest = 0;
        for (ca::Animation* part : {static_cast<ca::Animation*>(depth.get()), static_cast<ca::Animation*>(sideways.get()),
                                    static_cast<ca::Animation*>(appearing.get())}) {
            part->setBeginTime(-lead);
            longest = std::max(longest, part->duration());
        }
        auto flight = ca::AnimationGroup::make({depth, sideways, appearing});
        flight->setDuration(longest - lead);
        flight->setBeginTime(delay);

        std::vector<std::shared_ptr<ca::Animation>> parts{flight};
        if (fadeOut < delay) {
            // The cells light up one after another while they wait.
            auto waiting = ca::KeyframeAnimation::make("opacity");
            waiting->setCalculationMode("discrete");
            waiting->setValues({ns::Any(0), ns::Any(waitingOpacity)});
            waiting->setKeyTimes({0, double(i) / double(n), 1});
            waiting->setBeginTime(fadeOut);
            waiting->setDuration(delay - fadeOut);
            parts.push_back(waiting);
        }
        if (fadeOut > 0) {
            auto fading = ca::BasicAnimation::make("opacity");
            fading->setFromValue(ns::Any(1.0));
            fading->setToValue(ns::Any(0.0));
            fading->setDuration(fadeOut);
            fading->setTimingFunction(ca::MediaTimingFunction::easeInEaseOut());
            fading->setBeginTime(0);
            parts.push_back(fading);
        }
        auto whole = ca::AnimationGroup::make(std::move(parts));
        whole->setDuration(delay + flight->duration());
        flightTime_ = std::max(flightTime_, whole->duration());
        layer->add(whole, flyInKey);
    }
    ca::Transaction::commit();
}

void LaunchpadCellsView::stopFlyIn()
{
    if (!isFlying_)
        return;
    ca::ActionsOff off;
    for (const auto& layer : strip_->sublayers())
        layer->removeAnimation(flyInKey);
    isFlying_ = false;
    // `flights` stays: the stopped fly-in still calls its `done` but leaves the view alone.
    strip_->setSublayerTransform(ca::Transform3D::identity());
}

} // namespace corvane
