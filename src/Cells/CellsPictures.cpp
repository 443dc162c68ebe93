// Pictures the caches finished later, the re-check request, and the grid's counters.

#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Dispatch.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>

namespace corvane {

// Puts newly finished pictures on the built cells and keeps the figures that describe the grid.
// Arriving pictures update icons and faces first, then let waiting page turns go ahead, and only
// then are the cells counted again. The count fills the shared counts record, while stats copies
// that record and adds what changes from moment to moment, such as the pressed slot and the cells
// still moving.
void LaunchpadCellsView::picturesChanged(const std::set<std::string>& keys)
{
    dispatch::assertMain();
    if (made.empty())
        return;
    bool faceChanged = false;
    {
        ca::ActionsOff off;
        for (const auto& [key, cell] : made) {
            if (!keys.count(key) || cell->slot < 0 || std::size_t(cell->slot) >= contents.size())
                continue;
            const auto& content = contents[std::size_t(cell->slot)];
            if (!content)
                continue;
            if (const auto* app = content->asApp()) {
                refreshGlass(app->url, cell);
                continue;
            }
            // Set before the skips below, so the page turns are looked at even if this face keeps
            // its picture for now.
            faceChanged = true;
            if (!cell->art)
                continue;
            if (const auto* face = cell->art->faceLayer(); face && *face && (*face)->isSliding())
                continue;
            if (waitsForRelayout(key))
                continue;
            // A face without an image gets an empty value, which clears the old picture.
            auto image = faceImage(key);
            cell->setPicture(image ? ns::Any::of(image) : ns::Any());
        }
        if (glassMinis_)
            refreshGlassMinis(keys);
        if (faceChanged) {
            // Faces whose page picture was missing were passed over earlier. This is where they
            // get to turn.
            refreshPagePictures(true);
            runReadyWaits();
        }
    }
    recount();
}

void LaunchpadCellsView::recheck()
{
    icons_->recheck();
    faces_->recheck();
}

void LaunchpadCellsView::recount()
{
    Stats& c = counts;
    c.made = long(made.size());
    // The tallies start from zero on each count, while fields filled elsewhere, such as the reflow
    // figures, keep their values.
    c.layers = c.icons = c.iconsShowing = c.faces = c.facesShowing = c.plates = c.names = c.dots = 0;
    for (const auto& [key, cell] : made) {
        c.layers += cell->layerCount();
        if (cell->name)
            ++c.names;
        if (cell->dot)
            ++c.dots;
        if (!cell->art)
            continue;
        // A non-null pointer marks a folder cell, but the layer it points to may still be empty.
        // Such a cell counts as a face and not as one showing.
        if (const auto* face = cell->art->faceLayer()) {
            ++c.faces;
            if (*face && !(*face)->picture()->contents().isEmpty())
                ++c.facesShowing;
            if (*face && (*face)->glass())
                ++c.plates;
        } else {
            ++c.icons;
            if (cell->showsPicture())
                ++c.iconsShowing;
        }
    }
    // Departing cells are no longer in made but keep their layers until they have faded, so they
    // add to the layer count alone.
    for (const auto& [identity, cell] : leaving)
        c.layers += cell->layerCount();
    c.nameBytes = 0;
    c.heldPages.clear();
    for (const auto& [number, held_] : held) {
        c.nameBytes += held_->nameBytes;
        c.heldPages.push_back(number);
    }
}

LaunchpadCellsView::Stats LaunchpadCellsView::stats() const
{
    Stats s = counts;
    s.namesShownMs = names->shownMs;
    s.namesShownDrawMs = names->shownDrawMs;
    s.namesAroundMs = names->aroundMs;
    s.pressed.reset();
    // The press is held by key, so this gives the slot the cell has now, even if it moved since
    // the press.
    if (pressedKey)
        if (auto found = made.find(*pressedKey); found != made.end())
            s.pressed = found->second->slot;
    s.selected = selectedSlot();
    const double now = ca::currentMediaTime();
    // A cell counts until its end time: with movesUntil at 10.25 it is moving at 10.0 and no
    // longer at 10.25. Departing cells are added on top.
    s.moving = long(std::count_if(made.begin(), made.end(), [&](const auto& entry) {
                   return entry.second->isPinned || entry.second->movesUntil > now;
               })) +
               long(leaving.size());
    return s;
}

} // namespace corvane
