// The page strip: its placement for the offset, the current page and the pages being passed,
// the build and keep ranges, filling and releasing pages, and making one cell.

#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Clock.h"
#include "Dispatch/Dispatch.h"
#include "Icons/IconPlacement.h"
#include "Names/NameLayers.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace corvane {

void LaunchpadCellsView::layout()
{
    ns::View::layout();
    placeStrip();
}

// Scrolling changes the strip's bounds origin, not the cells: they keep their page coordinates,
// and an offset of 800 brings x = 800 to the left edge. Actions are off so that the strip follows
// the offset at once instead of animating implicitly.
void LaunchpadCellsView::placeStrip()
{
    {
        ca::ActionsOff off;
        const cg::Rect b = bounds();
        strip_->setBounds({offset_, 0, b.width(), b.height()});
        strip_->setPosition({0, 0});
    }
    moveRiders();
}

void LaunchpadCellsView::moveRiders()
{
    for (const auto& rider : riders) {
        // A rider not yet taken by settleRiders keeps its zero shift, so it does not jump before
        // its glide is set up.
        if (!rider->isTaken)
            continue;
        auto layer = rider->layer.lock();
        if (!layer)
            continue;
        ca::ActionsOff off;
        // A rider whose rest is 800 stands unshifted at offset 800 and is moved 200 points left at
        // offset 1000, the same distance the strip's content moves.
        layer->setTransform(ca::Transform3D::makeTranslation(rider->rest - offset_, 0, 0));
    }
}

// Jumps straight to a page: page, offset and strip change together and any range being passed is
// dropped. The offset is compared too, because setOffset may have moved the strip while the page
// stayed the same.
void LaunchpadCellsView::showPage(long p)
{
    dispatch::assertMain();
    const long target = std::clamp(p, 0L, lastPage());
    const double at = pageStride() * double(target);
    if (target == page && offset_ == at)
        return;
    page = target;
    passing.reset();
    offset_ = at;
    placeStrip();
    fillPages(false);
}

// Moves the strip without choosing a page or filling any. The caller reports the page and the
// pages being passed through setPage, or the strip may scroll over pages that have no cells.
void LaunchpadCellsView::setOffset(double x)
{
    dispatch::assertMain();
    offset_ = x;
    placeStrip();
}

// The counterpart of setOffset: it changes which pages are filled but leaves the strip where it
// stands. A null range ends the passing.
void LaunchpadCellsView::setPage(long p, std::optional<PageRange> range)
{
    dispatch::assertMain();
    const long last = lastPage();
    const long target = std::clamp(p, 0L, last);
    if (!range) {
        if (target == page && !passing)
            return;
    } else {
        const long lower = std::clamp(range->lower, 0L, last);
        // The upper end is never below the lower one, even for a range wholly past the last page:
        // with last = 4, a range of 6 to 9 becomes 4 to 4. Clamping before the comparison also
        // lets equal results skip a fill.
        range = PageRange{lower, std::max(lower, std::min(last, range->upper))};
        if (target == page && passing == range)
            return;
    }
    page = target;
    passing = range;
    fillPages(false);
}

// During an animation the presentation layer holds the offset seen on screen, while offset_
// already holds the target. With no presentation layer the strip's own bounds are used.
double LaunchpadCellsView::visibleOffset() const
{
    auto shown = strip_->presentation();
    return (shown ? shown : strip_)->bounds().minX();
}

// The result covers the radius around the current page as well as the pages being passed. With
// page 2, radius 1, passing 0 to 2 and last page 5 it is 0 to 3. Both ends are inclusive, unlike
// the half-open slot ranges from the grid.
LaunchpadCellsView::PageRange LaunchpadCellsView::pageRange(long radius) const
{
    const long last = lastPage();
    const long upper = std::max(0L, std::min(last, std::max(page + radius, passing ? passing->upper : page)));
    const long lower = std::min(upper, std::max(0L, std::min(passing ? passing->lower : page, page - radius)));
    return {lower, upper};
}

