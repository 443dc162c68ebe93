/*
 * Runs a small symbol button whose popover opens on hover or press and closes when the pointer
 * leaves or the window stops being key. Pointer and action events become steps that perform()
 * carries out, with popover_ holding the current popover until its delegate call reports it
 * closed. If the text holds a link, the pointer must be able to travel into the popover, so
 * closing waits for a grace period and then checks both hover flags. The tint follows hovering and
 * the popover's state, so retint() runs after either changes. Delayed and stored callbacks hold
 * the button weakly.
 */
#include "Settings/SettingsInfoButton.h"

#include "AppKit/Application.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/Image.h"
#include "AppKit/TextField.h"
#include "AppKit/TrackingArea.h"
#include "AppKit/ViewController.h"
#include "AppKit/Window.h"
#include "Dispatch/Dispatch.h"
#include "Platform/DisplayOptions.h"
#include "Settings/SettingsHaptics.h"
#include "Settings/SettingsLinkedText.h"
#include "Settings/SettingsPixels.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// The popover's content: it reports the pointer entering and leaving it.
class InfoPopoverView final : public ns::View {
public:
    using ns::View::View;
    std::function<void(bool)> hovered;

    bool isFlipped() const override { return true; }
    void updateTrackingAreas() override {
        // The loop runs over a copy, because removing an area changes the list being read.
        for (auto area : std::vector(trackingAreas())) removeTrackingArea(area);
        namespace o = ns::trackingoption;
        // Tracking is always active, so the popover reports the pointer even while its window is
        // not key.
        addTrackingArea(ns::TrackingArea::make(bounds(), o::mouseEnteredAndExited | o::activeAlways | o::inVisibleRect,
                                               std::static_pointer_cast<ns::Responder>(self())));
    }
    void mouseEntered(const ns::Event&) override {
        if (hovered) hovered(true);
    }
    void mouseExited(const ns::Event&) override {
        if (hovered) hovered(false);
    }
};

// Seconds the pointer has to get from the button into a popover with a link, or back.
constexpr double grace = 0.3;
constexpr cg::Float textWidth = 240;

} // namespace

std::shared_ptr<SettingsInfoButton> SettingsInfoButton::make(SettingsInfo info, const std::string& title) {
    auto button = std::make_shared<SettingsInfoButton>(std::move(info), title);
    std::weak_ptr<SettingsInfoButton> weak = button;
    button->onAction = [weak](const std::shared_ptr<ns::Control>&) {
        if (auto b = weak.lock()) b->toggle();
    };
    // Offers the link as an accessibility action of the button itself, so it can be run without
    // opening the popover.
    if (button->info_.link) {
        auto link = button->info_.link->action;
        button->accessibilityCustomActions.push_back({"Open " + button->info_.link->words, [link] {
                                                          if (link) link();
                                                          return true;
                                                      }});
    }
    return button;
}

// The parameter is moved into info_, so side_ has to read info_, and info_ must be declared before
// side_. The base is built before any member, which is why it can still ask the parameter for its
// side.
SettingsInfoButton::SettingsInfoButton(SettingsInfo info, const std::string& title)
    : ns::Button(cg::Rect{0, 0, info.side(), info.side()}), info_(std::move(info)), side_(info_.side()) {
    // An unknown symbol leaves the button empty.
    if (auto symbol = ns::Image::systemSymbol(info_.symbol))
        setImage(symbol->withSymbolConfiguration(ns::SymbolConfiguration::make(info_.symbolSize, ct::fontweight::regular)));
    setTitle("");
    setImagePosition(ns::CellImagePosition::imageOnly);
    setImageScaling(2);  // none
    setBordered(false);
    setBezelStyle(ns::BezelStyle::regularSquare);
    setFocusRingType(ns::FocusRingType::defaultType);
    setAccessibilityLabel("About " + title);
    setAccessibilityHelp(info_.text);
    retint();
}

SettingsInfoButton::~SettingsInfoButton() {
    if (resignKeyObserver_) ns::NotificationCenter::defaultCenter()->removeObserver(resignKeyObserver_);
}

std::weak_ptr<SettingsInfoButton> SettingsInfoButton::weakSelf() {
    return std::static_pointer_cast<SettingsInfoButton>(self());
}

bool SettingsInfoButton::popoverShown() const { return popover_ && popover_->isShown(); }

