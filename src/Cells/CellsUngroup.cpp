// Ungrouping a folder on the current page: the folder cell shrinks a little about its plate and
// fades away while each of its apps that now has a cell on the page springs out of its mini
// place to its own slot, and their names fade in on one shared timeline.

#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Dispatch.h"
#include "Icons/IconPlacement.h"
#include "Platform/DisplayOptions.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/SpringAnimation.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <numbers>

namespace corvane {

namespace {

// One key serves the shrink, the spring and the name fade. Adding an animation under a key the
// layer already uses replaces the old one, so a second ungroup does not stack on the first.
constexpr const char* ungroupKey = "corvane.ungroup";
constexpr double dissolveFor = 0.34;
// Delay and fade add up to 0.34 s, so the fade ends together with the shrink. The cell is taken
// away at 0.39 s, a little after both.
constexpr double dissolveFadeDelay = 0.08;
constexpr double dissolveFadeFor = 0.26;
constexpr double dissolveLeaves = 0.39;
// With the pivot at x = 60 the target also shifts by 0.1 * 60 = 6, and 0.9 * 60 + 6 puts the pivot
// back at 60, so the plate's centre stays still.
constexpr double dissolveScale = 0.9;
// Names of sprung apps fade in over this, and the host hears of at least this much motion.
constexpr double namesFor = 0.34;

} // namespace

// Records where the folder's apps start from, and so has to run while the folder is still in
// contents and has its cell. Each early return leaves ungroupNext empty, which means there is no
// start to spread from: with reduced motion, without a grid or placement, or for a folder that is
// not on the current page.
void LaunchpadCellsView::prepareUngroup(const std::string& folder, double response)
{
    dispatch::assertMain();
    ungroupNext.reset();
    if (DisplayOptions::currentReduceMotion() || !grid || !placement)
        return;
    const auto found = made.find(folder);
    if (found == made.end())
        return;
    const auto cell = found->second;
    const auto range = grid->range(page, long(contents.size()));
    if (cell->slot < range.lowerBound || cell->slot >= range.upperBound)
        return;
    const Content* held = content(cell->slot);
    const LaunchpadFolder* shown = held ? held->asFolder() : nullptr;
    const auto frame = slotFrame(cell->slot);
    if (!shown || !frame)
        return;

    const cg::Rect box = iconBox(*frame);
    const FolderFacePlacement& fp = *placement;
    // The plate is centred in the icon box, and pixels become points through the scale. A box of
    // 160 pixels and a plate of 128 at scale 2 leave an inset of 8 points.
    const double inset = double((fp.boxPixels - fp.platePixels) / 2) / fp.scale;
    const double side = double(fp.platePixels) / fp.scale;
    const cg::Rect plate{box.minX() + inset, box.minY() + inset, side, side};
    const auto presented = cell->root->presentation();
    // The position on screen is taken where there is one, so a folder cell still in motion
    // releases its apps from where it is seen.
    const cg::Point p = (presented ? *presented : *cell->root).position();
    const double mini = double(fp.miniPixels) / fp.scale;

    std::map<std::string, cg::Rect> minis;
    for (std::size_t n = 0; n < shown->apps.size(); ++n) {
        // Apps past the face's nine come out of a mini-sized square at the plate's centre.
        const cg::Rect r = n < std::size_t(FolderFacePlacement::count)
                               ? fp.miniRect(long(n)).offsetBy(plate.minX(), plate.minY())
                               : cg::Rect{plate.midX() - mini / 2, plate.midY() - mini / 2, mini, mini};
        // Adding the root's position turns the rectangle from cell coordinates into strip
        // coordinates, where the app cells' own positions lie.
        minis[shown->apps[n].path()] = r.offsetBy(p.x, p.y);
    }
    ungroupNext = UngroupStart{folder, cell->slot, {shown->name, false}, {plate.midX(), plate.midY()}, std::move(minis),
                               response};
}

// Takes the name layer off the cell before it shrinks and returns it, so that spreadUngroup can
// roll it into an app's name instead of letting it fade with the folder. The cell stays in leaving
// until finishLeaving is called for it.
std::shared_ptr<ca::Layer> LaunchpadCellsView::dissolve(const std::shared_ptr<LaunchpadCell>& cell, cg::Point pivot)
{
    auto name = cell->name;
    cell->takeName();
    cell->clearDecorations();
    cell->setPicture({});
    if (cell->art)
        if (const auto* face = cell->art->faceLayer())
            (*face)->setGlassMinis(std::nullopt);

    // The root's anchor is its top-left corner: scaling about the pivot moves it by 0.1 of it.
    const ca::Transform3D target = ca::Transform3D::makeScale(dissolveScale, dissolveScale, 1)
                                       .concat(ca::Transform3D::makeTranslation((1 - dissolveScale) * pivot.x,
                                                                                (1 - dissolveScale) * pivot.y));
    // Both animations start from the values on screen, so a cell caught in the middle of another
    // animation does not jump. They are read before those animations are removed.
    const auto presented = cell->root->presentation();
    const ca::Layer& shown = presented ? *presented : *cell->root;
    const ca::Transform3D fromTransform = shown.transform();
    const double fromOpacity = shown.opacity();
    cell->root->removeAnimation("reflow.fade");
    cell->root->removeAnimation("reflow.grow");
    // The layer itself gets the final values and the animations only cover the way there. When
    // they end and are removed, the cell stays small and invisible until it leaves.
    cell->root->setTransform(target);
    cell->root->setOpacity(0);

    auto shrink = ca::BasicAnimation::make("transform");
    shrink->setFromValue(ns::Any::of(fromTransform));
    shrink->setToValue(ns::Any::of(target));
    shrink->setDuration(dissolveFor);
    shrink->setTimingFunction(ca::MediaTimingFunction::easeOut());
    shrink->setFillMode(ca::FillMode::backwards);
    cell->root->add(shrink, ungroupKey);

    auto fade = ca::BasicAnimation::make("opacity");
    fade->setFromValue(ns::Any(fromOpacity));
    fade->setToValue(ns::Any(0.0));
    fade->setBeginTime(cell->root->localTime() + dissolveFadeDelay);
    fade->setDuration(dissolveFadeFor);
    // Until the delayed fade begins, this fill holds the starting opacity. Without it the layer
    // would show its own opacity of 0 for the first 0.08 s and the folder would vanish at once.
    fade->setFillMode(ca::FillMode::backwards);
    fade->setTimingFunction(ca::MediaTimingFunction::easeOut());
    cell->root->add(fade, "reflow.fade");

    leaving[cell.get()] = cell;
    const std::weak_ptr<LaunchpadCellsView> weak = std::static_pointer_cast<LaunchpadCellsView>(self());
    // The block holds the cell strongly and the view weakly: the cell lasts until its time is up,
    // and the view may go earlier.
    dispatch::main().asyncAfter(dissolveLeaves, [weak, cell] {
        if (auto view = weak.lock())
            view->finishLeaving(cell);
    });
    return name;
}

// Only apps with a cell and art on the current page spring out; the others are left alone. The
// cells already stand at their slots, so each spring runs from the mini's place to no transform at
// all.
void LaunchpadCellsView::spreadUngroup(const UngroupStart& start, const std::shared_ptr<ca::Layer>& name)
{
    const double now = ca::currentMediaTime();
    // With mass 1, a stiffness of omega squared and a damping of 2 * omega make the spring
    // critically damped: it comes to rest without overshooting. The floor of 0.01 keeps a zero
    // response from dividing by zero.
    const double omega = 2 * std::numbers::pi / std::max(start.response, 0.01);
    // After 9.3 / omega such a spring has less than 0.1 percent of its way left, so stopping there
    // cannot be seen. A response of 0.4 s gives about 0.59 s.
    const double d = 9.3 / omega;
    std::optional<LaunchpadLayout::Range> range;
    if (grid)
        range = grid->range(page, long(contents.size()));

    std::set<std::string> sprung;
    {
        ca::ActionsOff off;
        for (const auto& [key, mini] : start.minis) {
            const auto found = made.find(key);
            if (!range || found == made.end())
                continue;
            const auto& cell = found->second;
            if (cell->slot < range->lowerBound || cell->slot >= range->upperBound || !cell->art)
                continue;
            const auto art = cell->art->layer();
            if (!art)
                continue;
            cell->root->removeAnimation("reflow.fade");
            cell->root->removeAnimation("reflow.grow");
            cell->root->setOpacity(1);
            auto spring = ca::SpringAnimation::make("transform");
            spring->setMass(1);
            spring->setStiffness(omega * omega);
            spring->setDamping(2 * omega);
            spring->setInitialVelocity(0);
            spring->setDuration(d);
            spring->setTimingFunction(ca::MediaTimingFunction::linear());
            spring->setFromValue(ns::Any::of(ungroupTransform(art->frame(), cell->root->position(), mini)));
            spring->setToValue(ns::Any::of(ca::Transform3D::identity()));
            spring->setFillMode(ca::FillMode::backwards);
            cell->root->add(spring, ungroupKey);
            // Taking the later time means a longer motion already under way is not cut short.
            cell->movesUntil = std::max(cell->movesUntil, now + d);
            sprung.insert(key);
        }

        if (sprung.empty()) {
            ungroupNames.reset();
        } else {
            if (onMoves)
                onMoves(std::max(d, namesFor));
            ungroupNames = UngroupNames{now, namesFor, sprung};
        }
        // Names already on their cells start fading here. Those still being drawn join through
        // showNames, which calls the same method while ungroupNames is set.
        for (const auto& key : sprung)
            fadeUngroupName(*made.at(key));

        // The folder's name rolls into the name of the app that sprang into its slot; an app
        // that merely slid there keeps its own.
        if (name)
            if (const Content* held = content(start.slot); held && sprung.count(held->key()))
                if (const auto cell = made.find(held->key()); cell != made.end())
                    rollName(cell->second, name, start.name);
    }
    counts.flown = long(sprung.size());
}

// Does nothing for cells that did not spring. The first call after the timeline has run out drops
// it, so later names appear at full opacity straight away.
void LaunchpadCellsView::fadeUngroupName(LaunchpadCell& cell)
{
    if (!ungroupNames)
        return;
    if (ca::currentMediaTime() >= ungroupNames->start + ungroupNames->duration) {
        ungroupNames.reset();
        return;
    }
    if (!ungroupNames->keys.count(cell.key))
        return;
    for (const auto& layer : {cell.name, cell.dot}) {
        if (!layer)
            continue;
        layer->setOpacity(1);
        auto fade = ca::BasicAnimation::make("opacity");
        fade->setFromValue(ns::Any(0.0));
        fade->setToValue(ns::Any(1.0));
        // On the spread's own timeline: a name that lands late joins the fade where it stands.
        fade->setBeginTime(layer->convertTime(ungroupNames->start, nullptr));
        fade->setFillMode(ca::FillMode::backwards);
        fade->setDuration(ungroupNames->duration);
        fade->setTimingFunction(ca::MediaTimingFunction::easeIn());
        layer->add(fade, ungroupKey);
    }
}

ca::Transform3D LaunchpadCellsView::ungroupTransform(const cg::Rect& art, cg::Point position, const cg::Rect& mini)
{
    const double k = art.width() > 0 ? mini.width() / art.width() : 1;
    return ca::Transform3D::makeScale(k, k, 1).concat(ca::Transform3D::makeTranslation(
        mini.midX() - position.x - k * art.midX(), mini.midY() - position.y - k * art.midY()));
}

} // namespace corvane
