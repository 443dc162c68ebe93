/*
 * Turns a material, a blending mode, a state and an optional mask image into a layer's background
 * colour, blur filter and mask. Setters only store a value and ask for display; updateLayer later
 * computes everything afresh from the stored values, so their order does not matter. tint and
 * blurRadius both depend on isActive, which may follow the window. For that reason the view
 * observes its window's key and main changes, and swaps those observers whenever it moves to
 * another window.
 */
#include "AppKit/VisualEffectView.h"

#include "AppKit/Appearance.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/Image.h"
#include "AppKit/Window.h"
#include "CoreGraphics/Color.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/Transaction.h"

#include <cmath>

namespace ns {

namespace {

// One grey serves as red, green and blue; alpha runs from 0 (only blur) to 1 (flat colour).
struct Tint { double grey, alpha; };

// Light and dark tints per material: a grey and how much of it covers the blur.
std::pair<Tint, Tint> tintsFor(VisualEffectMaterial m) {
    switch (m) {
    case VisualEffectMaterial::titlebar: return {{0.92, 0.80}, {0.17, 0.80}};
    case VisualEffectMaterial::selection: return {{0.80, 0.60}, {0.35, 0.60}};
    case VisualEffectMaterial::menu: return {{0.94, 0.82}, {0.17, 0.82}};
    case VisualEffectMaterial::popover: return {{0.96, 0.84}, {0.20, 0.84}};
    case VisualEffectMaterial::sidebar: return {{0.91, 0.78}, {0.15, 0.78}};
    case VisualEffectMaterial::headerView: return {{0.95, 0.85}, {0.18, 0.85}};
    case VisualEffectMaterial::sheet: return {{0.95, 0.88}, {0.19, 0.88}};
    case VisualEffectMaterial::windowBackground: return {{0.93, 0.95}, {0.16, 0.95}};
    case VisualEffectMaterial::hudWindow: return {{0.18, 0.75}, {0.12, 0.75}};
    case VisualEffectMaterial::fullScreenUI: return {{0.90, 0.70}, {0.10, 0.70}};
    case VisualEffectMaterial::toolTip: return {{0.97, 0.92}, {0.22, 0.92}};
    case VisualEffectMaterial::contentBackground: return {{1.00, 0.95}, {0.12, 0.95}};
    case VisualEffectMaterial::underWindowBackground: return {{0.85, 0.70}, {0.10, 0.70}};
    case VisualEffectMaterial::underPageBackground: return {{0.80, 0.90}, {0.14, 0.90}};
    }
    // Reached by a raw value that matches no enumerator, which the enum's fixed underlying type
    // allows.
    return {{0.93, 0.8}, {0.16, 0.8}};
}

// Holds a transaction with implicit animations off for its scope, so each early return still
// commits it. Unlike detail::QuietLayers, it does not consult AnimationContext.
struct Quiet {
    Quiet() {
        ca::Transaction::begin();
        ca::Transaction::setDisableActions(true);
    }
    ~Quiet() { ca::Transaction::commit(); }
};

} // namespace

VisualEffectView::VisualEffectView(cg::Rect frame) : View(frame, "NSVisualEffectView") {}

// The tokens are removed here so that no registration outlives the view.
VisualEffectView::~VisualEffectView() {
    for (auto& t : windowObservers_) NotificationCenter::defaultCenter()->removeObserver(t);
}

void VisualEffectView::changed() { setNeedsDisplay(true); }

void VisualEffectView::setMaterial(VisualEffectMaterial m) {
    material_ = m;
    changed();
}

void VisualEffectView::setBlendingMode(VisualEffectBlendingMode m) {
    blending_ = m;
    changed();
}

void VisualEffectView::setState(VisualEffectState s) {
    state_ = s;
    changed();
}

void VisualEffectView::setEmphasized(bool on) {
    emphasized_ = on;
    changed();
}

void VisualEffectView::setMaskImage(std::shared_ptr<Image> image) {
    mask_ = std::move(image);
    changed();
}

// A view that follows its window but has none is inactive, and so draws flat.
bool VisualEffectView::isActive() const {
    switch (state_) {
    case VisualEffectState::active: return true;
    case VisualEffectState::inactive: return false;
    case VisualEffectState::followsWindowActiveState:
    default: {
        auto w = window();
        return w && w->hasActiveAppearanceIgnoringKeyFocus();
    }
    }
}

std::array<double, 4> VisualEffectView::tint() const {
    const bool dark = effectiveAppearance()->isDark();
    const auto [light, darkTint] = tintsFor(material_);
    const Tint t = dark ? darkTint : light;
    double alpha = t.alpha;
    // Behind the window there is only the desktop to show through: it shows less.
    if (blending_ == VisualEffectBlendingMode::behindWindow) alpha = std::min(1.0, alpha + 0.1);
    if (emphasized_) alpha = std::min(1.0, alpha + 0.08);
    // Comes last because it overrides the sums above. A light sidebar behind the window has 0.78 +
    // 0.1 = 0.88, emphasized 0.96, but 1 when inactive, matching the zero blur radius.
    if (!isActive()) alpha = 1;
    return {t.grey, t.grey, t.grey, alpha};
}

double VisualEffectView::blurRadius() const { return isActive() ? 20 : 0; }

void VisualEffectView::updateLayer() {
    auto l = layer();
    if (!l) return;
    Quiet quiet;
    const auto c = tint();
    l->setBackgroundColor(cg::Color::srgb(c[0], c[1], c[2], c[3]));
    std::vector<std::shared_ptr<objc::Object>> filters;
    if (const double r = blurRadius(); r > 0)
        if (auto blur = ca::Filter::make("gaussianBlur")) {
            blur->setInput("inputRadius", ns::Any(r));
            filters.push_back(blur);
        }
    // Set even when the list is empty, which removes the blur left from an active state.
    l->setBackgroundFilters(filters);

    // The mask image, stretched over the bounds by its cap insets, limits the whole effect.
    const cg::Rect b = bounds();
    // Empty bounds must leave here as well, since the scaling below divides by their width and
    // height.
    if (!mask_ || b.isEmpty()) {
        l->setMask(nullptr);
        return;
    }
    const double scale = backingScaleFactor();
    // The bitmap is sized in whole pixels from the frame, rounded up: 100.25 points at scale 2
    // give 201. Scaling by pixels over bounds then lets the image be drawn in bounds units and
    // still fill the bitmap, even if the bounds are scaled against the frame.
    const auto w = std::size_t(std::ceil(frame().size.width * scale)), h = std::size_t(std::ceil(frame().size.height * scale));
    auto cg = cg::Context::make(nullptr, w, h, 8, 0, cg::ColorSpace::sRGB(), cg::bitmapinfo::premultipliedFirst32Little);
    // The tint and blur are already set by now; the layer keeps whatever mask it had.
    if (!cg) return;
    cg->scaleBy(double(w) / b.width(), double(h) / b.height());
    GraphicsContext::with(GraphicsContext::make(cg, false), [&] { mask_->draw(cg::Rect(0, 0, b.width(), b.height())); });
    auto maskLayer = l->mask() ? l->mask() : ca::Layer::make();
    // Precedes setFrame, which derives the layer's position from the anchor point; changing the
    // anchor afterwards would shift the mask.
    maskLayer->setAnchorPoint({0, 0});
    maskLayer->setFrame(b);
    maskLayer->setContents(ns::Any::of(std::shared_ptr<cg::Image>(cg->makeImage())));
    maskLayer->setContentsScale(scale);
    l->setMask(maskLayer);
}

// The mask bitmap is made for one size and has to be drawn again for another. Tint and blur do not
// depend on size, so without a mask nothing more is asked for.
void VisualEffectView::setFrameSize(cg::Size s) {
    View::setFrameSize(s);
    if (mask_) changed();
}

void VisualEffectView::viewDidMoveToWindow() {
    View::viewDidMoveToWindow();
    // The old window's observers go first, or its key changes would still redraw this view. They
    // are registered whatever the state, so a later switch to following the window needs no extra
    // step.
    for (auto& t : windowObservers_) NotificationCenter::defaultCenter()->removeObserver(t);
    windowObservers_.clear();
    if (auto w = window()) {
        // The callback holds the view weakly, so an observer cannot keep it alive.
        std::weak_ptr<View> weak = self();
        for (const char* name : {windownotification::didBecomeKey, windownotification::didResignKey,
                                 windownotification::didBecomeMain, windownotification::didResignMain})
            windowObservers_.push_back(NotificationCenter::defaultCenter()->addObserver(
                std::string(name), w, std::nullopt,
                [weak](const Notification&) {
                    if (auto me = weak.lock()) me->setNeedsDisplay(true);
                },
                weak));
    }
    // The new window may differ in active state and backing scale, and both feed updateLayer.
    changed();
}

// Switching between light and dark selects the other tint of the pair.
void VisualEffectView::viewDidChangeEffectiveAppearance() {
    View::viewDidChangeEffectiveAppearance();
    changed();
}

} // namespace ns
