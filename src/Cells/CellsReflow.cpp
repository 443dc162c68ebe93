// New slot contents on built pages: cells whose key stays slide to their new slots on the grid's
// spring, cells whose key is gone shrink and fade out, cells for new keys grow in, and only the
// pages whose names changed draw them again. Nothing is rebuilt for a key that stays.

#include "Cells/CellReflow.h"
#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Clock.h"
#include "Dispatch/Dispatch.h"
#include "Icons/IconPlacement.h"
#include "Platform/DisplayOptions.h"
#include "Platform/Tuning.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/KeyframeAnimation.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/SpringAnimation.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane {

namespace {

constexpr const char* slidePrefix = "reflow.slide.";
constexpr const char* growKey = "reflow.grow";
constexpr const char* fadeKey = "reflow.fade";
// Reduce motion keeps fades, never shorter than this.
constexpr double calmFade = 0.2;

double shrinkTo()
{
    static const Tuning::Kept value("reflowShrinkTo", 0.3, {0, 1});
    return value.get();
}

double shrinkDuration()
{
    static const Tuning::Kept value("reflowShrinkDuration", 0.25, {0.05, 2});
    return value.get();
}

double shrinkFade()
{
    static const Tuning::Kept value("reflowShrinkFade", 0.15, {0, 2});
    return value.get();
}

CellReflow::Keys keysOf(const std::vector<std::optional<LaunchpadCellsView::Content>>& contents)
{
    CellReflow::Keys keys;
    keys.reserve(contents.size());
    for (const auto& content : contents)
        keys.push_back(content ? std::optional<std::string>(content->key()) : std::nullopt);
    return keys;
}

// The name a slot shows and whether it carries the new-app dot; empty slots show none.
bool sameName(const std::optional<LaunchpadCellsView::Content>& a, const std::optional<LaunchpadCellsView::Content>& b)
{
    if (!a || !b)
        return !a && !b;
    const auto* appA = a->asApp();
    const auto* appB = b->asApp();
    const std::string& nameA = appA ? appA->name : a->asFolder()->name;
    const std::string& nameB = appB ? appB->name : b->asFolder()->name;
    return nameA == nameB && (appA && appA->isNew) == (appB && appB->isNew);
}

// Whether a page reads the same in both lists, compared in place.
bool sameNamesOn(const std::vector<std::optional<LaunchpadCellsView::Content>>& old,
                 const std::vector<std::optional<LaunchpadCellsView::Content>>& now, const LaunchpadLayout& grid,
                 long page)
{
    const auto was = grid.range(page, long(old.size()));
    const auto is = grid.range(page, long(now.size()));
    if (was.upperBound - was.lowerBound != is.upperBound - is.lowerBound)
        return false;
    for (long s = 0; s < is.upperBound - is.lowerBound; ++s)
        if (!sameName(old[std::size_t(was.lowerBound + s)], now[std::size_t(is.lowerBound + s)]))
            return false;
    return true;
}

// Scales by `k` about `centre`, in the layer's own coordinates (the cell root's anchor is its
// top-left corner, so these are the root's bounds coordinates).
ca::Transform3D scaleAbout(cg::Point centre, double k)
{
    return ca::Transform3D::makeTranslation(-centre.x, -centre.y)
        .concat(ca::Transform3D::makeScale(k, k, 1))
        .concat(ca::Transform3D::makeTranslation(centre.x, centre.y));
}

cg::Point artCentre(const LaunchpadCell& cell)
{
    if (cell.art)
        if (const auto layer = cell.art->layer()) {
            const cg::Rect f = layer->frame();
            return {f.midX(), f.midY()};
        }
    const cg::Rect b = cell.root->bounds();
    return {b.midX(), b.midY()};
}

// What the layer shows now; a layer without animations shows its model values, so no
// presentation copy is made for it.
const ca::Layer& shown(const ca::Layer& layer, std::shared_ptr<ca::Layer>& keep)
{
    if (layer.animationKeys().empty())
        return layer;
    keep = layer.presentation();
    return keep ? *keep : layer;
}

} // namespace

