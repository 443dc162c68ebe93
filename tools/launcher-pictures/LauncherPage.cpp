#include "LauncherPage.h"

#include "AppKit/Application.h"
#include "AppKit/Color.h"
#include "AppKit/Event.h"
#include "AppKit/Workspace.h"
#include "Private/CoreServices/CoreServicesModel.h"
#include "Badges/BadgePictures.h"
#include "Folders/FolderFaces.h"
#include "Foundation/Bundle.h"
#include "Foundation/URL.h"
#include "Icons/AppIcons.h"
#include "QuartzCore/Renderer.h"
#include "Search/SearchPill.h"
#include "WayIn/DockBand.h"

#include <algorithm>
#include <unistd.h>

namespace corvane::LauncherPictures {

namespace {

// The window's content: flipped, so every frame below reads as `LaunchpadLayout` gives it.
class Stage final : public ns::View {
public:
    using ns::View::View;
    bool isFlipped() const override { return true; }
};

// Where the badged app's process would stand in the process table: far above any real pid.
constexpr pid_t badgedPid = 0x3fff0000;

} // namespace

// The caller uses this to fill the slots and the constructor uses it again for the grid, so both
// must get the same screen or the slots per page would not match.
LaunchpadLayout LauncherPage::layout(const ns::Screen& screen)
{
    return DockBand::layout(screen, DockBand::forScreen(screen), SearchPill::height(), false, iconArtRatio);
}

std::vector<std::optional<LaunchpadCellsView::Content>> LauncherPage::contents(const std::vector<OpeningPage>& pages,
                                                                               const LaunchpadLayout& layout)
{
    // At least 1, so a layout without columns or rows still gives a usable page size.
    const std::size_t per = std::size_t(std::max<long>(layout.columns * layout.rows, 1));
    std::vector<std::optional<LaunchpadCellsView::Content>> slots;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::size_t start = slots.size();
        for (const auto& slot : pages[p].slots) {
            // Slots beyond a whole page are dropped, since they would push every later page out of
            // step.
            if (slots.size() - start == per)
                break;
            if (!slot) {
                slots.emplace_back(std::nullopt);
            } else if (const auto* app = std::get_if<OpeningPage::App>(&*slot)) {
                slots.emplace_back(LaunchpadCellsView::Content::app(ns::URL::fileURL(app->path, true), app->name, app->isNew));
            } else {
                const auto& folder = std::get<OpeningPage::Folder>(*slot);
                LaunchpadFolder made{folder.id, folder.name, {}};
                for (const auto& path : folder.apps)
                    made.apps.push_back(ns::URL::fileURL(path, true));
                slots.emplace_back(LaunchpadCellsView::Content::folder(std::move(made)));
            }
        }
        // With 35 places a page and pages of 3 and 2 slots, the first is padded to 35, the second
        // starts at index 35 and the list ends at 37.
        if (p + 1 < pages.size())
            slots.resize(start + per);
    }
    return slots;
}

// `screen_` is declared before `grid_` and so is set first; the layout reads the member because
// the parameter has been moved from by then.
LauncherPage::LauncherPage(std::shared_ptr<ns::Screen> screen,
                           std::vector<std::optional<LaunchpadCellsView::Content>> contents, long pageCount)
    : screen_(std::move(screen)), grid_(layout(*screen_)), contents_(std::move(contents)), pageCount_(pageCount)
{
    const cg::Size size = screen_->frame().size;
    window_ = ns::Window::make(screen_->frame(), ns::windowstyle::borderless, ns::BackingStoreType::buffered, false, screen_);
    // `window_` owns the window, so the close() in the destructor must not release it as well.
    window_->setReleasedWhenClosed(false);
    // The launcher's stage lies on an opaque black floor: where the backdrop is not opaque (its
    // blurred edges), black shows, never a window background.
    window_->setBackgroundColor(ns::Color::blackColor());
    window_->setOpaque(true);
    auto stage = std::make_shared<Stage>(cg::Rect(0, 0, size.width, size.height));
    stage->setWantsLayer(true);
    window_->setContentView(stage);

    backdrop_ = DesktopBackdropView::make(cg::Rect(0, 0, size.width, size.height));
    cells_ = LaunchpadCellsView::make(AppIcons::make(), FolderFaces::make(), "launcher", cg::Rect(0, 0, size.width, size.height));
    cells_->badgePictures = BadgePictures::make();
    search_ = LiquidGlassSearchBarView::make(SearchPill::frame(grid_, size.width, SearchPill::width(), SearchPill::height(),
                                                               SearchPill::topNoNotch()));
    // The dots take the page the grid reports, not the one clicked, so the two agree even if the
    // grid settles on another.
    dots_ = LaunchpadPageDotsView::make([this](long page) {
        // A click turns the grid and the dots to the page, as the launcher does.
        cells_->showPage(page);
        dots_->set(cells_->currentPage(), pageCount_);
    });
    dots_->setFrame(LaunchpadPageDotsView::gripFrame(grid_, size.width));

    // Bottom to top: backdrop, grid, then the search pill and the page dots (see the header).
    stage->addSubview(backdrop_);
    stage->addSubview(cells_);
    stage->addSubview(search_);
    stage->addSubview(dots_);
}

