// The keyboard selection: which content is selected, moving it over the current page, and the
// plate behind the selected icon with the band under its name.

#include "Cells/CellHit.h"
#include "Cells/CellSelection.h"
#include "Cells/LaunchpadCellsView.h"

#include "CoreGraphics/ColorSpace.h"
#include "Dispatch/Dispatch.h"
#include "Icons/IconPlacement.h"
#include "Platform/DisplayOptions.h"
#include "AppKit/Appearance.h"
#include "AppKit/Color.h"
#include "QuartzCore/Transaction.h"

namespace corvane {

namespace {

void clearSelection(LaunchpadCell& cell)
{
    cell.showSelection(std::nullopt, std::nullopt, std::nullopt, 0);
}

} // namespace

// The sign is tested before the cast, because a negative index turned into a size_t would become a
// huge number. Gaps and indexes past the end both count as not filled, so callers may pass a slot
// without checking it first.
bool LaunchpadCellsView::isFilled(long index, const std::vector<std::optional<Content>>& contents)
{
    return index >= 0 && std::size_t(index) < contents.size() && contents[std::size_t(index)].has_value();
}

// The selection is held as a content key, not a slot, so it follows its content when slots change.
// A made cell answers first; the scan over contents serves a selected content whose page has no
// cell at the moment. A key found in neither gives nullopt.
std::optional<long> LaunchpadCellsView::selectedSlot() const
{
    if (!selectedKey)
        return std::nullopt;
    if (auto found = made.find(*selectedKey); found != made.end())
        return found->second->slot;
    for (std::size_t s = 0; s < contents.size(); ++s)
        if (contents[s] && contents[s]->key() == *selectedKey)
            return long(s);
    return std::nullopt;
}

// A slot without content clears the selection, just as nullopt does. Keys are compared, so
// selecting the same content again returns early and redraws nothing; refreshSelection is the way
// to redraw it.
void LaunchpadCellsView::select(std::optional<long> slot)
{
    dispatch::assertMain();
    std::optional<std::string> key;
    if (slot)
        if (const Content* held = content(*slot))
            key = held->key();
    if (key == selectedKey)
        return;
    ca::ActionsOff off;
    if (selectedKey)
        if (auto found = made.find(*selectedKey); found != made.end())
            clearSelection(*found->second);
    selectedKey = std::move(key);
    // The key is stored even when its content has no cell yet. makeCell compares selectedKey and
    // places the plate once that cell is built.
    if (selectedKey)
        if (auto found = made.find(*selectedKey); found != made.end())
            placeSelection(*found->second);
}

// The result tells whether the current page holds anything to select, not whether the selection
// moved: a step that finds no next slot still returns true and leaves the selection as it was.
bool LaunchpadCellsView::moveSelection(CellSelection::Step step)
{
    dispatch::assertMain();
    if (!grid)
        return false;
    const long count = long(contents.size());
    const auto range = grid->range(page, count);
    bool any = false;
    for (long s = range.lowerBound; s < range.upperBound && !any; ++s)
        any = isFilled(s, contents);
    if (!any)
        return false;
    const auto next = CellSelection::step(step, selectedSlot(), page, count, grid->columns, grid->rows,
                                          [&](long s) { return isFilled(s, contents); });
    if (next)
        select(*next);
    return true;
}

void LaunchpadCellsView::selectFirst(long onPage)
{
    if (!grid) {
        select(std::nullopt);
        return;
    }
    const auto range = grid->range(onPage, long(contents.size()));
    for (long s = range.lowerBound; s < range.upperBound; ++s)
        if (isFilled(s, contents)) {
            select(s);
            return;
        }
    select(std::nullopt);
}

// The plate and band colours are worked out when they are placed, so a change of appearance
// reaches them only by placing them again.
void LaunchpadCellsView::refreshSelection()
{
    if (!selectedKey)
        return;
    if (auto found = made.find(*selectedKey); found != made.end()) {
        ca::ActionsOff off;
        placeSelection(*found->second);
    }
}

void LaunchpadCellsView::viewDidChangeEffectiveAppearance()
{
    ns::View::viewDidChangeEffectiveAppearance();
    refreshSelection();
}

SelectionBand::Look LaunchpadCellsView::bandLook() const
{
    auto accent = cg::Color::make(cg::ColorSpace::sRGB(), {0, 0.48, 1, 1});
    auto selected = cg::Color::make(cg::ColorSpace::sRGB(), {0, 0.35, 0.82, 1});
    // Dynamic system colours resolve for this view's appearance; one that cannot be converted
    // keeps its default.
    const auto take = [](const std::shared_ptr<ns::Color>& color, std::shared_ptr<const cg::Color>& into) {
        if (const auto srgb = color ? color->usingSRGB() : nullptr) {
            const auto c = srgb->srgbComponents();
            into = cg::Color::make(cg::ColorSpace::sRGB(), {c[0], c[1], c[2], 1});
        }
    };
    const auto resolve = [&] {
        take(ns::Color::controlAccentColor(), accent);
        take(ns::Color::selectedContentBackgroundColor(), selected);
    };
    if (const auto appearance = effectiveAppearance())
        appearance->performAsCurrentDrawingAppearance(resolve);
    else
        resolve();
    const auto options = DisplayOptions::current();
    return SelectionBand::look(accent, selected, icons_ ? icons_->colorSpace() : nullptr, options.reduceTransparency,
                               options.increaseContrast, SelectionBand::matrixAvailable());
}

// The cell frame is worked out in strip coordinates, with the page's stride added: on page 2 with
// a stride of 1000, a column at x = 40 lies at 2040. Subtracting the snapped origin then brings
// plate and band into the cell's own coordinates.
void LaunchpadCellsView::placeSelection(LaunchpadCell& cell)
{
    if (!grid)
        return;
    const auto at = LaunchpadLayout::slot(cell.slot, grid->columns, grid->rows);
    const cg::Rect r = grid->cellFrame(at.row, at.column).offsetBy(grid->pageStride() * double(at.page), 0);
    const cg::Point o = CellHit::snappedOrigin(r, scale);
    const cg::Rect plate = CellSelection::iconBox(r, *grid, scale).offsetBy(-o.x, -o.y);
    std::optional<cg::Rect> band;
    std::optional<SelectionBand::Look> look;
    // With no name box the cell gets a plate and no band, and the colours are not resolved at all.
    // The box depends on textWidth, which is why showNames places the selection again after
    // measuring.
    if (auto box = CellSelection::nameBox(r, cell.textWidth, *grid, scale)) {
        band = box->offsetBy(-o.x, -o.y);
        look = bandLook();
    }
    cell.showSelection(plate, band, look, CellSelection::cornerRadius(plate.width()));
}

} // namespace corvane
