// The grid's report of what it shows right now, for a host to log, compare or check: where each
// cell's art, name, dot and badge are on screen (presentation values, so mid-animation places
// count), which picture each cell shows and where it comes from, the layers lying on the strip
// without belonging to a cell, and the current page's keys by kind. Reads only.

#include "Cells/LaunchpadCellsView.h"
#include "Cells/Shown.h"

#include "Dispatch/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace corvane {

namespace {

// Halves away from zero.
double hundredth(double v)
{
    // For example 0.125 becomes 12.5, then 13, so 0.13, and -0.125 becomes -0.13.
    return std::round(v * 100) / 100;
}

// Opacities run from 0 to 1, so they keep one more digit than positions: 0.0625 gives 0.063 here
// but 0.06 as a hundredth.
double thousandth(double v)
{
    return std::round(v * 1000) / 1000;
}

// The positions keep the order they are passed in, and an opacity, when given, is the last
// element. Readers find values by index, so a changed order changes the report's format.
ns::Value rounded(std::initializer_list<double> positions, std::optional<double> opacity = std::nullopt)
{
    ns::Value::Array out;
    for (const double v : positions)
        out.emplace_back(hundredth(v));
    if (opacity)
        out.emplace_back(thousandth(*opacity));
    return ns::Value(std::move(out));
}

// The object a picture value stands for, compared by identity; null for anything else.
const void* identity(const ns::Any& picture)
{
    if (const auto* image = picture.as<std::shared_ptr<cg::Image>>())
        return image->get();
    if (const auto* surface = picture.as<std::shared_ptr<io::Surface>>())
        return surface->get();
    return picture.object<objc::Object>().get();
}

// Short enough to read in a log, but not unique: two objects can share a number, and a real object
// can also land on 0. Equal numbers hint at the same picture without proving it.
long shortIdentity(const void* object)
{
    if (!object)
        return 0;
    return long(std::hash<const void*>{}(object)) % 100000;
}

// A layer's frame from its bounds, anchor point and position (its transform left out), moved by
// an offset.
cg::Rect untransformedFrame(const ca::Layer& layer, cg::Point offset)
{
    // With a size of 100 by 50, an anchor of (0.5, 0.5), a position of (200, 100) and an offset of
    // (10, 0), the origin is (160, 75).
    const cg::Size size = layer.bounds().size;
    const cg::Point p = layer.position(), a = layer.anchorPoint();
    return {offset.x + p.x - a.x * size.width, offset.y + p.y - a.y * size.height, size.width, size.height};
}

} // namespace

// Names the source by comparing the drawn object with each place a cell can get its picture from;
// the first match wins, so the order of the tests decides when one object sits in two places.
LaunchpadCellsView::PictureSource LaunchpadCellsView::pictureSource(const LaunchpadCell& cell) const
{
    auto layer = cell.pictureLayer();
    if (!layer)
        return {"none", 0, 0};
    const ns::Any picture = shown(layer)->contents();
    if (picture.isEmpty() || picture.isNull())
        return {"none", 0, 0};
    const void* object = identity(picture);
    long px = 0;
    if (const auto* image = picture.as<std::shared_ptr<cg::Image>>(); image && *image)
        px = long((*image)->width());
    else if (const auto* surface = picture.as<std::shared_ptr<io::Surface>>(); surface && *surface)
        px = long((*surface)->width());
    const auto source = [&](const char* kind) { return PictureSource{kind, px, shortIdentity(object)}; };
    // Must come before the comparisons: a null object would otherwise equal a null surface in the
    // live map and be reported as live.
    if (!object)
        return source("other");

    if (auto surface = live.find(cell.key); surface != live.end() && object == surface->second.get())
        return source("live");
    // A slot without content skips these tests and can still match a held picture below. Content
    // that is not an app is taken to be a folder.
    if (const Content* slotContent = content(cell.slot)) {
        if (const auto* app = slotContent->asApp()) {
            if (auto image = icons_->image(app->url); image && object == image.get())
                return source("art");
            if (auto glassArt = icons_->glass(app->url); glassArt && object == glassArt->mask().get())
                return source("mask");
        } else if (auto face = faceImage(slotContent->asFolder()->id); face && object == face.get()) {
            return source("face");
        }
    }
    // The pictures noted by relayout() for its captured cells, whether or not they shrink.
    // endRelayoutFlight() empties the holds and the waiting keys but not this map, so "held" can
    // still be reported after the flight.
    if (auto held = relayoutFlight.pictures.find(cell.key);
        held != relayoutFlight.pictures.end() && identity(held->second) == object)
        return source("held");
    return source("other");
}