void LaunchpadCellsView::applyReflow(const std::vector<std::optional<Content>>& old, bool animated)
{
    const std::uint64_t start = dispatch::uptimeNanoseconds();
    const CellReflow::Diff diff = CellReflow::diff(keysOf(old), keysOf(contents));

    std::optional<UngroupStart> ungroup;
    if (animated && ungroupNext && diff.departed.count(ungroupNext->folder))
        ungroup = std::move(ungroupNext);
    ungroupNext.reset();

    std::optional<FolderMade> folderMade;
    if (animated && folderMadeNext && diff.departed.count(folderMadeNext->target) &&
        diff.arrived.count(folderMadeNext->folder))
        folderMade = std::move(folderMadeNext);
    else if (folderMadeNext && folderMadeNext->glow)
        folderMadeNext->glow->remove();
    folderMadeNext.reset();

    std::vector<std::string> rolling;
    for (const auto& [key, layer] : rolls)
        rolling.push_back(key);
    for (const auto& key : rolling)
        stopNameRoll(key);

    counts.flown = 0;
    generation += 1;
    const long pages = grid ? std::max(1L, (long(contents.size()) + perPage() - 1) / perPage()) : 1;
    counts.pages = pages;

    long moved = 0, departed = 0;
    std::shared_ptr<ca::Layer> ungroupName;
    std::optional<FolderMadeArt> folderArt;
    {
        ca::ActionsOff off;
        for (const auto& [key, slot] : diff.departed) {
            const auto found = made.find(key);
            if (found == made.end())
                continue;
            const auto cell = found->second;
            made.erase(found);
            if (pressedKey == key)
                setPressedKey(std::nullopt);
            departed += 1;
            if (ungroup && key == ungroup->folder) {
                ungroupName = dissolve(cell, ungroup->pivot);
                continue;
            }
            if (folderMade && key == folderMade->target) {
                folderArt = folderMadeArt(*folderMade, cell);
                if (folderArt)
                    continue;
            }
            depart(cell, animated);
        }

        for (const auto& move : diff.moves) {
            const auto found = made.find(move.key);
            if (found == made.end())
                continue;
            found->second->slot = move.to;
            moveToSlot(found->second, animated);
            moved += 1;
        }

        if (grid) {
            // A cell built for an arriving key has no name sprite yet, so its page draws again
            // even when it reads the same.
            std::set<long> arrivals;
            for (const auto& [key, slot] : diff.arrived)
                arrivals.insert(slot / perPage());
            for (const auto& [p, record] : held) {
                if (!arrivals.count(p) && sameNamesOn(old, contents, *grid, p))
                    continue;
                record->hasNames = false;
                names->pending.erase(p);
            }
        }
        std::erase_if(held, [&](const auto& entry) { return grid ? entry.first >= pages : entry.first != 0; });

        refreshChangedFolders(old);
    }

    fillPages(animated);

    if (ungroup)
        spreadUngroup(*ungroup, ungroupName);
    if (folderMade && folderArt)
        makeFolder(*folderMade, *folderArt);

    counts.reflows += 1;
    counts.moved = moved;
    counts.departed = departed;
    counts.arrived = long(std::count_if(diff.arrived.begin(), diff.arrived.end(),
                                        [&](const auto& entry) { return made.count(entry.first) > 0; }));
    counts.reflowMs = double(dispatch::uptimeNanoseconds() - start) / 1e6;

    const bool anything = moved > 0 || departed > 0 || counts.arrived > 0 || ungroup || folderMade;
    if (animated && anything && CellReflow::duration() > 0 && onMoves)
        onMoves(CellReflow::duration());
}

