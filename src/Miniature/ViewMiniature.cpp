/*
 * Assembles a shrunken launcher from its real views and feeds them from one method, `relayout`.
 * The views sit on a canvas whose frame is the preview box but whose bounds are in screen points,
 * so they keep full-size coordinates while the view transform scales them. The setters for page,
 * Dock and names store their value and call `relayout`; it does nothing until there is a window, a
 * screen and a width, so `layout` and entering the window run it again. One scale worked out there
 * goes to the backdrop, grid and Dock. Fly-ins are numbered, so that a late completion cannot
 * disturb a newer flight.
 */
#include "Miniature/ViewMiniature.h"

#include "AppKit/Window.h"
#include "Cells/RelayoutMove.h"
#include "Dispatch/Dispatch.h"
#include "Folders/FolderFaces.h"
#include "Miniature/DockFloorLayout.h"
#include "Platform/DisplayOptions.h"
#include "Platform/PrivateCA.h"
#include "Platform/Tuning.h"
#include "Search/SearchPill.h"
#include "WayIn/DockBand.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Wraps the grid in callbacks that hold it weakly. If the grid is gone, `play` still runs `done`,
// so a caller waiting for the end is not left hanging, and the others report no flight.
ViewMiniature::Flight gridFlightOf(const std::shared_ptr<LaunchpadCellsView>& cells)
{
    std::weak_ptr<LaunchpadCellsView> weak = cells;
    ViewMiniature::Flight flight;
    flight.play = [weak](std::function<void()> done, double delay, double fade) {
        if (const auto grid = weak.lock())
            grid->flyIn(delay, fade, std::move(done));
        else if (done)
            done();
    };
    flight.isFlying = [weak] {
        const auto grid = weak.lock();
        return grid && grid->isFlying();
    };
    flight.flightTime = [weak] {
        const auto grid = weak.lock();
        return grid ? grid->flightTime() : 0.0;
    };
    flight.stop = [weak] {
        if (const auto grid = weak.lock())
            grid->stopFlyIn();
    };
    return flight;
}

// Scales below 1 are normal here. At 0.5 a pixel spans two points: 101.2 gives 50.6, rounds to 51
// and comes back as 102.
double snapped(double v, double s) { return std::round(v * s) / s; }

} // namespace

std::shared_ptr<ViewMiniature> ViewMiniature::make(std::shared_ptr<ns::Screen> screen, Page page, bool dims, bool showsDock,
                                                   bool showsAppNames, const ns::URL& dockApp)
{
    auto miniature = std::make_shared<ViewMiniature>(std::move(screen), std::move(page), showsDock, showsAppNames, dockApp);
    miniature->setUp(dims);
    return miniature;
}

ViewMiniature::ViewMiniature(std::shared_ptr<ns::Screen> screen, Page page, bool showsDock, bool showsAppNames,
                             const ns::URL& dockApp)
    : ns::View(cg::Rect{}), screen_(std::move(screen)), page_(std::move(page)), showsAppNames_(showsAppNames),
      dockShown_(showsDock)
{
    dispatch::assertMain();
    stage_ = std::make_shared<Canvas>(cg::Rect{});
    backdrop_ = DesktopBackdropView::make(cg::Rect{});
    cells_ = LaunchpadCellsView::make(AppIcons::make(), FolderFaces::make(), "settings", cg::Rect{});
    dots_ = LaunchpadPageDotsView::make([](long) {});
    served_ = ServedFrames::make();
    dock_ = MiniatureDock::make(dockApp);
    // Read once, at creation: the box's proportions and the canvas bounds follow this side from
    // then on.
    dockSide_ = screen_ ? dockSideNow(*screen_) : DockBand::fromDockPreferences().side;
    gridFlight = gridFlightOf(cells_);
}