void SettingsInfoButton::retint() {
    setContentTintColor(hovered_ || popoverShown() ? ns::Color::secondaryLabelColor() : ns::Color::tertiaryLabelColor());
}

void SettingsInfoButton::setHovered(bool on) {
    if (hovered_ == on) return;
    hovered_ = on;
    retint();
}

// Puts the button right after the label's text, narrowing the label to make room. The button
// overlaps the label's end by 2 points, which the available width gives back: with a label of 200
// and a side of 18 the text may take 184, the button starts at 182 and ends at 200, the label's
// old edge.
void SettingsInfoButton::place(ns::TextField& label, const ns::View& container) {
    const cg::Float s = side_;
    cg::Rect f = label.frame();
    f.size.width = std::min(label.fittingSize().width, std::max<cg::Float>(0, f.size.width + 2 - s));
    label.setFrame(f);
    const auto font = label.font();
    const cg::Float cap = font ? font->capHeight() : 0;
    // Centres the button on the middle of the capital letters, half the cap height above the
    // baseline. With a baseline 12 below the label's top, a cap height of 8 and a side of 18, the
    // button starts 1 point above the label.
    const cg::Float y = f.minY() + label.firstBaselineOffsetFromTop() - cap / 2 - s / 2;
    const cg::Float x = f.maxX() - 2;
    setFrame(nearestPixelRect(container, {x, y, s, s}));
}

std::shared_ptr<ns::View> SettingsInfoButton::makeText() {
    const auto font = ns::Font::systemFont(12);
    if (info_.link) {
        auto weak = weakSelf();
        auto action = info_.link->action;
        // A click on the link clears both hover flags and closes the popover before the action
        // runs. The action is captured by value, so it runs even if the button is gone.
        return SettingsLinkedText::make(info_.text, info_.link->words, font, textWidth, [weak, action] {
            if (auto b = weak.lock()) {
                b->setHovered(false);
                b->popoverHovered_ = false;
                if (b->popoverShown()) b->popover_->performClose();
            }
            if (action) action();
        });
    }
    auto label = ns::TextField::wrappingLabel(info_.text);
    label->setFont(font);
    label->setTextColor(ns::Color::labelColor());
    label->setSelectable(false);
    label->setPreferredMaxLayoutWidth(textWidth);
    label->setFrameSize(label->fittingSize());
    return label;
}

std::shared_ptr<ns::View> SettingsInfoButton::makeContent() {
    auto text = makeText();
    const cg::Size t = text->frame().size;
    // Leaves a margin of 14 at the sides and 10 above and below: a text of 200 by 30 gets a
    // container of 228 by 50.
    auto container = std::make_shared<InfoPopoverView>(cg::Rect{0, 0, std::ceil(t.width + 28), std::ceil(t.height + 20)});
    text->setFrameOrigin({14, 10});
    container->addSubview(text);
    // Only a popover with a link reports hovering; without one, leaving the button closes it at
    // once and nothing would use the report.
    if (info_.link) {
        auto weak = weakSelf();
        container->hovered = [weak](bool inside) {
            auto b = weak.lock();
            if (!b) return;
            b->popoverHovered_ = inside;
            if (!inside) b->pointerLeft();
        };
    }
    return container;
}

void SettingsInfoButton::perform(Step step) {
    switch (step.kind) {
    case Step::Kind::none: return;
    case Step::Kind::close:
        if (popover_) popover_->performClose();
        return;
    case Step::Kind::hold:
        // An open popover stops closing by itself and from then on counts as a hover popover,
        // which closeIfAbandoned() may close.
        if (popover_) popover_->setBehavior(ns::PopoverBehavior::applicationDefined);
        return;
    case Step::Kind::show:
        if (step.haptic) SettingsHaptics::alignment();
        showPopover(step.transient);
        return;
    }
}

void SettingsInfoButton::showPopover(bool transient) {
    // A popover needs a window to be anchored in, so without one nothing opens.
    if (!window()) return;
    auto content = makeContent();
    auto controller = std::make_shared<ns::ViewController>();
    controller->setView(content);
    auto popover = ns::Popover::make();
    popover->setBehavior(transient ? ns::PopoverBehavior::transient : ns::PopoverBehavior::applicationDefined);
    popover->setAnimates(!DisplayOptions::currentReduceMotion());
    popover->setContentViewController(controller);
    popover->setContentSize(content->frame().size);
    popover->setDelegate(std::dynamic_pointer_cast<ns::PopoverDelegate>(self()));
    popover_ = popover;
    // Both cases name the button's bottom edge: that is maxY in a flipped view and minY in an
    // unflipped one.
    popover->show(bounds(), self(), isFlipped() ? ns::RectEdge::maxY : ns::RectEdge::minY);
    retint();
}

