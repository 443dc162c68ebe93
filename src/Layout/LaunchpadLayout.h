#pragma once
// The launcher's geometry for one screen: page grid, icon size, margins, where the search
// field, the names and the page dots go, and the distance between pages. A pure value built
// from the screen and its surroundings; it reads no system state.
//
// Lengths are points with a top-left origin (y grows downwards). The grid rectangle is
// `gridRect` because `grid(...)` is the static column/row chooser.

#include <cstddef>
#include <optional>
#include <utility>

#include "CoreGraphics/Rect.h"

namespace corvane {

struct LaunchpadLayout {
    enum class DockSide { bottom, left, right };

    struct Slot {
        long page = 0;
        long row = 0;
        long column = 0;
        friend bool operator==(const Slot&, const Slot&) = default;
    };

    // Half-open range of item indexes.
    struct Range {
        long lowerBound = 0;
        long upperBound = 0;
        bool isEmpty() const { return lowerBound == upperBound; }
        friend bool operator==(const Range&, const Range&) = default;
    };

    static constexpr double labelFontSize = 13;
    static constexpr double labelLineHeight = 16;
    static constexpr double labelBoxHeight() { return 23; }
    static constexpr double searchFieldHeight = 25;
    static constexpr long defaultColumns = 7;
    static constexpr long defaultRows = 5;
    static constexpr double largeIconGrowth = 167.0 / 136.0;
    static constexpr double largeIconClearance = 16;
    static constexpr double nameFootInset = 9;

    cg::Size screen;
    long columns = 0;
    long rows = 0;
    double dockBand = 0;
    DockSide dockSide = DockSide::bottom;
    double notch = 0;
    double menuBar = 0;
    cg::Rect pager;
    double side = 0;
    double top = 0;
    double bottom = 0;
    cg::Rect gridRect;
    cg::Size cell;
    double icon = 0;
    double iconTop = 0;
    bool largeIcons = false;
    double labelHeight = 23;
    double labelBottom = 0;
    double searchCenterY = 0;
    double barLineY = 0;
    double dotsCenterY = 0;
    double fieldHeight = 0;
    double iconArtRatio = 1;

    LaunchpadLayout(cg::Size screen, std::optional<long> columns, std::optional<long> rows,
                    double dockBand, DockSide dockSide, double notch, double menuBar,
                    double fieldHeight, bool largeIcons, double iconArtRatio);

    // (columns, rows): portrait screens get 5 x 7, all others 7 x 5.
    static std::pair<long, long> grid(cg::Size screen);

    LaunchpadLayout regridded(long columns, long rows, cg::Rect grid, cg::Size cell,
                              cg::Rect pager, double labelBottom, double dotsCenterY) const;

    cg::Rect cellFrame(long row, long column) const;
    static Slot slot(long index, long columns, long rows);
    static long pageCount(long count, long columns, long rows);
    Range range(long page, long count) const;
    double pageStride() const { return pager.width(); }

    friend bool operator==(const LaunchpadLayout&, const LaunchpadLayout&) = default;
};

} // namespace corvane
