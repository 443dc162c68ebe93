// Taking new slot contents: the run that differs is edited in place, keys are checked to stay
// apart, and the caches are shown the app and folder lists of the edit.

#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Dispatch.h"
#include "Icons/IconPlacement.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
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

} // namespace

// Compares the incoming slots and geometry with what is kept and takes one of three ways out:
// return untouched, reflow the held cells when only contents differ, or store the new geometry and
// rebuild every cell.
void LaunchpadCellsView::update(const std::vector<std::optional<Content>>& newContents, const LaunchpadLayout& newGrid,
                                std::shared_ptr<const cg::ColorSpace> space, bool animated, double newScale)
{
    dispatch::assertMain();
    // Opened before the configure() calls so that whatever they and the edits below ask of the
    // icon cache falls inside one bracket.
    IconChanges changes(*icons_);

    const FolderFacePlacement newPlacement(IconPlacement::pixels(newGrid, newScale), newGrid.iconArtRatio, newScale);
    // Both caches are configured into named results first. Written straight into the && chain
    // below, a change in the icons would short-circuit it and leave the faces on the old settings.
    const bool iconsChanged = icons_->configure(newGrid.icon, newScale, space, newPlacement.miniPixels);
    const bool facesChanged = faces_->configure(newPlacement, space);

    const bool sameGeometry = !iconsChanged && !facesChanged && grid == newGrid && scale == newScale;
    // The run that differs: everything before `head` and the last `tail` slots read the same.
    const std::size_t shorter = std::min(contents.size(), newContents.size());
    // Old A B C D against new A X C D gives head 1 and tail 2, so only slot 1 is edited.
    std::size_t head = 0;
    while (head < shorter && contents[head] == newContents[head])
        ++head;
    // The tail may not reach into the head. Old A A against new A A A has head 2, which leaves no
    // room for a tail; without the bound it would count 2 as well and the run would end before it
    // starts.
    std::size_t tail = 0;
    while (tail < shorter - head &&
           contents[contents.size() - 1 - tail] == newContents[newContents.size() - 1 - tail])
        ++tail;
    // Head reaching both sizes means equal length and equal slots; two empty lists also count as
    // the same.
    const bool sameContents = head == contents.size() && head == newContents.size();
    if (sameGeometry && sameContents)
        return;

    ca::Transaction::begin();
    if (!sameContents) {
        // This fills edit_, which both showEditedLists() and the selection check below read, so it
        // has to run first.
        editContents(newContents, head, tail);
        showEditedLists();
        if (selectedKey) {
            const auto isSelected = [&](const std::optional<Content>& c) { return c && c->key() == *selectedKey; };
            // When the old list gave each key one slot, the selected key can only have gone with
            // the removed run; where it repeated a key, another slot may still hold it.
            const auto added = contents.begin() + std::ptrdiff_t(edit_.head);
            // A key that only moved inside the run is in both halves and stays selected: swapping
            // B and C removes {B, C} and adds {C, B}.
            const bool gone = edit_.wasUnique ? std::any_of(edit_.removed.begin(), edit_.removed.end(), isSelected) &&
                                                std::none_of(added, added + std::ptrdiff_t(edit_.added), isSelected)
                                          : std::none_of(contents.begin(), contents.end(), isSelected);
            if (gone)
                selectedKey.reset();
        }
        // Grid and scale already equal the new ones here, so returning before they are stored
        // loses nothing.
        if (sameGeometry && !held.empty()) {
            applyReflow(animated);
            ca::Transaction::commit();
            return;
        }
    }

    // The capture is taken while the old grid, placement and cells are still in place. rebuild()
    // drops those cells, and flyRelayout() then works from the capture.
    std::optional<RelayoutCapture> capture;
    if (relayoutNext)
        capture = relayout(newGrid);
    // These requests last for one rebuild. The glow needs its explicit remove(), because releasing
    // a DropGlow does not take its plate out of the layer tree or restore the icon it dimmed.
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

// Replaces the slots between head and the last tail ones, leaving in edit_ what went, where, and
// how many came. Head plus tail must not exceed either list's size, which the bound in update()
// ensures.
void LaunchpadCellsView::editContents(const std::vector<std::optional<Content>>& newContents, std::size_t head,
                                      std::size_t tail)
{
    const auto first = contents.begin() + std::ptrdiff_t(head);
    const auto last = contents.end() - std::ptrdiff_t(tail);
    const auto from = newContents.begin() + std::ptrdiff_t(head);
    const auto to = newContents.end() - std::ptrdiff_t(tail);
    const std::size_t removing = std::size_t(last - first), adding = std::size_t(to - from);
    // Old A B C D and new A X D have head 1 and tail 1, so 2 go and 1 comes: X overwrites B, C is
    // erased and D shifts by one.
    edit_.head = head;
    edit_.added = adding;
    // Saved before checkUniqueKeys() overwrites the flag, since the selection check asks about the
    // old list.
    edit_.wasUnique = uniqueKeys_;
    // The old values are moved out, not copied, so this must come before the slots are overwritten
    // or erased.
    edit_.removed.assign(std::make_move_iterator(first), std::make_move_iterator(last));
    // One shift of the tail at most: overwrite what both runs share, then insert or erase the rest.
    const std::size_t shared = std::min(removing, adding);
    std::copy(from, from + std::ptrdiff_t(shared), first);
    // Runs of equal length take the else branch and erase an empty range.
    if (adding > removing)
        contents.insert(first + std::ptrdiff_t(shared), from + std::ptrdiff_t(shared), to);
    else
        contents.erase(first + std::ptrdiff_t(shared), last);
    checkUniqueKeys();
}

// Brings uniqueKeys_ up to date with the edited list. Empty slots have no key and never count as
// repeats.
void LaunchpadCellsView::checkUniqueKeys()
{
    // Removing slots keeps keys apart. A few added slots are looked for in the whole list; more,
    // or a list that already repeats a key, are counted again.
    constexpr std::size_t fewAdded = 16;
    const auto added = contents.begin() + std::ptrdiff_t(edit_.head);
    const auto addedEnd = added + std::ptrdiff_t(edit_.added);
    // A pure removal adds 0 slots, so the loop does not run and the flag stays true.
    if (uniqueKeys_ && edit_.added <= fewAdded) {
        for (auto a = added; a != addedEnd && uniqueKeys_; ++a) {
            if (!*a)
                continue;
            const std::string& key = (*a)->key();
            // The slot itself is skipped by position, not by key, so two added slots sharing a key
            // still find each other.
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
    // Starting again from true lets a list become unique once its repeated key has gone.
    uniqueKeys_ = true;
    for (const auto& c : contents)
        if (c && !seen.insert(c->key()).second) {
            uniqueKeys_ = false;
            break;
        }
}

// Splits the edit into app and folder changes, adjusts the counts and passes on only the list that
// differs.
void LaunchpadCellsView::showEditedLists()
{
    const auto added = contents.begin() + std::ptrdiff_t(edit_.head);
    const auto addedEnd = added + std::ptrdiff_t(edit_.added);
    std::vector<ns::URL> newApps;
    // These point into edit_.removed, and the new folder pointers into contents; neither vector
    // may change before the end of this method.
    std::vector<const ns::URL*> oldApps;
    std::vector<const LaunchpadFolder*> newFolders, oldFolders;
    for (auto c = added; c != addedEnd; ++c)
        if (*c) {
            if (const auto* app = (*c)->asApp())
                newApps.push_back(app->url);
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
    const long appsWere = counts.apps, foldersWere = counts.folders;
    counts.apps += long(newApps.size()) - long(oldApps.size());
    counts.folders += long(newFolders.size()) - long(oldFolders.size());
    counts.cells = counts.apps + counts.folders;
    // Order matters within each kind but not between them. A run going from app, folder to folder,
    // app leaves both lists equal, so neither cache is touched.
    const bool sameApps = std::equal(newApps.begin(), newApps.end(), oldApps.begin(), oldApps.end(),
                                     [](const ns::URL& a, const ns::URL* b) { return a == *b; });
    const bool sameFolders = std::equal(newFolders.begin(), newFolders.end(), oldFolders.begin(), oldFolders.end(),
                                        [](const auto* a, const auto* b) { return *a == *b; });
    if (sameApps && sameFolders)
        return;
    // Where the edit falls in the app and folder lists, counted over the shorter side of it.
    std::size_t appsBefore = 0, foldersBefore = 0;
    const auto count = [&](auto from, auto to) {
        for (auto c = from; c != to; ++c)
            if (*c)
                ++((*c)->isApp() ? appsBefore : foldersBefore);
    };
    if (edit_.head <= contents.size() - edit_.head - edit_.added) {
        count(contents.begin(), added);
    } else {
        count(addedEnd, contents.end());
        // The slots after the run are untouched, so the old totals still cover them: 10 apps
        // before the edit, 2 removed and 3 after the run put 5 before it.
        appsBefore = std::size_t(appsWere) - oldApps.size() - appsBefore;
        foldersBefore = std::size_t(foldersWere) - oldFolders.size() - foldersBefore;
    }
    if (!sameApps)
        icons_->edit(client_, appsBefore, oldApps.size(), newApps);
    if (!sameFolders) {
        // The icon cache gets just the splice, while the faces get the whole list, so folderList
        // has to be edited before show().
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
    // The page is clamped before the offset is derived from it: on page 4 with a last page of 2,
    // the view lands on page 2, two strides along.
    page = std::min(page, lastPage());
    offset_ = pageStride() * double(page);
    passing.reset();
    counts.pages = pageCount();
    dropCells();
    fillPages(animated);
    placeStrip();
}

} // namespace corvane
