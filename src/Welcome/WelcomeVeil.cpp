/*
 * Covers a display with a click-absorbing window that dims through a tint layer and blurs through
 * an optional backdrop layer beneath it. One weight drives both: setWeight jumps to a value,
 * animate moves to it from what is on screen now, and both finish in applyWeight, which writes the
 * resting values. Changed display options rework the layers and screen changes refit the window,
 * until dismiss ends the observation. A run counter shared by animate, setWeight and dismiss makes
 * the completion of a superseded run do nothing.
 */
#include "Welcome/WelcomeVeil.h"

#include "AppKit/Application.h"
#include "AppKit/Color.h"
#include "AppKit/Screen.h"
#include "AppKit/View.h"
#include "CoreGraphics/Color.h"
#include "Dispatch/Dispatch.h"
#include "Platform/DisplayOptions.h"
#include "Platform/PrivateCA.h"
#include "Platform/ScreenIdentity.h"
#include "Platform/Tuning.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/KeyframeAnimation.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <optional>
#include <string>

namespace corvane {

namespace {

// The middle part is the filter's name, so it must match the name given to the blur in applyLook;
// otherwise the radius would reach no filter.
constexpr const char* radiusKeyPath = "filters.veil.inputRadius";
// Can join all Spaces, stationary, ignores cycle, full-screen auxiliary.
constexpr std::uint64_t collection = 0x151;

std::optional<WelcomeVeil::Tunables>& storedTunables() {
    static std::optional<WelcomeVeil::Tunables> stored;
    return stored;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

struct QuietTransaction {
    QuietTransaction() {
        ca::Transaction::begin();
        ca::Transaction::setDisableActions(true);
    }
    ~QuietTransaction() { ca::Transaction::commit(); }
};

} // namespace

const WelcomeVeil::Tunables& WelcomeVeil::tunables() {
    auto& stored = storedTunables();
    if (!stored)
        stored = Tunables{Tuning::value("welcomeBlur", 28, {0, 100}), Tuning::value("welcomeDim", 0.3, {0, 1}),
                          Tuning::value("welcomeVeilIn", 0.35, {0.01, 5}), Tuning::value("welcomeReveal", 0.8, {0.01, 5})};
    return *stored;
}

void WelcomeVeil::forgetTunablesForTesting() { storedTunables().reset(); }

cg::WindowLevel WelcomeVeil::level() {
    static const cg::WindowLevel value = cg::windowLevelForKey(cg::WindowLevelKey::dock) + 2;
    return value;
}

// An empty entry for a key switches off its implicit animation, so these layers move only through
// the animations that animate adds.
const ca::Actions& WelcomeVeil::quietActions() {
    static const ca::Actions actions = [] {
        ca::Actions a;
        for (const char* key : {"position", "bounds", "opacity", "backgroundColor", "filters", "onOrderIn", "onOrderOut",
                                radiusKeyPath})
            a[key] = nullptr;
        return a;
    }();
    return actions;
}

WelcomeVeil::WelcomeVeil()
    : ns::Window(cg::Rect(0, 0, 10, 10), ns::windowstyle::borderless, ns::BackingStoreType::buffered, true),
      root_(std::make_shared<ns::View>(cg::Rect(0, 0, 10, 10))),
      tint_(ca::Layer::make()) {}

void WelcomeVeil::build() {
    dispatch::assertMain();
    setLevel(level());
    setCollectionBehavior(collection);
    setReleasedWhenClosed(false);
    setCanHide(false);
    setExcludedFromWindowsMenu(true);
    setAnimationBehavior(2);  // none
    setHasShadow(false);
    setOpaque(false);
    setMovable(false);
    setBackgroundColor(ns::Color::srgb(0, 0, 0, 0));
    // Set explicitly, because a window with fully transparent pixels otherwise lets clicks fall
    // through them.
    setIgnoresMouseEvents(false);

    root_->setWantsLayer(true);
    root_->setLayerContentsRedrawPolicy(ns::LayerContentsRedrawPolicy::never);
    setAccessibilityElement(false);
    setContentView(root_);
    tint_->setActions(quietActions());
    tint_->setOpacity(0);
    root_->layer()->addSublayer(tint_);
    applyLook();
    observe();
}

WelcomeVeil::~WelcomeVeil() {
    for (auto& token : observers_) ns::NotificationCenter::defaultCenter()->removeObserver(token);
}

std::shared_ptr<WelcomeVeil> WelcomeVeil::make() {
    auto veil = ns::Window::make<WelcomeVeil>();
    veil->build();
    return veil;
}

void WelcomeVeil::observe() {
    std::weak_ptr<WelcomeVeil> weak = std::static_pointer_cast<WelcomeVeil>(shared_from_this());
    auto& center = ns::NotificationCenter::defaultCenter();
    observers_.push_back(center->addObserver(std::string(DisplayOptions::didChange), nullptr, dispatch::main(),
                                             [weak](const ns::Notification&) {
                                                 if (auto veil = weak.lock()) veil->applyLook();
                                             }));
    observers_.push_back(center->addObserver(std::string(ns::appnotification::didChangeScreenParameters), nullptr,
                                             dispatch::main(), [weak](const ns::Notification&) {
                                                 if (auto veil = weak.lock()) veil->followDisplay();
                                             }));
}

// The size in points of one pixel of the quarter-scale capture: 1 / (0.25 * 2) = 2 at a backing
// scale of 2, and 4 at a scale of 1. The floor of 1 keeps the divisor above zero.
double WelcomeVeil::capturePixel() const { return 1.0 / (0.25 * std::max(backingScaleFactor(), 1.0)); }

void WelcomeVeil::applyLook() {
    QuietTransaction quiet;
    const bool reduceTransparency = DisplayOptions::currentReduceTransparency();
    const double radius = tunables().blurRadius;
    // Clear wins over reduced transparency, which replaces the blur with a fixed tint of 0.8.
    const double alpha = isClear_ ? 0 : reduceTransparency ? 0.8 : tunables().dim;
    tint_->setBackgroundColor(cg::Color::srgb(0, 0, 0, alpha));

    if (reduceTransparency || isClear_ || radius <= 0) {
        if (backdrop_) backdrop_->removeFromSuperlayer();
        backdrop_.reset();
    } else if (!backdrop_) {
        auto layer = PrivateCA::makeLayer(PrivateCA::backdropLayerClass);
        auto blur = PrivateCA::makeFilter(PrivateCA::gaussianBlurFilter);
        // If either part cannot be made, the backdrop stays empty and the tint alone forms the
        // veil, so other methods test for it before use.
        if (layer && blur) {
            layer->setActions(quietActions());
            PrivateCA::set(*layer, "windowServerAware", ns::Any(true));
            PrivateCA::set(*layer, "allowsInPlaceFiltering", ns::Any(false));
            PrivateCA::set(*layer, "scale", ns::Any(0.25));
            PrivateCA::set(*blur, "name", ns::Any(std::string("veil")));
            PrivateCA::setFilterInput(blur, "inputRadius", ns::Any(0.0));
            PrivateCA::setFilterInput(blur, "inputNormalizeEdges", ns::Any(true));
            layer->setFilters({blur});
            root_->layer()->insertSublayer(layer, 0);
            backdrop_ = layer;
        }
    }
    fitLayers();
    applyWeight();
}

void WelcomeVeil::fitLayers() {
    QuietTransaction quiet;
    const cg::Size size = frame().size;
    const cg::Rect bounds(0, 0, size.width, size.height);
    tint_->setFrame(bounds);
    if (backdrop_) backdrop_->setFrame(bounds);
}

void WelcomeVeil::applyWeight() {
    tint_->setOpacity(float(weight_));
    if (!backdrop_) return;
    const double w = clamp01(weight_);
    const double p = capturePixel();
    const double d = tunables().blurRadius;
    double opacity = w, radius = d;
    if (!DisplayOptions::currentReduceMotion()) {
        // The opacity rises with the radius until that reaches one capture pixel: with d = 28 and
        // p = 2, weight 0.05 gives radius 1.4 and opacity 0.7, and from about 0.071 on the opacity
        // is 1. With reduced motion the radius stays full and only the opacity follows the weight.
        opacity = p > 0 ? std::min(d * w / p, 1.0) : w;
        radius = d * weight_;
    }
    backdrop_->setOpacity(float(opacity));
    backdrop_->setValueForKeyPath(radiusKeyPath, ns::Any(radius));
}

void WelcomeVeil::animate(double x, std::function<void(WelcomeVeil&)> then) {
    const bool reduceMotion = DisplayOptions::currentReduceMotion();
    const double d = tunables().blurRadius;
    const double p = capturePixel();

    // A run in progress is picked up from the opacity on screen, so turning back midway does not
    // jump; otherwise the resting value is the start.
    double from = tint_->opacity();
    if (tint_->animation("veil"))
        if (auto shown = tint_->presentation()) from = shown->opacity();

    // The backdrop turns fully opaque as soon as the radius reaches one capture pixel, so the
    // blur never shows its quarter-scale capture as a sharp picture.
    double start = clamp01(from);
    if (!reduceMotion && p > 0) start = std::min(start * d / p, 1.0);
    double end = clamp01(x);
    if (!reduceMotion && p > 0) end = std::min(end * d / p, 1.0);
    std::vector<ns::Any> values{ns::Any(start), ns::Any(end)};
    std::vector<double> times{0, 1};
    if (!reduceMotion && p < d && x != from) {
        // The middle key sits where the radius crosses p. From 0 to 1 with d = 28 and p = 2 that
        // is t = 0.071, giving 0, 1, 1; back from 1 to 0 it is 0.929. From 0.5 to 1 t is negative
        // and two keys are enough. The test p < d also rules out dividing by a zero radius.
        const double t = (p / d - from) / (x - from);
        if (t > 0 && t < 1) {
            values = {ns::Any(start), ns::Any(1.0), ns::Any(end)};
            times = {0, t, 1};
        }
    }

    weight_ = x;
    const int thisRun = ++run_;

    const bool raising = x > from;
    const double duration = reduceMotion ? 0.25 : raising ? tunables().veilIn : tunables().reveal;
    const auto timing = raising ? ca::MediaTimingFunction::make("easeOut") : ca::MediaTimingFunction::make(0.3, 0, 0.2, 1);

    std::weak_ptr<WelcomeVeil> weak = std::static_pointer_cast<WelcomeVeil>(shared_from_this());
    // The completion block has to be set before the animations are added, since it covers those
    // added after it in this transaction.
    QuietTransaction quiet;
    // Transaction completions already run on the main queue.
    ca::Transaction::setCompletionBlock([weak, thisRun, then = std::move(then)] {
        auto veil = weak.lock();
        if (veil && veil->run_ == thisRun && then) then(*veil);
    });
    // The shared duration and timing curve keep the fades in step, so the capture's middle key
    // falls exactly when the radius crosses p.
    const auto shaped = [&](std::shared_ptr<ca::PropertyAnimation> a) {
        a->setDuration(duration);
        a->setTimingFunction(timing);
        a->setFillMode(ca::FillMode::backwards);
        return a;
    };
    auto fade = ca::BasicAnimation::make("opacity");
    fade->setFromValue(ns::Any(from));
    fade->setToValue(ns::Any(x));
    tint_->add(shaped(fade), "veil");
    if (backdrop_) {
        auto radius = ca::BasicAnimation::make(radiusKeyPath);
        radius->setFromValue(ns::Any(reduceMotion ? d : d * from));
        radius->setToValue(ns::Any(reduceMotion ? d : d * x));
        backdrop_->add(shaped(radius), "veil.radius");
        auto capture = ca::KeyframeAnimation::make("opacity");
        capture->setValues(std::move(values));
        capture->setKeyTimes(std::move(times));
        backdrop_->add(shaped(capture), "veil.capture");
    }
    // The layers get their final values now, beneath the running animations, so nothing jumps back
    // when those end.
    applyWeight();
}

void WelcomeVeil::setWeight(double x) {
    weight_ = x;
    // The counter moves before the animations are removed, so their completion finds a newer run
    // and is dropped.
    ++run_;
    QuietTransaction quiet;
    tint_->removeAnimation("veil");
    if (backdrop_) {
        backdrop_->removeAnimation("veil.radius");
        backdrop_->removeAnimation("veil.capture");
    }
    applyWeight();
}

void WelcomeVeil::dismiss() {
    ++run_;
    orderOut();
    for (auto& token : observers_) ns::NotificationCenter::defaultCenter()->removeObserver(token);
    observers_.clear();
}

void WelcomeVeil::followDisplay() {
    auto screen = ns::Screen::withDisplayID(display_);
    // When the display has gone, the main screen takes its place and its number is recorded, so
    // the veil stays there even if the old display returns. With no screen at all the frame is
    // left as it is.
    if (!screen) screen = ns::Screen::main();
    if (!screen) return;
    display_ = displayID(*screen);
    setFrame(screen->frame(), false);
    fitLayers();
}

} // namespace corvane
