#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Dispatch.h"
#include "Icons/IconPlacement.h"
#include "Platform/Tuning.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>

namespace corvane {

namespace {


// Every way out of an update issues the cache's drawing requests, once.
struct IconChanges {
    explicit IconChanges(AppIcons& icons) : icons(icons) { icons.beginChanges(); }
    ~IconChanges() { icons.endChanges(); }
    IconChanges(const IconChanges&) = delete;
    IconChanges& operator=(const IconChanges&) = delete;
    AppIcons& icons;
};

long ceilDiv(long a, long b)
{
    return (a + b - 1) / b;
}

} // namespace

LaunchpadCellsView::Content::Content(std::variant<App, LaunchpadFolder> value) : value_(std::move(value))
{
    if (const auto* app = asApp())
        key_ = app->url.path();
    else
        key_ = asFolder()->id;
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
    dispatch::assertMain();
}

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
    const long p = grid ? slot / perPage() : 0;
    return "corvane.folders." + std::to_string(p);
}

std::shared_ptr<cg::Image> LaunchpadCellsView::faceImage(const std::string& id) const
{
    if (auto found = shownPages.find(id); found != shownPages.end())
        return found->second.image;
    return faces_->image(id);
}

void LaunchpadCellsView::update(const std::vector<std::optional<Content>>& newContents, const LaunchpadLayout& newGrid,
                                std::shared_ptr<const cg::ColorSpace> space, bool animated, double newScale)
{
    dispatch::assertMain();
    IconChanges changes(*icons_);

    const FolderFacePlacement newPlacement(IconPlacement::pixels(newGrid, newScale), newGrid.iconArtRatio, newScale);
    const bool iconsChanged = icons_->configure(newGrid.icon, newScale, space, newPlacement.miniPixels);
    const bool facesChanged = faces_->configure(newPlacement, space);

    const bool sameGeometry = !iconsChanged && !facesChanged && grid == newGrid && scale == newScale;
    // The run that differs: everything before `head` and the last `tail` slots read the same.
    const std::size_t shorter = std::min(contents.size(), newContents.size());
    std::size_t head = 0;
    while (head < shorter && contents[head] == newContents[head])
        ++head;
    std::size_t tail = 0;
    while (tail < shorter - head &&
           contents[contents.size() - 1 - tail] == newContents[newContents.size() - 1 - tail])
        ++tail;
    const bool sameContents = head == contents.size() && head == newContents.size();
    if (sameGeometry && sameContents)
        return;

    ca::Transaction::begin();
    if (!sameContents) {
        editContents(newContents, head, tail);
        showEditedLists();
        if (selectedKey) {
            const auto isSelected = [&](const std::optional<Content>& c) { return c && c->key() == *selectedKey; };
            // With one slot per key, the selected key can only have gone with the removed run.
            const auto added = contents.begin() + std::ptrdiff_t(edit_.head);
            const bool gone = uniqueKeys_ ? std::any_of(edit_.removed.begin(), edit_.removed.end(), isSelected) &&
                                                std::none_of(added, added + std::ptrdiff_t(edit_.added), isSelected)
                                          : std::none_of(contents.begin(), contents.end(), isSelected);
            if (gone)
                selectedKey.reset();
        }
        if (sameGeometry && !held.empty()) {
            applyReflow(animated);
            ca::Transaction::commit();
            return;
        }
    }

    std::optional<RelayoutCapture> capture;
    if (relayoutNext)
        capture = relayout(newGrid);
    relayoutNext = false;
    ungroupNext.reset();
    if (folderMadeNext && folderMadeNext->glow)
        folderMadeNext->glow->remove();
    folderMadeNext.reset();
    grid = newGrid;
    placement = newPlacement;
    scale = newScale;
    rebuild(false);
    if (capture)
        flyRelayout(*capture);
    ca::Transaction::commit();
}

void LaunchpadCellsView::editContents(const std::vector<std::optional<Content>>& newContents, std::size_t head,
                                      std::size_t tail)
{
    const auto first = contents.begin() + std::ptrdiff_t(head);
    const auto last = contents.end() - std::ptrdiff_t(tail);
    const auto from = newContents.begin() + std::ptrdiff_t(head);
    const auto to = newContents.end() - std::ptrdiff_t(tail);
    const std::size_t removing = std::size_t(last - first), adding = std::size_t(to - from);
    edit_.head = head;
    edit_.added = adding;
    edit_.wasUnique = uniqueKeys_;
    edit_.removed.assign(std::make_move_iterator(first), std::make_move_iterator(last));
    // One shift of the tail at most: overwrite what both runs share, then insert or erase the rest.
    const std::size_t shared = std::min(removing, adding);
    std::copy(from, from + std::ptrdiff_t(shared), first);
    if (adding > removing)
        contents.insert(first + std::ptrdiff_t(shared), from + std::ptrdiff_t(shared), to);
    else
        contents.erase(first + std::ptrdiff_t(shared), last);
    checkUniqueKeys();
}