// Slot and picture fields are filled for every cell; the other keys appear only when the cell has
// that part, so a missing key means there was nothing to measure.
ns::Value::Dictionary LaunchpadCellsView::cellReport(const LaunchpadCell& cell) const
{
    ns::Value::Dictionary out;
    out["slot"] = cell.slot;
    const auto root = shown(cell.root);
    const cg::Point at = root->position();
    if (cell.art) {
        if (auto art = cell.art->layer()) {
            const ca::Transform3D t = shown(art)->transform();
            const cg::Size size = art->bounds().size;
            const cg::Point a = art->anchorPoint(), p = art->position();
            // Only scale and translation are read from the transform, which is what fitTransform()
            // builds. With the root at x 300, position 50, width 80, anchor 0.5, scale 1.5 and
            // translation -20, the width is 120 and the left edge 300 - 20 + 50 - 60 = 270.
            const double w = t.m11 * size.width, h = t.m22 * size.height;
            out["box"] = rounded({at.x + t.m41 + p.x - a.x * w, at.y + t.m42 + p.y - a.y * h, w, h});
            // The place the cell is set to, without running animations, so during a flight it
            // differs from the box above. It holds left, top and width, no height.
            const cg::Rect frame = art->frame();
            const cg::Point origin = cell.root->position();
            out["model"] = rounded({origin.x + frame.minX(), origin.y + frame.minY(), frame.width()});
        }
    }
    const PictureSource source = pictureSource(cell);
    out["picture"] = source.kind;
    out["px"] = source.px;
    out["pic"] = source.pic;
    if (cell.name) {
        const auto name = shown(cell.name);
        // This is the position of the layer's anchor point, not a corner; the frame below gives
        // the corner and size.
        out["name"] = rounded({at.x + name->position().x, at.y + name->position().y}, name->opacity());
        const cg::Rect frame = untransformedFrame(*name, at);
        out["nameFrame"] = rounded({frame.minX(), frame.minY(), frame.width(), frame.height()});
    }
    if (cell.dot) {
        const auto dot = shown(cell.dot);
        out["dot"] = rounded({at.x + dot->position().x, at.y + dot->position().y}, dot->opacity());
    }
    if (cell.badge) {
        // The ink frame is relative to the cell's root, hence the added root position. Passing the
        // drawn transform makes the box follow a badge in flight.
        if (auto capsule = cell.badgeInkFrame(shown(cell.badge)->transform()))
            out["badge"] = rounded({at.x + capsule->minX(), at.y + capsule->minY(), capsule->width(), capsule->height()});
    }
    if (cell.glass)
        out["glass"] = true;
    return out;
}

// No key set means every made cell of the current page, while an empty set gives an empty report.
// Keys that are off the page or not made are left out silently.
std::map<std::string, ns::Value::Dictionary> LaunchpadCellsView::report(const std::optional<std::set<std::string>>& keys) const
{
    dispatch::assertMain();
    std::map<std::string, ns::Value::Dictionary> out;
    if (!grid)
        return out;
    // The upper bound is exclusive: with a range of 35 to 70, slot 69 is reported and slot 70
    // belongs to the next page.
    const auto range = grid->range(page, long(contents.size()));
    for (const auto& [key, cell] : made) {
        if (cell->slot < range.lowerBound || cell->slot >= range.upperBound)
            continue;
        if (keys && !keys->count(key))
            continue;
        out[key] = cellReport(*cell);
    }
    return out;
}

ns::Value::Dictionary LaunchpadCellsView::strayLayerReport() const
{
    dispatch::assertMain();
    // Roots are gathered from all made cells, not just the current page's, or cells of other pages
    // could be counted as strays.
    std::set<const ca::Layer*> roots;
    for (const auto& [key, cell] : made)
        roots.insert(cell->root.get());
    long count = 0;
    // Stays -1 when there is no stray. Otherwise it is the first stray's opacity, while each frame
    // carries its own as a fifth number.
    double opacity = -1;
    ns::Value::Array frames;
    for (const auto& layer : strip_->sublayers()) {
        if (roots.count(layer.get()) || layer->contents().isEmpty())
            continue;
        const auto stray = shown(layer);
        if (count == 0)
            opacity = thousandth(stray->opacity());
        ++count;
        const cg::Rect frame = untransformedFrame(*stray, {0, 0});
        frames.push_back(rounded({frame.minX(), frame.minY(), frame.width(), frame.height()}, stray->opacity()));
    }
    ns::Value::Dictionary out;
    out["count"] = count;
    out["opacity"] = opacity;
    out["frames"] = std::move(frames);
    return out;
}

// A cell can be in several groups at once, such as a new app with a badge. A group without keys is
// missing from the map rather than empty.
std::map<std::string, std::vector<std::string>> LaunchpadCellsView::keyGroups() const
{
    dispatch::assertMain();
    std::map<std::string, std::vector<std::string>> groups;
    if (!grid)
        return groups;
    const auto range = grid->range(page, long(contents.size()));
    std::vector<const LaunchpadCell*> cells;
    for (const auto& [key, cell] : made)
        if (cell->slot >= range.lowerBound && cell->slot < range.upperBound)
            cells.push_back(cell.get());
    // Sorting by slot first puts the keys of every group in grid order.
    std::sort(cells.begin(), cells.end(), [](const auto* a, const auto* b) { return a->slot < b->slot; });
    for (const auto* cell : cells) {
        if (const Content* slotContent = content(cell->slot)) {
            if (const auto* app = slotContent->asApp()) {
                groups["apps"].push_back(cell->key);
                if (app->isNew)
                    groups["new"].push_back(cell->key);
            } else {
                groups["folders"].push_back(cell->key);
            }
        }
        // An entry in the live map may hold no surface yet, and such a cell does not count as
        // live.
        if (auto surface = live.find(cell->key); surface != live.end() && surface->second)
            groups["live"].push_back(cell->key);
        if (cell->badge)
            groups["badged"].push_back(cell->key);
    }
    return groups;
}

} // namespace corvane
