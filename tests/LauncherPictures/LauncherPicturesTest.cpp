// `./dev run`'s launcher pictures (tools/run-launcher.sh): run once against the launcher peer's
// demo home, both pictures are read back and looked at where the launcher's geometry puts
// things, so the run cannot quietly draw an empty page, a grid without names or faces, or a
// second page that is the first one again.

#include "AppKit/Screen.h"
#include "CoreGraphics/Image.h"
#include "Foundation/URL.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "Icons/IconPlacement.h"
#include "Layout/LaunchpadLayout.h"
#include "PageDots/LaunchpadPageDotsView.h"
#include "Search/SearchPill.h"
#include "WayIn/DockBand.h"
#include "support/TempDir.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace corvane;

namespace {

struct Picture {
    std::size_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    double scale = 1; // pixels per point

    struct Pixel {
        int r, g, b, a;
    };
    Pixel at(std::size_t x, std::size_t y) const
    {
        const std::uint8_t* p = &rgba[(y * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // The pixels of a rectangle in points, cut to the picture.
    template <class F>
    void each(const cg::Rect& points, F&& f) const
    {
        const auto x0 = std::size_t(std::max(0.0, std::floor(points.minX() * scale)));
        const auto y0 = std::size_t(std::max(0.0, std::floor(points.minY() * scale)));
        const auto x1 = std::min(width, std::size_t(std::max(0.0, std::ceil(points.maxX() * scale))));
        const auto y1 = std::min(height, std::size_t(std::max(0.0, std::ceil(points.maxY() * scale))));
        for (std::size_t y = y0; y < y1; ++y)
            for (std::size_t x = x0; x < x1; ++x)
                f(at(x, y));
    }

    static double luma(Pixel p) { return 0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b; }
    // Pixels standing out brighter than most of the rectangle (white text, the current page's
    // dot over the backdrop): more than 40 over the median brightness.
    long brightCount(const cg::Rect& points) const
    {
        std::vector<double> lumas;
        each(points, [&](Pixel p) { lumas.push_back(luma(p)); });
        if (lumas.empty())
            return 0;
        std::vector<double> sorted = lumas;
        std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
        const double median = sorted[sorted.size() / 2];
        return long(std::count_if(lumas.begin(), lumas.end(), [&](double l) { return l > median + 40; }));
    }
    // Pixels of two same-sized rectangles that differ clearly (by more than 40 in a channel).
    long changedCount(const cg::Rect& a, const cg::Rect& b) const
    {
        std::vector<Pixel> first, second;
        each(a, [&](Pixel p) { first.push_back(p); });
        each(b, [&](Pixel p) { second.push_back(p); });
        long n = 0;
        for (std::size_t i = 0; i < std::min(first.size(), second.size()); ++i)
            n += std::max({std::abs(first[i].r - second[i].r), std::abs(first[i].g - second[i].g),
                           std::abs(first[i].b - second[i].b)}) > 40;
        return n;
    }
    // The spread of the brightness: 0 for a flat colour.
    double lumaSpread(const cg::Rect& points) const
    {
        double sum = 0, squares = 0;
        long n = 0;
        each(points, [&](Pixel p) {
            const double l = luma(p);
            sum += l;
            squares += l * l;
            ++n;
        });
        if (n == 0)
            return 0;
        const double mean = sum / n;
        return std::sqrt(std::max(0.0, squares / n - mean * mean));
    }
};

std::optional<Picture> load(const std::string& path, double screenWidth)
{
    const auto source = cg::ImageSource::make(ns::URL::fileURL(path));
    const auto image = source ? source->createImageAtIndex(0) : nullptr;
    if (!image)
        return std::nullopt;
    Picture picture;
    picture.width = image->width();
    picture.height = image->height();
    picture.rgba = cg::straightRGBA8(*image);
    picture.scale = double(picture.width) / screenWidth;
    return picture;
}

// The launcher's geometry on the built-in screen, as the tool lays it out.
LaunchpadLayout launcherLayout()
{
    const auto screen = ns::Screen::main();
    return DockBand::layout(*screen, DockBand::forScreen(*screen), SearchPill::height(), false, 0.82);
}

// The rectangle of a cell's name, between the icon and the cell's foot.
cg::Rect nameBand(const LaunchpadLayout& grid, long slot)
{
    const auto [page, row, column] = LaunchpadLayout::slot(slot, grid.columns, grid.rows);
    (void)page;
    const cg::Rect cell = grid.cellFrame(row, column);
    return cg::Rect(cell.minX() + 8, cell.maxY() - grid.labelBottom - grid.labelHeight, cell.width() - 16, grid.labelHeight);
}

cg::Rect iconBox(const LaunchpadLayout& grid, long slot, double scale)
{
    const auto [page, row, column] = LaunchpadLayout::slot(slot, grid.columns, grid.rows);
    (void)page;
    return IconPlacement::frame(grid.cellFrame(row, column), grid, scale);
}

// The demo home as the launcher peer answers with it: on the first page Mail at 0 (badged),
// apps to 10, an empty place at 11, Podcasts (new) at 12 and the folder Utilities at 13; on the
// second page five apps.
constexpr long emptySlot = 11, folderSlot = 13, secondPageApps = 5;

class LauncherPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string command = std::string("'") + CORVANE_SOURCE_DIR + "/tools/run-launcher.sh' '" +
                                    CORVANE_BINARY_DIR + "' '" + out->path() + "' > '" + out->path() + "/run.log' 2>&1";
        status = std::system(command.c_str());
    }
    static void TearDownTestSuite() { out.reset(); }

    static std::string log()
    {
        std::ifstream in(out->path() + "/run.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void SetUp() override
    {
        ASSERT_EQ(status, 0) << log();
        const double width = ns::Screen::main()->frame().width();
        first = load(out->path() + "/launcher-page.png", width);
        second = load(out->path() + "/launcher-page-2.png", width);
        ASSERT_TRUE(first && second) << log();
    }

    static inline std::unique_ptr<test::TempDir> out = std::make_unique<test::TempDir>();
    static inline int status = -1;
    // The geometry read as the tool reads it: from a home without tuned numbers.
    test::TempHome home;
    const LaunchpadLayout grid = launcherLayout();
    std::optional<Picture> first, second;
};

} // namespace

TEST_F(LauncherPictures, BothPagesAreTheScreensSizeAndNotBlank)
{
    const cg::Size screen = ns::Screen::main()->frame().size;
    for (const Picture* picture : {&*first, &*second}) {
        EXPECT_EQ(picture->width, std::size_t(screen.width * picture->scale));
        EXPECT_EQ(picture->height, std::size_t(screen.height * picture->scale));
        EXPECT_GE(picture->scale, 1.0);
        long opaque = 0;
        picture->each(cg::Rect(0, 0, screen.width, screen.height), [&](Picture::Pixel p) { opaque += p.a == 255; });
        EXPECT_EQ(opaque, long(picture->width * picture->height)) << "the backdrop covers the whole screen";
        EXPECT_GT(picture->lumaSpread(cg::Rect(0, 0, screen.width, screen.height)), 10) << "one flat colour";
    }
}

TEST_F(LauncherPictures, NamesStandUnderTheFirstPagesCellsAndNowhereElse)
{
    for (long slot = 0; slot <= folderSlot; ++slot) {
        const long text = first->brightCount(nameBand(grid, slot));
        if (slot == emptySlot)
            EXPECT_LT(text, 5) << "the empty place shows no name";
        else
            EXPECT_GT(text, 60) << "no name drawn under slot " << slot;
    }
    // The cells after the last hold nothing.
    EXPECT_LT(first->brightCount(nameBand(grid, folderSlot + 1)), 5);
}

TEST_F(LauncherPictures, TheFolderShowsItsFaceAndTheAppsTheirIcons)
{
    const double scale = first->scale;
    const cg::Rect empty = iconBox(grid, emptySlot, scale);
    const cg::Rect folder = iconBox(grid, folderSlot, scale);
    // The face shows its apps' minis where the backdrop alone would show in an empty place.
    EXPECT_GT(first->changedCount(folder, empty), 400);
    for (long slot : {0L, 5L, 12L})
        EXPECT_GT(first->changedCount(iconBox(grid, slot, scale), empty), 2000) << "no icon in slot " << slot;
    // Mail's badge, another application's, reaches above its icon's art near the right end,
    // where Calendar beside it shows the backdrop.
    const auto corner = [&](long slot) {
        const cg::Rect box = iconBox(grid, slot, scale);
        return cg::Rect(box.maxX() - 22, box.minY() + 1, 14, 6);
    };
    EXPECT_GT(first->changedCount(corner(0), corner(1)), 60);
    EXPECT_LT(second->changedCount(corner(0), corner(1)), 10) << "Reminders has no badge";
}

TEST_F(LauncherPictures, TheSearchPillAndThePageDotsStandWhereTheLayoutPutsThem)
{
    const double W = ns::Screen::main()->frame().width();
    const cg::Rect dots = LaunchpadPageDotsView::gripFrame(grid, W);
    const cg::Rect pill = SearchPill::frame(grid, W, SearchPill::width(), SearchPill::height(), SearchPill::topNoNotch());
    for (const Picture* picture : {&*first, &*second}) {
        // The current page's dot is lit; the band beside the dots is the backdrop alone.
        EXPECT_GT(picture->brightCount(dots), 20);
        EXPECT_LT(picture->brightCount(cg::Rect(dots.minX(), dots.minY(), 60, dots.height())), 3);
        // The pill's magnifier and placeholder; nothing beside the pill.
        EXPECT_GT(picture->brightCount(pill), 100);
        EXPECT_LT(picture->brightCount(cg::Rect(pill.maxX() + 40, pill.minY(), pill.width(), pill.height())), 3);
    }
    // The lit dot moved with the page: the first page lights the left one, the second the right one.
    const cg::Rect left(dots.midX() - 20, dots.minY(), 20, dots.height()), right(dots.midX(), dots.minY(), 20, dots.height());
    EXPECT_GT(first->brightCount(left), first->brightCount(right) + 20);
    EXPECT_GT(second->brightCount(right), second->brightCount(left) + 20);
}

TEST_F(LauncherPictures, TheSecondPageShowsTheHomesSecondPage)
{
    for (long slot = 0; slot < secondPageApps; ++slot)
        EXPECT_GT(second->brightCount(nameBand(grid, slot)), 60) << "no name drawn under slot " << slot;
    for (long slot = secondPageApps; slot <= folderSlot; ++slot)
        EXPECT_LT(second->brightCount(nameBand(grid, slot)), 5) << "slot " << slot << " of the second page holds nothing";
    const double scale = second->scale;
    const cg::Rect folder = iconBox(grid, folderSlot, scale), empty = iconBox(grid, emptySlot, scale);
    EXPECT_LT(second->changedCount(folder, empty), 100) << "the folder stayed on screen";
}
