// Page pictures: folder faces turn to their gap page (where an added app lands) while the host
// reveals gaps, or keep one folder's page, and slide back when that ends. The face cache draws
// the pages asked for here; a face turns once its page's picture has arrived. Slot art describes
// one page's slots so the host can draw the page without the live cells.

#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Dispatch.h"
#include "Icons/IconPlacement.h"
#include "Names/FolderNameText.h"
#include "Names/NamePlacement.h"
#include "Platform/DisplayOptions.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Settles which page each built folder face should show and brings the faces there. The switches
// for revealing and keeping gaps only change revealsGaps and keptGap, then refreshPagePictures
// compares the page wanted with the one recorded in shownPages. It plans first and applies
// afterwards, either as a slide or at once, and a finished slide runs it again. Recording a page
// to keep triggers no refresh, so it has to come before the switch that would turn the face back.
// The slot art is separate: it reads contents, grid and caches and changes none of this state.
ns::Any contentsOf(const std::shared_ptr<cg::Image>& image)
{
    return image ? ns::Any::of(image) : ns::Any();
}

} // namespace

void LaunchpadCellsView::setRevealsGaps(bool reveals, bool keep)
{
    dispatch::assertMain();
    // Repeating the current state with keep set changes nothing. Without keep it still goes on,
    // because a kept gap has to be dropped and the pages shown afresh.
    if (revealsGaps == reveals && keep)
        return;
    revealsGaps = reveals;
    // Folders listed here turn without a slide, so clearing the list lets them slide again after
    // the switch.
    turnedAtOnce.clear();
    if (!keep)
        keptGap.reset();
    // A kept switch lets the faces slide; a fresh start shows the pages at once.
    refreshPagePictures(keep);
}

void LaunchpadCellsView::keepGap(const std::string& id)
{
    dispatch::assertMain();
    // Only a page of 1 or more can be kept. For a folder without one, an earlier kept gap stays as
    // it was.
    if (const auto shown = shownPages.find(id); shown != shownPages.end() && shown->second.page >= 1)
        keptGap = KeptGap{id, shown->second.page};
}

void LaunchpadCellsView::releaseKeptGap()
{
    dispatch::assertMain();
    if (!keptGap)
        return;
    // Cleared before the refresh, which reads keptGap to pick its targets. The face then goes to
    // its gap page if gaps are still revealed, otherwise to page 0.
    keptGap.reset();
    refreshPagePictures(true);
}

long LaunchpadCellsView::shownPage(const std::string& id) const
{
    const auto shown = shownPages.find(id);
    // A folder without an entry counts as page 0, which is how refreshPagePictures leaves a face
    // it has turned back.
    return shown == shownPages.end() ? 0 : shown->second.page;
}

std::map<std::string, long> LaunchpadCellsView::shownPageNumbers() const
{
    std::map<std::string, long> out;
    for (const auto& [id, shown] : shownPages)
        out[id] = shown.page;
    return out;
}

long LaunchpadCellsView::gapPage(const std::string& key) const
{
    std::optional<long> slot;
    // A built cell knows its slot. A folder on a page that isn't built is found by walking the
    // contents, stopping at the first slot with the key.
    if (const auto cell = made.find(key); cell != made.end())
        slot = cell->second->slot;
    else
        for (std::size_t i = 0; i < contents.size() && !slot; ++i)
            if (contents[i] && contents[i]->key() == key)
                slot = long(i);
    if (!slot || *slot < 0 || std::size_t(*slot) >= contents.size() || !contents[std::size_t(*slot)])
        return 0;
    const auto* folder = contents[std::size_t(*slot)]->asFolder();
    if (!folder)
        return 0;
    // The kept page wins over the gap page, in the same order refreshPagePictures uses for its
    // targets.
    if (keptGap && keptGap->id == key)
        return keptGap->page;
    return revealsGaps ? folder->gapPage() : 0;
}

