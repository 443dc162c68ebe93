/*
 * Builds the roll in two passes over one container, first the leaving sprite and then the arriving
 * one. Each pass cuts its sprite with `letterSlices`, adds the slices, and hands them to the
 * letter roll with a start delay per slice. The letter roll gets `blurKeyPath` as a callback,
 * which puts the blur filter on a slice before naming the path to animate. `after` and
 * `resetIfTurn` stand apart from this path and keep no state here.
 */
#include "Names/NameRoll.h"

#include "Dispatch/Dispatch.h"
#include "Names/NameFade.h"
#include "Platform/LetterRoll.h"

#include <algorithm>
#include <cmath>

namespace corvane::NameRoll {

namespace {

// The name font's size, which the roll's travel and blur are shares of.
constexpr double nameFontSize = 13;

// The cell's dictionary of disabled actions (Names cannot reach Cells), with the contents
// rectangle the slices are cut by.
const ca::Actions& noActions()
{
    static const ca::Actions actions = [] {
        ca::Actions a;
        for (const char* k : {"position", "bounds", "frame", "contents", "opacity", "hidden", "sublayers", "onOrderIn",
                              "onOrderOut", "transform", "filters", "cornerRadius", "backgroundColor", "contentsRect"})
            a.emplace(k, nullptr);
        return a;
    }();
    return actions;
}

void addRolling(ca::Layer& container, const ca::Layer& sprite, const std::vector<int>& starts, bool arriving)
{
    auto slices = letterSlices(sprite, starts);
    const auto delays = LetterRoll::delays(int(slices.size()));
    for (std::size_t i = 0; i < slices.size(); ++i) {
        auto& slice = slices[i];
        container.addSublayer(slice);
        // The value it ends at; the springs show their start meanwhile.
        slice->setOpacity(arriving ? 1 : 0);
        // A slice without a delay of its own starts at 0.
        LetterRoll::play(*slice, arriving, i < delays.size() ? delays[i] : 0, nameFontSize, 1, key, blurKeyPath);
    }
}

} // namespace

const std::vector<std::string>& keys()
{
    static const std::vector<std::string> made{std::string(key) + ".opacity", std::string(key) + ".scale",
                                               std::string(key) + ".rise", std::string(key) + ".blur"};
    return made;
}

std::vector<std::shared_ptr<ca::Layer>> letterSlices(const ca::Layer& sprite, const std::vector<int>& glyphStarts)
{
    // The `max` keeps a missing or zero scale from dividing by zero further down.
    const double a = std::max(sprite.contentsScale(), 1.0);
    const cg::Size size = sprite.bounds().size;
    const cg::Point p = sprite.position(), anchor = sprite.anchorPoint();
    // The frame is worked out from position, bounds and anchor because a layer's `frame` also
    // reflects its transform, and a sprite may be shrunk by a fade at this moment.
    const cg::Rect f{p.x - size.width * anchor.x, p.y - size.height * anchor.y, size.width, size.height};
    const cg::Rect r = sprite.contentsRect();
    const long w = std::lround(a * f.width());
    if (w < 1)
        return {};

    std::vector<long> bounds{0};
    // Sorting a copy lets starts come in any order, and the comparison with the last bound drops
    // repeats. For w = 40, starts {25, 0, 12, 12, 40} give bounds 0, 12, 25, 40 and so three
    // slices.
    std::vector<int> starts = glyphStarts;
    std::sort(starts.begin(), starts.end());
    for (int start : starts)
        if (start > 0 && start < w && start != bounds.back())
            bounds.push_back(start);
    bounds.push_back(w);

    // The sprite's own hide blur is left out, so a slice does not share that filter with the
    // sprite. The other filters are kept.
    std::vector<std::shared_ptr<objc::Object>> filters;
    for (const auto& filter : sprite.filters())
        if (filter != NameFade::blurFilter(sprite))
            filters.push_back(filter);

    std::vector<std::shared_ptr<ca::Layer>> slices;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const double c = double(bounds[i]), e = double(bounds[i + 1]);
        auto slice = ca::Layer::make();
        slice->setActions(noActions());
        slice->setContentsScale(sprite.contentsScale());
        slice->setContents(sprite.contents());
        slice->setFilters(filters);
        // Pixel bounds become shares of the sprite's contents rectangle. With w = 40 and a
        // rectangle starting at x 0.5 and 0.2 wide, the slice from 12 to 25 starts at 0.56 and is
        // 0.065 wide; at scale 2 its frame begins 6 points in and is 6.5 wide.
        slice->setContentsRect({r.minX() + r.width() * c / double(w), r.minY(), r.width() * (e - c) / double(w), r.height()});
        slice->setFrame({f.minX() + c / a, f.minY(), (e - c) / a, f.height()});
        slices.push_back(std::move(slice));
    }
    return slices;
}

std::shared_ptr<ca::Layer> rollLayer(const ca::Layer& leaving, const std::vector<int>& leavingStarts,
                                     const ca::Layer& arriving, const std::vector<int>& arrivingStarts)
{
    dispatch::assertMain();
    auto container = ca::Layer::make();
    container->setActions(noActions());
    // Slices keep the coordinates of their sprite's superlayer, so this anchor lets the
    // container's position act as a plain offset for the whole roll.
    container->setAnchorPoint({0, 0});
    addRolling(*container, leaving, leavingStarts, false);
    addRolling(*container, arriving, arrivingStarts, true);
    return container;
}

std::string blurKeyPath(ca::Layer& layer, double radius)
{
    NameFade::setBlur(layer, radius);
    return NameFade::blurKeyPath;
}

void after(double delay, std::function<void()> body)
{
    dispatch::main().asyncAfter(delay, std::move(body));
}

void resetIfTurn(const std::weak_ptr<ca::Layer>& layer, long turn)
{
    // The lock keeps the layer alive through the reset; a layer already gone is skipped.
    auto held = layer.lock();
    if (held && NameFade::isTurn(*held, turn))
        NameFade::reset({held});
}

} // namespace corvane::NameRoll
