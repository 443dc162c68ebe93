/*
 * Sets up the page grid view, works out page counts and slot positions from `contents` and `grid`,
 * and takes built cells down when the contents go or a setting changes. `make` finishes what the
 * constructor cannot, since the layer and the cache listeners need a view that is already shared.
 * Every setter here except `setGlassMinis` takes one path: return on an equal value, store the new
 * one, `dropCells`, then `fillPages`. That works because `dropCells` leaves `contents`, `page` and
 * `offset_` alone; `clear` resets those too.
 */
#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Dispatch.h"
#include "Platform/Tuning.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Rounds up, for `a` of zero or more and `b` above zero: 35 slots at 35 a page give 69 / 35 = 1,
// 36 give 70 / 35 = 2, and none give 0.
long ceilDiv(long a, long b)
{
    return (a + b - 1) / b;
}

} // namespace

LaunchpadCellsView::Content::Content(std::variant<App, LaunchpadFolder> value)
{
    const auto* app = std::get_if<App>(&value);
    // The key is copied out before `value` is moved on below; `app` points into `value`, so it
    // must not be read through after that move.
    std::string key = app ? app->url.path() : std::get<LaunchpadFolder>(value).id;
    isApp_ = app != nullptr;
    held_ = std::make_shared<const Held>(Held{std::move(value), std::move(key)});
}

std::shared_ptr<LaunchpadCellsView> LaunchpadCellsView::make(std::shared_ptr<AppIcons> icons,
                                                             std::shared_ptr<FolderFaces> faces, std::string client,
                                                             cg::Rect frame)
{
    auto view = std::make_shared<LaunchpadCellsView>(Passkey(), std::move(icons), std::move(faces), std::move(client), frame);
    // The backing layer takes the view as its delegate, so it is made once the view is shared.
    view->setWantsLayer(true);
    view->setLayerContentsRedrawPolicy(ns::LayerContentsRedrawPolicy::never);
    {
        // The anchor is not among the keys of the action table.
        ca::ActionsOff off;
        view->strip_->setActions(LaunchpadCell::noActions());
        view->strip_->setAnchorPoint({0, 0});
        view->layer()->addSublayer(view->strip_);
    }
    // The caches outlive any one view; their listeners hold it weakly and fall silent with it.
    const std::weak_ptr<LaunchpadCellsView> weak = view;
    view->icons_->listen([weak](const std::set<std::string>& keys) {
        if (auto v = weak.lock())
            v->picturesChanged(keys);
    });
    view->icons_->listenGlass([weak] {
        if (auto v = weak.lock())
            v->restyleGlass();
    });
    view->faces_->listen([weak](const std::set<std::string>& keys) {
        if (auto v = weak.lock())
            v->picturesChanged(keys);
    });
    return view;
}

// The strip is created here but joins the view's layer only in `make`.
LaunchpadCellsView::LaunchpadCellsView(Passkey, std::shared_ptr<AppIcons> icons, std::shared_ptr<FolderFaces> faces,
                                       std::string client, cg::Rect frame)
    : ns::View(frame),
      icons_(std::move(icons)),
      faces_(std::move(faces)),
      client_(std::move(client)),
      pagesAround_(long(Tuning::value("cellsPagesAround", 1, {0, 1000}))),
      groupsGlass_(Tuning::value("folderGlassGroup", 1, {0, 1}) >= 0.5),
      strip_(ca::Layer::make()),
      names(CellNames::make()),
      relayoutFlight(RelayoutFlight::next())
{
    dispatch::assertMain();
    setAccessibilityRole(ns::accessibilityrole::grid);
}

LaunchpadCellsView::~LaunchpadCellsView()
{
    // The last owner has to let go on the main thread, and a listener that has locked its weak
    // pointer can briefly be that owner.
    dispatch::assertMain();
}

// Never below 1, so callers can divide by it even for a grid without columns or rows.
long LaunchpadCellsView::perPage() const
{
    return grid ? std::max(1L, grid->columns * grid->rows) : 1;
}

double LaunchpadCellsView::pageStride() const
{
    return grid ? grid->pageStride() : bounds().width();
}

long LaunchpadCellsView::pageCount() const
{
    if (!grid)
        return 1;
    return std::max(1L, ceilDiv(long(contents.size()), perPage()));
}

// An index, not a count: 36 slots at 35 a page make `pageCount` 2 and this 1. An empty list still
// counts as one page, with index 0.
long LaunchpadCellsView::lastPage() const
{
    if (!grid)
        return 0;
    return std::max(0L, ceilDiv(long(contents.size()), perPage()) - 1);
}