void LaunchpadCellsView::refreshPagePictures(bool animated)
{
    dispatch::assertMain();
    // With nothing revealed or kept there is work only if some face other than the held one is
    // still recorded on a page. An empty shownPages also ends here.
    if (!revealsGaps && !keptGap &&
        std::all_of(shownPages.begin(), shownPages.end(), [&](const auto& entry) { return entry.first == heldFaceKey_; }))
        return;

    struct Plan {
        std::shared_ptr<LaunchpadCell> cell;
        LaunchpadFolder folder;
        long target = 0;
        std::shared_ptr<cg::Image> picture;
        bool animate = false;
    };
    // Changes are gathered here and applied after the walk, so the callbacks they trigger don't
    // run while made is being iterated.
    std::vector<Plan> plans;
    std::vector<FolderFaces::Turn> wanted;
    std::set<std::string> seen;
    for (const auto& [key, cell] : made) {
        const auto face = faceOf(*cell);
        const auto* folder = folderIn(*cell);
        if (!face || !folder)
            continue;
        const std::string& id = folder->id;
        seen.insert(id);
        // With page 2 kept for one folder and gap pages of 3, that folder goes to 2 and the others
        // go to 3 while gaps are revealed, or to 0 once they are not.
        const long target = keptGap && keptGap->id == id ? keptGap->page : revealsGaps ? folder->gapPage() : 0;
        // Noted before the skips below, so the page of a held or flying face, or one whose picture
        // is still missing, is asked for too.
        if (target >= 1)
            wanted.push_back({*folder, target});
        // A held face shows the launcher's picture.
        if (heldFaceKey_ == id)
            continue;
        const auto shown = shownPages.find(id);
        const long shownPage = shown == shownPages.end() ? 0 : shown->second.page;
        // While minis fly in, a face keeps the page they fly to.
        if (flyingMinis.count(id) && shownPage != target)
            continue;
        const auto drawn = faces_->picture(target, *folder);
        if (!drawn)
            continue; // taken up again when the picture arrives
        if (shownPage != target) {
            // With 35 slots to a page, slot 40 is on page 1 and slides only while page 1 is
            // current. Elsewhere the face turns at once.
            const bool onPage = (grid ? cell->slot / perPage() : 0) == page;
            const bool animate = animated && !turnedAtOnce.count(id) && !face->isHidden() && !cell->root->isHidden() && onPage;
            plans.push_back({cell, *folder, target, *drawn, animate});
            continue;
        }
        // The page is already right, so only its picture could be stale. A sliding face is left
        // alone, as its finish looks again.
        if (target == 0 || face->isSliding())
            continue;
        const auto image = shown == shownPages.end() ? nullptr : shown->second.image;
        // The same page was drawn anew: the newer image goes in without a slide.
        if (image != *drawn)
            plans.push_back({cell, *folder, target, *drawn, false});
    }

    // Once gaps are no longer revealed, entries of folders without a built face go, except those
    // of the held face and the kept gap.
    std::erase_if(shownPages, [&](const auto& entry) {
        return !revealsGaps && !seen.count(entry.first) && entry.first != heldFaceKey_ && !(keptGap && keptGap->id == entry.first);
    });
    if (wanted.empty())
        faces_->forgetTurns();
    else
        faces_->wantTurns(wanted);
    // Comes after the request above, since a page still waiting for its picture yields no plan but
    // must be asked for.
    if (plans.empty())
        return;

    const std::weak_ptr<LaunchpadCellsView> weak = std::static_pointer_cast<LaunchpadCellsView>(self());
    const double duration = FolderFaceLayer::turnDuration();
    ca::ActionsOff off;
    for (const auto& plan : plans) {
        // A finished slide looks again, so a target that moved meanwhile is turned to at once.
        std::function<void()> done;
        if (plan.animate)
            done = [weak] {
                if (auto view = weak.lock())
                    view->refreshPagePictures(true);
            };
        const auto face = faceOf(*plan.cell);
        if (!face || !placement) {
            if (done)
                done();
            continue;
        }
        const std::string& id = plan.folder.id;
        // Read before shownPages is written below, because the old page decides both whether to
        // slide and in which direction.
        const long old = shownPage(id);
        if (old != plan.target)
            dropLanding(id);
        if (plan.target >= 1)
            shownPages[id] = ShownPage{plan.target, plan.picture};
        else
            shownPages.erase(id);

        ca::ActionsOff nested;
        if (plan.animate && old != plan.target && !DisplayOptions::currentReduceMotion()) {
            std::optional<FolderFaceLayer::Layers> minis;
            if (glassMinis_ && face->glass() && icons_->glassLook())
                minis = glassMinis(plan.folder.page(plan.target), id, *placement);
            // The new page brings no glass minis, so those of the old page are taken off before
            // the slide.
            if (!minis && !face->glassMinis().empty())
                face->setGlassMinis(std::nullopt);
            if (duration > 0 && onMoves)
                onMoves(duration);
            // The third argument gives the direction: true from page 0 to 2, false from 2 back to
            // 0.
            face->slide(plan.picture, std::move(minis), old < plan.target, duration, std::move(done));
            continue;
        }
        face->finishSlide();
        plan.cell->setPicture(contentsOf(plan.picture));
        showGlassMinis(face, plan.folder);
        applyHolds(face, plan.folder, *placement);
        // Reached when reduce motion turned a planned slide into a plain swap. shownPages already
        // holds the target, so looking again plans nothing unless the target or its picture
        // changed.
        if (done)
            done();
    }
}

