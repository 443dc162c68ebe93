/*
 * Shows picture choices that act as one radio group. A press on a thumbnail, by mouse or screen
 * reader, goes to the strip's choose(), which moves the selection, fades the rings and reports the
 * index to the row, which passes it to onChange. The left and right arrows take the same path,
 * while select() moves the selection with no animation or report. The strip's selected_ decides;
 * update() sets the thumbnails' chosen flags and rings from it. A strip must come from its make(),
 * as wire() connects the presses after construction.
 */
#include "Settings/SettingsThumbnailRow.h"

#include "AppKit/AccessibilityElement.h"
#include "AppKit/AnimationContext.h"
#include "AppKit/Application.h"
#include "AppKit/Color.h"
#include "AppKit/Event.h"
#include "AppKit/Font.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/TextField.h"
#include "AppKit/Window.h"
#include "CoreGraphics/Color.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Path.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "Settings/SettingsMetrics.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// The shade's corner of 7.5 plus the 4 points the ring lies outside it, so the two curves run
// parallel.
constexpr cg::Float ringRadius = 11.5;
constexpr std::uint16_t leftArrow = 123, rightArrow = 124;

// Each edge to the nearest whole backing pixel.
cg::Rect nearestPixels(const ns::View& view, const cg::Rect& r) {
    // The edges are rounded rather than the size, so the result can grow or shrink a little. At
    // two pixels to a point, edges at 3.3 and 10.4 become 6.6 and 20.8, then 7 and 21, and come
    // back as 3.5 and 10.5.
    const cg::Rect b = view.convertRectToBacking(r);
    const cg::Float x0 = std::round(b.minX()), y0 = std::round(b.minY());
    const cg::Float x1 = std::round(b.maxX()), y1 = std::round(b.maxY());
    return view.convertRectFromBacking({x0, y0, x1 - x0, y1 - y0});
}

} // namespace

// ---- Shade and ring

std::shared_ptr<SettingsThumbnailRow::Shade> SettingsThumbnailRow::Shade::make() {
    auto shade = std::make_shared<Shade>();
    shade->setWantsLayer(true);
    const auto layer = shade->layer();
    layer->setBackgroundColor(cg::Color::srgb(0.85, 0.85, 0.85, 1));
    // Multiplying by 0.85 grey darkens the picture beneath and keeps its detail, where a plain
    // fill would cover it.
    layer->setCompositingFilter(ns::Any(std::string("multiplyBlendMode")));
    layer->setCornerRadius(7.5);
    layer->setCornerCurve("continuous");
    shade->setHidden(true);
    return shade;
}

std::shared_ptr<SettingsThumbnailRow::Ring> SettingsThumbnailRow::Ring::make() {
    auto ring = std::make_shared<Ring>();
    ring->setWantsLayer(true);
    const auto layer = ring->layer();
    layer->setBorderWidth(2.5);
    layer->setCornerRadius(ringRadius);
    layer->setCornerCurve("continuous");
    ring->setAlphaValue(0);
    return ring;
}

// ---- Thumbnail

SettingsThumbnailRow::Thumbnail::Thumbnail(std::string title, std::shared_ptr<ns::View> content)
    : content_(content ? std::move(content) : std::make_shared<ns::View>()), ring_(Ring::make()), shade_(Shade::make()) {
    setToolTip(title);
    setAccessibilityElement(true);
    setAccessibilityRole(ns::accessibilityrole::radioButton);
    setAccessibilityLabel(std::move(title));
    setAccessibilityValue(ns::Any(0.0));
    // The content is kept from the screen reader, so the thumbnail reads as one radio button.
    content_->setAccessibilityElement(false);
}

std::shared_ptr<SettingsThumbnailRow::Thumbnail> SettingsThumbnailRow::Thumbnail::make(std::string title,
                                                                                       std::shared_ptr<ns::View> content) {
    auto thumbnail = std::make_shared<Thumbnail>(std::move(title), std::move(content));
    thumbnail->setWantsLayer(true);
    // The order matters: the shade must lie above the content to darken it, and the ring goes on
    // top of both.
    thumbnail->addSubview(thumbnail->content_);
    thumbnail->addSubview(thumbnail->shade_);
    thumbnail->addSubview(thumbnail->ring_);
    return thumbnail;
}

void SettingsThumbnailRow::Thumbnail::setIsChosen(bool on) {
    chosen_ = on;
    setAccessibilityValue(ns::Any(on ? 1.0 : 0.0));
}

void SettingsThumbnailRow::Thumbnail::layout() {
    const cg::Rect b = bounds();
    content_->setFrame(b);
    // The shade leaves a margin of this share of the box on each side: in a box of 64 points that
    // is 6.25, leaving 51.5. The ring reaches 4 points further out.
    const cg::Float inset = 25.0 / 256.0;
    const cg::Rect art = b.insetBy(b.width() * inset, b.height() * inset);
    shade_->setFrame(nearestPixels(*this, art));
    ring_->setFrame(nearestPixels(*this, art.insetBy(-4, -4)));
}