// For page 2 and a build range of 1 to 4 the order is 2, 1, 3, 4. fillPages counts on the current
// page being first when it tells the icon cache how many apps are shown.
std::vector<long> LaunchpadCellsView::fillOrder(const PageRange& build) const
{
    std::vector<long> order;
    for (long p = build.lower; p <= build.upper; ++p)
        order.push_back(p);
    // The current page first (distance 0), then nearer pages; ties stay ascending.
    std::stable_sort(order.begin(), order.end(),
                     [&](long a, long b) { return std::labs(a - page) < std::labs(b - page); });
    return order;
}

cg::Rect LaunchpadCellsView::iconBox(const SlotFrame& frame) const
{
    const cg::Rect box = IconPlacement::frame(frame.cell, *grid, scale);
    return {box.minX() - frame.origin.x, box.minY() - frame.origin.y, box.width(), box.height()};
}

// Can be called again at any time: cells already made and pages that have their names are skipped.
// Releasing comes first, then making cells, then asking for names, since showNames attaches names
// to cells that exist.
void LaunchpadCellsView::fillPages(bool animated)
{
    dispatch::assertMain();
    if (!grid || contents.empty())
        return;
    const PageRange build = pageRange(pagesAround_);
    // Keeping one page more than is built on each side means that a turn to the next page and back
    // does not release and rebuild the same cells.
    const PageRange keep = pageRange(pagesAround_ + 1);
    const long per = perPage();
    const std::vector<long> order = fillOrder(build);

    {
        ca::ActionsOff off;
        std::erase_if(held, [&](const auto& entry) { return !keep.contains(entry.first); });
        std::erase_if(made, [&](const auto& entry) {
            const auto& cell = entry.second;
            // A cell is judged by its own slot, so one that moved to a distant page goes even if
            // its old page is kept. A pinned cell stays wherever it is.
            if (keep.contains(cell->slot / per) || cell->isPinned)
                return false;
            endRoll(cell->key);
            cell->root->removeFromSuperlayer();
            return true;
        });
        std::erase_if(names->pending,
                      [&](const auto& entry) { return !CellNames::keeps(entry.first, keep.lower, keep.upper); });

        for (const long p : order) {
            // Only cells added to a page that was already held may arrive with an animation. On a
            // page that is new itself they simply appear.
            bool isNew = false;
            if (!held.count(p)) {
                held[p] = CellPage::make();
                isNew = true;
            }
            const std::uint64_t start = dispatch::uptimeNanoseconds();
            const auto range = grid->range(p, long(contents.size()));
            for (long s = range.lowerBound; s < range.upperBound; ++s) {
                const auto& content = contents[std::size_t(s)];
                // Cells are found by content key, so content that already has a cell is skipped
                // even if that cell stands at another slot. Two slots with the same key would
                // share the first one's cell.
                if (!content || made.count(content->key()))
                    continue;
                auto cell = makeCell(s, *content);
                if (cell && animated && !isNew)
                    arrive(cell);
            }
            if (isNew)
                counts.pageMs = double(dispatch::uptimeNanoseconds() - start) / 1e6;
        }
    }

    if (parts_.contains(Parts::names) && !grid->largeIcons)
        requestNames(order);

    // An app's key is its path, the icon cache's key: handed over as it is, without copies.
    std::vector<std::string_view> apps;
    std::vector<std::string> ids;
    std::size_t shown = 0;
    for (const long p : order) {
        const auto range = grid->range(p, long(contents.size()));
        for (long s = range.lowerBound; s < range.upperBound; ++s) {
            const auto& content = contents[std::size_t(s)];
            if (!content)
                continue;
            if (content->asApp())
                apps.push_back(content->key());
            else
                ids.push_back(content->asFolder()->id);
        }
        // The first page in the order is the current one, so at this point the list holds just its
        // apps. With 20 of them shown is 20, and the entries after those belong to neighbouring
        // pages.
        if (p == order.front())
            shown = apps.size();
    }
    icons_->prefer(apps, shown);
    faces_->prefer(ids);

    refreshPagePictures(true);
    recount();
}

