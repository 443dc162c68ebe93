// The relayout flight: when the grid layout itself changes, the cells of the current page fly
// from where they were drawn to their places in the new layout instead of jumping. Just before
// the rebuild the grid notes where each cell shows its art and badge and which pictures they
// show; after it, each rebuilt cell is set back onto its old box by a transform and flies to
// its new place. Cells that shrink keep their old, larger pictures until the flight has ended.
// Names follow within the same flight (CellsRelayoutNames.cpp).

#include "Cells/LaunchpadCellsView.h"
#include "Cells/Shown.h"

#include "Dispatch/Dispatch.h"
#include "Names/RelayoutNames.h"
#include "Platform/CommitClock.h"
#include "Platform/DisplayOptions.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>

namespace corvane {

namespace {

// A cell shrinks when its old art box is wider than its new one by more than this factor.
constexpr double shrinking = 1.001;

cg::Rect moved(const cg::Rect& r, cg::Point by)
{
    return {r.minX() + by.x, r.minY() + by.y, r.width(), r.height()};
}

cg::Point plus(cg::Point a, cg::Point b)
{
    return {a.x + b.x, a.y + b.y};
}

// From a transform onto the old box back to the layer's own place.
std::shared_ptr<ca::BasicAnimation> flight(const ca::Transform3D& from)
{
    auto animation = ca::BasicAnimation::make("transform");
    animation->setFromValue(ns::Any::of(from));
    animation->setToValue(ns::Any::of(ca::Transform3D::identity()));
    animation->setDuration(RelayoutNames::duration);
    animation->setTimingFunction(ca::MediaTimingFunction::easeInEaseOut());
    animation->setFillMode(ca::FillMode::backwards);
    return animation;
}

} // namespace

void LaunchpadCellsView::prepareRelayout()
{
    dispatch::assertMain();
    relayoutNext = grid.has_value() && !made.empty();
}

std::optional<RelayoutCapture> LaunchpadCellsView::relayout(const LaunchpadLayout& newGrid)
{
    dispatch::assertMain();
    namesRideFrom.reset();
    if (DisplayOptions::currentReduceMotion())
        return std::nullopt;

    std::vector<std::shared_ptr<LaunchpadCell>> captured;
    if (grid) {
        const auto range = grid->range(page, long(contents.size()));
        for (const auto& [key, cell] : made)
            if (cell->slot >= range.lowerBound && cell->slot < range.upperBound)
                captured.push_back(cell);
    }
    const bool oldLarge = grid && grid->largeIcons;
    const bool namesGo = newGrid.largeIcons && !oldLarge;
    const bool namesStay = newGrid.largeIcons == oldLarge;
    const bool namesReturn = !newGrid.largeIcons && oldLarge;

    RelayoutCapture capture;
    std::optional<float> fading;
    {
        ca::ActionsOff off;
        relayoutFlight = RelayoutFlight::next();
        fading = RelayoutNames::removeFading(*strip_);
        for (const auto& cell : captured) {
            if (!cell->art)
                continue;
            const auto art = cell->art->layer();
            if (!art)
                continue;
            const cg::Point root = shown(cell->root)->position();
            const auto drawn = shown(art);
            const ca::Transform3D& t = drawn->transform();
            const cg::Size size = drawn->bounds().size;
            const cg::Point a = drawn->anchorPoint(), p = drawn->position();
            const double w = size.width * t.m11, h = size.height * t.m22;
            RelayoutSnapshot snapshot;
            snapshot.box = {root.x + p.x + t.m41 - a.x * w, root.y + p.y + t.m42 - a.y * h, w, h};
            snapshot.picture = cell->picture();
            snapshot.hadGlass = cell->glass != nullptr;
            if (cell->badge) {
                const auto& picture = cell->badgeStandIn ? cell->badgeStandIn : cell->badgePicture;
                if (auto box = cell->badgeInkFrame(shown(cell->badge)->transform()); box && picture)
                    snapshot.badge = RelayoutSnapshot::Badge{moved(*box, root), picture};
            }
            relayoutFlight.boxes[cell->key] = snapshot.box;
            if (!snapshot.picture.isEmpty())
                relayoutFlight.pictures[cell->key] = snapshot.picture;
            capture.cells[cell->key] = std::move(snapshot);

            if (namesStay && (cell->name || cell->dot)) {
                NameSpots spots;
                if (cell->name)
                    spots.name = plus(root, shown(cell->name)->position());
                if (cell->dot)
                    spots.dot = plus(root, shown(cell->dot)->position());
                relayoutFlight.spots[cell->key] = spots;
            }
            if (namesGo) {
                for (auto& name : cell->takeName()) {
                    RelayoutNames::fadeOut(name, *strip_, plus(root, name->position()));
                    capture.names[cell->key].push_back(std::move(name));
                }
            }
        }
    }

    // Names attached later join the flight from its commit on, not from when they come.
    const std::weak_ptr<LaunchpadCellsView> weak = std::static_pointer_cast<LaunchpadCellsView>(self());
    if (!relayoutFlight.spots.empty()) {
        namesRideFrom = 0;
        CommitClock::afterCommit([weak, id = relayoutFlight.id](double time, bool) {
            auto view = weak.lock();
            if (view && view->relayoutFlight.id == id && view->namesRideFrom == 0.0)
                view->namesRideFrom = time;
        });
    }
    if (namesReturn) {
        namesFadeFrom = 0;
        namesFadeOpacity = fading.value_or(0);
        CommitClock::afterCommit([weak](double time, bool) {
            auto view = weak.lock();
            if (view && view->namesFadeFrom == 0.0)
                view->namesFadeFrom = time;
        });
    }
    return capture;
}

void LaunchpadCellsView::flyRelayout(const RelayoutCapture& capture)
{
    dispatch::assertMain();
    const double now = ca::currentMediaTime();
    const double end = now + RelayoutNames::duration;
    if (onMoves)
        onMoves(RelayoutNames::duration);
    {
        // One transaction, so every part of the flight begins together.
        ca::ActionsOff off;
        for (const auto& [key, cell] : made) {
            const auto snapshot = capture.cells.find(key);
            if (snapshot == capture.cells.end() || !cell->art)
                continue;
            const auto art = cell->art->layer();
            if (!art)
                continue;
            const cg::Point root = cell->root->position();
            const cg::Rect box = moved(art->frame(), root);
            if (box.width() == 0)
                continue;
            const cg::Rect& old = snapshot->second.box;
            const bool shrinks = old.width() / box.width() > shrinking;
            if (shrinks)
                holdPictures(key, end);

            // A smaller cell keeps its larger old picture for the flight; a larger one shows its
            // new picture at once when it has one.
            const ns::Any& picture = snapshot->second.picture;
            const bool hasNew = !cell->picture().isEmpty();
            if (!picture.isEmpty() && (!hasNew || shrinks))
                if (!(snapshot->second.hadGlass && !cell->glass && freshGlass(cell, picture)))
                    cell->setPicture(picture);

            if (auto taken = capture.names.find(key); taken != capture.names.end())
                for (const auto& name : taken->second)
                    RelayoutNames::follow(*name, {box.midX() - old.midX(), box.maxY() - old.maxY()});
            rideNames(*cell, 0);

            // The art may have been replaced by fresh glass.
            const auto flown = cell->art ? cell->art->layer() : nullptr;
            if (flown)
                flown->add(flight(fitTransform(*flown, moved(old, {-root.x, -root.y}))), RelayoutNames::key);

            if (cell->badge && snapshot->second.badge) {
                if (shrinks)
                    cell->standInBadge(snapshot->second.badge->picture);
                flyBadge(cell->badge, *cell, snapshot->second.badge->box);
            }
            cell->movesUntil = std::max(cell->movesUntil, end);
        }
    }
    if (relayoutFlight.holds.empty())
        return;
    // A newer flight has another number, so this end does nothing for it.
    const std::weak_ptr<LaunchpadCellsView> weak = std::static_pointer_cast<LaunchpadCellsView>(self());
    dispatch::main().asyncAfter(RelayoutNames::duration, [weak, id = relayoutFlight.id] {
        auto view = weak.lock();
        if (view && view->relayoutFlight.id == id)
            view->endRelayoutFlight();
    });
}

ca::Transform3D LaunchpadCellsView::fitTransform(const ca::Layer& layer, const cg::Rect& rect)
{
    const cg::Rect b = layer.bounds();
    if (!(b.width() > 0) || !(b.height() > 0))
        return ca::Transform3D::identity();
    const cg::Point a = layer.anchorPoint(), p = layer.position();
    ca::Transform3D t = ca::Transform3D::makeScale(rect.width() / b.width(), rect.height() / b.height(), 1);
    t.m41 = rect.minX() + a.x * rect.width() - p.x;
    t.m42 = rect.minY() + a.y * rect.height() - p.y;
    return t;
}

void LaunchpadCellsView::flyBadge(const std::shared_ptr<ca::Layer>& badge, const LaunchpadCell& cell, const cg::Rect& from)
{
    const auto now = cell.badgeInkFrame(ca::Transform3D::identity());
    if (!now || !(now->width() > 0) || !(now->height() > 0))
        return;
    const cg::Point root = cell.root->position();
    const cg::Rect old = moved(from, {-root.x, -root.y});
    const double sx = old.width() / now->width(), sy = old.height() / now->height();
    // The frame that puts the capsule onto its old box.
    const cg::Rect frame = badge->frame();
    const cg::Rect target{old.minX() - sx * (now->minX() - frame.minX()), old.minY() - sy * (now->minY() - frame.minY()),
                          sx * frame.width(), sy * frame.height()};
    badge->add(flight(fitTransform(*badge, target)), RelayoutNames::key);
}

void LaunchpadCellsView::endRelayoutFlight()
{
    dispatch::assertMain();
    const auto holds = std::exchange(relayoutFlight.holds, {});
    const auto waiting = std::exchange(relayoutFlight.waiting, {});
    ca::ActionsOff off;
    for (const auto& [key, until] : holds) {
        const auto cell = made.find(key);
        if (cell == made.end())
            continue;
        const auto& c = cell->second;
        if (c->badge && c->badgePicture && c->badgeStandIn)
            c->setBadge(c->badgePicture, c->badgeFrame);
    }
    for (const auto& key : waiting) {
        const auto cell = made.find(key);
        if (cell == made.end())
            continue;
        const Content* slotContent = content(cell->second->slot);
        if (!slotContent)
            continue;
        if (const auto* app = slotContent->asApp()) {
            refreshGlass(app->url, cell->second);
        } else if (cell->second->art && cell->second->art->faceLayer()) {
            auto image = faceImage(slotContent->asFolder()->id);
            cell->second->setPicture(image ? ns::Any::of(image) : ns::Any());
        }
    }
}

} // namespace corvane