void LaunchpadCellsView::moveToSlot(const std::shared_ptr<LaunchpadCell>& cell, bool animated)
{
    const auto frame = slotFrame(cell->slot);
    if (!frame)
        return;
    const cg::Rect box = iconBox(*frame);
    if (cell->art) {
        if (const auto* face = cell->art->faceLayer()) {
            if (placement) {
                (*face)->place(box, *placement, scale);
                (*face)->setGlassGroup(glassGroup(cell->slot));
            }
        } else if (cell->glass) {
            cell->glass->place(box, scale);
            cell->glass->regroup(glassGroup(cell->slot));
        } else if (const auto layer = cell->art->layer(); layer && layer->frame() != box) {
            layer->setFrame(box);
        }
    }
    applyBadge(cell, box);
    if (cell->plate)
        placeSelection(*cell);
    if (cell->isPinned)
        return;

    const cg::Point was = cell->root->position();
    cell->root->setPosition(frame->origin);
    if (!animated) {
        stopSlides(*cell);
        return;
    }
    if (was == frame->origin)
        return;
    // One spring serves every slide: adding an animation copies it, so only its start changes.
    static const std::shared_ptr<ca::SpringAnimation> slide = [] {
        auto spring = CellReflow::spring("position", ns::Any::of(cg::Point{0, 0}), ns::Any::of(cg::Point{0, 0}));
        spring->setAdditive(true);
        return spring;
    }();
    slide->setFromValue(ns::Any::of(cg::Point{was.x - frame->origin.x, was.y - frame->origin.y}));
    cell->root->add(slide, slidePrefix + std::to_string(++slides));
    cell->movesUntil = ca::currentMediaTime() + CellReflow::duration();
}

void LaunchpadCellsView::stopSlides(LaunchpadCell& cell)
{
    for (const auto& key : cell.root->animationKeys())
        if (key.starts_with(slidePrefix))
            cell.root->removeAnimation(key);
}

void LaunchpadCellsView::depart(const std::shared_ptr<LaunchpadCell>& cell, bool animated)
{
    if (!animated) {
        cell->root->removeFromSuperlayer();
        return;
    }
    // Only the flat art shrinks: plate, band and glass would not scale with it.
    cell->clearDecorations();
    const bool calm = DisplayOptions::currentReduceMotion();
    const double d = std::max(shrinkDuration(), 0.01);
    const double duration = calm ? calmFade : d;

    std::shared_ptr<ca::Layer> keep;
    const ca::Layer& now = shown(*cell->root, keep);
    const double o = now.opacity();
    const double k = calm ? 0 : std::max(0.0, 1 - shrinkFade() / d);
    auto fade = ca::KeyframeAnimation::make("opacity");
    fade->setValues({ns::Any(o), ns::Any(o), ns::Any(0.0)});
    fade->setKeyTimes({0, k, 1});
    fade->setTimingFunctions({ca::MediaTimingFunction::linear(), ca::MediaTimingFunction::easeIn()});
    fade->setDuration(duration);
    fade->setFillMode(ca::FillMode::backwards);
    const ca::Transform3D shownTransform = now.transform();
    cell->root->removeAnimation(growKey);
    cell->root->setOpacity(0);
    cell->root->add(fade, fadeKey);

    if (!calm) {
        const ca::Transform3D target = scaleAbout(artCentre(*cell), shrinkTo());
        auto shrink = ca::BasicAnimation::make("transform");
        shrink->setFromValue(ns::Any::of(shownTransform));
        shrink->setToValue(ns::Any::of(target));
        shrink->setDuration(duration);
        shrink->setTimingFunction(ca::MediaTimingFunction::easeInEaseOut());
        shrink->setFillMode(ca::FillMode::backwards);
        cell->root->setTransform(target);
        cell->root->add(shrink, growKey);
    }

    leaving[cell.get()] = cell;
    const std::weak_ptr<LaunchpadCellsView> weak = std::static_pointer_cast<LaunchpadCellsView>(self());
    dispatch::main().asyncAfter(duration, [weak, cell] {
        if (auto view = weak.lock())
            view->finishLeaving(cell);
    });
}