std::optional<LaunchpadCellsView::SlotFrame> LaunchpadCellsView::slotFrame(long slot) const
{
    if (!grid)
        return std::nullopt;
    const auto at = LaunchpadLayout::slot(slot, grid->columns, grid->rows);
    cg::Rect cell = grid->cellFrame(at.row, at.column);
    cell.origin.x += grid->pageStride() * double(at.page);
    cg::Point origin = cell.origin;
    // At scale 2 an x of 10.3 becomes 20.6, rounds to 21 and lands on 10.5. A scale of zero would
    // divide by zero, so the origin then stays unsnapped.
    if (scale > 0) {
        // std::round halves away from zero, as the pixel grid wants.
        origin.x = std::round(origin.x * scale) / scale;
        origin.y = std::round(origin.y * scale) / scale;
    }
    return SlotFrame{cell, origin};
}

std::optional<std::string> LaunchpadCellsView::glassGroup(long slot) const
{
    if (!groupsGlass_)
        return std::nullopt;
    if (groupsAllPages_)
        return std::string("corvane.folders");
    // Whole division gives the page: slot 40 at 35 a page is on page 1, so its group ends in ".1".
    const long p = grid ? slot / perPage() : 0;
    return "corvane.folders." + std::to_string(p);
}

std::shared_ptr<cg::Image> LaunchpadCellsView::faceImage(const std::string& id) const
{
    // An entry in `shownPages` wins even when its image is null; the cache is asked only for
    // folders without an entry.
    if (auto found = shownPages.find(id); found != shownPages.end())
        return found->second.image;
    return faces_->image(id);
}

void LaunchpadCellsView::clear()
{
    dispatch::assertMain();
    if (contents.empty() && made.empty() && held.empty())
        return;
    contents.clear();
    // The edit describes the list just emptied. Left in place with `added` at 3 and nothing
    // removed, `oldSize` would compute 0 - 3 and wrap around.
    edit_ = {};
    uniqueKeys_ = true;
    folderList.clear();
    icons_->show({}, client_);
    faces_->show({}, client_);
    selectedKey.reset();
    counts.cells = counts.apps = counts.folders = 0;
    counts.pages = 1;
    dropCells();
    page = 0;
    offset_ = 0;
    passing.reset();
    placeStrip();
}

// Takes down built cells, leaving cells, landings and name rolls together, and raises both
// generation counters so that work begun for the old cells can be told from new work.
void LaunchpadCellsView::dropCells()
{
    dispatch::assertMain();
    names->generation += 1;
    names->pending.clear();
    generation += 1;
    {
        ca::ActionsOff off;
        dropLandings();
        // The keys are copied first because an `endRoll` that erases its entry from `rolls` would
        // invalidate the iterator of a loop running over the map.
        std::vector<std::string> rolling;
        for (const auto& [key, layer] : rolls)
            rolling.push_back(key);
        for (const auto& key : rolling)
            endRoll(key);
        for (const auto& [key, cell] : made)
            cell->root->removeFromSuperlayer();
        for (const auto& [identity, cell] : leaving)
            cell->root->removeFromSuperlayer();
    }
    // The tables are emptied only after the loops above, which reach each root layer through them.
    made.clear();
    leaving.clear();
    held.clear();
    recount();
}

void LaunchpadCellsView::setPagesAround(long pages)
{
    if (pages == pagesAround_)
        return;
    pagesAround_ = pages;
    dropCells();
    fillPages(false);
}

void LaunchpadCellsView::setParts(Parts newParts)
{
    if (newParts == parts_)
        return;
    // Only a part whose bit flips touches its cache: going from 7 to 5 lets the faces go and
    // leaves the icons alone, and going back to 7 refills the faces. The caches are told before
    // the cells are built again.
    const Parts old = std::exchange(parts_, newParts);
    if (!parts_.contains(Parts::icons))
        icons_->letGo();
    else if (!old.contains(Parts::icons))
        icons_->refill();
    if (!parts_.contains(Parts::faces))
        faces_->letGo();
    else if (!old.contains(Parts::faces))
        faces_->refill();
    dropCells();
    fillPages(false);
}

void LaunchpadCellsView::setGlassMinis(bool on)
{
    if (on == glassMinis_)
        return;
    // Restyles the glass on the cells that stand, so nothing is dropped or refilled.
    glassMinis_ = on;
    restyleGlass();
}

void LaunchpadCellsView::setShowsGlass(bool on)
{
    if (on == showsGlass_)
        return;
    showsGlass_ = on;
    dropCells();
    fillPages(false);
}

void LaunchpadCellsView::setGroupsGlass(bool on)
{
    if (on == groupsGlass_)
        return;
    groupsGlass_ = on;
    dropCells();
    fillPages(false);
}

void LaunchpadCellsView::setGroupsAllPages(bool on)
{
    if (on == groupsAllPages_)
        return;
    // `glassGroup` reads this flag only while `groupsGlass_` is on; it then gives folders on all
    // pages one shared name instead of one per page.
    groupsAllPages_ = on;
    dropCells();
    fillPages(false);
}

} // namespace corvane
