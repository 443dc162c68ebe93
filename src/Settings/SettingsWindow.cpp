/*
 * Builds the settings window from the given sections and keeps its sidebar, title and shown pane
 * in step with one selected id. make creates the panes and the sidebar first, because their
 * heights decide the window's height, then fills the members and runs build, which needs them and
 * the window's shared owner. Sidebar clicks and Command with a digit both end in select, which
 * records the id, switches the views through show and then reports it. Closures held by the
 * sidebar and the notification center capture the window weakly, so neither keeps it alive.
 */
#include "Settings/SettingsWindow.h"

#include "AppKit/Color.h"
#include "AppKit/Event.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/Image.h"
#include "AppKit/Screen.h"
#include "AppKit/Toolbar.h"
#include "AppKit/VisualEffectView.h"
#include "AppKit/Workspace.h"
#include "Dispatch/Queue.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Transaction.h"
#include "Settings/SettingsColored.h"
#include "Settings/SettingsFill.h"
#include "Settings/SettingsGroupView.h"
#include "Settings/SettingsMetrics.h"
#include "Settings/SettingsPaneView.h"
#include "Settings/SettingsRowView.h"
#include "Settings/SettingsSidebar.h"
#include "SpaceArrival.h"

#include <cctype>
#include <cmath>

namespace corvane {

namespace {

constexpr cg::Float windowWidth = 620, sidebarWidth = 224, columnX = 225, columnWidth = 395;
constexpr std::uint64_t settingsStyle = 0x8003;             // titled, closable, full-size content
constexpr std::uint64_t settingsCollection = 4352;      // full-screen auxiliary, disallows tiling
constexpr std::int64_t documentWindowAnimation = 3;
constexpr std::int64_t titleHidden = 1;

// The one-point line between the sidebar and the column; clicks pass through it.
class Divider final : public ns::View, public SettingsColored {
public:
    Divider() : ns::View(cg::Rect{}) {}
    void recolor() override {
        // A layer keeps a fixed color, so it has to be resolved again for the current appearance;
        // without a layer there is nothing to paint.
        if (auto l = layer()) l->setBackgroundColor(SettingsFill(SettingsFill::divider).color(*effectiveAppearance()));
    }
    void viewDidChangeEffectiveAppearance() override {
        ns::View::viewDidChangeEffectiveAppearance();
        recolor();
    }
    void viewDidMoveToWindow() override {
        ns::View::viewDidMoveToWindow();
        recolor();
    }
    std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
};

// A pane counts with every grouped row shown, so showing one never needs a taller window.
cg::Float fullestHeight(const SettingsPaneView& pane) {
    // The items' height already counts the groups as they are now, so that part is swapped for the
    // fullest one. With items 400, groups 300, fullest 360 and a preview of 100, the result is 400
    // + 116 + 360 - 300 = 576.
    cg::Float shown = 0;
    for (const auto& group : pane.groups()) shown += group->height(SettingsMetrics::contentWidth);
    return pane.itemsHeight() + (pane.hasPreview() ? pane.previewHeight() + 16 : 0) + pane.fullest() - shown;
}

} // namespace

SettingsWindow::SettingsWindow(cg::Float height)
    : ns::Window(cg::Rect{0, 0, windowWidth, height}, settingsStyle, ns::BackingStoreType::buffered, true),
      column_(std::make_shared<ns::View>(cg::Rect{})),
      divider_(std::make_shared<Divider>()),
      arrival_(SpaceArrival::make(1)) {}

SettingsWindow::~SettingsWindow() {
    for (const auto& token : observers_) ns::Workspace::shared()->notificationCenter()->removeObserver(token);
}

std::shared_ptr<SettingsWindow> SettingsWindow::make(const std::vector<Section>& sections,
                                                     std::optional<std::string> selected) {
    // These pointers reach into the caller's sections, so they are used only within this call;
    // panes_ and order_ keep their own objects and ids in the same flat order.
    std::vector<const Pane*> flat;
    for (const auto& s : sections)
        for (const auto& p : s.panes) flat.push_back(&p);

    std::vector<std::shared_ptr<SettingsPaneView>> panes;
    std::vector<cg::Float> heights;
    for (const Pane* p : flat) {
        panes.push_back(SettingsPaneView::make(p->id, p->title, p->tile, p->preview, p->items, p->footer));
        heights.push_back(fullestHeight(*panes.back()));
    }
    // An unknown or absent selection falls back to the first pane; with no panes the id stays
    // empty.
    std::string first = flat.empty() ? std::string() : flat.front()->id;
    if (selected)
        for (const Pane* p : flat)
            if (p->id == *selected) {
                first = p->id;
                break;
            }

    std::vector<SettingsSidebar::Section> sidebarSections;
    for (const auto& s : sections) {
        SettingsSidebar::Section section{s.title, {}};
        for (const auto& p : s.panes) section.items.push_back({p.id, p.title, p.tile});
        sidebarSections.push_back(std::move(section));
    }
    auto sidebar = SettingsSidebar::make(sidebarSections, first);
    const cg::Float height = SettingsMetrics::windowHeight(heights, sidebar->layoutInfo().bottom);

    auto window = ns::Window::make<SettingsWindow>(height);
    window->selected_ = first;
    window->panes_ = std::move(panes);
    for (const Pane* p : flat) window->order_.push_back(p->id);
    window->sidebar_ = std::move(sidebar);
    window->build();
    return window;
}

void SettingsWindow::build() {
    const cg::Float H = frame().size.height;
    std::weak_ptr<SettingsWindow> weak = std::static_pointer_cast<SettingsWindow>(shared_from_this());

    setTitlebarAppearsTransparent(true);
    setTitleVisibility(titleHidden);
    setTitlebarSeparatorStyle(ns::TitlebarSeparatorStyle::none);
    auto toolbar = ns::Toolbar::make("gg.velk.corvane.settings");
    toolbar->setDisplayMode(ns::ToolbarDisplayMode::iconOnly);
    toolbar->setAllowsUserCustomization(false);
    setToolbar(std::move(toolbar));
    // The empty toolbar gives the title area the toolbar's height.
    setToolbarStyle(ns::WindowToolbarStyle::unified);
    // The window's lifetime belongs to its shared pointers, so closing must not release it as
    // well.
    setReleasedWhenClosed(false);
    setAnimationBehavior(documentWindowAnimation);
    setCollectionBehavior(settingsCollection);
    setOpaque(false);
    setBackgroundColor(ns::Color::clearColor());
    setCornerRadius(cornerRadiusValue);

    const cg::Float contentHeight = contentView() ? contentView()->frame().size.height : H;
    auto effect = std::make_shared<ns::VisualEffectView>(cg::Rect{0, 0, windowWidth, contentHeight});
    effect->setMaterial(ns::VisualEffectMaterial::sidebar);
    effect->setBlendingMode(ns::VisualEffectBlendingMode::behindWindow);
    effect->setState(ns::VisualEffectState::followsWindowActiveState);
    effect->setMaskImage(maskImage(cornerRadiusValue));
    setContentView(effect);

    sidebar_->setFrame({0, 0, sidebarWidth, contentHeight});
    divider_->setFrame({sidebarWidth, 0, 1, contentHeight});
    column_->setFrame({columnX, 0, columnWidth, contentHeight});
    column_->setWantsLayer(true);
    for (const auto& v : {std::static_pointer_cast<ns::View>(sidebar_), divider_, column_})
        v->setAutoresizingMask(ns::autoresizing::heightSizable);
    // The effect view is already in the window, so addSubview moves the divider there at once; the
    // layer must exist by then for its first recolor to paint.
    divider_->setWantsLayer(true);
    effect->addSubview(sidebar_);
    effect->addSubview(divider_);
    effect->addSubview(column_);
    sidebar_->onChoose = [weak](const std::string& id) {
        if (auto w = weak.lock()) w->select(id);
    };

    for (const auto& pane : panes_) {
        pane->setFrame(column_->bounds());
        pane->setAutoresizingMask(ns::autoresizing::widthSizable | ns::autoresizing::heightSizable);
        pane->setHidden(true);
        column_->addSubview(pane);
    }
    // show is called directly because selected_ already holds this id: select would return early.
    // The opening pane is therefore not reported to onSelect.
    show(selected_);
    setInitialFirstResponder(sidebar_);
    makeFirstResponder(sidebar_);

    observers_.push_back(ns::Workspace::shared()->notificationCenter()->addObserver(
        std::string(ns::workspacenotification::accessibilityDisplayOptionsDidChange), nullptr, dispatch::main(),
        [weak](const ns::Notification&) {
            if (auto w = weak.lock()) w->recolor();
        }));
}

// Every pane stays in the column and only its hidden flag changes. An id that matches no pane
// hides them all and leaves the title as it was.
void SettingsWindow::show(const std::string& id) {
    for (const auto& pane : panes_) {
        pane->setHidden(pane->id() != id);
        if (pane->id() == id) setTitle(pane->title());
    }
}

void SettingsWindow::select(const std::string& id) {
    if (id == selected_) return;
    if (std::find(order_.begin(), order_.end(), id) == order_.end()) return;
    // The id is recorded before the sidebar and the callback hear of it, so a nested select with
    // the same id returns at the first check.
    selected_ = id;
    sidebar_->select(id);
    show(id);
    if (onSelect) onSelect(id);
}

void SettingsWindow::recolor() {
    if (auto d = std::dynamic_pointer_cast<SettingsColored>(divider_)) d->recolor();
    sidebar_->recolor();
    // The list serves as a stack that reaches every view below the panes, hidden ones included,
    // because show does not recolor a pane when it appears later.
    std::vector<std::shared_ptr<ns::View>> work(panes_.begin(), panes_.end());
    while (!work.empty()) {
        auto v = work.back();
        work.pop_back();
        if (auto colored = std::dynamic_pointer_cast<SettingsColored>(v)) colored->recolor();
        work.insert(work.end(), v->subviews().begin(), v->subviews().end());
    }
}

void SettingsWindow::present(const std::shared_ptr<ns::Screen>& screen) {
    if (!isVisible()) {
        const auto on = screen ? screen : ns::Screen::main();
        if (on) {
            const cg::Rect V = on->visibleFrame();
            const cg::Rect F = frame();
            // The origin is the lower left corner, so 0.6 of the spare height goes below the
            // window: with 900 points visible and a height of 600, 180 lie below and 120 above.
            // Rounding keeps the window on whole points.
            setFrameOrigin({std::round(V.midX() - F.size.width * 0.5), std::round(V.minY() + (V.size.height - F.size.height) * 0.6)});
        }
    }
    arrival_->arrive(std::static_pointer_cast<ns::Window>(shared_from_this()));
    makeKeyAndOrderFront();
}

void SettingsWindow::setBadge(std::int64_t count, const std::string& id, std::optional<std::string> saying) {
    sidebar_->setBadge(count, id, std::move(saying));
}

void SettingsWindow::close() {
    ns::Window::close();
    // The handler is taken out before it runs, so a close called from inside it cannot run it
    // again, and it may set a new onClose that survives.
    auto taken = std::move(onClose);
    onClose = nullptr;
    if (taken) taken();
}

bool SettingsWindow::performKeyEquivalent(const ns::Event& e) {
    // Command has to be the only modifier; Command-Shift-W, for instance, goes on to the platform.
    if (e.type() != ns::EventType::keyDown ||
        (e.modifierFlags() & ns::modifierflag::deviceIndependentFlagsMask) != ns::modifierflag::command)
        return ns::Window::performKeyEquivalent(e);
    std::string key = e.charactersIgnoringModifiers();
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (key == "w") {
        performClose();
        return true;
    }
    if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') {
        // The range starts at '1', so n - 1 cannot wrap below zero. With five panes Command-7
        // selects nothing, yet the key still counts as handled.
        const std::size_t n = std::size_t(key[0] - '0');
        if (n <= order_.size()) select(order_[n - 1]);
        return true;
    }
    return ns::Window::performKeyEquivalent(e);
}

std::shared_ptr<ns::Image> SettingsWindow::maskImage(cg::Float radius) {
    // A continuous corner runs further along the edge than its radius, so the caps are longer than
    // it. For a radius of 25, 25 * 1.53 = 38.25 gives 39 + 1 = 40: an 81-point image whose single
    // middle point stretches.
    const cg::Float k = std::ceil(radius * 1.53) + 1;
    auto image = ns::Image::make({2 * k + 1, 2 * k + 1}, false, [radius](const cg::Rect& destination) {
        auto gc = ns::GraphicsContext::current();
        if (!gc) return false;
        // Set without implicit animations, so the layer renders as set at once.
        ca::ActionsOff quiet;
        auto shape = ca::Layer::make();
        shape->setFrame(destination);
        shape->setBackgroundColor(cg::Color::srgb(0, 0, 0, 1));
        shape->setCornerRadius(radius);
        shape->setCornerCurve("continuous");
        shape->render(gc->cgContext());
        return true;
    });
    image->setCapInsets({k, k, k, k});
    image->setResizingMode(ns::ImageResizingMode::stretch);
    return image;
}

} // namespace corvane
