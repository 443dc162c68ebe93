// The stage's two companion panels.

#include "Stage/CarryPanel.h"
#include "Stage/OverlayView.h"
#include "Stage/StageFloorPanel.h"

#include "Platform/OneSpace.h"

#include "AppKit/Color.h"
#include "AppKit/View.h"
#include "Dispatch/MainLoop.h"

namespace corvane {

namespace {

// A starting frame for both panels and the carry panel's views; show() replaces the floor panel's
// with the screen's.
constexpr cg::Rect small{0, 0, 10, 10};

// What both companions share: they float, never move, stay on the active Space, and never
// animate their ordering.
void settle(ns::Panel& panel, bool opaque, double alpha) {
    panel.setCollectionBehavior(OneSpace::behaviour);
    panel.setOpaque(opaque);
    panel.setBackgroundColor(ns::Color::srgb(0, 0, 0, alpha));
    panel.setHasShadow(false);
    panel.setMovable(false);
    panel.setHidesOnDeactivate(false);
    panel.setAnimationBehavior(2);  // NSWindowAnimationBehaviorNone
    panel.setExcludedFromWindowsMenu(true);
    // Clicks pass through to whatever lies beneath, so neither panel can block the mouse even when
    // it covers the screen.
    panel.setIgnoresMouseEvents(true);
    panel.setFloatingPanel(true);
}

} // namespace

StageFloorPanel::StageFloorPanel()
    : ns::Panel(small, ns::windowstyle::nonactivatingPanel, ns::BackingStoreType::buffered, false) {
    settle(*this, true, 1);
}

std::shared_ptr<StageFloorPanel> StageFloorPanel::make() {
    dispatch::assertMain();
    auto panel = ns::Window::make<StageFloorPanel>();
    // The shared pointer owns the panel; AppKit's release on close would be a second one.
    panel->setReleasedWhenClosed(false);
    return panel;
}

void StageFloorPanel::show(const ns::Screen& screen, int stageLevel) {
    // A stage at level 20 puts the floor at 19. Each property is compared first, so repeating the
    // call with the same screen and level changes nothing.
    if (this->level() != stageLevel - 1) setLevel(stageLevel - 1);
    if (frame() != screen.frame()) setFrame(screen.frame(), false);
    // Undoes hide(), which leaves the panel ordered in at alpha 0; isVisible() is then still true
    // and no ordering follows.
    if (alphaValue() != 1) setAlphaValue(1);
    if (!isVisible()) orderFrontRegardless();
}

void StageFloorPanel::hide() {
    if (isVisible() && alphaValue() != 0) setAlphaValue(0);
}

CarryPanel::CarryPanel() : ns::Panel(small, ns::windowstyle::nonactivatingPanel, ns::BackingStoreType::buffered, false) {
    // Clear and not opaque, so only the carried item shows.
    settle(*this, false, 0);
    setLevel(carryLevel);
}

std::shared_ptr<CarryPanel> CarryPanel::make() {
    dispatch::assertMain();
    auto panel = ns::Window::make<CarryPanel>();
    panel->setReleasedWhenClosed(false);
    // up() dereferences overlay_, which stays null until this has run, so panels must come from
    // make() rather than the bare constructor.
    panel->buildViews();
    return panel;
}

void CarryPanel::buildViews() {
    auto content = std::make_shared<ns::View>(small);
    content->setWantsLayer(true);
    setContentView(content);
    overlay_ = std::make_shared<OverlayView>(small);
    overlay_->setWantsLayer(true);
    // Keeps the overlay filling the content view when the panel is resized.
    overlay_->setAutoresizingMask(ns::autoresizing::widthSizable | ns::autoresizing::heightSizable);
    overlay_->setFrame(content->bounds());
    // Lets a carried item draw past the overlay's edges without being cut off.
    overlay_->layer()->setMasksToBounds(false);
    content->addSubview(overlay_);
}

std::shared_ptr<ca::Layer> CarryPanel::up() {
    if (!isUp_) {
        orderFrontRegardless();
        // Asked after ordering in, when the panel is on a screen. With no screen the hold is
        // skipped, but the panel still counts as up.
        if (auto shownOn = screen())
            OneSpace::hold({std::static_pointer_cast<ns::Window>(shared_from_this())}, *shownOn);
        isUp_ = true;
    }
    return overlay_->layer();
}

void CarryPanel::down() {
    // A repeated call does nothing. Clearing the flag lets the next up() order the panel in and
    // hold it again.
    if (!isUp_) return;
    orderOut();
    isUp_ = false;
}

} // namespace corvane