// The point is in the superview's coordinates, like frame(). Answering with the thumbnail itself
// keeps the content, shade and ring from taking the click.
std::shared_ptr<ns::View> SettingsThumbnailRow::Thumbnail::hitTest(cg::Point p) {
    if (isHidden()) return nullptr;
    return frame().contains(p) ? self() : nullptr;
}

bool SettingsThumbnailRow::Thumbnail::inside(const ns::Event& e) const {
    return bounds().contains(convertFrom(e.locationInWindow(), nullptr));
}

void SettingsThumbnailRow::Thumbnail::setPressed(bool on) {
    pressed_ = on;
    shade_->setHidden(!on);
}

void SettingsThumbnailRow::Thumbnail::mouseDown(const ns::Event&) { setPressed(true); }

// Dragging off lifts the shade and dragging back restores it; a release outside cancels the press.
void SettingsThumbnailRow::Thumbnail::mouseDragged(const ns::Event& e) { setPressed(inside(e)); }

void SettingsThumbnailRow::Thumbnail::mouseUp(const ns::Event& e) {
    setPressed(false);
    if (inside(e) && onPress) onPress();
}

bool SettingsThumbnailRow::Thumbnail::accessibilityPerformPress() {
    if (onPress) onPress();
    return true;
}

// ---- Strip

std::shared_ptr<SettingsThumbnailRow::Strip> SettingsThumbnailRow::Strip::make(const std::string& title,
                                                                               const std::vector<Choice>& choices,
                                                                               int selected) {
    auto strip = std::make_shared<Strip>(title, choices, selected);
    strip->wire();
    return strip;
}

SettingsThumbnailRow::Strip::Strip(const std::string& title, const std::vector<Choice>& choices, int selected) {
    // An index outside the choices falls back to 0. That is also the value with no choices at all,
    // so code that indexes with selected_ still has to check it against the count.
    selected_ = selected >= 0 && std::size_t(selected) < choices.size() ? selected : 0;
    for (const auto& choice : choices) thumbnails_.push_back(Thumbnail::make(choice.title, choice.content));
    setAccessibilityElement(true);
    setAccessibilityRole(ns::accessibilityrole::radioGroup);
    setAccessibilityLabel(title);
}

// The presses and the colour registration reach the strip weakly, so neither keeps it alive.
void SettingsThumbnailRow::Strip::wire() {
    setWantsLayer(true);
    // This cannot move into the constructor, because self() needs the strip to be owned by a
    // shared pointer.
    const std::weak_ptr<Strip> weak = std::static_pointer_cast<Strip>(self());
    for (std::size_t i = 0; i < thumbnails_.size(); ++i) {
        addSubview(thumbnails_[i]);
        thumbnails_[i]->onPress = [weak, i] {
            if (auto strip = weak.lock()) strip->choose(int(i));
        };
    }
    observer_ = ns::NotificationCenter::defaultCenter()->addObserver(
        std::string("NSSystemColorsDidChangeNotification"), nullptr, dispatch::main(),
        [weak](const ns::Notification&) {
            if (auto strip = weak.lock()) strip->tintRings();
        });
    update(false);
    tintRings();
}

SettingsThumbnailRow::Strip::~Strip() {
    if (observer_) ns::NotificationCenter::defaultCenter()->removeObserver(observer_);
}

// The selection and rings are updated before onChange runs, so a handler sees the new state.
// Pressing the chosen thumbnail again, or asking for an index off either end, changes and reports
// nothing.
void SettingsThumbnailRow::Strip::choose(int index) {
    if (index < 0 || std::size_t(index) >= thumbnails_.size() || index == selected_) return;
    selected_ = index;
    update(true);
    if (onChange) onChange(index);
}

void SettingsThumbnailRow::Strip::select(int index) {
    if (index < 0 || std::size_t(index) >= thumbnails_.size() || index == selected_) return;
    selected_ = index;
    update(false);
}

void SettingsThumbnailRow::Strip::update(bool animated) {
    const auto w = window();
    // Without a visible window the alpha change goes through the same group at duration 0, so the
    // rings land at once.
    const bool animate = animated && w && w->isVisible();
    ns::AnimationContext::runAnimationGroup([&](ns::AnimationContext& context) {
        context.setDuration(animate ? 0.2 : 0);
        context.setTimingFunction(ca::MediaTimingFunction::easeInEaseOut());
        context.setAllowsImplicitAnimation(animate);
        for (std::size_t i = 0; i < thumbnails_.size(); ++i) {
            const bool chosen = int(i) == selected_;
            const auto& thumbnail = thumbnails_[i];
            thumbnail->setIsChosen(chosen);
            thumbnail->ring()->animator().setAlphaValue(chosen ? 1 : 0);
        }
    });
    // The focus ring follows the chosen thumbnail.
    ++focusRingChanges_;
    setNeedsDisplay(true);
}