void LaunchpadCellsView::checkUniqueKeys()
{
    // Removing slots keeps keys apart. A few added slots are looked for in the whole list; more,
    // or a list that already repeats a key, are counted again.
    constexpr std::size_t fewAdded = 16;
    const auto added = contents.begin() + std::ptrdiff_t(edit_.head);
    const auto addedEnd = added + std::ptrdiff_t(edit_.added);
    if (uniqueKeys_ && edit_.added <= fewAdded) {
        for (auto a = added; a != addedEnd && uniqueKeys_; ++a) {
            if (!*a)
                continue;
            const std::string& key = (*a)->key();
            for (auto c = contents.begin(); c != contents.end(); ++c)
                if (c != a && *c && (*c)->key().size() == key.size() && (*c)->key() == key) {
                    uniqueKeys_ = false;
                    break;
                }
        }
        return;
    }
    std::unordered_set<std::string_view> seen;
    seen.reserve(contents.size());
    uniqueKeys_ = true;
    for (const auto& c : contents)
        if (c && !seen.insert(c->key()).second) {
            uniqueKeys_ = false;
            break;
        }
}

void LaunchpadCellsView::showEditedLists()
{
    const auto added = contents.begin() + std::ptrdiff_t(edit_.head);
    const auto addedEnd = added + std::ptrdiff_t(edit_.added);
    std::vector<const ns::URL*> newApps, oldApps;
    std::vector<const LaunchpadFolder*> newFolders, oldFolders;
    for (auto c = added; c != addedEnd; ++c)
        if (*c) {
            if (const auto* app = (*c)->asApp())
                newApps.push_back(&app->url);
            else
                newFolders.push_back((*c)->asFolder());
        }
    for (const auto& c : edit_.removed)
        if (c) {
            if (const auto* app = c->asApp())
                oldApps.push_back(&app->url);
            else
                oldFolders.push_back(c->asFolder());
        }
    counts.apps += long(newApps.size()) - long(oldApps.size());
    counts.folders += long(newFolders.size()) - long(oldFolders.size());
    counts.cells = counts.apps + counts.folders;
    const auto same = [](const auto& a, const auto& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto* x, const auto* y) { return *x == *y; });
    };
    const bool sameApps = same(newApps, oldApps), sameFolders = same(newFolders, oldFolders);
    if (sameApps && sameFolders)
        return;
    // Where the edit falls in the app and folder lists: after the apps and folders before it.
    std::size_t appsBefore = 0, foldersBefore = 0;
    for (auto c = contents.begin(); c != added; ++c)
        if (*c)
            ++((*c)->asApp() ? appsBefore : foldersBefore);
    if (!sameApps) {
        const auto at = appURLs.begin() + std::ptrdiff_t(appsBefore);
        appURLs.erase(at, at + std::ptrdiff_t(oldApps.size()));
        std::vector<ns::URL> urls;
        urls.reserve(newApps.size());
        for (const auto* url : newApps)
            urls.push_back(*url);
        appURLs.insert(appURLs.begin() + std::ptrdiff_t(appsBefore), std::make_move_iterator(urls.begin()),
                       std::make_move_iterator(urls.end()));
        const std::size_t appsAfter = appURLs.size() - appsBefore - newApps.size();
        icons_->show(appURLs, client_, AppIcons::Unchanged{appsBefore, appsAfter});
    }
    if (!sameFolders) {
        const auto at = folderList.begin() + std::ptrdiff_t(foldersBefore);
        folderList.erase(at, at + std::ptrdiff_t(oldFolders.size()));
        std::vector<LaunchpadFolder> folders;
        folders.reserve(newFolders.size());
        for (const auto* folder : newFolders)
            folders.push_back(*folder);
        folderList.insert(folderList.begin() + std::ptrdiff_t(foldersBefore), std::make_move_iterator(folders.begin()),
                          std::make_move_iterator(folders.end()));
        faces_->show(folderList, client_);
    }
}

void LaunchpadCellsView::rebuild(bool animated)
{
    page = std::min(page, lastPage());
    offset_ = pageStride() * double(page);
    passing.reset();
    counts.pages = pageCount();
    dropCells();
    fillPages(animated);
    placeStrip();
}

void LaunchpadCellsView::clear()
{
    dispatch::assertMain();
    if (contents.empty() && made.empty() && held.empty())
        return;
    contents.clear();
    edit_ = {};
    uniqueKeys_ = true;
    appURLs.clear();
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

void LaunchpadCellsView::dropCells()
{
    dispatch::assertMain();
    names->generation += 1;
    names->pending.clear();
    generation += 1;
    {
        ca::ActionsOff off;
        dropLandings();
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
    groupsAllPages_ = on;
    dropCells();
    fillPages(false);
}

} // namespace corvane
