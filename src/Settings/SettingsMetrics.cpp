/*
 * Computes the settings window's geometry from counts, heights and title flags. sidebar and stack
 * each move a running y downwards, adding gaps only between entries, and return the frames
 * together with the end position. windowHeight combines pane heights with a sidebar bottom, and
 * ringRect builds on artRect.
 */
#include "Settings/SettingsMetrics.h"

#include <algorithm>
#include <cmath>

namespace corvane::SettingsMetrics {

cg::Float windowHeight(const std::vector<cg::Float>& panes, cg::Float sidebarBottom) {
    // A height that is no number would make every comparison false and leak through min();
    // it counts as nothing.
    cg::Float tallest = 0;
    for (const cg::Float p : panes)
        if (!std::isnan(p)) tallest = std::max(tallest, p);
    // Panes of 200 and 400 with a sidebar bottom of 300 give 452 against 320, so 452 wins. The
    // result stays within 360 to 646, and no panes at all count as height 0.
    const cg::Float a = tallest + headerHeight;
    const cg::Float b = (std::isnan(sidebarBottom) ? 0 : sidebarBottom) + stackBottom;
    const cg::Float h = a > b ? a : b;
    if (h <= minWindowHeight) return minWindowHeight;
    return std::ceil(std::min(h, maxWindowHeight));
}

Sidebar sidebar(const std::vector<SidebarSection>& sections) {
    Sidebar out;
    cg::Float y = sidebarTop;
    bool first = true;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const auto& section = sections[s];
        // An empty section adds no gap and leaves first untouched, but the indices returned still
        // refer to the input list.
        if (section.count <= 0) continue;
        const int index = int(s);
        if (section.hasTitle) {
            if (!first) y += sidebarTitledGap;
            out.titles.push_back({index, {sidebarInset, y, sidebarWidth - 2 * sidebarInset, sidebarTitleHeight}});
            y += sidebarTitleHeight + sidebarTitleGap;
        } else if (!first) {
            y += sidebarSectionGap;
        }
        // One titled section with two rows has its title at 46, its rows at 68 and 106, and its
        // bottom at 144.
        for (int row = 0; row < section.count; ++row) {
            out.rows.push_back({index, row, {sidebarRowInset, y, sidebarWidth - 2 * sidebarRowInset, sidebarRowHeight}});
            y += sidebarRowHeight;
        }
        first = false;
    }
    out.bottom = y;
    return out;
}

Stack stack(const std::vector<StackItem>& items) {
    Stack out;
    cg::Float y = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) y += stackGap;
        if (items[i].hasTitle) {
            out.titles.push_back(cg::Rect{stackInset + stackTitleGap, y, contentWidth - 2 * stackTitleGap, stackTitleHeight});
            y += stackTitleHeight + stackTitleGap;
        } else {
            // Keeps titles and frames the same length, so one index serves both.
            out.titles.push_back(std::nullopt);
        }
        out.frames.push_back({stackInset, y, contentWidth, items[i].height});
        y += items[i].height;
    }
    // An untitled item of 42 and a titled one of 84 get frames at 0 and 82, with the title at 58;
    // the height is 166 + 20 = 186.
    out.height = y + stackBottom;
    return out;
}

Thumbnails thumbnails(int count, cg::Float width) {
    Thumbnails out;
    out.height = thumbnailTop + thumbnailSize + thumbnailTop;
    if (count < 1) return out;
    // In floating point: a large count must not overflow the strip's width.
    const cg::Float n = count;
    // Aligns the strip to the right: three boxes in a width of 363 start at 223, 269 and 315, and
    // the last ends at 355. Too many boxes make x0 negative and run past the left edge.
    const cg::Float x0 = width - thumbnailTrailing - (n * thumbnailSize + (n - 1) * thumbnailGap);
    out.boxes.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        out.boxes.push_back({x0 + i * (thumbnailSize + thumbnailGap), thumbnailTop, thumbnailSize, thumbnailSize});
    return out;
}

cg::Float previewHeight(cg::Float aspect, cg::Float width) {
    // A width of 363 gives 182 for aspect 2, and 227 for an aspect of 0.
    const cg::Float h = std::isfinite(aspect) && aspect > 0 ? width / aspect : width * 10 / 16;
    return std::round(h);
}

cg::Rect artRect(const cg::Rect& box) {
    return box.insetBy(box.size.width * artInsetRatio, box.size.height * artInsetRatio);
}

cg::Rect ringRect(const cg::Rect& box) {
    // A negative inset enlarges the art by 4 on each side. For a box of 40 the art is 32.1875 wide
    // and the ring 40.1875, slightly wider than the box.
    const cg::Float grow = ringWidth + ringGap;
    return artRect(box).insetBy(-grow, -grow);
}

cg::Rect union_(const std::vector<cg::Rect>& rects) {
    if (rects.empty()) return cg::Rect{};
    // Starts from the first rectangle, as starting from a zero one would stretch the union to the
    // origin.
    cg::Rect out = rects.front();
    for (std::size_t i = 1; i < rects.size(); ++i) out = out.union_(rects[i]);
    return out;
}

} // namespace corvane::SettingsMetrics
