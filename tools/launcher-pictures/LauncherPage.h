#pragma once
// The launcher's page as the launcher process would put it on one screen, built from the
// product's own view modules: the desktop backdrop filling the screen, the page grid over it,
// and the search pill and the page dots above the grid, each where `LaunchpadLayout` places
// it; the Dock band stays free. Other applications' badges reach the grid through the badge
// poller, and a click on the page dots turns the grid as the launcher does. Main thread only.
//
// Which view sits above which is no layout's business; it follows from how they take the
// pointer: the backdrop is never hit, so it lies at the bottom; the grid answers every point of
// its frame (the whole screen), so the search pill and the page dots, which must get their own
// presses, lie above it.

#include "AppKit/Screen.h"
#include "AppKit/View.h"
#include "AppKit/Window.h"
#include "Backdrop/DesktopBackdropView.h"
#include "Badges/AppBadges.h"
#include "Cells/LaunchpadCellsView.h"
#include "Layout/LaunchpadLayout.h"
#include "PageDots/LaunchpadPageDotsView.h"
#include "Search/LiquidGlassSearchBarView.h"
#include "SettingsLink/OpeningPage.h"

#include <memory>
#include <string>
#include <vector>

namespace corvane::LauncherPictures {

class LauncherPage final {
public:
    // The grid's share of an icon box that the art fills, as the launcher's grid draws it.
    static constexpr double iconArtRatio = 0.82;

    // The launcher's geometry for the screen: the Dock band it shows, the search pill's height.
    static LaunchpadLayout layout(const ns::Screen& screen);
    // The grid's slots for a home given page by page: every page but the last filled up to a
    // whole page with empty places, so each page's slots start on their own page.
    static std::vector<std::optional<LaunchpadCellsView::Content>> contents(const std::vector<OpeningPage>& pages,
                                                                            const LaunchpadLayout& layout);

    // A borderless window covering the screen, holding the views; not yet on screen.
    LauncherPage(std::shared_ptr<ns::Screen> screen, std::vector<std::optional<LaunchpadCellsView::Content>> contents,
                 long pageCount);
    ~LauncherPage();

    // Puts the window on screen and the views to work: backdrop, grid, chrome, badge polling.
    void show();
    // Whether everything the page shows is drawn: icons and folder faces on their cells, the
    // backdrop's picture (not its stand-in gradient), the badges polled and on their cells.
    bool isDrawn() const;
    // The page the grid and the dots show.
    long page() const { return cells_->currentPage(); }
    // A click (press and release) on the page dots' dot of that page, sent through the window.
    bool clickDot(long page);
    // The window as the screen shows it, written as PNG.
    bool write(const std::string& path);

    // The app that shows a badge, and its text, as another application sets it.
    static constexpr const char* badgedApp = "Mail";
    static constexpr const char* badgeText = "3";

    const LaunchpadLayout& grid() const { return grid_; }
    const std::shared_ptr<ns::Window>& window() const { return window_; }
    const std::shared_ptr<LaunchpadCellsView>& cells() const { return cells_; }

private:
    // Registers the badged app as a running application with its badge, as it would set it.
    void runBadgedApp();

    std::shared_ptr<ns::Screen> screen_;
    LaunchpadLayout grid_;
    std::vector<std::optional<LaunchpadCellsView::Content>> contents_;
    long pageCount_ = 1;
    std::shared_ptr<ns::Window> window_;
    std::shared_ptr<DesktopBackdropView> backdrop_;
    std::shared_ptr<LaunchpadCellsView> cells_;
    std::shared_ptr<LiquidGlassSearchBarView> search_;
    std::shared_ptr<LaunchpadPageDotsView> dots_;
    std::shared_ptr<AppBadges> badges_;
    pid_t badgedPid_ = 0;
};

} // namespace corvane::LauncherPictures
