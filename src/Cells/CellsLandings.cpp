// Mini icons landing in folder faces. The face cache draws a new app into the face as soon as
// the folder changes, so while an icon flies to it the mini's place stays hidden (a hold) until
// it lands; work can wait for a face to show its current minis, at most one second.

#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Dispatch.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>

namespace corvane {

namespace {

// Three records work together here: flyingMinis names the hidden apps of each folder, arrivingArt
// keeps the layer flying to it, and whenDrawn queues work for faces not yet drawn. holdMini and
// landMini change the paths, and applyHolds turns them into place numbers, so it has to run again
// when a face or its shown minis change. afterFaceDrawn runs its work at once or queues it; a
// queued entry is moved out before it runs, so it runs once at most, either when ready or at the
// time limit.
constexpr double drawnLimit = 1.0;

// Takes the entries `pick` chooses out of `queue`, the rest keeping their order.
template <class Pick>
std::vector<LaunchpadCellsView::WhenDrawn> takeOut(std::vector<LaunchpadCellsView::WhenDrawn>& queue, Pick pick)
{
    std::vector<LaunchpadCellsView::WhenDrawn> taken, kept;
    for (auto& entry : queue)
        (pick(entry) ? taken : kept).push_back(std::move(entry));
    queue = std::move(kept);
    return taken;
}

} // namespace

// Matches flying paths against the minis shown now: if the folder shows A, B, C and B is flying,
// place 1 is hidden. A flying app that is not shown hides nothing.
void LaunchpadCellsView::applyHolds(const std::shared_ptr<FolderFaceLayer>& face, const LaunchpadFolder& folder,
                                    const FolderFacePlacement& facePlacement)
{
    const auto flying = flyingMinis.find(folder.id);
    const bool anyFlying = flying != flyingMinis.end() && !flying->second.empty();
    // A face that still holds places goes on even when nothing flies, because those places must be
    // shown again.
    if (!anyFlying && face->held().empty())
        return;
    std::set<long> places;
    if (anyFlying) {
        const auto shown = shownMinis(folder);
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (flying->second.count(shown[i].path()))
                places.insert(long(i));
    }
    // An empty set shows every place again.
    face->hold(places, facePlacement);
}

void LaunchpadCellsView::reapplyHolds(const std::string& folder)
{
    const auto cell = made.find(folder);
    if (cell == made.end() || !placement)
        return;
    const auto face = faceOf(*cell->second);
    const auto* content = folderIn(*cell->second);
    if (face && content)
        applyHolds(face, *content, *placement);
}

// Returns true only if the mini is now hidden. Without a built face, or when the app is not among
// the shown minis, nothing is recorded and no landing is needed.
bool LaunchpadCellsView::holdMini(const std::string& path, const std::string& folder)
{
    dispatch::assertMain();
    const auto cell = made.find(folder);
    if (cell == made.end() || !placement)
        return false;
    const auto face = faceOf(*cell->second);
    const auto* content = folderIn(*cell->second);
    if (!face || !content)
        return false;
    const auto shown = shownMinis(*content);
    if (std::none_of(shown.begin(), shown.end(), [&](const ns::URL& app) { return app.path() == path; }))
        return false;
    flyingMinis[folder].insert(path);
    ca::ActionsOff off;
    applyHolds(face, *content, *placement);
    return true;
}

// Takes the path alone and lands it in every folder that holds it. An unknown path changes
// nothing.
void LaunchpadCellsView::landMini(const std::string& path)
{
    dispatch::assertMain();
    std::vector<std::string> landed;
    // The folders are collected first, because erasing their entries inside this loop would
    // invalidate its iterator.
    for (auto& [folder, paths] : flyingMinis)
        if (paths.erase(path))
            landed.push_back(folder);
    if (landed.empty())
        return;
    {
        ca::ActionsOff off;
        for (const auto& folder : landed) {
            if (flyingMinis[folder].empty())
                flyingMinis.erase(folder);
            reapplyHolds(folder);
        }
    }
    refreshPagePictures(true);
}

// A folder without a cell, face or content counts as ready, so work never waits for a face that is
// not there.
bool LaunchpadCellsView::isFaceReady(const std::string& folder) const
{
    const auto cell = made.find(folder);
    if (cell == made.end())
        return true;
    const auto face = faceOf(*cell->second);
    const auto* content = folderIn(*cell->second);
    if (!face || !content)
        return true;
    // Glass minis are live: there is no picture to wait for.
    if (!face->glassMinis().empty())
        return true;
    // Pages after the first are ready once their picture exists; the first page must also match
    // the folder's current content.
    if (const auto shown = shownPages.find(folder); shown != shownPages.end() && shown->second.page > 0)
        return faces_->picture(shown->second.page, *content).has_value();
    return faces_->isFresh(*content);
}

void LaunchpadCellsView::afterFaceDrawn(const std::string& folder, std::function<void()> body)
{
    dispatch::assertMain();
    if (isFaceReady(folder)) {
        if (body)
            body();
        return;
    }
    // The number ties the timer to this one entry, since several waits may name the same folder.
    // If the entry has already run, the timer finds nothing.
    const long wait = ++waits;
    whenDrawn.push_back(WhenDrawn{wait, folder, std::move(body)});
    const std::weak_ptr<LaunchpadCellsView> weak = std::static_pointer_cast<LaunchpadCellsView>(self());
    dispatch::main().asyncAfter(drawnLimit, [weak, wait] {
        if (auto view = weak.lock())
            view->runWaits(wait);
    });
}

void LaunchpadCellsView::runWaits(long wait)
{
    dispatch::assertMain();
    for (auto& entry : takeOut(whenDrawn, [&](const WhenDrawn& e) { return e.wait == wait; }))
        if (entry.body)
            entry.body();
}

void LaunchpadCellsView::runReadyWaits()
{
    dispatch::assertMain();
    // The ready entries leave the queue before any body runs, so a body may queue new work without
    // disturbing this loop.
    for (auto& entry : takeOut(whenDrawn, [&](const WhenDrawn& e) { return isFaceReady(e.id); }))
        if (entry.body)
            entry.body();
}

// Ends a landing early: the flying art goes at once and the hidden places show again.
void LaunchpadCellsView::dropLanding(const std::string& folder)
{
    if (auto art = arrivingArt.find(folder); art != arrivingArt.end()) {
        if (art->second)
            art->second->removeFromSuperlayer();
        arrivingArt.erase(art);
    }
    if (flyingMinis.erase(folder))
        reapplyHolds(folder);
}

// Gathers the names from both maps first, because dropLanding erases from each. Queued work is
// discarded without being run.
void LaunchpadCellsView::dropLandings()
{
    dispatch::assertMain();
    std::set<std::string> folders;
    for (const auto& [folder, paths] : flyingMinis)
        folders.insert(folder);
    for (const auto& [folder, layer] : arrivingArt)
        folders.insert(folder);
    {
        ca::ActionsOff off;
        for (const auto& folder : folders)
            dropLanding(folder);
    }
    // The pending one-second limits then find nothing.
    whenDrawn.clear();
}

} // namespace corvane
