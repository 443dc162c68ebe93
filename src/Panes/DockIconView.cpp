/*
 * Turns a source into layer contents, either by setting a ready picture or by asking for two
 * drawings of an app icon. Layout, window, backing and appearance changes lead to refresh(), which
 * compares the new request with `asked_` and draws what no longer fits. Drawings come back later
 * through a callback that files them in `pictures_` by variant, and show() puts the one matching
 * `dark_` on the art layer.
 */
#include "Panes/DockIconView.h"

#include "AppKit/Image.h"
#include "AppKit/Window.h"
#include "Dispatch/MainLoop.h"
#include "Icons/AppPicture.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Transaction.h"
#include "QuartzCore/Transition.h"

#include <cmath>

namespace corvane {

namespace {

// The dark variant of the system icon style.
constexpr std::uint32_t darkTheme = 2;

} // namespace

std::shared_ptr<DockIconView> DockIconView::make(Source source) {
    auto view = std::make_shared<DockIconView>(std::move(source));
    // The backing layer needs the view's own pointer, so it comes after construction.
    view->setWantsLayer(true);
    view->layer()->addSublayer(view->art_);
    return view;
}

DockIconView::DockIconView(Source source) : source_(std::move(source)), art_(ca::Layer::make()) {
    setAccessibilityElement(false);
    art_->setContentsGravity("resizeAspect");
    // The art follows the view at once; only the variant swap fades, and only on purpose.
    art_->setActions({{"contents", nullptr}, {"bounds", nullptr}, {"position", nullptr}});
}

void DockIconView::layout() {
    ns::View::layout();
    art_->setFrame(bounds());
    refresh();
}

void DockIconView::viewDidMoveToWindow() {
    ns::View::viewDidMoveToWindow();
    refresh();
}

void DockIconView::viewDidChangeBackingProperties() {
    ns::View::viewDidChangeBackingProperties();
    refresh();
}

void DockIconView::viewDidChangeEffectiveAppearance() {
    ns::View::viewDidChangeEffectiveAppearance();
    refresh();
}

// If the wanted variant is still being drawn, show() finds nothing and the old picture stays; the
// drawing's callback shows the new one when it arrives.
void DockIconView::setIsDark(bool on) {
    if (on == dark_) return;
    dark_ = on;
    show(dark_);
}

void DockIconView::refresh() {
    dispatch::assertMain();
    const auto window = this->window();
    // Without a window there is no scale or colour space to draw for, and without a width no size;
    // moving to a window or a layout pass calls again.
    if (!window || bounds().size.width <= 0) return;
    const cg::Float scale = window->backingScaleFactor();
    art_->setContentsScale(scale);
    if (source_.kind == Source::Kind::picture) {
        art_->setContents(ns::Any::of(source_.picture));
        return;
    }
    const cg::Float points = bounds().size.width;
    Asked request;
    // A width of 48 points at scale 2 asks for 96 pixels.
    request.pixels = std::lround(points * scale);
    request.space = window->colorSpace() ? window->colorSpace() : cg::ColorSpace::sRGB();
    request.style = IconArt::styleKey(IconArt::currentStyle());
    if (asked_ && *asked_ == request) return;
    if (asked_ && asked_->sameCanvas(request)) {
        // A new icon style changes only the light picture; the dark one is a fixed theme.
        pictures_.erase(false);
    } else {
        pictures_.clear();
    }
    asked_ = request;
    // The visible variant is requested first, the other in advance for a later switch.
    if (!pictures_.contains(dark_)) draw(dark_, request, points, scale);
    if (!pictures_.contains(!dark_)) draw(!dark_, request, points, scale);
}

void DockIconView::draw(bool dark, const Asked& request, cg::Float points, cg::Float scale) {
    ++drawsAsked_;
    std::weak_ptr<DockIconView> weak = std::static_pointer_cast<DockIconView>(shared_from_this());
    AppPicture::draw(source_.url, points, scale, request.space, dark ? std::optional<std::uint32_t>(darkTheme) : std::nullopt,
                     [weak, dark, request](std::shared_ptr<io::Surface> surface) {
                         const auto self = weak.lock();
                         if (!self || !self->asked_) return;
                         // A late picture counts only for the request it still fits.
                         if (!self->asked_->sameCanvas(request)) return;
                         // Dark drawings skip this test because they do not depend on the style.
                         if (!dark && self->asked_->style != request.style) return;
                         // A null result is stored too, so a later style change does not request a
                         // failed dark drawing again.
                         self->pictures_[dark] = std::move(surface);
                         if (dark == self->dark_) self->show(dark);
                     });
}

void DockIconView::show(bool dark) {
    const auto it = pictures_.find(dark);
    if (it == pictures_.end() || !it->second) return;
    // The first picture appears without a fade, as there is nothing to fade from.
    if (!art_->contents().isEmpty()) {
        auto fade = ca::Transition::make("fade");
        fade->setDuration(0.3);
        art_->add(fade, "variant");
    }
    art_->setContents(ns::Any::of(it->second));
}

} // namespace corvane
