#include "Names/NameAtlas.h"

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "Dispatch/ConcurrentPerform.h"
#include "Names/FolderNameText.h"
#include "Platform/PrivateCA.h"
#include "Platform/SurfaceBitmap.h"
#include "Platform/Tuning.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace corvane::NameAtlas {

namespace {

constexpr std::size_t roundUp(std::size_t value, std::size_t step)
{
    return (value + step - 1) / step * step;
}

struct Drawing {
    const std::vector<std::optional<FolderNameText::Prepared>>& lines;
    const Packing& packing;
    Format format;
    double scale;
    double blur;
    std::uint8_t* base;
    std::size_t bytesPerRow;
};

// One name into its own rectangle of the page, through a context over just those pixels: the
// name comes out exactly as in a picture of its own (its shadow ends at its rectangle, not in a
// neighbour's), and names draw independently of each other, so the parallel loop is not held
// to the few shelves a page packs into.
void drawItem(const Drawing& d, std::size_t index)
{
    const auto& p = d.lines[index];
    const auto& at = d.packing.placements[index];
    if (!p || !at)
        return;
    const std::size_t width = std::size_t(p->width), rows = std::size_t(p->height);
    const std::size_t bpp = std::size_t(bytesPerPixel(d.format));
    std::uint8_t* const target = d.base + std::size_t(at->y) * d.bytesPerRow + std::size_t(at->x) * bpp;
    std::unique_ptr<std::uint8_t[]> scratch;
    std::uint8_t* memory = target;
    std::size_t stride = d.bytesPerRow;
    if (d.format == Format::greyAlpha) {
        // Drawn in full colour first, then folded into two bytes a pixel. From the heap, not
        // a mapping of its own: mapping and unmapping per name takes the address-space lock
        // that every other worker's page faults wait on.
        stride = roundUp(width * 4, 64);
        scratch = std::make_unique_for_overwrite<std::uint8_t[]>(stride * rows);
        memory = scratch.get();
    }
    auto context = cg::Context::make(memory, width, rows, 8, stride, cg::ColorSpace::sRGB(), SurfaceBitmap::drawingInfo);
    if (!context)
        return;
    cg::Context& c = *context;
    c.clear({0, 0, double(width), double(rows)});
    c.setShadow({0, -d.scale}, d.scale * d.blur, FolderNameText::shadowColor());
    c.setTextMatrix(cg::AffineTransform::identity());
    c.scaleBy(d.scale, d.scale);
    c.setTextPosition(-p->left / d.scale, (p->height + p->top) / d.scale);
    p->line->draw(c);
    c.flush();
    if (d.format != Format::greyAlpha)
        return;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint8_t* from = memory + r * stride;
        std::uint8_t* to = target + r * d.bytesPerRow;
        for (std::size_t x = 0; x < width; ++x) {
            const unsigned g = from[4 * x + 1], a = from[4 * x + 3];
            to[2 * x] = a == 0 ? 0 : std::uint8_t(std::min(255u, (g * 255 + a / 2) / a));
            to[2 * x + 1] = std::uint8_t(a);
        }
    }
}

} // namespace

cg::Rect Entry::contentsRect(std::size_t surfaceWidth, std::size_t surfaceHeight) const
{
    const double w = double(surfaceWidth), h = double(surfaceHeight);
    return {x / w, y / h, width / w, height / h};
}

cg::Size Entry::size(double scale) const
{
    return {width / scale, height / scale};
}

cg::Point Entry::origin(double scale) const
{
    return {originX / scale, originY / scale};
}

int bytesPerPixel(Format format)
{
    return format == Format::bgra ? 4 : 2;
}

double shadowBlur()
{
    return Tuning::value("nameShadowBlur", 3.75, {0, 20});
}

std::optional<Packing> pack(const std::vector<std::optional<ItemSize>>& items, int bytesPerPixel)
{
    std::vector<std::size_t> order;
    std::size_t widest = 0, sum = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i])
            continue;
        order.push_back(i);
        widest = std::max(widest, std::size_t(std::max(items[i]->width, 0)));
        sum += std::size_t(std::max(items[i]->width, 0));
    }
    if (order.empty())
        return std::nullopt;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return items[a]->height > items[b]->height; });

    // Shelves fill the same way at every width, so each width is costed from shelf heights
    // alone and only the cheapest is laid out.
    const auto shelvesAt = [&](std::size_t w, Packing* out) {
        int height = 0;
        std::size_t x = 0;
        bool open = false;
        for (const std::size_t i : order) {
            const auto [width, itemHeight] = *items[i];
            if (!open || x + std::size_t(width) > w) {
                // Sorted tallest first, so the opening item is the shelf's tallest.
                if (out)
                    out->shelves.push_back({height, itemHeight, {}});
                height += itemHeight;
                x = 0;
                open = true;
            }
            if (out) {
                Shelf& shelf = out->shelves.back();
                out->placements[i] = Placement{int(x), shelf.y};
                shelf.indexes.push_back(i);
            }
            x += std::size_t(width);
        }
        return height;
    };
    std::size_t bestWidth = roundUp(widest, 16), bestCost = SIZE_MAX;
    for (std::size_t w = bestWidth; w <= roundUp(sum, 16); w += 16) {
        const std::size_t height = std::size_t(shelvesAt(w, nullptr));
        const std::size_t cost = roundUp(roundUp(w * std::size_t(bytesPerPixel), 64) * height, 16384);
        if (cost < bestCost) {
            bestCost = cost;
            bestWidth = w;
        }
    }
    Packing best;
    best.width = int(bestWidth);
    best.placements.assign(items.size(), std::nullopt);
    best.height = shelvesAt(bestWidth, &best);
    return best;
}

