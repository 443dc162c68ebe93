/*
 * Computes the width limits the atlas lays names out with, and places a finished atlas picture in
 * its cell. `glyphStarts` takes its width from `jobs`, so letter cuts are computed with the limit
 * the picture was ordered with. `sprite` rounds positions in strip coordinates on the display's
 * pixel grid and subtracts the cell's origin afterwards.
 */
#include "Names/NameLayers.h"

#include "Names/FolderNameText.h"
#include "Names/NamePlacement.h"
#include "Names/NewAppDot.h"

namespace corvane::NameLayers {

const ca::Actions& noActions()
{
    // A null entry ends Core Animation's search for an action, so setting one of these properties
    // takes effect at once instead of animating implicitly.
    static const ca::Actions actions = [] {
        ca::Actions a;
        for (const char* key : {"position", "bounds", "frame", "contents", "opacity", "hidden", "sublayers", "onOrderIn",
                                "onOrderOut", "transform"})
            a.emplace(key, nullptr);
        return a;
    }();
    return actions;
}

std::vector<NameAtlas::Job> jobs(const std::vector<Name>& names, const LaunchpadLayout& grid, double scale)
{
    std::vector<NameAtlas::Job> out;
    out.reserve(names.size());
    for (const auto& name : names)
        out.push_back({name.label, NamePlacement::labelWidth(name.isNew, grid.cell.width, FolderNameText::fontSize, scale)});
    return out;
}

std::vector<int> glyphStarts(const std::string& label, bool isNew, const LaunchpadLayout& grid, double scale)
{
    // One name in gives one job out, so `front` has something to return.
    const auto job = jobs({{label, isNew}}, grid, scale).front();
    return FolderNameText::glyphStarts(label, job.maxWidth, scale);
}

Sprite sprite(const NameAtlas::Entry& entry, const NameAtlas::Page& page, bool isNew, const LaunchpadLayout& grid,
              const std::shared_ptr<objc::Object>& filter, const cg::Rect& cellFrame, cg::Point origin,
              double displayScale)
{
    // Entry measures are in page pixels and are divided by the page's scale b, while positions are
    // rounded by the display's scale l. At b = 2 an entry 120 wide covers 60 points.
    const double b = page.scale, l = displayScale;
    const double ascent = FolderNameText::ascent(), descent = FolderNameText::descent();
    const double textLeft = NamePlacement::rounded(cellFrame.midX() - entry.textWidth / 2, l);
    const double baseline = cellFrame.minY() + NamePlacement::baselineOffset(grid, ascent, l);

    Sprite out;
    out.name = ca::Layer::make();
    out.name->setActions(noActions());
    out.name->setContentsScale(l);
    out.name->setContents(ns::Any::of(page.surface));
    if (page.surface)
        out.name->setContentsRect(entry.contentsRect(page.surface->width(), page.surface->height()));
    if (page.format == NameAtlas::Format::greyAlpha && filter)
        out.name->setFilters({filter});
    // Subtracting the entry's origin puts the text's own start, not the picture's edge, at
    // `textLeft` and on the baseline.
    out.name->setFrame({textLeft - entry.originX / b - origin.x, baseline - entry.originY / b - origin.y,
                        entry.width / b, entry.height / b});

    if (isNew) {
        const cg::Rect dot =
            NamePlacement::dotFrame(textLeft, baseline, ascent, descent, FolderNameText::fontSize, l);
        out.dot = NewAppDot::layer({dot.minX() - origin.x, dot.minY() - origin.y, dot.width(), dot.height()});
    }
    return out;
}

} // namespace corvane::NameLayers
