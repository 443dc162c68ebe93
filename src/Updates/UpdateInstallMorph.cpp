/*
 * Draws the install control as two layers, a rounded track and a fill clipped inside it, that
 * spring between a button shape and a thin progress bar while their labels swap. configure is the
 * main entry: it stores the look, slot and fill mode, exchanges title and status, then lays out
 * the labels and the fill. Later progress, layout and appearance changes reuse that stored state
 * without animating. Final geometry is set straight on the layers, and animations only cover the
 * way there.
 */
#include "Updates/UpdateInstallMorph.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/StringDrawing.h"
#include "AppKit/TextField.h"
#include "AppKit/Window.h"
#include "AppKit/Workspace.h"
#include "Dispatch/Clock.h"
#include "Dispatch/Dispatch.h"
#include "QuartzCore/AnimationGroup.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/KeyframeAnimation.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/SpringAnimation.h"
#include "QuartzCore/Transaction.h"
#include "Updates/UpdateKit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane {

namespace {

constexpr double blurRadius = 4;
// Seconds from the Unix epoch to the platform's reference date (2001-01-01).
constexpr double referenceDate = 978307200;

// Null actions switch off the implicit animations for these keys, so the layers move only by the
// animations added here.
ca::Actions noActions() {
    return {{"bounds", nullptr}, {"position", nullptr}, {"cornerRadius", nullptr}, {"backgroundColor", nullptr}, {"opacity", nullptr}};
}

std::shared_ptr<ca::BasicAnimation> basic(const std::string& keyPath, ns::Any from, ns::Any to) {
    auto a = ca::BasicAnimation::make(keyPath);
    a->setFromValue(std::move(from));
    a->setToValue(std::move(to));
    return a;
}

// The name is what lets the key path filters.blur.inputRadius reach this filter. When the filter
// can't be made, labels still slide and fade, without blur.
std::shared_ptr<ca::Filter> blurFilter(double radius) {
    auto f = ca::Filter::make("gaussianBlur");
    if (!f) return nullptr;
    f->setName("blur");
    f->setInput("inputRadius", ns::Any(radius));
    return f;
}

} // namespace

bool systemReducesMotion() { return ns::Workspace::shared()->accessibilityDisplayShouldReduceMotion(); }

std::shared_ptr<UpdateInstallMorph> UpdateInstallMorph::make(cg::Rect frame) {
    auto m = std::make_shared<UpdateInstallMorph>(frame);
    m->setUp();
    return m;
}

UpdateInstallMorph::UpdateInstallMorph(cg::Rect frame) : KitFlippedView(frame) {}

UpdateInstallMorph::~UpdateInstallMorph() {
    for (auto& t : keyObservers_) ns::NotificationCenter::defaultCenter()->removeObserver(t);
}

// The track clips to its rounded corners, and the fill lives in the track's coordinates, so its
// frame starts at 0, 0 wherever the slot is.
void UpdateInstallMorph::setUp() {
    setWantsLayer(true);
    track = ca::Layer::make();
    fill = ca::Layer::make();
    for (auto& l : {track, fill}) l->setActions(noActions());
    track->setMasksToBounds(true);
    track->addSublayer(fill);
    layer()->addSublayer(track);
}

bool UpdateInstallMorph::windowIsKey() const {
    auto w = window();
    return w && w->isKeyWindow();
}

// The value is stored in any look but redraws only a bar. A missing value leaves restingProgress
// as it was, so a held bar can still show the last known progress.
void UpdateInstallMorph::setProgress(std::optional<double> value) {
    progress_ = value;
    if (!isBar) return;
    if (value) restingProgress = *value;
    updateFill(false);
}

void UpdateInstallMorph::configure(bool bar, const std::string& titleText, const std::string& statusText, Fill fillKind,
                                   bool animated, const cg::Rect& newSlot) {
    const cg::Rect oldSlot = slot_;
    // An old slot of zero width means nothing has been placed yet, so the first configure has no
    // place to slide from.
    const bool slotMoved = newSlot != oldSlot && oldSlot.width() > 0;
    const bool lookChanged = bar != isBar;
    isBar = bar;
    slot_ = newSlot;
    fillMode = fillKind;
    if (fillKind == Fill::full) restingProgress = 1;
    if (fillKind == Fill::live && progress_) restingProgress = *progress_;

    if (!bar) {
        // An unchanged label is kept, so configuring again with the same text and look doesn't
        // restart its animation.
        if (!title || title->stringValue() != titleText || lookChanged) replaceLabel(title, titleText, false, animated);
        // Title and status use opposite offsets, -8 and +8, and each enters from the side it
        // leaves to, so the two pass as a pair.
        leave(status, +8, animated);
    } else {
        if (!status || status->stringValue() != statusText || lookChanged) replaceLabel(status, statusText, true, animated);
        leave(title, -8, animated);
    }
    layoutLabels(animated && slotMoved ? std::optional<cg::Rect>(oldSlot) : std::nullopt);
    updateFill(animated && (lookChanged || slotMoved));
}