std::vector<LaunchpadCellsView::SlotArt> LaunchpadCellsView::slotArt(long p) const
{
    std::vector<SlotArt> out;
    if (!grid || p < 0)
        return out;
    const long per = perPage();
    const long pages = (long(contents.size()) + per - 1) / per;
    // The page count rounds up: at 35 per page, 70 slots make (70 + 34) / 35 = 2 pages and 71 make
    // 3. Up to one page, an empty list included, only page 0 is accepted.
    if ((pages > 1 && p >= pages) || (pages <= 1 && p != 0))
        return out;

    const double ascent = FolderNameText::ascent(), descent = FolderNameText::descent();
    double baseline = grid->cell.height - grid->labelBottom - grid->labelHeight + NamePlacement::lineNudge + ascent;
    // Rounds to whole pixels: 100.3 at scale 2 becomes round(200.6) / 2 = 100.5. A scale of 0
    // would divide by zero, so it skips this.
    if (scale > 0)
        baseline = std::round(baseline * scale) / scale;
    const double width = NamePlacement::labelWidth(false, grid->cell.width, LaunchpadLayout::labelFontSize, scale);

    const auto range = grid->range(p, long(contents.size()));
    for (long s = range.lowerBound; s < range.upperBound; ++s) {
        const auto& content = contents[std::size_t(s)];
        if (!content)
            continue;
        const auto at = LaunchpadLayout::slot(s, grid->columns, grid->rows);
        // A slot on page p gets no shift, so the frames are relative to that page and not to the
        // strip.
        const cg::Rect cell = grid->cellFrame(at.row, at.column).offsetBy(double(at.page - p) * grid->pageStride(), 0);
        const cg::Rect box = IconPlacement::frame(cell, *grid, scale);
        std::optional<cg::Rect> line;
        if (!grid->largeIcons)
            line = cg::Rect{cell.midX() - width / 2, cell.minY() + baseline - ascent, width, ascent + descent};
        if (const auto* app = content->asApp()) {
            out.push_back(SlotArt{s, *content, cell, box, picture(app->url), std::nullopt, line});
            continue;
        }
        // A face can't be measured without a placement, so folders are left out while apps are
        // still listed.
        if (!placement)
            continue;
        const auto* folder = content->asFolder();
        // Pixels become points: a 128 pixel box around a 100 pixel plate at scale 2 gives an inset
        // of 14 / 2 = 7 and a side of 50.
        const double inset = double((placement->boxPixels - placement->platePixels) / 2) / placement->scale;
        const double side = double(placement->platePixels) / placement->scale;
        const cg::Rect plate{box.minX() + inset, box.minY() + inset, side, side};
        const cg::Rect minis = placement->gridRect().offsetBy(plate.minX(), plate.minY());
        // The corner radius is capped at half the side, where the plate would be a circle.
        const FaceArt face{plate, std::min(side * FolderFacePlacement::cornerShare, side * 0.5), minis};
        out.push_back(SlotArt{s, *content, cell, box, contentsOf(faces_->image(folder->id)), face, line});
    }
    return out;
}

} // namespace corvane
