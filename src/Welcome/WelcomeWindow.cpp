/*
 * Builds the onboarding card and keeps its size in step with the settings groups it shows. make()
 * measures the groups, creates the window at the resulting height, then runs build() and
 * buildContent() to fill it. A group that changes height calls back into relayout(), which
 * measures again and moves the groups, the button and the window's bottom edge. Both paths take
 * their frames from WelcomeLayout::frames over the same list of heights.
 */
#include "Welcome/WelcomeWindow.h"

#include "AppKit/AnimationContext.h"
#include "AppKit/Application.h"
#include "AppKit/Button.h"
#include "AppKit/Font.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/Bundle.h"
#include "Icons/AppIconView.h"
#include "Platform/DisplayOptions.h"
#include "Settings/SettingsGroupView.h"

#include <algorithm>

namespace corvane {

namespace {

// A null group counts as height 0 instead of being dropped, so index i means the same group here,
// in groups_ and in the layout's cards.
std::vector<cg::Float> heightsOf(const std::vector<std::shared_ptr<SettingsGroupView>>& groups) {
    std::vector<cg::Float> heights;
    for (const auto& g : groups) heights.push_back(g ? g->height(WelcomeLayout::cardWidth) : 0);
    return heights;
}

} // namespace

WelcomeWindow::WelcomeWindow(std::vector<std::shared_ptr<SettingsGroupView>> groups, cg::Float height)
    : VeilWindow(heading, ns::VisualEffectMaterial::popover, WelcomeLayout::windowWidth, height, 25),
      groups_(std::move(groups)) {}

std::shared_ptr<WelcomeWindow> WelcomeWindow::make(std::vector<std::shared_ptr<SettingsGroupView>> groups) {
    dispatch::assertMain();
    // Measured before the next line moves the groups into the window and leaves this vector
    // without them.
    const auto layout = WelcomeLayout::frames(heightsOf(groups));
    auto window = ns::Window::make<WelcomeWindow>(std::move(groups), layout.height);
    window->build();
    window->buildContent();
    return window;
}

WelcomeLayout::Frames WelcomeWindow::frames() const { return WelcomeLayout::frames(heightsOf(groups_)); }

void WelcomeWindow::buildContent() {
    const auto layout = frames();
    // The callbacks below are stored in objects this window owns, so a strong pointer in them
    // would form a cycle and keep the window alive. shared_from_this() needs an existing owner,
    // which is why this runs from make() and not from the constructor.
    std::weak_ptr<WelcomeWindow> weak = std::static_pointer_cast<WelcomeWindow>(shared_from_this());

    const auto bundle = ns::Bundle::main();
    icon_ = AppIconView::make(bundle ? bundle->bundleURL() : ns::URL(), ns::Application::shared()->applicationIconImage(),
                              layout.icon);
    canvas()->addSubview(icon_);
    addHeading(heading, layout.heading);

    for (std::size_t i = 0; i < std::min(groups_.size(), layout.cards.size()); ++i) {
        const auto& group = groups_[i];
        if (!group) continue;
        group->setFrame(layout.cards[i]);
        canvas()->addSubview(group);
        group->onHeightChange = [weak] {
            if (auto w = weak.lock()) w->relayout();
        };
    }

    button_ = ns::Button::make("Get Started", [weak](const std::shared_ptr<ns::Control>&) {
        if (auto w = weak.lock()) w->pressed();
    });
    button_->setFrame(layout.button);
    button_->setBezelStyle(ns::BezelStyle::glass);
    button_->setControlSize(ns::ControlSize::extraLarge);
    button_->setTintProminence(ns::TintProminence::primary);
    button_->setBorderShape(ns::BorderShape::capsule);
    button_->setFont(ns::Font::systemFont(15, ct::fontweight::semibold));
    // Return presses the button from the keyboard.
    button_->setKeyEquivalent("\r");
    canvas()->addSubview(button_);
    setInitialFirstResponder(button_);
}

void WelcomeWindow::pressed() { close(); }

void WelcomeWindow::relayout() {
    const auto layout = frames();
    for (std::size_t i = 0; i < std::min(groups_.size(), layout.cards.size()); ++i)
        if (groups_[i]) groups_[i]->setFrame(layout.cards[i]);
    if (button_) button_->setFrame(layout.button);

    const cg::Rect current = frame();
    // layout.height is the height of the content; the window's frame may be taller, so it is
    // converted first.
    const cg::Float height = frameRectForContentRect(cg::Rect(0, 0, current.size.width, layout.height)).size.height;
    // The origin is at the bottom left, so a fixed top edge means moving the origin. A window at y
    // 200 and 500 high has its top at 700; at 560 high it must start at y 140.
    const cg::Rect target(current.minX(), current.maxY() - height, current.size.width, height);
    if (target == current) return;
    // Animates only inside a caller's animation that allows implicit changes, so the window moves
    // along with the group; a hidden window or Reduce Motion gets the new frame at once.
    if (isVisible() && ns::AnimationContext::current().allowsImplicitAnimation() && !DisplayOptions::currentReduceMotion())
        animator().setFrame(target, true);
    else
        setFrame(target, true);
}

} // namespace corvane