// Gaps get an empty name rather than being left out, so that a position in the list is also the
// slot's distance from the start of the page. showNames relies on this to match atlas entries to
// slots.
std::vector<NameLayers::Name> LaunchpadCellsView::pageNames(long p) const
{
    std::vector<NameLayers::Name> out;
    const auto range = grid->range(p, long(contents.size()));
    for (long s = range.lowerBound; s < range.upperBound; ++s) {
        const auto& content = contents[std::size_t(s)];
        if (!content)
            out.push_back({});
        else if (const auto* app = content->asApp())
            out.push_back({app->name, app->isNew});
        else
            out.push_back({content->asFolder()->name, false});
    }
    return out;
}

// Pages that are not held, already have names or have no slots are passed over. The current page
// may be drawn right here; other pages go to the queue, with one request pending for a page at a
// time.
void LaunchpadCellsView::requestNames(const std::vector<long>& order)
{
    for (const long p : order) {
        auto found = held.find(p);
        if (found == held.end() || found->second->hasNames || grid->range(p, long(contents.size())).isEmpty())
            continue;
        auto jobs = NameLayers::jobs(pageNames(p), *grid, scale);

        if (p == page && drawsShownNamesNow) {
            // Drawn here so the page is never shown without names; a request in flight for it
            // is thrown away when it comes.
            names->pending.erase(p);
            const std::uint64_t t0 = dispatch::uptimeNanoseconds();
            auto atlas = NameAtlas::build(jobs, names->format(), true, std::nullopt, scale);
            const std::uint64_t t1 = dispatch::uptimeNanoseconds();
            showNames(p, std::move(atlas));
            const std::uint64_t t2 = dispatch::uptimeNanoseconds();
            names->shownDrawMs = double(t1 - t0) / 1e6;
            names->shownMs = double(t2 - t0) / 1e6;
            continue;
        }

        if (names->pending.count(p))
            continue;
        // The counter gives each request its own number, and pending remembers the one that counts
        // for the page. Erasing the entry, as the direct drawing above and fillPages do, withdraws
        // the request.
        const long request = ++names->requests;
        names->pending[p] = request;
        // Both callbacks hold the view weakly, so drawing that is still queued does not keep it
        // alive; once the view is gone accept answers false and deliver does nothing.
        const std::weak_ptr<LaunchpadCellsView> weak = std::static_pointer_cast<LaunchpadCellsView>(self());
        CellNames::Accept accept = [weak](long q) {
            auto view = weak.lock();
            return view && view->held.count(q) > 0;
        };
        CellNames::Deliver deliver = [weak, p](std::optional<NameAtlas::Page> atlas) {
            if (auto view = weak.lock())
                view->showNames(p, std::move(atlas));
        };
        // Everything the drawing needs is copied or moved in here, on the main thread, so the job
        // does not read the view's fields, which may change before it runs.
        names->queue.async([jobs = std::move(jobs), bgra = !names->filter, scale = scale,
                            weakNames = std::weak_ptr<CellNames>(names), live = names->live,
                            generation = names->generation, p, request, accept = std::move(accept), deliver = std::move(deliver)]() mutable {
            CellNames::draw(std::move(jobs), bgra, scale, std::move(weakNames), std::move(live), generation, p, request,
                            std::move(accept), std::move(deliver));
        });
    }
}