LauncherPage::~LauncherPage()
{
    // Null when show() never ran. The change callback holds a bare `this`, so polling stops before
    // the page goes away.
    if (badges_)
        badges_->setBadgePolling(false);
    if (badgedPid_)
        ns::Workspace::shared()->removeRunningApplication(badgedPid_);
    window_->close();
}

void LauncherPage::runBadgedApp()
{
    // Only apps lying directly on a page are considered, not those inside folders, and the first
    // match ends the search. Without a match `badgedPid_` stays 0, and neither isDrawn() nor the
    // destructor expects a badge.
    for (const auto& slot : contents_) {
        const auto* app = slot ? slot->asApp() : nullptr;
        if (!app || app->name != badgedApp)
            continue;
        const auto bundle = ns::Bundle::make(app->url);
        ns::RunningApplication::Info info;
        info.pid = badgedPid;
        info.bundleIdentifier = bundle ? bundle->bundleIdentifier() : std::nullopt;
        info.bundleURL = app->url;
        info.localizedName = app->name;
        info.activationPolicy = ns::ActivationPolicy::regular;
        ns::Workspace::shared()->addRunningApplication(info);
        coreservices::setStatusLabel(badgedPid, ns::Value(std::string(badgeText)));
        badgedPid_ = badgedPid;
        return;
    }
}

void LauncherPage::show()
{
    window_->orderFrontRegardless();
    const double scale = std::max(screen_->backingScaleFactor(), 1.0);
    const cg::Size size = screen_->frame().size;
    backdrop_->show(screen_, true, size, cg::Point{0, 0}, scale);
    cells_->update(contents_, grid_, screen_->colorSpace(), false, scale);
    dots_->set(0, pageCount_);

    // The grid's apps, with their bundle identifiers, are what the poller looks for.
    std::vector<std::pair<std::string, std::optional<std::string>>> library;
    // Apps inside folders are added too; one whose bundle cannot be opened is listed by path
    // without an identifier.
    const auto add = [&library](const ns::URL& url) {
        const auto bundle = ns::Bundle::make(url);
        library.emplace_back(url.path(), bundle ? bundle->bundleIdentifier() : std::nullopt);
    };
    for (const auto& slot : contents_) {
        if (!slot)
            continue;
        if (const auto* app = slot->asApp())
            add(app->url);
        else if (const auto* folder = slot->asFolder())
            for (const auto& url : folder->apps)
                add(url);
    }
    // The label is set, and the library and callback are in place, before polling starts, so the
    // first poll can already find the badge and report it.
    runBadgedApp();
    badges_ = AppBadges::make();
    badges_->setLibrary(library);
    badges_->onChange = [this] { cells_->setBadgeLabels(badges_->labels(), false); };
    badges_->setBadgePolling(true);
}

// Each check can fail for now and pass later, so callers ask again while the main loop runs.
bool LauncherPage::isDrawn() const
{
    if (backdrop_->source() == DesktopBackdropView::Source::gradient)
        return false;
    if (cells_->icons() && cells_->icons()->stats().waiting > 0)
        return false;
    const auto stats = cells_->stats();
    // With 12 icons and 11 showing the page is not drawn yet; a grid without folders passes the
    // faces check as 0 equals 0.
    if (stats.icons != stats.iconsShowing || stats.faces != stats.facesShowing)
        return false;
    return !badgedPid_ || cells_->badgedCellCount() > 0;
}

bool LauncherPage::clickDot(long page)
{
    // Pages count from 0, so with 2 pages only 0 and 1 are accepted.
    if (page < 0 || page >= pageCount_)
        return false;
    // The dot's slot in the window of dots shown now, counted from 1.
    const cg::Point inView = dots_->dotCenter(double(page) - dots_->start() + 1);
    // Mouse events carry window coordinates, hence the conversion from the dots' own.
    const cg::Point inWindow = dots_->convertTo(inView, nullptr);
    auto app = ns::Application::shared();
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, inWindow, window_));
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseUp, inWindow, window_));
    // Read straight after the release, so the grid has to turn while the event is being handled.
    return cells_->currentPage() == page;
}

bool LauncherPage::write(const std::string& path)
{
    const auto bitmap = window_->snapshot();
    return bitmap && ca::Renderer::writePNG(*bitmap, path);
}

} // namespace corvane::LauncherPictures