// The reference is cleared at once so a new label can take its place, while leaving keeps the old
// one reachable for layoutLabels to move along with the slot during its exit.
void UpdateInstallMorph::leave(std::shared_ptr<ns::TextField>& label, double dy, bool animated) {
    if (!label) return;
    if (animated) {
        leaving.push_back(label);
        blurSlideOut(label, dy, 0.1);
    } else {
        label->removeFromSuperview();
    }
    label.reset();
}

void UpdateInstallMorph::replaceLabel(std::shared_ptr<ns::TextField>& label, const std::string& text, bool isStatus,
                                      bool animated) {
    const double d = isStatus ? +8 : -8;
    leave(label, d, animated);
    label = makeLabel(text, isStatus);
    addSubview(label);
    // The new label starts at 0.08 seconds and the old one is gone at 0.1, so they overlap briefly
    // and the exchange ends at 0.24.
    if (animated) blurSlideIn(label, d, 0.16, 0.08);
}

// The alignment also serves as a mark: layoutLabels takes a centred label for a title and any
// other for a status, which is how it places labels that are on their way out.
std::shared_ptr<ns::TextField> UpdateInstallMorph::makeLabel(const std::string& text, bool isStatus) {
    auto label = ns::TextField::label(text);
    if (isStatus) {
        label->setFont(ns::Font::systemFont(12));
        label->setTextColor(ns::Color::secondaryLabelColor());
        label->setAlignment(ct::TextAlignment::left);
    } else {
        label->setFont(ns::Font::systemFont(13));
        // White suits the accent fill, which is shown behind the title only while the window is
        // key.
        label->setTextColor(windowIsKey() ? ns::Color::whiteColor() : ns::Color::labelColor());
        label->setAlignment(ct::TextAlignment::center);
    }
    label->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
    label->setSelectable(false);
    label->setDrawsBackground(false);
    label->setWantsLayer(true);
    return label;
}

void UpdateInstallMorph::blurSlideOut(const std::shared_ptr<ns::TextField>& label, double dy, double duration) {
    // With reduced motion the offset and blur radius become 0 and just the fade remains.
    const bool still = systemReducesMotion();
    const double d = still ? 0 : dy, radius = still ? 0 : blurRadius;
    label->setWantsLayer(true);
    auto l = label->layer();
    // With no layer there is nothing to animate, so the label is removed here rather than in the
    // completion block.
    if (!l) {
        label->removeFromSuperview();
        return;
    }
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    std::weak_ptr<ns::TextField> weak = label;
    // The block is set before the animation is added, because a transaction's completion covers
    // the animations added after it.
    ca::Transaction::setCompletionBlock([weak] {
        if (auto gone = weak.lock()) gone->removeFromSuperview();
    });
    if (auto f = blurFilter(radius)) l->setFilters({f});
    auto group = ca::AnimationGroup::make({basic("transform.translation.y", ns::Any(0.0), ns::Any(d)),
                                           basic("opacity", ns::Any(1.0), ns::Any(0.0)),
                                           basic("filters.blur.inputRadius", ns::Any(0.0), ns::Any(radius))});
    group->setDuration(duration);
    group->setTimingFunction(ca::MediaTimingFunction::easeOut());
    group->setBeginTime(ca::currentMediaTime());
    group->setFillMode(ca::FillMode::both);
    // The finished animation stays on the layer and the layer's own opacity is 0, so the label
    // can't flash back before the completion block removes it.
    group->setRemovedOnCompletion(false);
    l->add(group, "blurSlide");
    l->setOpacity(0);
    ca::Transaction::commit();
}

void UpdateInstallMorph::blurSlideIn(const std::shared_ptr<ns::TextField>& label, double dy, double duration, double delay) {
    const bool still = systemReducesMotion();
    const double d = still ? 0 : dy, radius = still ? 0 : blurRadius;
    label->setWantsLayer(true);
    auto l = label->layer();
    if (!l) return;
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    std::weak_ptr<ca::Layer> weak = l;
    ca::Transaction::setCompletionBlock([weak] {
        // Once the label is at rest its blur is zero, so the filter is dropped.
        if (auto shown = weak.lock()) shown->setFilters({});
    });
    if (auto f = blurFilter(0)) l->setFilters({f});
    auto group = ca::AnimationGroup::make({basic("transform.translation.y", ns::Any(d), ns::Any(0.0)),
                                           basic("opacity", ns::Any(0.0), ns::Any(1.0)),
                                           basic("filters.blur.inputRadius", ns::Any(radius), ns::Any(0.0))});
    group->setDuration(duration);
    group->setTimingFunction(ca::MediaTimingFunction::easeOut());
    group->setBeginTime(ca::currentMediaTime() + delay);
    // Filling both ways applies the starting values during the delay too; otherwise the label
    // would show at full opacity for 0.08 seconds before fading in.
    group->setFillMode(ca::FillMode::both);
    group->setRemovedOnCompletion(true);
    l->add(group, "blurSlide");
    ca::Transaction::commit();
}