// The grid, the held pages and the contents may all have changed since the request was made, so
// each is looked up afresh. A page released meanwhile drops its atlas.
void LaunchpadCellsView::showNames(long p, std::optional<NameAtlas::Page> atlas)
{
    dispatch::assertMain();
    if (!grid)
        return;
    auto record = held.find(p);
    if (record == held.end())
        return;
    {
        ca::ActionsOff off;
        if (atlas && atlas->surface) {
            const auto range = grid->range(p, long(contents.size()));
            for (std::size_t j = 0; j < atlas->entries.size(); ++j) {
                const long s = range.lowerBound + long(j);
                // Entry j belongs to the j-th slot of the page: if the page starts at slot 70,
                // entry 3 is slot 73. Contents may have become shorter since the request, and
                // entries past the new end are ignored.
                if (s >= range.upperBound)
                    break;
                const auto& entry = atlas->entries[j];
                const auto& content = contents[std::size_t(s)];
                if (!entry || !content)
                    continue;
                const std::string key = content->key();
                auto cell = made.find(key);
                // A cell that moved meanwhile waits for its own page's atlas.
                if (cell == made.end() || cell->second->slot != s)
                    continue;
                const auto frame = slotFrame(s);
                if (!frame)
                    continue;
                const auto* app = content->asApp();
                auto sprite = NameLayers::sprite(*entry, *atlas, app && app->isNew, *grid, names->filter, frame->cell,
                                                 frame->origin, scale);
                // A roll still running on this cell's name is ended before the name layer is
                // replaced.
                endRoll(key);
                cell->second->setName(std::move(sprite.name), std::move(sprite.dot));
                namesAttached(*cell->second);
                fadeUngroupName(*cell->second);
                cell->second->textWidth = entry->textWidth;
                // The band waits for the measured name.
                if (cell->second->plate)
                    placeSelection(*cell->second);
            }
        }
    }
    // Marked even when nothing was drawn (no ink, no surface), or every fill pass would ask again.
    record->second->hasNames = true;
    record->second->nameBytes = atlas && atlas->surface ? long(atlas->surface->allocSize()) : 0;
    recount();
    if (onNamesLanded)
        onNamesLanded(p);
}

// Cells are released and made again as pages come and go, so whatever state is kept by key in the
// view (pressed, selected, lifted, badge) has to be put back here. That happens before the root
// joins the strip, so the cell does not show without it. Returns null when the slot has no frame.
std::shared_ptr<LaunchpadCell> LaunchpadCellsView::makeCell(long slot, const Content& content)
{
    const auto frame = slotFrame(slot);
    if (!frame)
        return nullptr;
    const std::string& key = content.key();
    auto cell = LaunchpadCell::make(key, slot, frame->origin, frame->cell.size);
    const cg::Rect box = iconBox(*frame);

    if (const auto* folder = content.asFolder()) {
        if (parts_.contains(Parts::faces) && placement) {
            auto face = FolderFaceLayer::make(*placement, showsGlass_, glassGroup(slot), faceImage(folder->id), box, scale);
            cell->setArt(LaunchpadCell::Art::face(face), face->root(), nullptr);
            std::optional<FolderFaceLayer::Layers> minis;
            if (glassMinis_ && face->glass())
                minis = glassMinis(shownMinis(*folder), folder->id, *placement);
            face->setGlassMinis(std::move(minis));
            applyHolds(face, *folder, *placement);
            face->setHidden(presentedFolder == folder->id);
            if (revealsGaps)
                turnedAtOnce.insert(folder->id);
        }
    } else if (parts_.contains(Parts::icons)) {
        showAppArt(*content.asApp(), cell, box);
    }

    // A badge on a hidden face is hidden with it.
    applyBadge(cell, box);

    if (pressedKey == key && !cell->isPressed) {
        cell->isPressed = true;
        cell->showPressed(true);
    }
    if (selectedKey == key)
        placeSelection(*cell);
    if (liftedKey == key)
        cell->root->setHidden(true);
    strip_->addSublayer(cell->root);
    made[key] = cell;
    return cell;
}

} // namespace corvane
