#pragma once
// The live preview of the launcher in the settings window: the launcher's own views (desktop
// backdrop, page grid, page dots and a miniature Dock) laid out in one screen's points on an
// inner canvas whose bounds are the screen rectangle, so the whole launcher is scaled by one
// view transform. The panes controller makes it for a screen, forwards the user's edits, gives
// it the opening page and asks for the fly-in. It takes no mouse input and is one image to
// accessibility. Main thread only.
//
// Renames: `page` is read with `shownPage()`, `grid` with `gridLayout()`, `stage` with
// `canvas()`, `drawn` with `drawing()`, `flights` with `flights()`. The grid's fly-in is reached
// through `gridFlight`, made over the grid at creation, which tests may replace.

#include "AppKit/Screen.h"
#include "AppKit/View.h"
#include "Backdrop/DesktopBackdropView.h"
#include "Cells/LaunchpadCellsView.h"
#include "CoreGraphics/ColorSpace.h"
#include "Foundation/URL.h"
#include "Icons/AppIcons.h"
#include "Layout/LaunchpadLayout.h"
#include "Miniature/MiniatureDock.h"
#include "PageDots/LaunchpadPageDotsView.h"
#include "Platform/ServedFrames.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns { class Window; }

namespace corvane {

class ViewMiniature final : public ns::View {
public:
    using Contents = std::vector<std::optional<LaunchpadCellsView::Content>>;
    using Side = LaunchpadLayout::DockSide;

    struct Page {
        Contents contents; // by slot; none is an empty slot
        long page = 0;
        long count = 1;
        friend bool operator==(const Page&, const Page&) = default;
    };

    struct Drawing {
        double scale = 1; // pixels per screen point
        bool rasterized = false;
        friend bool operator==(const Drawing&, const Drawing&) = default;
    };

    // The inner view that holds every launcher view; draws nothing itself.
    class Canvas final : public ns::View {
    public:
        using ns::View::View;
        bool isFlipped() const override { return true; }
    };

    // How the miniature reaches the grid's fly-in: play it (a completion and the two timing
    // arguments), whether it is flying, how long its flight is, and stopping it.
    struct Flight {
        std::function<void(std::function<void()> done, double, double)> play;
        std::function<bool()> isFlying;
        std::function<double()> flightTime;
        std::function<void()> stop;
    };

    static constexpr double dockStrip = 8;
    static constexpr double maxWidth = 363;
    static constexpr double maxHeight = 297;
    static constexpr double iconArtRatio = 0.82;
    static constexpr const char* accessibilityText = "Preview of Corvane over your desktop picture";

    static std::shared_ptr<ViewMiniature> make(std::shared_ptr<ns::Screen> screen, Page page, bool dims, bool showsDock,
                                               bool showsAppNames, const ns::URL& dockApp);

    // The preview box this screen wants: at most 363 x 297 with an 8-point strip on the Dock's side.
    double previewWidth() const;
    double previewAspect() const;
    // Slots of one page of the grid for this screen, with the Dock's room as shown now.
    long capacity() const;

    void setPage(Contents contents, long page, long count);
    void setDockShown(bool shown);
    void setShowsAppNames(bool shows);
    void setDimmed(bool dimmed);
    // Plays the grid's fly-in once; `done` runs when it ends, or at once when it cannot run.
    void flyIn(std::function<void()> done);
    // Stops every motion, leaves the window and lets the icon and folder caches go.
    void retire();
    bool isSettled() const;
    void relayout();

    static LaunchpadLayout gridLayout(const ns::Screen& screen, bool dockShown, bool largeIcons);
    static cg::Rect stageBounds(Side side, cg::Size screen, cg::Size view);
    static std::shared_ptr<const cg::ColorSpace> colorSpace(const ns::Window* window);
    static double dockBandThickness(const ns::Screen& screen);
    // The Dock's side on a screen now: the one it shows, else the Dock's preference.
    static Side dockSideNow(const ns::Screen& screen);

    bool isDockVisible() const;
    long flights() const { return flights_; }
    LaunchpadCellsView::Stats cellStats() const;
    AppIcons::Stats iconStats() const;
    std::string backdropSourceName() const;

    const std::shared_ptr<ns::Screen>& screen() const { return screen_; }
    const Page& shownPage() const { return page_; }
    const std::shared_ptr<Canvas>& canvas() const { return stage_; }
    const std::shared_ptr<DesktopBackdropView>& backdrop() const { return backdrop_; }
    const std::shared_ptr<LaunchpadCellsView>& cells() const { return cells_; }
    const std::shared_ptr<LaunchpadPageDotsView>& dots() const { return dots_; }
    const std::shared_ptr<MiniatureDock>& dock() const { return dock_; }
    Side dockSide() const { return dockSide_; }
    bool showsAppNames() const { return showsAppNames_; }
    bool dockShown() const { return dockShown_; }
    const std::optional<LaunchpadLayout>& gridLayout() const { return grid_; }
    bool movesNextShow() const { return movesNextShow_; }
    const std::shared_ptr<ServedFrames>& served() const { return served_; }
    const std::optional<Drawing>& drawing() const { return drawn_; }

    Flight gridFlight;

    bool isFlipped() const override { return true; }
    std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
    void layout() override;
    void viewDidMoveToWindow() override;
    void viewDidChangeBackingProperties() override;

    // Made only by `make`, which then dims the backdrop and puts the views together.
    ViewMiniature(std::shared_ptr<ns::Screen> screen, Page page, bool showsDock, bool showsAppNames, const ns::URL& dockApp);

private:
    void setUp(bool dims);
    void flightEnded(long token);
    void settleGrid();

    std::shared_ptr<ns::Screen> screen_;
    Page page_;
    std::shared_ptr<Canvas> stage_;
    std::shared_ptr<DesktopBackdropView> backdrop_;
    std::shared_ptr<LaunchpadCellsView> cells_;
    std::shared_ptr<LaunchpadPageDotsView> dots_;
    std::shared_ptr<MiniatureDock> dock_;
    Side dockSide_ = Side::bottom;
    bool showsAppNames_ = true;
    bool dockShown_ = true;
    std::optional<LaunchpadLayout> grid_;
    bool movesNextShow_ = false;
    long flights_ = 0;
    std::shared_ptr<ServedFrames> served_;
    std::optional<Drawing> drawn_;
};

} // namespace corvane
