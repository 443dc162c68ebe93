/*
 * Puts the prompt in a borderless-looking rounded window that follows the prompt's height. The
 * prompt reports a new height through onHeight, and fit resizes the window around its fixed top
 * edge, animated once it has been sized and is visible. Close commands do not close it directly:
 * they go through requestClose to the owner's callback.
 */
#include "Updates/UpdateWindow.h"

#include "AppKit/AnimationContext.h"
#include "AppKit/Application.h"
#include "AppKit/Color.h"
#include "Updates/UpdateInstallMorph.h"

#include <cmath>

namespace corvane {

// False while downloading, extracting or installing, when no choice is waiting for the user.
bool updateWindowClosable(UpdatePromptModel::Phase p) {
    using Phase = UpdatePromptModel::Phase;
    return p == Phase::available || p == Phase::readyToInstall || p == Phase::failed;
}

std::shared_ptr<UpdateWindowChrome> UpdateWindowChrome::make(std::shared_ptr<UpdatePromptView> content) {
    auto c = std::make_shared<UpdateWindowChrome>();
    c->material = std::make_shared<ns::VisualEffectView>();
    c->content = std::move(content);
    c->setWantsLayer(true);
    c->layer()->setCornerRadius(26);
    c->layer()->setCornerCurve("continuous");
    c->layer()->setMasksToBounds(true);
    c->material->setMaterial(ns::VisualEffectMaterial::menu);
    c->material->setBlendingMode(ns::VisualEffectBlendingMode::behindWindow);
    c->material->setState(ns::VisualEffectState::active);
    c->material->setEmphasized(true);
    // The material is added first so that it lies behind the content.
    c->addSubview(c->material);
    c->addSubview(c->content);
    return c;
}

void UpdateWindowChrome::layout() {
    ns::View::layout();
    material->setFrame(bounds());
    content->setFrame(bounds());
}

std::shared_ptr<UpdateWindow> UpdateWindow::make(std::shared_ptr<UpdatePromptView> prompt) {
    auto w = ns::Window::make<UpdateWindow>(std::move(prompt));
    // Needs shared_from_this, which works only once a shared pointer owns the window, so it cannot
    // run in the constructor.
    w->setUpWindow();
    return w;
}

UpdateWindow::UpdateWindow(std::shared_ptr<UpdatePromptView> p)
    : ns::Window(cg::Rect(), ns::windowstyle::titled | ns::windowstyle::closable | ns::windowstyle::fullSizeContentView,
                 ns::BackingStoreType::buffered, true),
      prompt(std::move(p)) {}

void UpdateWindow::setUpWindow() {
    setCornerRadius(26);
    setContentView(UpdateWindowChrome::make(prompt));
    // The window itself draws nothing, so the corners outside the rounded chrome stay clear.
    setBackgroundColor(ns::Color::clearColor());
    setOpaque(false);
    setHasShadow(true);
    setMovableByWindowBackground(true);
    setTitleVisibility(1);  // hidden
    setTitlebarAppearsTransparent(true);
    // The shared pointer owns the window; a release by AppKit on closing would be one too many.
    setReleasedWhenClosed(false);
    for (int button : {0, 1, 2}) setStandardButtonHidden(button, true);
    std::weak_ptr<UpdateWindow> weak = std::static_pointer_cast<UpdateWindow>(shared_from_this());
    // Weak, because the window owns the prompt that stores this closure.
    prompt->onHeight = [weak](double h) {
        if (auto w = weak.lock()) w->fit(h);
    };
    // A provisional height; fit then sets the real one without animation, as hasSized is still
    // false.
    setContentSize({width, 1});
    fit(prompt->preferredHeight());
}

void UpdateWindow::setFrame(const cg::Rect& f, bool display, bool animate) {
    // Only a change of size is rounded to whole points; a plain move keeps its exact position.
    const bool resized = !(f.size == ns::Window::frame().size);
    ns::Window::setFrame(resized ? f.integral() : f, display, animate);
}

void UpdateWindow::fit(double requested) {
    // Written as a negation so that NaN is refused along with zero and negative heights.
    if (!(requested > 0) || !std::isfinite(requested)) return;
    const double h = std::ceil(requested);
    const cg::Rect current = contentRectForFrameRect(frame());
    // Compared with the request itself, so asking for 434.3 after 433.2 (now 434) is no change.
    if (std::abs(current.height() - requested) <= 0.5 && std::abs(current.width() - width) <= 0.5) return;
    // The y axis points up, so keeping maxY fixes the top edge and the window grows downwards.
    // With the top at 900, going from 300 to 434 high moves the bottom from 600 to 466.
    const cg::Rect content(current.midX() - width / 2, current.maxY() - h, width, h);
    cg::Rect target = frameRectForContentRect(content);
    if (!(target.size == frame().size)) target = target.integral();
    if (hasSized && isVisible() && !systemReducesMotion()) {
        ns::AnimationContext::runAnimationGroup([&](ns::AnimationContext& context) {
            context.setDuration(resizeDuration);
            context.setTimingFunction(ca::MediaTimingFunction::make(0.25, 0.1, 0.25, 1));
            context.setAllowsImplicitAnimation(false);
            animator().setFrame(target, true);
        });
        return;
    }
    hasSized = true;
    setFrame(target, true);
}

void UpdateWindow::requestClose() {
    if (!isClosable) return;
    // Called through a copy, so the callback may replace onCloseRequest while it runs.
    if (auto request = onCloseRequest) request();
}

bool UpdateWindow::performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) {
    if (selector == "cancelOperation:" || selector == "performClose:") {
        requestClose();
        // Handled even when closing is refused; otherwise the base class would get the command and
        // could act on it.
        return true;
    }
    return ns::Window::performAction(selector, sender);
}

} // namespace corvane
