// Folder faces on the grid: the presented folder's face hidden, a face held on another page's
// picture, a face turned to the page the grid wants when its folder closes, where a face's plate
// lies for the zoom, and a probe of every face. Picture, glass minis and the hidden places of
// minis in flight always change together.

#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Dispatch.h"
#include "Platform/DisplayOptions.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>

namespace corvane {

namespace {

// The presentation copy is made on request; it lives as long as the pointer handed back.
std::shared_ptr<const ca::Layer> shownLayer(const std::shared_ptr<ca::Layer>& layer)
{
    // A layer that has not been rendered yet has no presentation copy, so the model layer stands
    // in and callers need no null check for a layer that exists.
    auto shown = layer->presentation();
    return shown ? std::shared_ptr<const ca::Layer>(std::move(shown)) : layer;
}

// A layer's rectangle in its superlayer as it shows now: bounds scaled and moved by its
// transform about its anchor.
cg::Rect shownRect(const std::shared_ptr<ca::Layer>& model)
{
    const auto layer = shownLayer(model);
    const auto t = layer->transform();
    const cg::Rect b = layer->bounds();
    const double w = b.width() * t.m11, h = b.height() * t.m22;
    const cg::Point p = layer->position(), a = layer->anchorPoint();
    // A width of 100 at half scale, anchored at the middle, with position 200 and a shift of 10,
    // shows 50 wide from x 185. Rotation and skew are not taken into account.
    return {p.x + t.m41 - a.x * w, p.y + t.m42 - a.y * h, w, h};
}

// A missing image becomes an empty value, which clears a layer's contents when set.
ns::Any contentsOf(const std::shared_ptr<cg::Image>& image)
{
    return image ? ns::Any::of(image) : ns::Any();
}

} // namespace

std::shared_ptr<FolderFaceLayer> LaunchpadCellsView::faceOf(const LaunchpadCell& cell)
{
    if (!cell.art)
        return nullptr;
    const auto* face = cell.art->faceLayer();
    return face ? *face : nullptr;
}

// Looks up the content by the slot the cell stands at, not by its key. The range test covers a
// cell whose slot lies beyond the present contents, and an empty slot gives null.
const LaunchpadFolder* LaunchpadCellsView::folderIn(const LaunchpadCell& cell) const
{
    if (cell.slot < 0 || std::size_t(cell.slot) >= contents.size() || !contents[std::size_t(cell.slot)])
        return nullptr;
    return contents[std::size_t(cell.slot)]->asFolder();
}

// The badge goes with the face, while the name stays. It does not switch off implicit actions
// itself; presentFolder does so around both calls.
void LaunchpadCellsView::hideFace(const std::string& id, bool hidden)
{
    const auto cell = made.find(id);
    if (cell == made.end())
        return;
    const auto face = faceOf(*cell->second);
    if (!face)
        return;
    face->setHidden(hidden);
    if (cell->second->badge)
        cell->second->badge->setHidden(hidden);
}

// Sets the minis in every case: when glass is off, the face has none or there is no placement, the
// empty value takes away minis set earlier.
void LaunchpadCellsView::showGlassMinis(const std::shared_ptr<FolderFaceLayer>& face, const LaunchpadFolder& folder)
{
    std::optional<FolderFaceLayer::Layers> minis;
    if (glassMinis_ && face->glass() && placement)
        minis = glassMinis(shownMinis(folder), folder.id, *placement);
    face->setGlassMinis(std::move(minis));
}

// A folder without an entry in shownPages shows its page 0. The face's picture has to be set from
// the same entry, or the picture and the glass minis would show different pages.
std::vector<ns::URL> LaunchpadCellsView::shownMinis(const LaunchpadFolder& folder) const
{
    const auto shown = shownPages.find(folder.id);
    return folder.page(shown == shownPages.end() ? 0 : shown->second.page);
}

// The earlier folder's face is shown again before the new one is hidden, so one face at most is
// hidden this way. No id means that no folder is presented.
void LaunchpadCellsView::presentFolder(const std::optional<std::string>& id)
{
    dispatch::assertMain();
    if (id == presentedFolder)
        return;
    ca::ActionsOff off;
    if (presentedFolder)
        hideFace(*presentedFolder, false);
    presentedFolder = id;
    if (!id)
        return;
    dropLanding(*id);
    hideFace(*id, true);
}

// A null image ends the hold. One face is held at a time: holding B while A is held sends A back
// to its usual picture in the same pass.
void LaunchpadCellsView::holdFace(const std::string& id, long facePage, std::shared_ptr<cg::Image> image)
{
    dispatch::assertMain();
    // Copied before the member is overwritten, as the earlier face still has to be restored below.
    const std::optional<std::string> old = heldFaceKey_;
    const bool holds = image != nullptr;
    heldFaceKey_ = holds ? std::optional(id) : std::nullopt;
    {
        ca::ActionsOff off;
        // A set, so a face held again under the same id is handled once.
        std::set<std::string> keys{id};
        if (old)
            keys.insert(*old);
        for (const auto& key : keys) {
            // shownPages has to change before the picture, minis and holds are set, because
            // shownMinis reads it. An erased entry means page 0.
            if (key == id && holds)
                shownPages[key] = ShownPage{facePage, image};
            else
                shownPages.erase(key);
            const auto cell = made.find(key);
            if (cell == made.end())
                continue;
            const auto face = faceOf(*cell->second);
            if (!face)
                continue;
            // A running slide is ended first, so that it does not go on over the picture set next.
            face->finishSlide();
            const auto entry = shownPages.find(key);
            face->picture()->setContents(contentsOf(entry != shownPages.end() ? entry->second.image : faces_->image(key)));
            const auto* folder = folderIn(*cell->second);
            if (placement && folder) {
                showGlassMinis(face, *folder);
                applyHolds(face, *folder, *placement);
            }
        }
    }
    // Done when a hold ends, after the faces have been put back and implicit actions are on again.
    if (!holds)
        refreshPagePictures(false);
}

// The callback is called on each early way out through finish, or handed to the slide at the end.
// A caller may leave it empty.
void LaunchpadCellsView::turnFace(const std::string& id, double duration, std::function<void()> done)
{
    dispatch::assertMain();
    const auto finish = [&] {
        if (done)
            done();
    };
    // The hold ends here without a picture change; the face keeps showing the held page until the
    // steps below turn it.
    if (heldFaceKey_ == id)
        heldFaceKey_.reset();
    const auto found = made.find(id);
    const auto* folder = found != made.end() ? folderIn(*found->second) : nullptr;
    if (!folder) {
        shownPages.erase(id);
        finish();
        return;
    }
    const auto& cell = found->second;
    // A gap kept for this very folder decides first, then the folder's own gap page if gaps are
    // revealed, else page 0. With a gap kept on page 2 the face turns to page 2 whatever gapPage
    // says.
    const long target = keptGap && keptGap->id == id ? keptGap->page : revealsGaps ? folder->gapPage() : 0;
    const auto drawn = faces_->picture(target, *folder);
    const std::shared_ptr<cg::Image> image = drawn ? *drawn : nullptr;
    const auto face = faceOf(*cell);
    if (!face || !placement) {
        finish();
        return;
    }
    // Read before shownPages is rewritten below, since the choice to slide and its direction
    // depend on the page shown until now.
    const long old = shownPage(id);
    if (target != old)
        dropLanding(id);
    // Page 0 is stored as no entry at all, which is how shownMinis reads a missing one.
    if (target == 0)
        shownPages.erase(id);
    else
        shownPages[id] = ShownPage{target, image};

    ca::ActionsOff off;
    // Nothing slides when the page stays the same or Reduce Motion is on: picture, minis and holds
    // are replaced at once and the callback runs before this returns.
    if (target == old || DisplayOptions::currentReduceMotion()) {
        face->finishSlide();
        cell->setPicture(contentsOf(image));
        showGlassMinis(face, *folder);
        applyHolds(face, *folder, *placement);
        finish();
        return;
    }
    std::optional<FolderFaceLayer::Layers> minis;
    if (glassMinis_ && face->glass() && icons_->glassLook())
        minis = glassMinis(folder->page(target), id, *placement);
    // With no glass minis to slide in, the old ones are taken off first, or they would stay over
    // the arriving picture.
    if (!minis && !face->glassMinis().empty())
        face->setGlassMinis(std::nullopt);
    if (duration > 0 && onMoves)
        onMoves(duration);
    // The flag tells the direction: true from page 0 to page 2, false from page 2 back to page 0.
    // The callback is moved away here, so finish must not be used after this line.
    face->slide(image, std::move(minis), old < target, duration, std::move(done));
}

// Live gives the plate where it is drawn now, with the cell's motion and the strip's scroll;
// facePage is then ignored. Otherwise it gives the place at rest with the strip on facePage.
std::optional<std::pair<cg::Rect, FolderFacePlacement>> LaunchpadCellsView::faceFrame(const std::string& id, long facePage,
                                                                                      bool live) const
{
    const auto cell = made.find(id);
    if (cell == made.end() || !faceOf(*cell->second) || !placement)
        return std::nullopt;
    const auto frame = slotFrame(cell->second->slot);
    if (!frame)
        return std::nullopt;
    const cg::Rect box = iconBox(*frame);
    // Whole pixels on either side, then points: 7 spare pixels give an inset of 3.
    const double inset = double((placement->boxPixels - placement->platePixels) / 2) / placement->scale;
    const double side = double(placement->platePixels) / placement->scale;
    const cg::Point origin = live ? shownLayer(cell->second->root)->position() : frame->origin;
    const cg::Rect strip = shownLayer(strip_)->bounds();
    const double dx = live ? strip.minX() : pageOffset(facePage);
    // At rest, with the cell at x 1200, the box 20 in, a stride of 1000, facePage 1 and an inset
    // of 1.5, the plate starts at x 221.5. The vertical scroll is the drawn one in both cases.
    const cg::Rect plate{origin.x + box.minX() - dx + inset, origin.y + box.minY() - strip.minY() + inset, side, side};
    return std::pair{plate, *placement};
}

// Before there is a grid, the view's own width stands in for the stride.
double LaunchpadCellsView::pageOffset(long p) const
{
    return (grid ? grid->pageStride() : bounds().width()) * double(p);
}

// Gives the cells at rest on one page, in slot order. Empty slots and contents without a made cell
// are left out.
std::vector<LaunchpadCellsView::CellLayers> LaunchpadCellsView::cellLayers(long p) const
{
    std::vector<CellLayers> out;
    if (!grid)
        return out;
    const auto range = grid->range(p, long(contents.size()));
    for (long s = range.lowerBound; s < range.upperBound; ++s) {
        const auto& content = contents[std::size_t(s)];
        if (!content)
            continue;
        const auto cell = made.find(content->key());
        // A cell still standing at another slot is in motion.
        if (cell == made.end() || cell->second->slot != s)
            continue;
        const auto frame = slotFrame(s);
        if (!frame)
            continue;
        // The box is measured from the cell's corner, not in the strip. The name, dot and plate
        // are listed apart from the root, each if the cell has it.
        CellLayers entry{s, cell->second->root, iconBox(*frame), {}};
        for (const auto* layer : {&cell->second->name, &cell->second->dot, &cell->second->plate})
            if (*layer)
                entry.fading.push_back(*layer);
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<LaunchpadCellsView::FaceProbe> LaunchpadCellsView::faceProbes() const
{
    std::vector<FaceProbe> out;
    for (const auto& [key, cell] : made) {
        const auto face = faceOf(*cell);
        if (!face)
            continue;
        const cg::Rect plate = shownRect(face->root());
        const cg::Rect bounds = shownLayer(face->root())->bounds();
        // Turns lengths inside the face into drawn ones: a face 64 wide drawn at 32 gives 0.5, so
        // a mini 12 wide and 10 in counts as 6 wide and 5 in. A zero width gives 1 instead of a
        // division by zero.
        const double rx = bounds.width() != 0 ? plate.width() / bounds.width() : 1;
        const double ry = bounds.height() != 0 ? plate.height() / bounds.height() : 1;
        const auto inPlate = [&](const std::shared_ptr<ca::Layer>& layer) {
            const cg::Rect r = shownRect(layer);
            return cg::Rect{plate.minX() + rx * r.minX(), plate.minY() + ry * r.minY(), rx * r.width(), ry * r.height()};
        };
        // The null rectangle adds nothing to a union, so the first mini sets the extent; a zero
        // rectangle would draw the origin in.
        cg::Rect minis = cg::Rect::null();
        if (!face->glassMinis().empty()) {
            for (const auto& mini : face->glassMinis())
                minis = minis.union_(inPlate(mini));
        } else {
            minis = inPlate(face->picture());
        }
        const ns::Any shown = face->picture()->contents();
        // Stays 0 for a picture without contents, and becomes -1 for contents that are not a plain
        // image and so have no width to report.
        long pixels = 0;
        if (const auto image = face->picture()->contentsImage())
            pixels = long(image->width());
        else if (!shown.isEmpty())
            pixels = -1;
        // Slots are reported counting from 1, while the cells count from 0.
        out.push_back(FaceProbe{key, cell->slot + 1, plate, minis, pixels, shownPage(key), face->isSliding()});
    }
    // The loop follows the order of the map, so the probes are sorted by slot to read in grid
    // order.
    std::sort(out.begin(), out.end(), [](const FaceProbe& a, const FaceProbe& b) { return a.slot < b.slot; });
    return out;
}

} // namespace corvane