void SettingsInfoButton::updateTrackingAreas() {
    for (auto area : std::vector(trackingAreas())) removeTrackingArea(area);
    namespace o = ns::trackingoption;
    addTrackingArea(ns::TrackingArea::make(bounds(), o::mouseEnteredAndExited | o::activeInKeyWindow | o::inVisibleRect,
                                           std::static_pointer_cast<ns::Responder>(self())));
}

void SettingsInfoButton::mouseEntered(const ns::Event&) {
    setHovered(true);
    // Coming back to an open popover keeps it instead of building another, for example when the
    // pointer returns from the popover to the button within the grace period.
    perform(popoverShown() ? Step::hold() : Step::show(false, true));
}

void SettingsInfoButton::mouseExited(const ns::Event&) { pointerLeft(); }

// Serves both exits, from the button and from the popover's content. With a link the decision is
// put off by the grace period, as the pointer may be on its way to the other; without one the
// popover closes right away.
void SettingsInfoButton::pointerLeft() {
    setHovered(false);
    if (info_.link && popoverShown()) {
        auto weak = weakSelf();
        dispatch::main().asyncAfter(grace, [weak] {
            if (auto b = weak.lock()) b->closeIfAbandoned();
        });
        return;
    }
    popoverHovered_ = false;
    if (popoverShown()) perform(Step::close());
}

void SettingsInfoButton::closeIfAbandoned() {
    // The state is read when the timer fires, not when it was set, so a pointer that has reached
    // the button or popover by then keeps it open. A transient popover is left to its own closing
    // rules.
    if (hovered_ || popoverHovered_ || !popover_ || popover_->behavior() != ns::PopoverBehavior::applicationDefined) return;
    dismiss();
}

void SettingsInfoButton::dismiss() {
    setHovered(false);
    popoverHovered_ = false;
    if (popoverShown()) popover_->performClose();
}

// Pressing while the pointer's own hover popover is open closes it; the pointer is still inside,
// so no new enter event reopens it, but another press does.
void SettingsInfoButton::toggle() {
    if (popoverShown()) perform(Step::close());
    else perform(Step::show(!hovered_, false));
}

void SettingsInfoButton::viewWillMoveToWindow(const std::shared_ptr<ns::Window>& newWindow) {
    auto center = ns::NotificationCenter::defaultCenter();
    // The old observer goes before a new one is added, so there is at most one, tied to the
    // current window. Leaving for no window closes the popover, which would lose its anchor.
    if (resignKeyObserver_) center->removeObserver(resignKeyObserver_);
    resignKeyObserver_.reset();
    ns::Button::viewWillMoveToWindow(newWindow);
    if (newWindow) {
        auto weak = weakSelf();
        resignKeyObserver_ = center->addObserver(ns::windownotification::didResignKey, newWindow, std::nullopt,
                                                 [weak](const ns::Notification&) {
                                                     if (auto b = weak.lock()) b->windowResignedKey();
                                                 });
    } else {
        dismiss();
    }
}

void SettingsInfoButton::windowResignedKey() {
    auto weak = weakSelf();
    // Waits for the next turn of the main queue, because the new key window is not yet settled
    // when the old one resigns.
    dispatch::main().async([weak] {
        if (auto b = weak.lock()) b->checkKeyWindow();
    });
}

void SettingsInfoButton::checkKeyWindow() {
    auto key = ns::Application::shared()->keyWindow();
    if (key && key == window()) return;
    // The popover's own window may have become key, for instance after a click inside it, and that
    // must not close it. Any other key window, or none, does.
    if (key && popover_) {
        auto controller = popover_->contentViewController();
        auto view = controller && controller->isViewLoaded() ? controller->view() : nullptr;
        if (view && view->window() == key) return;
    }
    dismiss();
}

void SettingsInfoButton::popoverDidClose(ns::Popover& closed) {
    // A popover still fading out when a new one opened must not forget the new one.
    if (popover_.get() == &closed) popover_.reset();
    popoverHovered_ = false;
    retint();
}

} // namespace corvane
