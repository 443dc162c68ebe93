// What a reflow saves: one app removed by an animated reflow (the comparison, the springs and
// shrink, the layer changes and one committed transaction), beside the same contents dropped
// and built again from scratch, the way a rebuild does. Two sizes: a full page of 35 apps
// (7 x 5) with the middle app removed, and 3,500 apps on 100 pages with the middle app of the
// shown page 50 removed, so the shown page is one of many and every later app changes slot.
// Both sides start from the same settled state, the page built and its icons drawn, and
// alternate round by round; the contents are restored between rounds without being timed.
// Names stay off on both sides, since drawing a page's names costs the same either way and
// belongs to the names benchmark. Prints, per size, both times with their spread, the reflow's
// time per call against a 120 Hz frame, and `ratio: <rebuild / reflow>`.

#include "Cells/LaunchpadCellsView.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/Value.h"
#include "Icons/AppIcons.h"
#include "Folders/FolderFaces.h"
#include "../common/Clock.h"
#include "../common/DemoApps.h"
#include "../common/Spread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace corvane;

using namespace corvane::bench;

namespace {

constexpr int columns = 7, rows = 5, perPage = columns * rows;
constexpr double scale = 2;

using Contents = std::vector<std::optional<LaunchpadCellsView::Content>>;

Contents makeApps(const std::filesystem::path& root, int appCount)
{
    Contents contents;
    for (int i = 0; i < appCount; ++i)
        contents.push_back(LaunchpadCellsView::Content::app(bench::makeDemoApp(root, i), "Bench " + std::to_string(i)));
    return contents;
}

struct Size {
    int apps;
    long page;  // the page shown
    int rounds;
};

void run(const std::filesystem::path& root, const Size& size)
{
    const long removed = size.page * perPage + perPage / 2; // the middle of the shown page
    const Contents full = makeApps(root / ("Applications" + std::to_string(size.apps)), size.apps);
    Contents less = full;
    less.erase(less.begin() + removed);
    const LaunchpadLayout grid({1512, 982}, columns, rows, 64, LaunchpadLayout::DockSide::bottom, 0, 24, 36, false, 1);

    auto icons = AppIcons::make();
    auto faces = FolderFaces::make();
    auto view = LaunchpadCellsView::make(icons, faces, "bench", {0, 0, 1512, 982});
    view->setParts({LaunchpadCellsView::Parts::icons | LaunchpadCellsView::Parts::faces});
    view->setPagesAround(0);
    view->update(full, grid, cg::ColorSpace::sRGB(), false, scale);
    view->showPage(size.page);
    // Every icon drawn and shown first, so neither side waits for pictures.
    const auto drawn = [&] { return icons->stats().drawn >= std::size_t(size.apps); };
    if (!dispatch::mainLoop().runUntil(drawn, 300))
        std::fprintf(stderr, "only %zu of %d icons drew\n", icons->stats().drawn, size.apps);
    dispatch::mainLoop().runUntilIdle();

    // Dropping the cells first also ends the shrink of the removed one, so no round inherits
    // cells still leaving.
    const auto restore = [&] {
        view->dropCells();
        view->update(full, grid, cg::ColorSpace::sRGB(), false, scale);
        dispatch::mainLoop().runUntilIdle();
    };
    // Both sides hand the view the same contents, so both pay the update's own bookkeeping;
    // without built pages the update takes the rebuild path.
    const auto rebuild = [&] {
        const double start = seconds();
        view->dropCells();
        view->update(less, grid, cg::ColorSpace::sRGB(), false, scale);
        const double elapsed = seconds() - start;
        restore();
        return elapsed;
    };
    double own = 0;
    const auto reflow = [&] {
        const double start = seconds();
        view->update(less, grid, cg::ColorSpace::sRGB(), true, scale);
        const double elapsed = seconds() - start;
        own = view->stats().reflowMs;
        restore();
        return elapsed;
    };
    for (int i = 0; i < 5; ++i) {
        rebuild();
        reflow();
    }

    std::vector<double> rebuilt, reflowed;
    std::vector<double> owns;
    for (int r = 0; r < size.rounds; ++r) {
        rebuilt.push_back(rebuild());
        reflowed.push_back(reflow());
        owns.push_back(own / 1e3);
    }
    const Spread o = spread(owns);
    const Spread b = spread(rebuilt), f = spread(reflowed);
    const double frame = 1.0 / 120;

    std::printf("%d apps (%d x %d per page) at scale %.0f, page %ld of %d shown, app %ld removed, %d cells sliding\n",
                size.apps, columns, rows, scale, size.page, (size.apps + perPage - 1) / perPage, removed,
                perPage - 1 - perPage / 2);
    std::printf("rebuild from scratch: %.3f ms (median of %d, 10-90%%: %.3f-%.3f)\n", b.median * 1e3, size.rounds,
                b.low * 1e3, b.high * 1e3);
    std::printf("reflow: %.3f ms per call (10-90%%: %.3f-%.3f), %.1f%% of a 120 Hz frame\n", f.median * 1e3,
                f.low * 1e3, f.high * 1e3, f.median / frame * 100);
    std::printf("of which the reflow itself (its own count): %.3f ms (10-90%%: %.3f-%.3f)\n", o.median * 1e3,
                o.low * 1e3, o.high * 1e3);
    std::printf("ratio: %.2f at %d apps (aim: at least 5)\n", b.median / f.median, size.apps);
    std::fflush(stdout);
}

} // namespace

// With an argument, only that size runs (35 or 3500).
int main(int argc, char** argv)
{
    const int only = argc > 1 ? std::atoi(argv[1]) : 0;
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-reflow-XXXXXX").string();
    const std::filesystem::path root = ::mkdtemp(pattern.data());
    setenv("HOME", root.c_str(), 1);
    for (const Size& size : {Size{perPage, 0, 1001}, Size{100 * perPage, 50, 201}})
        if (only == 0 || only == size.apps)
            run(root, size);
    std::filesystem::remove_all(root);
    return 0;
}