// The width follows the whole view, not the slot, so a narrow slot doesn't cut the text. In a slot
// 36 high the text frame covers y 4.5 to 19.5, above the bar at 25.5.
cg::Rect UpdateInstallMorph::statusFrame(const cg::Rect& slot, double viewWidth) {
    return {slot.minX() - 2, slot.minY() + 4.5, viewWidth + 4, 15};
}

// A title 76 wide gets a frame of 84; in a slot from 236 to 460, with its middle at 348, that
// starts at x 306 and, 16 high in 36, at y 10.
cg::Rect UpdateInstallMorph::titleFrame(const ns::TextField& label, const cg::Rect& slot) {
    const double width = std::ceil(ns::size(label.attributedStringValue()).width + 8);
    return {halfRound(slot.midX() - width / 2), slot.minY() + halfRound((slot.height() - 16) / 2), width, 16};
}

void UpdateInstallMorph::layoutLabels(const std::optional<cg::Rect>& oldSlot) {
    // Labels whose exit has finished have lost their superview and are forgotten here.
    std::erase_if(leaving, [](const std::shared_ptr<ns::TextField>& l) { return !l->superview(); });
    const double width = bounds().width();
    if (status) status->setFrame(statusFrame(slot_, width));
    if (title) {
        title->setTextColor(windowIsKey() ? ns::Color::whiteColor() : ns::Color::labelColor());
        title->setFrame(titleFrame(*title, slot_));
    }
    if (!oldSlot || systemReducesMotion()) return;
    std::vector<std::shared_ptr<ns::TextField>> labels;
    if (status) labels.push_back(status);
    if (title) labels.push_back(title);
    labels.insert(labels.end(), leaving.begin(), leaving.end());
    for (auto& label : labels) {
        const bool centred = label->alignment() == ct::TextAlignment::center;
        const cg::Rect now = centred ? titleFrame(*label, slot_) : statusFrame(slot_, width);
        const cg::Rect before = centred ? titleFrame(*label, *oldSlot) : statusFrame(*oldSlot, width);
        label->setFrame(now);
        if (before.minX() == now.minX() || !label->layer()) continue;
        auto spring = ca::SpringAnimation::make(0.3, 0, "position.x");
        // The frame is already final, so the additive spring starts at the difference and runs to
        // zero. When the slot goes from 0 to 460 to 236 to 460, a title's middle moves from 230 to
        // 348 and the spring starts at -118. It shares the layer with the blurSlide group, which
        // animates other properties.
        spring->setFromValue(ns::Any(before.minX() - now.minX()));
        spring->setToValue(ns::Any(0.0));
        spring->setAdditive(true);
        label->layer()->add(spring, "slot");
    }
}

// An empty result means the progress is unknown and calls for the sweep. A button look returns the
// resting value, so it does not sweep. NaN is caught first because std::clamp would let it
// through.
std::optional<double> UpdateInstallMorph::shownFraction() const {
    auto clamp = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    if (!isBar) return clamp(restingProgress);
    switch (fillMode) {
    case Fill::empty: return 0.0;
    case Fill::full: return 1.0;
    case Fill::held: return clamp(restingProgress);
    case Fill::live: return progress_ ? std::optional<double>(clamp(*progress_)) : std::nullopt;
    case Fill::indeterminate: return std::nullopt;
    }
    return std::nullopt;
}