void ViewMiniature::setUp(bool dims)
{
    setWantsLayer(true);
    // Clips to the box, since the backdrop picture may be larger than the canvas.
    layer()->setMasksToBounds(true);
    stage_->setWantsLayer(true);
    addSubview(stage_);
    backdrop_->setDimmed(dims, false);
    // Subviews are added from back to front: backdrop, grid, dots, Dock.
    stage_->addSubview(backdrop_);
    stage_->addSubview(cells_);
    stage_->addSubview(dots_);
    // Alpha and hidden flag are set as a pair, because the Dock's fade compares both to tell
    // whether it has anything to do.
    dock_->setAlphaValue(dockShown_ ? 1 : 0);
    dock_->setHidden(!dockShown_);
    stage_->addSubview(dock_);

    setAccessibilityElement(true);
    setAccessibilityRole("AXImage");
    setAccessibilityLabel(accessibilityText);
    // No children, so the inner views are not offered to accessibility one by one.
    setAccessibilityChildren(std::vector<std::shared_ptr<objc::Object>>{});
}

ViewMiniature::Side ViewMiniature::dockSideNow(const ns::Screen& screen)
{
    if (const auto band = DockBand::forScreen(screen))
        return band->side;
    return DockBand::fromDockPreferences().side;
}

double ViewMiniature::dockBandThickness(const ns::Screen& screen)
{
    // A Dock present on this screen gives its own thickness; otherwise it is computed for the
    // preferred side and the current tile size.
    if (const auto band = DockBand::forScreen(screen))
        return band->thickness;
    const auto side = DockBand::fromDockPreferences().side;
    return DockFloorLayout(side, 2, screen.frame().size, DockBand::tileSize()).bandThickness();
}

LaunchpadLayout ViewMiniature::gridLayout(const ns::Screen& screen, bool dockShown, bool largeIcons)
{
    // With the Dock off, the thickness stays 0 and the side empty, so the grid is laid out with no
    // room reserved.
    double thickness = 0;
    std::optional<Side> side;
    if (dockShown) {
        if (const auto band = DockBand::forScreen(screen)) {
            thickness = band->thickness;
            side = band->side;
        } else {
            // This screen shows no Dock while another does: leave room for a miniature one on
            // the preferred side.
            side = DockBand::fromDockPreferences().side;
            thickness = DockFloorLayout(*side, 2, screen.frame().size, DockBand::tileSize()).bandThickness();
        }
    }
    return DockBand::layout(screen, thickness, side, largeIcons, SearchPill::height(), iconArtRatio);
}

// Gives the canvas the box's proportions while the screen keeps its origin at 0, 0. A 1440 x 900
// screen with the Dock at the bottom, in a box of 363 x 234.875, gets a height of 234.875 * 1440 /
// 363, about 931.7: the 8-point strip becomes some 31.7 screen points below the screen.
cg::Rect ViewMiniature::stageBounds(Side side, cg::Size screen, cg::Size view)
{
    const double W = screen.width, H = screen.height, w = view.width, h = view.height;
    // Written as a negation so that a NaN also ends here, before any division by the box's size.
    if (!(W > 0 && H > 0 && w > 0 && h > 0))
        return cg::Rect(0, 0, W, H);
    if (side == Side::bottom)
        return cg::Rect(0, 0, W, std::max(H, h * W / w));
    // A side strip widens the canvas. For a left Dock the extra width lies at negative x: in a box
    // of 363 x 221.875, a 1440 x 900 screen gives about 1472.5, so x starts near -32.5.
    const double f = std::max(W, w * H / h);
    return side == Side::left ? cg::Rect(W - f, 0, f, H) : cg::Rect(0, 0, f, H);
}

// Takes the first space found, from the most specific to the most general: the one the content
// layer is drawn in, the window's, its screen's, then sRGB.
std::shared_ptr<const cg::ColorSpace> ViewMiniature::colorSpace(const ns::Window* window)
{
    if (window) {
        if (const auto content = window->contentView(); content && content->layer())
            if (auto space = PrivateCA::contextColorSpace(*content->layer()))
                return space;
        if (auto space = window->colorSpace())
            return space;
        if (const auto screen = window->screen())
            if (auto space = screen->colorSpace())
                return space;
    }
    return cg::ColorSpace::sRGB();
}