void LaunchpadCellsView::finishLeaving(const std::shared_ptr<LaunchpadCell>& cell)
{
    const auto found = leaving.find(cell.get());
    if (found == leaving.end() || found->second != cell)
        return;
    leaving.erase(found);
    {
        ca::ActionsOff off;
        cell->root->removeFromSuperlayer();
    }
    recount();
}

void LaunchpadCellsView::arrive(const std::shared_ptr<LaunchpadCell>& cell)
{
    // A cell growing in shares the hand-off's grow.
    const HandOffGrow g = handOffGrow();
    const bool calm = DisplayOptions::currentReduceMotion();
    const double now = ca::currentMediaTime();
    double longest = 0;

    const double fadeFor = calm && g.fade <= calmFade ? calmFade : g.fade;
    cell->root->setOpacity(1);
    if (fadeFor > 0) {
        auto fade = ca::BasicAnimation::make("opacity");
        fade->setFromValue(ns::Any(0.0));
        fade->setToValue(ns::Any(1.0));
        fade->setTimingFunction(ca::MediaTimingFunction::easeOut());
        fade->setFillMode(ca::FillMode::backwards);
        fade->setDuration(fadeFor);
        cell->root->add(fade, fadeKey);
        longest = fadeFor;
    }

    if (!calm) {
        const double omega = 2 * std::numbers::pi / g.response;
        auto spring = ca::SpringAnimation::make("transform");
        spring->setMass(1);
        spring->setStiffness(omega * omega);
        spring->setDamping(4 * std::numbers::pi * g.damping / g.response);
        spring->setFromValue(ns::Any::of(scaleAbout(artCentre(*cell), g.from)));
        spring->setToValue(ns::Any::of(cell->root->transform()));
        spring->setDuration(spring->settlingDuration());
        spring->setFillMode(ca::FillMode::backwards);
        cell->root->add(spring, growKey);
        longest = std::max(longest, spring->settlingDuration());
    }
    cell->movesUntil = std::max(cell->movesUntil, now + longest);
}

void LaunchpadCellsView::refreshChangedFolders(const std::vector<std::optional<Content>>& old)
{
    if (!placement)
        return;
    std::map<std::string, const LaunchpadFolder*> before;
    for (const auto& content : old)
        if (content)
            if (const auto* folder = content->asFolder())
                before[folder->id] = folder;

    for (const auto& [key, cell] : made) {
        if (!cell->art)
            continue;
        const auto* face = cell->art->faceLayer();
        if (!face || (*face)->isSliding())
            continue;
        const Content* now = content(cell->slot);
        const LaunchpadFolder* folder = now ? now->asFolder() : nullptr;
        if (!folder)
            continue;
        const auto was = before.find(folder->id);
        if (was == before.end() || was->second->apps == folder->apps)
            continue;
        std::optional<FolderFaceLayer::Layers> minis;
        if (glassMinis_ && (*face)->glass())
            minis = glassMinis(miniApps(*folder), folder->id, *placement);
        (*face)->setGlassMinis(std::move(minis));
        prepareFace(*face, *folder, *placement);
    }
}

std::optional<LaunchpadCellsView::AppIcon> LaunchpadCellsView::appIcon(long slot) const
{
    const Content* held = content(slot);
    const Content::App* app = held ? held->asApp() : nullptr;
    if (!app)
        return std::nullopt;
    const auto cell = made.find(held->key());
    if (cell == made.end() || cell->second->slot != slot)
        return std::nullopt;
    ns::Any shownPicture = picture(app->url);
    if (shownPicture.isEmpty() || shownPicture.isNull())
        return std::nullopt;
    const auto frame = slotFrame(slot);
    if (!frame)
        return std::nullopt;
    std::shared_ptr<ca::Layer> keepRoot, keepStrip;
    const cg::Point at = shown(*cell->second->root, keepRoot).position();
    const cg::Point strip = shown(*strip_, keepStrip).bounds().origin;
    const cg::Rect box = iconBox(*frame);
    return AppIcon{std::move(shownPicture), box.offsetBy(at.x - strip.x, at.y - strip.y)};
}

} // namespace corvane