void UpdateInstallMorph::updateFill(bool animated) {
    if (!(slot_.width() > 0)) return;
    const std::optional<double> fraction = shownFraction();
    // An unknown fraction makes the fill 30 percent of the slot, the length that sweep moves back
    // and forth.
    const double c = fraction.value_or(0.3);
    // f is 1 for the bar and 0 for the button, and each formula blends between the two. For a slot
    // 224 by 36 at half progress, the bar is 6 high, 25.5 below the slot's top, with a fill 112
    // wide; with f at 0 both layers cover the slot.
    const double f = isBar ? 1 : 0;
    const double h = slot_.height() + f * (6 - slot_.height());
    const cg::Rect trackFrame(slot_.minX(), slot_.minY() + f * (slot_.height() - 10.5), slot_.width(), h);
    const cg::Rect fillFrame(0, 0, slot_.width() + f * (slot_.width() * c - slot_.width()), h);

    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    if (animated && !systemReducesMotion()) {
        for (auto& [l, r] : {std::pair{track, trackFrame}, std::pair{fill, fillFrame}}) {
            // A layer that has not been sized yet takes its place without a spring.
            if (l->bounds().isEmpty()) continue;
            // Starting from the presentation layer lets a change during a running spring continue
            // from what is on screen. Each spring's key is its property, so the new one replaces
            // the old.
            auto shown = l->presentation();
            auto spring = [&](const char* key, ns::Any from, ns::Any to) {
                auto s = ca::SpringAnimation::make(0.3, 0, key);
                s->setFromValue(std::move(from));
                s->setToValue(std::move(to));
                l->add(s, key);
            };
            spring("bounds", ns::Any::of(shown->bounds()), ns::Any::of(cg::Rect(0, 0, r.width(), r.height())));
            spring("position", ns::Any::of(shown->position()), ns::Any::of(cg::Point(r.midX(), r.midY())));
            spring("cornerRadius", ns::Any(shown->cornerRadius()), ns::Any(h / 2));
        }
    }
    track->setFrame(trackFrame);
    fill->setFrame(fillFrame);
    track->setCornerRadius(h / 2);
    fill->setCornerRadius(h / 2);

    // Layer colours are fixed values that don't follow the appearance, so they are resolved again
    // on each call.
    const bool dark = isDarkAppearance(*effectiveAppearance());
    track->setBackgroundColor(dark ? kitColor(1, 1, 1, 0.1) : kitColor(0, 0, 0, 0.1));
    std::shared_ptr<const cg::Color> accent;
    if (auto srgb = ns::Color::controlAccentColor()->usingSRGB()) accent = srgb->resolved(*effectiveAppearance());
    fill->setBackgroundColor(accent ? accent : kitColor(0, 0.478, 1, 1));
    // A button look hides the fill in a window that isn't key, leaving the plain track; a bar
    // keeps it.
    fill->setOpacity(isBar || windowIsKey() ? 1 : 0);
    ca::Transaction::commit();

    if (isBar && !fraction) sweep(slot_.width());
    else stopSweep();
}

void UpdateInstallMorph::sweep(double width) {
    // A sweep already running at this width goes on undisturbed by repeated fill updates.
    if (fill->animation("sweep") && sweepWidth == width) return;
    sweepWidth = width;
    std::vector<ns::Any> values;
    // These are positions of the fill's middle, from 0.15 to 0.85 of the width and back. At width
    // 224 they run from 33.6 to 190.4, so a fill 67.2 wide touches both ends; the cosine slows it
    // there.
    for (int i = 0; i <= 64; ++i) values.push_back(ns::Any(0.15 * width + 0.7 * width * (0.5 - std::cos(2 * M_PI * i / 64) / 2)));
    auto a = ca::KeyframeAnimation::make("position.x");
    a->setValues(std::move(values));
    a->setCalculationMode("linear");
    a->setDuration(sweepPeriod);
    a->setRepeatCount(std::numeric_limits<double>::infinity());
    // Every sweep keeps one phase, whenever it is added.
    a->setTimeOffset(std::fmod(dispatch::wallNow() - referenceDate, sweepPeriod));
    fill->add(a, "sweep");
}

void UpdateInstallMorph::stopSweep() {
    fill->removeAnimation("sweep");
    sweepWidth = 0;
}

void UpdateInstallMorph::layout() {
    KitFlippedView::layout();
    updateFill(false);
    layoutLabels(std::nullopt);
}

void UpdateInstallMorph::viewDidChangeEffectiveAppearance() {
    KitFlippedView::viewDidChangeEffectiveAppearance();
    // The layout pass calls updateFill and layoutLabels, which pick the colours for the new
    // appearance.
    setNeedsLayout(true);
}

// Observers belong to one window, so they are dropped before those for the new one are added, and
// a view without a window has none. The handlers hold the view weakly and so don't keep it alive.
void UpdateInstallMorph::viewDidMoveToWindow() {
    KitFlippedView::viewDidMoveToWindow();
    auto center = ns::NotificationCenter::defaultCenter();
    for (auto& t : keyObservers_) center->removeObserver(t);
    keyObservers_.clear();
    auto w = window();
    if (!w) return;
    std::weak_ptr<UpdateInstallMorph> weak = std::static_pointer_cast<UpdateInstallMorph>(self());
    for (const char* name : {ns::windownotification::didBecomeKey, ns::windownotification::didResignKey})
        keyObservers_.push_back(center->addObserver(std::string(name), w, std::nullopt, [weak](const ns::Notification&) {
            if (auto m = weak.lock()) m->keyChanged();
        }));
    setNeedsLayout(true);
}

} // namespace corvane
