// New slot contents on built pages: cells whose key stays slide to their new slots on the grid's
// spring, cells whose key is gone shrink and fade out, cells for new keys grow in, and only the
// pages whose names changed draw them again. Nothing is rebuilt for a key that stays.

#include "Cells/CellReflow.h"
#include "Cells/LaunchpadCellsView.h"
#include "Cells/ScaleAbout.h"
#include "Cells/Shown.h"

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
#include <string_view>
#include <unordered_map>

namespace corvane {

namespace {

constexpr const char* slidePrefix = "reflow.slide.";
// Made once: every departure and arrival adds under these names.
const std::string growKey = "reflow.grow";
const std::string fadeKey = "reflow.fade";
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
bool sameNamesOn(const LaunchpadCellsView::ContentsEdit& edit,
                 const std::vector<std::optional<LaunchpadCellsView::Content>>& now, const LaunchpadLayout& grid,
                 long page)
{
    const auto was = grid.range(page, long(edit.oldSize(now)));
    const auto is = grid.range(page, long(now.size()));
    if (was.upperBound - was.lowerBound != is.upperBound - is.lowerBound)
        return false;
    for (long s = 0; s < is.upperBound - is.lowerBound; ++s)
        if (!sameName(edit.old(now, std::size_t(was.lowerBound + s)), now[std::size_t(is.lowerBound + s)]))
            return false;
    return true;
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

// What a reflow does to the built cells: the moves in ascending new slot, and the keys that
// arrive and depart with their slots.
struct Plan {
    std::vector<std::pair<long, std::shared_ptr<LaunchpadCell>>> moves; // new slot, cell
    std::unordered_map<std::string, long> arrived;                      // new slot
    std::unordered_map<std::string, long> departed;                     // old slot
};

} // namespace

// With one slot per key in both lists, a key outside the edited run keeps its place relative
// to the run: only the run's keys are looked up, and only built cells are asked where they go.
// Otherwise every key is compared the long way. `filled` are the slot ranges of the pages the
// filling builds, in the order it builds them.
static Plan planReflow(const LaunchpadCellsView::ContentsEdit& edit,
                       const std::vector<std::optional<LaunchpadCellsView::Content>>& now, bool unique,
                       const std::map<std::string, std::shared_ptr<LaunchpadCell>>& made,
                       const std::vector<std::pair<long, long>>& filled)
{
    Plan plan;
    const std::size_t oldSize = edit.oldSize(now);
    if (!unique || !edit.wasUnique) {
        CellReflow::Keys was, is;
        was.reserve(oldSize);
        for (std::size_t s = 0; s < oldSize; ++s) {
            const auto& c = edit.old(now, s);
            was.push_back(c ? std::optional<std::string>(c->key()) : std::nullopt);
        }
        is.reserve(now.size());
        for (const auto& c : now)
            is.push_back(c ? std::optional<std::string>(c->key()) : std::nullopt);
        CellReflow::Diff diff = CellReflow::diff(was, is);
        plan.arrived = std::move(diff.arrived);
        plan.departed = std::move(diff.departed);
        // A key has one cell however many slots hold it. The comparison counts a key at its
        // last old slot and moves it to each new slot, while the filling builds it where it
        // meets the key first, so its moves could leave the cell on another key's slot and that
        // slot's own cell beside it. Each kept cell goes where the filling would build it:
        // the key's first slot on the pages it builds, in their order, else its first slot.
        std::unordered_map<std::string_view, long> first;
        for (const auto& [lower, upper] : filled)
            for (long s = lower; s < upper; ++s)
                if (const auto& c = now[std::size_t(s)])
                    first.emplace(c->key(), s);
        for (std::size_t s = 0; s < now.size(); ++s)
            if (now[s])
                first.emplace(now[s]->key(), long(s));
        for (const auto& [key, cell] : made)
            if (const auto to = first.find(key); to != first.end() && to->second != cell->slot)
                plan.moves.emplace_back(to->second, cell);
        std::sort(plan.moves.begin(), plan.moves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return plan;
    }

    const long head = long(edit.head);
    const long removedEnd = head + long(edit.removed.size());
    const long shift = long(edit.added) - long(edit.removed.size());
    std::unordered_map<std::string_view, long> wasInRun, isInRun;
    for (long s = head; s < removedEnd; ++s)
        if (const auto& c = edit.removed[std::size_t(s - head)])
            wasInRun.emplace(c->key(), s);
    for (long s = head; s < head + long(edit.added); ++s)
        if (const auto& c = now[std::size_t(s)])
            isInRun.emplace(c->key(), s);
    for (const auto& [key, slot] : wasInRun)
        if (!isInRun.count(key))
            plan.departed.emplace(std::string(key), slot);
    for (const auto& [key, slot] : isInRun)
        if (!wasInRun.count(key))
            plan.arrived.emplace(std::string(key), slot);

    // The old slot outside the run holding the key: where the cell stands, else looked for.
    const auto oldSlotOf = [&](const LaunchpadCell& cell) -> std::optional<long> {
        const auto holds = [&](long s) {
            if (s < 0 || s >= long(oldSize) || (s >= head && s < removedEnd))
                return false;
            const auto& c = edit.old(now, std::size_t(s));
            return c && c->key() == cell.key;
        };
        if (holds(cell.slot))
            return cell.slot;
        for (long s = 0; s < long(oldSize); ++s)
            if (holds(s))
                return s;
        return std::nullopt;
    };
    for (const auto& [key, cell] : made) {
        long from = 0, to = 0;
        if (const auto was = wasInRun.find(key); was != wasInRun.end()) {
            const auto is = isInRun.find(key);
            if (is == isInRun.end())
                continue; // departs
            from = was->second;
            to = is->second;
        } else if (isInRun.count(key)) {
            continue; // arrives: not in the old list
        } else if (const auto slot = oldSlotOf(*cell)) {
            from = *slot;
            to = from < head ? from : from + shift;
        } else {
            continue; // in neither list
        }
        if (from != to)
            plan.moves.emplace_back(to, cell);
    }
    std::sort(plan.moves.begin(), plan.moves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return plan;
}

void LaunchpadCellsView::applyReflow(bool animated)
{
    const std::uint64_t start = dispatch::uptimeNanoseconds();
    std::vector<std::pair<long, long>> filled;
    if (grid && !(uniqueKeys_ && edit_.wasUnique))
        for (const long p : fillOrder(pageRange(pagesAround_))) {
            const auto range = grid->range(p, long(contents.size()));
            filled.emplace_back(range.lowerBound, range.upperBound);
        }
    Plan diff = planReflow(edit_, contents, uniqueKeys_, made, filled);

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
        endRoll(key);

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

        for (const auto& [to, cell] : diff.moves) {
            // A cell that went meanwhile (a departure that took another) stays gone.
            const auto found = made.find(cell->key);
            if (found == made.end() || found->second != cell)
                continue;
            cell->slot = to;
            moveToSlot(cell, animated);
            moved += 1;
        }

        if (grid) {
            // A cell built for an arriving key has no name sprite yet, so its page draws again
            // even when it reads the same.
            std::set<long> arrivals;
            for (const auto& [key, slot] : diff.arrived)
                arrivals.insert(slot / perPage());
            for (const auto& [p, record] : held) {
                if (!arrivals.count(p) && sameNamesOn(edit_, contents, *grid, p))
                    continue;
                record->hasNames = false;
                names->pending.erase(p);
            }
        }
        std::erase_if(held, [&](const auto& entry) { return grid ? entry.first >= pages : entry.first != 0; });

        refreshChangedFolders();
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
    std::string key = slidePrefix;
    key += std::to_string(++slides);
    cell->root->add(slide, std::move(key));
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
    // One fade and one shrink serve every departure: adding an animation copies it, so only
    // their values change here.
    static const std::shared_ptr<ca::KeyframeAnimation> fade = [] {
        auto made = ca::KeyframeAnimation::make("opacity");
        made->setTimingFunctions({ca::MediaTimingFunction::linear(), ca::MediaTimingFunction::easeIn()});
        made->setFillMode(ca::FillMode::backwards);
        return made;
    }();
    fade->setValues({ns::Any(o), ns::Any(o), ns::Any(0.0)});
    fade->setKeyTimes({0, k, 1});
    fade->setDuration(duration);
    const ca::Transform3D shownTransform = now.transform();
    cell->root->removeAnimation(growKey);
    cell->root->setOpacity(0);
    cell->root->add(fade, fadeKey);

    if (!calm) {
        static const std::shared_ptr<ca::BasicAnimation> shrink = [] {
            auto made = ca::BasicAnimation::make("transform");
            made->setTimingFunction(ca::MediaTimingFunction::easeInEaseOut());
            made->setFillMode(ca::FillMode::backwards);
            return made;
        }();
        const ca::Transform3D target = scaleAbout(artCentre(*cell), shrinkTo());
        shrink->setFromValue(ns::Any::of(shownTransform));
        shrink->setToValue(ns::Any::of(target));
        shrink->setDuration(duration);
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
        cell->root->add(std::move(fade), fadeKey);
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
        // The settling time is a search over the spring's motion, and every arrival grows on
        // the same spring: worked out again only when the tuning gives another.
        static struct {
            double stiffness = -1, damping = -1, settling = 0;
        } last;
        if (last.stiffness != spring->stiffness() || last.damping != spring->damping())
            last = {spring->stiffness(), spring->damping(), spring->settlingDuration()};
        const double settling = last.settling;
        spring->setDuration(settling);
        spring->setFillMode(ca::FillMode::backwards);
        cell->root->add(std::move(spring), growKey);
        longest = std::max(longest, settling);
    }
    cell->movesUntil = std::max(cell->movesUntil, now + longest);
}

void LaunchpadCellsView::refreshChangedFolders()
{
    if (!placement)
        return;
    // With one slot per key, a folder outside the edited run reads the same in both lists.
    std::map<std::string, const LaunchpadFolder*> before;
    const auto note = [&](const std::optional<Content>& content) {
        if (content)
            if (const auto* folder = content->asFolder())
                before[folder->id] = folder;
    };
    if (uniqueKeys_ && edit_.wasUnique)
        for (const auto& content : edit_.removed)
            note(content);
    else
        for (std::size_t s = 0; s < edit_.oldSize(contents); ++s)
            note(edit_.old(contents, s));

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
            minis = glassMinis(shownMinis(*folder), folder->id, *placement);
        (*face)->setGlassMinis(std::move(minis));
        applyHolds(*face, *folder, *placement);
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
