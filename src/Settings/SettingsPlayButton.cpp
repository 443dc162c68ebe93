/*
 * Drives a small image button through hover and playback, with a hint popover that belongs to the
 * hover state. Entering tints the image, ticks and opens the hint; leaving the button or its
 * window undoes the tint and closes it. A press closes the hint, disables the button and hands
 * onPlay a completion, and only that completion makes the button usable again. popover_ is
 * released when the popover reports that it has closed.
 */
#include "Settings/SettingsPlayButton.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/Image.h"
#include "AppKit/TextField.h"
#include "AppKit/TrackingArea.h"
#include "AppKit/ViewController.h"
#include "Platform/DisplayOptions.h"
#include "Settings/SettingsHaptics.h"
#include "Settings/SettingsInfoButton.h"
#include "Settings/SettingsPixels.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

std::shared_ptr<ns::Image> playImage() {
    auto symbol = ns::Image::systemSymbol("questionmark.video.fill");
    return symbol ? symbol->withSymbolConfiguration(ns::SymbolConfiguration::make(14, ct::fontweight::regular)) : nullptr;
}

cg::Size boxFor(const std::shared_ptr<ns::Image>& image) {
    if (!image) return {20, 20};
    // Leaves 3 points on each side and rounds up to whole points: an image of 17.2 by 12 gives a
    // box of 24 by 18. Without an image the box is still 20 by 20.
    return {std::ceil(image->size().width + 6), std::ceil(image->size().height + 6)};
}

} // namespace

std::shared_ptr<SettingsPlayButton> SettingsPlayButton::make(const std::string& title) {
    auto button = std::make_shared<SettingsPlayButton>(title);
    std::weak_ptr<SettingsPlayButton> weak = button;
    // Set here because the weak pointer needs an owned button; a strong one would make the button
    // keep itself alive.
    button->onAction = [weak](const std::shared_ptr<ns::Control>&) {
        if (auto b = weak.lock()) b->pressed();
    };
    return button;
}

SettingsPlayButton::SettingsPlayButton(const std::string& title) : tick(&SettingsHaptics::alignment) {
    auto image = playImage();
    box_ = boxFor(image);
    setFrame({0, 0, box_.width, box_.height});
    if (image) setImage(image);
    setTitle("");
    setImagePosition(ns::CellImagePosition::imageOnly);
    setImageScaling(2);  // none
    setBordered(false);
    setBezelStyle(ns::BezelStyle::regularSquare);
    setFocusRingType(ns::FocusRingType::defaultType);
    setAccessibilityLabel("Preview " + title);
    setAccessibilityHelp("Plays the animation on the preview above.");
    setContentTintColor(ns::Color::tertiaryLabelColor());
}

void SettingsPlayButton::place(ns::TextField& label, const ns::View& container) {
    cg::Rect f = label.frame();
    // The caller must give the label its full available width before each call, as a truncated
    // label would shrink further on a second one. From 100 points and a box of 24 the text keeps
    // at most 76.5; the button overlaps it by half a point and ends at exactly 100.
    f.size.width = std::min(label.fittingSize().width, std::max<cg::Float>(0, f.size.width + 0.5 - box_.width));
    label.setFrame(f);
    const auto font = label.font();
    const cg::Float cap = font ? font->capHeight() : 0;
    // Baseline minus half the capital height is the middle of the capitals. This counts downwards,
    // so the container must be flipped. With a top of 10, baseline 13, capitals 9 and box 20, y is
    // 8.5 before pixel rounding.
    const cg::Float y = f.minY() + label.firstBaselineOffsetFromTop() - cap / 2 - box_.height / 2;
    setFrame(nearestPixelRect(container, {f.maxX() - 0.5, y, box_.width, box_.height}));
}

void SettingsPlayButton::updateTrackingAreas() {
    // Walks a copy of the list, since each removal changes the original.
    for (auto area : std::vector(trackingAreas())) removeTrackingArea(area);
    namespace o = ns::trackingoption;
    addTrackingArea(ns::TrackingArea::make(bounds(), o::mouseEnteredAndExited | o::activeInKeyWindow | o::inVisibleRect,
                                           std::static_pointer_cast<ns::Responder>(self())));
}

void SettingsPlayButton::mouseEntered(const ns::Event&) { hover(); }
void SettingsPlayButton::mouseExited(const ns::Event&) { unhover(); }

void SettingsPlayButton::viewWillMoveToWindow(const std::shared_ptr<ns::Window>& newWindow) {
    ns::Button::viewWillMoveToWindow(newWindow);
    // A button taken out of its window may get no exit event, so its hover state and hint are
    // ended here.
    if (!newWindow) unhover();
}

void SettingsPlayButton::hover() {
    if (hovered_) return;
    hovered_ = true;
    setContentTintColor(ns::Color::secondaryLabelColor());
    // During playback the pointer changes only the tint, with no tick and no hint.
    if (playing_) return;
    if (tick) tick();
    showHint();
}

void SettingsPlayButton::unhover() {
    const bool was = hovered_;
    hovered_ = false;
    if (was) setContentTintColor(ns::Color::tertiaryLabelColor());
    closeHint();
}

void SettingsPlayButton::showHint() {
    if (!window() || (popover_ && popover_->isShown())) return;
    SettingsInfo hint("info.circle.fill", "Click to preview the animation.");
    hint.symbolSize = 12;
    auto content = SettingsInfoButton::make(std::move(hint), "")->makeContent();
    auto controller = std::make_shared<ns::ViewController>();
    controller->setView(content);
    auto popover = ns::Popover::make();
    // This behaviour leaves closing to the application, so the hint stays up until closeHint()
    // runs.
    popover->setBehavior(ns::PopoverBehavior::applicationDefined);
    popover->setAnimates(!DisplayOptions::currentReduceMotion());
    popover->setContentViewController(controller);
    popover->setContentSize(content->frame().size);
    popover->setDelegate(std::dynamic_pointer_cast<ns::PopoverDelegate>(self()));
    popover_ = popover;
    // Picks the lower edge in either coordinate system, so the hint prefers the space below the
    // button.
    popover->show(bounds(), self(), isFlipped() ? ns::RectEdge::maxY : ns::RectEdge::minY);
}

void SettingsPlayButton::closeHint() {
    if (popover_ && popover_->isShown()) popover_->performClose();
}

void SettingsPlayButton::pressed() {
    if (playing_ || !onPlay) return;
    closeHint();
    // Set before onPlay is called, so that a completion run synchronously still leaves the button
    // enabled and not playing.
    playing_ = true;
    setEnabled(false);
    std::weak_ptr<SettingsPlayButton> weak = std::static_pointer_cast<SettingsPlayButton>(self());
    onPlay([weak] {
        auto b = weak.lock();
        if (!b) return;
        b->playing_ = false;
        b->setEnabled(true);
    });
}

void SettingsPlayButton::popoverDidClose(ns::Popover& closed) {
    // A late close from an earlier popover must not drop a newer one already stored here.
    if (popover_.get() == &closed) popover_.reset();
}

} // namespace corvane