double ViewMiniature::previewWidth() const
{
    const cg::Size size = screen_ ? screen_->frame().size : cg::Size{};
    const double W = size.width, H = size.height;
    if (!(W > 0 && H > 0))
        return maxWidth;
    // Widths are floored before this, so that rounding cannot push the height over the limit.
    const auto fit = [](double width) { return std::min(std::max(width, 1.0), maxWidth); };
    // 355 is the full width less the strip. A 900 x 1440 screen would be 568 high at that width,
    // over 297, so the width becomes 900 * 297 / 1440 + 8 = 193.6, floored to 193.
    if (dockSide_ != Side::bottom)
        return H * 355 / W > maxHeight ? fit(std::floor(W * maxHeight / H + dockStrip)) : maxWidth;
    // Here the strip takes from the height: the same tall screen gets 900 * 289 / 1440 = 180.6,
    // floored to 180.
    return H * maxWidth / W + dockStrip > maxHeight ? fit(std::floor(W * (maxHeight - dockStrip) / H)) : maxWidth;
}

// Adds the strip back on the Dock's side of the scaled screen: 1440 x 900 with a bottom Dock is
// 363 wide and 226.875 + 8 high, a ratio of about 1.55. A screen without a size gives a square.
double ViewMiniature::previewAspect() const
{
    const cg::Size size = screen_ ? screen_->frame().size : cg::Size{};
    const double W = size.width, H = size.height;
    const double width = previewWidth();
    double height = width;
    if (W > 0 && H > 0)
        height = dockSide_ != Side::bottom ? H * std::max(width - dockStrip, 1.0) / W : H * width / W + dockStrip;
    return width / std::max(height, 1.0);
}

// The names setting does not enter the count, as the grid is asked for without large icons. No
// screen means no slots.
long ViewMiniature::capacity() const
{
    if (!screen_)
        return 0;
    const auto grid = gridLayout(*screen_, dockShown_, false);
    return grid.columns * grid.rows;
}

void ViewMiniature::layout()
{
    ns::View::layout();
    const cg::Size size = screen_ ? screen_->frame().size : cg::Size{};
    const cg::Rect stage = stageBounds(dockSide_, size, bounds().size);
    stage_->setFrame(bounds());
    // Bounds come after the frame, because AppKit also resizes the bounds when a frame changes;
    // the difference between the two is what scales the launcher.
    stage_->setBounds(stage);
    // The backdrop fills the strip too, while the grid keeps to the screen itself.
    backdrop_->setFrame(stage);
    cells_->setFrame(cg::Rect(0, 0, size.width, size.height));
    relayout();
}

