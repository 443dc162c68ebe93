// The keyboard selection: which content is selected, moving it over the current page, and the
// plate behind the selected icon with the band under its name.

#include "Cells/CellHit.h"
#include "Cells/CellSelection.h"
#include "Cells/LaunchpadCellsView.h"

#include "CoreGraphics/ColorSpace.h"
#include "Dispatch/Dispatch.h"
#include "Icons/IconPlacement.h"
#include "Platform/DisplayOptions.h"
#include "QuartzCore/Transaction.h"

namespace corvane {

namespace {

std::shared_ptr<ca::Layer> plainPlate()
{
    auto plate = ca::Layer::make();
    plate->setActions(LaunchpadCell::noActions());
    plate->setBackgroundColor(cg::Color::make(cg::ColorSpace::sRGB(), {70.0 / 255, 70.0 / 255, 70.0 / 255, 1}));
    plate->setCompositingFilter(ns::Any("plusL"));
    plate->setCornerCurve("continuous");
    return plate;
}

std::shared_ptr<ca::Layer> solidBand(const SelectionBand::Solid& look)
{
    auto band = ca::Layer::make();
    band->setActions(LaunchpadCell::noActions());
    band->setCornerRadius(4);
    band->setCornerCurve("continuous");
    band->setBackgroundColor(look.color);
    return band;
}

void clearSelection(LaunchpadCell& cell)
{
    if (cell.plate)
        cell.plate->removeFromSuperlayer();
    cell.plate.reset();
    cell.removeBand();
}

} // namespace

bool LaunchpadCellsView::isFilled(long index, const std::vector<std::optional<Content>>& contents)
{
    return index >= 0 && std::size_t(index) < contents.size() && contents[std::size_t(index)].has_value();
}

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
    if (selectedKey)
        if (auto found = made.find(*selectedKey); found != made.end())
            placeSelection(*found->second);
}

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
    return SelectionBand::Solid{cg::Color::make(cg::ColorSpace::sRGB(), {0, 0.48, 1, 1})};
}

void LaunchpadCellsView::placeSelection(LaunchpadCell& cell)
{
    if (!grid)
        return;
    const auto at = LaunchpadLayout::slot(cell.slot, grid->columns, grid->rows);
    const cg::Rect r = grid->cellFrame(at.row, at.column).offsetBy(grid->pageStride() * double(at.page), 0);
    const cg::Point o = CellHit::snappedOrigin(r, scale);
    const cg::Rect plate = CellSelection::iconBox(r, *grid, scale).offsetBy(-o.x, -o.y);
    const double corner = CellSelection::cornerRadius(plate.width());
    std::optional<cg::Rect> band;
    if (auto box = CellSelection::nameBox(r, cell.textWidth, *grid, scale))
        band = box->offsetBy(-o.x, -o.y);

    if (!cell.plate) {
        cell.plate = plainPlate();
        cell.root->insertSublayer(cell.plate, 0);
    }
    cell.plate->setFrame(plate);
    cell.plate->setCornerRadius(corner);
    if (!band) {
        cell.removeBand();
        return;
    }
    const SelectionBand::Look look = bandLook();
    if (!cell.band) {
        cell.band = solidBand(std::get<SelectionBand::Solid>(look));
        cell.root->insertSublayerAbove(cell.band, cell.plate);
    }
    cell.band->setFrame(*band);
    cell.bandLook = look;
}

} // namespace corvane
