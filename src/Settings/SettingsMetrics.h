#pragma once
// The settings kit's one source of layout numbers: the window, its sidebar and pane column,
// rows and groups, the item stack and the thumbnail strip, and the pure functions that turn
// sections, items and thumbnails into frames. Lengths are points in flipped coordinates (y
// grows downwards). Everything here is a constant or a function without side effects.
//
// Renames: `union(of:)` is union_ (a keyword).

#include "CoreGraphics/Rect.h"

#include <optional>
#include <vector>

namespace corvane::SettingsMetrics {

inline constexpr cg::Float windowWidth = 620;
inline constexpr cg::Float windowCornerRadius = 25;
inline constexpr cg::Float sidebarWidth = 224;
inline constexpr cg::Float headerHeight = 52;
inline constexpr cg::Float minWindowHeight = 360;
inline constexpr cg::Float maxWindowHeight = 646;
inline constexpr cg::Float sidebarRowHeight = 38;
inline constexpr cg::Float sidebarRowInset = 12;
inline constexpr cg::Float sidebarTop = 46;
inline constexpr cg::Float sidebarTitledGap = 23;
inline constexpr cg::Float sidebarTitleHeight = 16;
inline constexpr cg::Float sidebarTitleGap = 6;
inline constexpr cg::Float sidebarSectionGap = 12;
inline constexpr cg::Float sidebarInset = 20;
inline constexpr cg::Float sidebarTextX = 49;
inline constexpr cg::Float sidebarRowRadius = 10;
inline constexpr cg::Float soonBadgeHeight = 18;
inline constexpr cg::Float soonBadgeFontSize = 10;
inline constexpr cg::Float tileGap = 7;
inline constexpr cg::Float soonAlpha = 0.45;
inline constexpr cg::Float tileSize = 22;
inline constexpr cg::Float tileRadius = 6;
inline constexpr cg::Float paneInset = 16;
inline constexpr cg::Float previewGap = 16;
inline constexpr cg::Float paneTileGap = 8;
inline constexpr cg::Float separatorInset = 12;
inline constexpr cg::Float hairline = 1;
inline constexpr cg::Float previewRadius = 14;
inline constexpr cg::Float rowHeight = 42;
inline constexpr cg::Float groupRadius = 12;
inline constexpr cg::Float stackInset = 16;
inline constexpr cg::Float stackBottom = 20;
inline constexpr cg::Float stackGap = 16;
inline constexpr cg::Float stackTitleHeight = 16;
inline constexpr cg::Float stackTitleGap = 8;
inline constexpr cg::Float thumbnailTrailing = 8;
inline constexpr cg::Float thumbnailSize = 40;
inline constexpr cg::Float thumbnailGap = 6;
inline constexpr cg::Float thumbnailTop = 9;
// 100 / 1024: the margin of an application icon around its art.
inline constexpr cg::Float artInsetRatio = 0.09765625;
inline constexpr cg::Float ringWidth = 2.5;
inline constexpr cg::Float ringGap = 1.5;
inline constexpr cg::Float ringRadius = 11.5;
inline constexpr cg::Float placeholderGrey = 0.85;

inline constexpr cg::Float columnWidth = windowWidth - sidebarWidth - hairline;  // 395
inline constexpr cg::Float contentWidth = columnWidth - 2 * stackInset;          // 363
inline constexpr cg::Float previewMaxHeight = 297;

struct Thumbnails {
    std::vector<cg::Rect> boxes;
    cg::Float height = 0;
    friend bool operator==(const Thumbnails&, const Thumbnails&) = default;
};

struct Sidebar {
    struct Row {
        int section = 0;
        int index = 0;
        cg::Rect frame;
        friend bool operator==(const Row&, const Row&) = default;
    };
    struct Title {
        int section = 0;
        cg::Rect frame;
        friend bool operator==(const Title&, const Title&) = default;
    };
    std::vector<Row> rows;
    std::vector<Title> titles;
    cg::Float bottom = 0;
    friend bool operator==(const Sidebar&, const Sidebar&) = default;
};

struct Stack {
    std::vector<cg::Rect> frames;
    std::vector<std::optional<cg::Rect>> titles;
    cg::Float height = 0;
    friend bool operator==(const Stack&, const Stack&) = default;
};

struct SidebarSection {
    bool hasTitle = false;
    int count = 0;
};

struct StackItem {
    cg::Float height = 0;
    bool hasTitle = false;
};

// The window's content height for the panes' fullest heights and the sidebar's bottom.
cg::Float windowHeight(const std::vector<cg::Float>& panes, cg::Float sidebarBottom);
Sidebar sidebar(const std::vector<SidebarSection>& sections);
Stack stack(const std::vector<StackItem>& items);
Thumbnails thumbnails(int count, cg::Float width);
// A box of the width and aspect (width over height); 16:10 for an aspect that is no positive number.
cg::Float previewHeight(cg::Float aspect, cg::Float width);
cg::Rect artRect(const cg::Rect& box);
cg::Rect ringRect(const cg::Rect& box);
// The zero rectangle for none.
cg::Rect union_(const std::vector<cg::Rect>& rects);

} // namespace corvane::SettingsMetrics