void ViewMiniature::relayout()
{
    dispatch::assertMain();
    const auto window = this->window();
    if (!window || !screen_ || !(bounds().width() > 0))
        return;
    const cg::Size size = screen_->frame().size;
    const double W = size.width, H = size.height;
    const cg::Rect stage = stageBounds(dockSide_, size, bounds().size);

    // Rasterised, the launcher is drawn as at full size and shrunk as one picture; drawn as a
    // view, every icon is drawn at the box's own pixel density.
    const bool rasterized = Tuning::value("previewDrawnAsView", 1, {0, 1}) >= 0.5;
    // On a 2x display a rasterised canvas is drawn at 2 pixels per point. Drawn as a view, a
    // 363-point box over 1440 screen points gives 2 * 363 / 1440, about 0.5.
    const double scale = rasterized ? std::max(screen_->backingScaleFactor(), 1.0)
                                     : window->backingScaleFactor() * bounds().width() / std::max(stage.width(), 1.0);
    drawn_ = Drawing{scale, rasterized};
    const auto& stageLayer = stage_->layer();
    stageLayer->setShouldRasterize(rasterized);
    stageLayer->setRasterizationScale(scale);
    // Trilinear filtering uses mipmaps, which keeps fine detail from flickering or breaking up
    // when the picture is shrunk to about a quarter.
    stageLayer->setMinificationFilter("trilinear");

    cg::Size picture = stage.size;
    cg::Point offset{0, 0};
    if (W > 0 && H > 0) {
        // Enlarges the screen's picture until it covers the strip as well, without distorting it.
        // A canvas of 1440 x 931.7 gives a factor of 1.035, so the picture is 1490.8 wide and
        // starts at -25.4 to stay centred.
        const double u = std::max({stage.width() / W, stage.height() / H, 1.0});
        picture = cg::Size{W * u, H * u};
        offset = cg::Point{(stage.width() - W * u) / 2, (stage.height() - H * u) / 2};
    }
    backdrop_->show(screen_, true, picture, offset, scale);

    const Side side = dockSideNow(*screen_);
    const LaunchpadLayout grid = gridLayout(*screen_, dockShown_, !showsAppNames_);
    // Moves are animated for one pass only, after a setter asked for it and if the grid really
    // differs. Page changes and plain layout passes therefore jump.
    const bool animate = movesNextShow_ && (!grid_ || *grid_ != grid);
    movesNextShow_ = false;
    grid_ = grid;

    const auto space = colorSpace(window.get());
    cells_->update(page_.contents, grid, space, false, scale);
    RelayoutMove::move({{dots_, LaunchpadPageDotsView::gripFrame(grid, W)}}, animate);
    dots_->set(page_.page, page_.count);

    const double tileSize = DockBand::tileSize();
    // The Dock's own `relayout` comes last: it reads the values stored here and puts the trash
    // picture and icons on the tiles.
    dock_->setShown(MiniatureDock::Shown{size, side, tileSize, scale, space});
    const DockFloorLayout floor(side, 2, size, tileSize);
    const double s = std::isfinite(scale) && scale > 0 ? scale : 1;
    // The Dock snaps its tiles relative to the floor's corner, so that corner must lie on the
    // pixel grid too.
    dock_->setFloor(cg::Rect(snapped(floor.floor.minX(), s), snapped(floor.floor.minY(), s), floor.floor.width(),
                             floor.floor.height()));
    const double points = floor.tiles.empty() ? tileSize : floor.tiles.front().width();
    dock_->icons()->configure(points, scale, space, 0);
    dock_->icons()->show(dock_->apps(), "dock");
    // The same rounding as the Dock uses for its tiles, so the picture needs no resampling: 48
    // points at 0.504 is 24.2, drawn at 24 pixels.
    dock_->loadTrash(long(std::max(std::round(points * s), 1.0)), space);
    dock_->relayout();
}

void ViewMiniature::setPage(Contents contents, long page, long count)
{
    // An equal page costs no relayout. The comparison must come before the contents are moved
    // away.
    if (contents == page_.contents && page == page_.page && count == page_.count)
        return;
    page_ = Page{std::move(contents), page, count};
    relayout();
}

void ViewMiniature::setDockShown(bool shown)
{
    dock_->setShown(shown, true);
    if (dockShown_ == shown)
        return;
    dockShown_ = shown;
    if (window()) {
        // The grid is prepared while it still has its old layout. Outside a window this is
        // skipped, as `relayout` would return early and leave the flag set for a later, unrelated
        // pass.
        cells_->prepareRelayout();
        movesNextShow_ = true;
    }
    relayout();
}

// Hiding the names asks for large icons, so this changes the grid and moves it in the same way as
// the Dock does.
void ViewMiniature::setShowsAppNames(bool shows)
{
    if (showsAppNames_ == shows)
        return;
    showsAppNames_ = shows;
    if (window()) {
        cells_->prepareRelayout();
        movesNextShow_ = true;
    }
    relayout();
}