// A layer keeps the resolved colour it was given, so a new accent colour reaches the rings through
// the notification that calls this.
void SettingsThumbnailRow::Strip::tintRings() {
    const auto accent = ns::Color::controlAccentColor()->usingSRGB();
    const auto colour = accent ? accent->cgColor() : nullptr;
    for (const auto& thumbnail : thumbnails_)
        if (const auto layer = thumbnail->ring()->layer()) layer->setBorderColor(colour);
}

bool SettingsThumbnailRow::Strip::acceptsFirstResponder() const {
    return ns::Application::shared()->isFullKeyboardAccessEnabled();
}

bool SettingsThumbnailRow::Strip::canBecomeKeyView() const {
    return acceptsFirstResponder() && !isHiddenOrHasHiddenAncestor();
}

void SettingsThumbnailRow::Strip::keyDown(const ns::Event& e) {
    // The arrows do not wrap: with three choices and the last one chosen, right asks for index 3
    // and choose() ignores it. The key is still consumed.
    if (e.keyCode() == rightArrow) return choose(selected_ + 1);
    if (e.keyCode() == leftArrow) return choose(selected_ - 1);
    ns::View::keyDown(e);
}

// The ring's frame is in the thumbnail's coordinates and is converted to the strip's, where the
// mask is drawn. With no choices the rectangle is empty.
cg::Rect SettingsThumbnailRow::Strip::focusRingMaskBounds() const {
    if (selected_ < 0 || std::size_t(selected_) >= thumbnails_.size()) return {};
    const auto& thumbnail = thumbnails_[std::size_t(selected_)];
    return convertFrom(thumbnail->ring()->frame(), thumbnail.get());
}

void SettingsThumbnailRow::Strip::drawFocusRingMask() {
    auto gc = ns::GraphicsContext::current();
    if (!gc) return;
    auto& cg = gc->cgContext();
    cg.setFillColor(cg::Color::srgb(0, 0, 0, 1));
    cg.addPath(cg::Path::roundedRect(focusRingMaskBounds(), ringRadius, ringRadius));
    cg.fillPath();
}

std::vector<std::shared_ptr<objc::Object>> SettingsThumbnailRow::Strip::accessibilityChildren() const {
    return {thumbnails_.begin(), thumbnails_.end()};
}

// ---- Row

std::shared_ptr<SettingsThumbnailRow> SettingsThumbnailRow::make(std::string title, std::vector<Choice> choices,
                                                                 int selected, std::function<void(int)> onChange) {
    auto row = std::make_shared<SettingsThumbnailRow>(std::move(title), std::move(choices), selected, std::move(onChange));
    row->addSubview(row->title_);
    row->addSubview(row->strip_);
    // The row owns the strip, so the strip's callback holds the row weakly. It reads the row's
    // onChange at each call, so a handler replaced later takes effect.
    const std::weak_ptr<SettingsThumbnailRow> weak = row;
    row->strip_->onChange = [weak](int index) {
        if (auto me = weak.lock(); me && me->onChange) me->onChange(index);
    };
    return row;
}

SettingsThumbnailRow::SettingsThumbnailRow(std::string title, std::vector<Choice> choices, int selected,
                                           std::function<void(int)> onChange)
    : onChange(std::move(onChange)), title_(ns::TextField::label(title)), strip_(Strip::make(title, choices, selected)) {
    title_->setFont(ns::Font::systemFont(13));
    title_->setTextColor(ns::Color::labelColor());
    title_->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
    title_->setSelectable(false);
}

cg::Float SettingsThumbnailRow::height(cg::Float) const { return 58; }

void SettingsThumbnailRow::layout() {
    const auto& thumbnails = strip_->thumbnails();
    const auto boxes = SettingsMetrics::thumbnails(int(thumbnails.size()), bounds().width()).boxes;
    // The boxes are in the row's coordinates and the thumbnails in the strip's, hence the shift
    // below: with the strip at x 300, a box at 372 lands at 72 inside it. The title then gets 300
    // - 8 - 12 = 280 points, from 12 to 292.
    const cg::Rect strip = SettingsMetrics::union_(boxes);
    strip_->setFrame(strip);
    for (std::size_t i = 0; i < thumbnails.size() && i < boxes.size(); ++i)
        thumbnails[i]->setFrame(boxes[i].offsetBy(-strip.minX(), -strip.minY()));
    const cg::Float h = title_->fittingSize().height;
    // Centred in a band of 42 points, not in the row's full 58.
    title_->setFrame({12, std::round((42 - h) * 0.5), std::max<cg::Float>(strip.minX() - 8 - 12, 0), h});
}

} // namespace corvane