std::optional<Page> build(const std::vector<Job>& jobs, Format format, bool parallel, std::optional<double> blur,
                          double scale)
{
    const double shadow = blur.value_or(shadowBlur());

    std::vector<std::optional<FolderNameText::Prepared>> lines;
    if (parallel && jobs.size() >= 2) {
        Slots<FolderNameText::Prepared> slots(jobs.size());
        dispatch::concurrentPerform(jobs.size(), [&](std::size_t i) {
            if (auto p = FolderNameText::prepare(jobs[i].label, jobs[i].maxWidth, std::nullopt, scale))
                slots.set(i, std::move(*p));
        });
        lines = slots.take();
    } else {
        lines.reserve(jobs.size());
        for (const auto& job : jobs)
            lines.push_back(FolderNameText::prepare(job.label, job.maxWidth, std::nullopt, scale));
    }

    std::vector<std::optional<ItemSize>> items;
    items.reserve(lines.size());
    for (const auto& p : lines)
        items.push_back(p ? std::optional<ItemSize>(ItemSize{p->width, p->height}) : std::nullopt);

    const int bpp = bytesPerPixel(format);
    const auto packing = pack(items, bpp);
    if (!packing)
        return std::nullopt;

    io::SurfaceProperties properties;
    properties.width = std::size_t(packing->width);
    properties.height = std::size_t(packing->height);
    properties.bytesPerElement = std::size_t(bpp);
    properties.bytesPerRow = roundUp(std::size_t(packing->width) * std::size_t(bpp), 64);
    properties.pixelFormat = format == Format::bgra ? bgraPixelFormat : greyAlphaPixelFormat;
    auto surface = io::Surface::make(properties);
    if (!surface)
        return std::nullopt;
    surface->lock(0);

    const Drawing drawing{lines, *packing, format, scale, shadow, static_cast<std::uint8_t*>(surface->baseAddress()),
                          surface->bytesPerRow()};
    // Every name in the order of the shelves; rectangles are disjoint, so any order gives the
    // same bytes.
    std::vector<std::size_t> order;
    for (const auto& shelf : packing->shelves)
        order.insert(order.end(), shelf.indexes.begin(), shelf.indexes.end());
    if (parallel && order.size() >= 2) {
        // Largest first, so the last names the workers take are short ones.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return lines[a]->width * lines[a]->height > lines[b]->width * lines[b]->height;
        });
        dispatch::concurrentPerform(order.size(), [&](std::size_t i) { drawItem(drawing, order[i]); });
    } else
        for (const std::size_t index : order)
            drawItem(drawing, index);

    surface->unlock(0);
    if (format == Format::bgra)
        if (auto plist = cg::ColorSpace::sRGB()->copyPropertyList())
            surface->setValue(io::colorSpaceKey, std::move(*plist));

    Page page{std::move(surface), format, scale, {}};
    page.entries.reserve(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const auto& p = lines[i];
        const auto& at = packing->placements[i];
        if (p && at)
            page.entries.push_back(Entry{at->x, at->y, p->width, p->height, -p->left, -p->top, p->textWidth});
        else
            page.entries.push_back(std::nullopt);
    }
    return page;
}

std::shared_ptr<objc::Object> greyAlphaFilter()
{
    auto filter = PrivateCA::makeFilter("colorMatrix");
    if (!filter)
        return nullptr;
    // Red, green and blue take the first channel (grey), alpha the second.
    PrivateCA::ColorMatrix m;
    m.m11 = 1, m.m12 = 0, m.m13 = 0, m.m14 = 0, m.m15 = 0;
    m.m21 = 1, m.m22 = 0, m.m23 = 0, m.m24 = 0, m.m25 = 0;
    m.m31 = 1, m.m32 = 0, m.m33 = 0, m.m34 = 0, m.m35 = 0;
    m.m41 = 0, m.m42 = 1, m.m43 = 0, m.m44 = 0, m.m45 = 0;
    PrivateCA::setFilterInput(filter, "inputColorMatrix", ns::Any::of(m.value()));
    return filter;
}

} // namespace corvane::NameAtlas