void ViewMiniature::setDimmed(bool dimmed) { backdrop_->setDimmed(dimmed, true); }

void ViewMiniature::flyIn(std::function<void()> done)
{
    dispatch::assertMain();
    const auto window = this->window();
    // A call during a flight runs its own `done` at once and leaves the running flight alone.
    if (!window || (gridFlight.isFlying && gridFlight.isFlying()) || DisplayOptions::currentReduceMotion()) {
        if (done)
            done();
        return;
    }
    const long token = ++flights_;
    // Above the dots and the Dock while it flies.
    cells_->layer()->setZPosition(1);
    std::weak_ptr<ViewMiniature> weak = std::static_pointer_cast<ViewMiniature>(self());
    // The grid is lowered first, then `done` runs, even when the miniature no longer exists.
    auto ended = [weak, token, done = std::move(done)] {
        if (const auto miniature = weak.lock())
            miniature->flightEnded(token);
        if (done)
            done();
    };
    if (gridFlight.play)
        gridFlight.play(std::move(ended), 0.45, 0.25);
    else
        ended();
    // Comes after `play`, so that the flight time is asked for once the flight has been started.
    if (layer())
        if (const auto screen = window->screen())
            served_->keep(layer(), *screen, gridFlight.flightTime ? gridFlight.flightTime() : 0);
}

void ViewMiniature::flightEnded(long token)
{
    // If flight 1 was stopped and flight 2 has begun, a late end of flight 1 carries token 1
    // against 2 and must not lower the grid. The same holds while the grid still reports a flight.
    if (token == flights_ && !(gridFlight.isFlying && gridFlight.isFlying()))
        cells_->layer()->setZPosition(0);
}

void ViewMiniature::settleGrid()
{
    served_->stop();
    if (gridFlight.stop)
        gridFlight.stop();
    // Lowered here as well, so this does not depend on a stopped flight running its completion.
    if (cells_->layer())
        cells_->layer()->setZPosition(0);
}

void ViewMiniature::viewDidMoveToWindow()
{
    if (window()) {
        // Calls made before there was a window did nothing, so everything is brought up to date
        // here.
        relayout();
        return;
    }
    settleGrid();
    backdrop_->letGo();
}

// The drawing scale depends on the display's pixel density.
void ViewMiniature::viewDidChangeBackingProperties() { relayout(); }

void ViewMiniature::retire()
{
    dispatch::assertMain();
    // Motion stops before the view leaves its window; removal then reaches `viewDidMoveToWindow`,
    // which releases the backdrop.
    settleGrid();
    removeFromSuperview();
    cells_->setParts(LaunchpadCellsView::Parts{0});
}

// True once nothing more is expected to appear. A gradient backdrop, a waiting icon or a cell
// still without its picture means not yet; outside a window there is nothing to wait for.
bool ViewMiniature::isSettled() const
{
    if (!window())
        return true;
    if (backdrop_->source() == DesktopBackdropView::Source::gradient)
        return false;
    if (cells_->icons() && cells_->icons()->stats().waiting > 0)
        return false;
    const auto stats = cells_->stats();
    if (stats.icons != stats.iconsShowing || stats.faces != stats.facesShowing)
        return false;
    return dock_->isReady();
}

// A Dock in the middle of a fade counts as visible.
bool ViewMiniature::isDockVisible() const { return !dock_->isHidden() && dock_->alphaValue() > 0; }

LaunchpadCellsView::Stats ViewMiniature::cellStats() const { return cells_->stats(); }

AppIcons::Stats ViewMiniature::iconStats() const
{
    return cells_->icons() ? cells_->icons()->stats() : AppIcons::Stats{};
}

std::string ViewMiniature::backdropSourceName() const { return DesktopBackdropView::rawValue(backdrop_->source()); }

} // namespace corvane
