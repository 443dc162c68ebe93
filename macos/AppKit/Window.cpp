#include "AppKit/Window.h"

#include "AppKit/AnimationContext.h"
#include "AppKit/Appearance.h"
#include "AppKit/Application.h"
#include "AppKit/Color.h"
#include "AppKit/DockTile.h"
#include "AppKit/Event.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/Screen.h"
#include "AppKit/ToolTipManager.h"
#include "AppKit/Toolbar.h"
#include "AppKit/TrackingArea.h"
#include "AppKit/View.h"
#include "CoreGraphics/Context.h"
#include "CoreText/AttributedString.h"
#include "CoreText/Font.h"
#include "CoreText/Line.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Foundation/NotificationCenter.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/DisplayLink.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/Renderer.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ns {

namespace {

std::atomic<std::int64_t> nextWindowNumber{100};
std::atomic<bool> automaticTabbing{true};

// The view behind the content view: the window's background.
class FrameView final : public View {
public:
    explicit FrameView(cg::Rect frame) : View(frame, "NSThemeFrame") {}

    void draw(const cg::Rect&) override {
        // Through the weak window link: a frame view someone kept past its window draws nothing.
        auto owner = window();
        if (!owner) return;
        auto& cg = GraphicsContext::current()->cgContext();
        auto bg = owner->backgroundColor() ? owner->backgroundColor() : Color::windowBackgroundColor();
        if (auto c = bg->cgColor()) {
            cg.setFillColor(c);
            cg.fill(bounds());
        }
    }
};

// A titled window's title bar, kept above the content view as on the platform, so a content
// view that runs under a full-size-content title area draws below the title and the three
// buttons. It only draws: presses pass through to what lies below (the content, or the frame
// view, which drags the window).
class TitlebarView final : public View {
public:
    explicit TitlebarView(cg::Rect frame) : View(frame, "NSTitlebarView") {}

    std::shared_ptr<View> hitTest(cg::Point) override { return nullptr; }

    void draw(const cg::Rect&) override {
        auto owner = window();
        if (!owner) return;
        const Window* window_ = owner.get();
        auto& cg = GraphicsContext::current()->cgContext();
        const cg::Rect b = bounds();
        const auto style = window_->styleMask();
        if (!window_->titlebarAppearsTransparent()) {
            const bool dark = effectiveAppearance()->isDark();
            cg.setFillColor(dark ? cg::Color::srgb(0.24, 0.24, 0.25) : cg::Color::srgb(0.90, 0.90, 0.91));
            cg.fill(b);
            if (window_->titlebarSeparatorStyle() != TitlebarSeparatorStyle::none) {
                cg.setFillColor(dark ? cg::Color::srgb(0, 0, 0, 0.5) : cg::Color::srgb(0, 0, 0, 0.12));
                cg.fill(cg::Rect(0, b.minY(), b.width(), 1));
            }
        }
        if (!window_->title().empty() && window_->titleVisibility() == 0) {
            ct::Attributes a;
            a.font = ct::Font::systemFont(13, ct::fontweight::semibold);
            a.foregroundColor = Color::labelColor()->resolved(*effectiveAppearance());
            auto line = ct::Line::make(ct::AttributedString(window_->title(), a));
            const double x = std::round((b.width() - line->width()) / 2);
            const double y = b.height() - window_->titleRowHeight() / 2 - 4.5;
            cg.setTextPosition(std::max(x, 80.0), y);
            line->draw(cg);
        }
        // Close, minimise, zoom.
        const std::shared_ptr<const cg::Color> lights[3] = {
            cg::Color::srgb(1.0, 0.37, 0.34), cg::Color::srgb(1.0, 0.74, 0.18), cg::Color::srgb(0.16, 0.78, 0.25)};
        const double cy = b.height() - window_->titleRowHeight() / 2;
        for (int i = 0; i < 3; ++i) {
            if (window_->isStandardButtonHidden(i)) continue;
            if (i == 0 && !(style & windowstyle::closable)) continue;
            cg.setFillColor(lights[i]);
            cg.fillEllipse(cg::Rect(13 + 20 * i - 6, cy - 6, 12, 12));
        }
    }
};

} // namespace

Window::Window(cg::Rect contentRect, std::uint64_t styleMask, BackingStoreType backing, bool defer, std::shared_ptr<Screen> screen)
    : Window("NSWindow", contentRect, styleMask, backing, defer, std::move(screen)) {}

Window::Window(std::string_view className, cg::Rect contentRect, std::uint64_t styleMask, BackingStoreType, bool,
               std::shared_ptr<Screen> screen)
    : Responder(className), style_(styleMask), number_(nextWindowNumber++) {
    frame_ = frameRectForContentRect(contentRect);
    if (screen) {
        screen_ = screen;
        screenID_ = screen->displayID();
    }
}

Window::~Window() {
    // Weak: windows the application itself still holds go away while it is being destroyed.
    if (auto app = app_.lock()) app->windowReleased(this);
}

std::shared_ptr<Window> Window::selfWindow() { return std::static_pointer_cast<Window>(shared_from_this()); }

void Window::setUp() {
    if (setUp_) return;
    setUp_ = true;
    auto me = selfWindow();
    if (auto s = screen()) {
        scale_ = s->backingScaleFactor();
        screenID_ = s->displayID();
    } else {
        scale_ = 1;
    }
    frameView_ = std::make_shared<FrameView>(cg::Rect(0, 0, frame_.size.width, frame_.size.height));
    frameView_->setAutoresizesSubviews(true);
    frameView_->setWindowRecursively(me);
    frameView_->setNextResponder(me);
    titlebarView_ = std::make_shared<TitlebarView>(cg::Rect());
    frameView_->addSubview(titlebarView_);
    const cg::Rect content = contentRectForFrameRect(frame_);
    auto cv = std::make_shared<View>(cg::Rect(content.origin.x - frame_.origin.x, content.origin.y - frame_.origin.y,
                                              content.size.width, content.size.height));
    setContentView(cv);
    shapeCorners();
    app_ = Application::shared();
    Application::shared()->windowCreated(me);
}

void Window::setCornerRadius(double r) {
    cornerRadius_ = r;
    shapeCorners();
}

void Window::shapeCorners() {
    auto layer = frameView_ ? frameView_->layer() : nullptr;
    if (!layer) return;
    // Titled windows have rounded corners on screen; borderless ones and full screen are square.
    const bool rounded = (style_ & windowstyle::titled) && !(style_ & windowstyle::fullScreen) &&
                         std::isfinite(cornerRadius_) && cornerRadius_ > 0;
    ca::ActionsOff quiet;
    layer->setCornerRadius(rounded ? cornerRadius_ : 0);
    layer->setMasksToBounds(rounded);
}

// ---- Geometry

cg::Rect Window::contentRectForFrameRect(const cg::Rect& f) const {
    if ((style_ & windowstyle::fullSizeContentView) || !(style_ & windowstyle::titled)) return f;
    const double bar = titlebarHeight();
    return cg::Rect(f.origin.x, f.origin.y, f.size.width, std::max(0.0, f.size.height - bar));
}

cg::Rect Window::frameRectForContentRect(const cg::Rect& c) const {
    if ((style_ & windowstyle::fullSizeContentView) || !(style_ & windowstyle::titled)) return c;
    const double bar = titlebarHeight();
    return cg::Rect(c.origin.x, c.origin.y, c.size.width, c.size.height + bar);
}

void Window::layoutContentView() {
    if (titlebarView_) {
        const bool titled = style_ & windowstyle::titled;
        const double h = std::min(titlebarHeight(), frame_.size.height);
        titlebarView_->setHidden(!titled);
        titlebarView_->setFrame(cg::Rect(0, frame_.size.height - h, frame_.size.width, h));
    }
    if (!contentView_ || !frameView_) return;
    const cg::Rect content = contentRectForFrameRect(frame_);
    contentView_->setFrame(cg::Rect(content.origin.x - frame_.origin.x, content.origin.y - frame_.origin.y,
                                    content.size.width, content.size.height));
}

void Window::setFrame(const cg::Rect& f, bool display, bool) {
    if (frameMoving_ && !steppingFrame_) stopFrameMotion();
    setUp();
    applyFrame(f);
    if (display) displayIfNeeded();
}

void Window::applyFrame(const cg::Rect& f) {
    const bool moved = !(frame_.origin == f.origin);
    const bool resized = !(frame_.size == f.size);
    frame_ = f;
    if (resized && frameView_) {
        frameView_->setFrameSize(f.size);
        layoutContentView();
    }
    screenMayHaveChanged();
    if (resized) post(windownotification::didResize);
    if (moved) post(windownotification::didMove);
}

cg::Rect Window::frame() const {
    if (frameMoving_ && frameMotion_) return frameMotion_->presentation()->bounds();
    return frame_;
}

void Window::animateFrame(const cg::Rect& target, bool display) {
    setUp();
    const cg::Rect from = frame();
    // A group of duration 0 moves the frame at once.
    if (ns::AnimationContext::isInGroup() && !(ns::AnimationContext::current().duration() > 0)) {
        setFrame(target, display, false);
        return;
    }
    if (from == target && !frameMoving_) {
        setFrame(target, display, false);
        return;
    }
    if (!frameMotion_) frameMotion_ = ca::Layer::make();
    const std::uint64_t generation = ++frameMotionGeneration_;
    auto motion = ca::BasicAnimation::make("bounds");
    motion->setFromValue(ns::Any::of(from));
    motion->setToValue(ns::Any::of(target));
    auto timing = ca::Transaction::animationTimingFunction();
    motion->setTimingFunction(timing ? timing : ca::MediaTimingFunction::defaultCurve());
    std::weak_ptr<Window> weak = selfWindow();
    motion->onStop = [weak, generation, target, display](bool) {
        auto w = weak.lock();
        // A later motion or a plain setFrame took over.
        if (!w || generation != w->frameMotionGeneration_) return;
        w->stopFrameMotion();
        w->setFrame(target, display, false);
    };
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    frameMotion_->setBounds(target);  // what the motion shows once it is over
    ca::Transaction::commit();
    // Added in the caller's transaction: its duration, and its completion blocks wait for it.
    // It replaces a motion still running, from where that one had got to.
    frameMotion_->add(motion, "frame");
    frameMoving_ = true;
    if (!frameLink_) {
        auto s = screen();
        frameLink_ = ca::DisplayLink::make(
            [weak, display](ca::DisplayLink&) {
                if (auto w = weak.lock()) w->stepFrameMotion(display);
            },
            s ? double(s->maximumFramesPerSecond()) : 60);
        frameLink_->add();
    }
}

void Window::stepFrameMotion(bool display) {
    if (!frameMoving_) return;
    steppingFrame_ = true;
    setFrame(frame(), display, false);
    steppingFrame_ = false;
}

void Window::stopFrameMotion() {
    ++frameMotionGeneration_;
    frameMoving_ = false;
    if (frameLink_) frameLink_->invalidate();
    frameLink_.reset();
    if (frameMotion_) frameMotion_->removeAnimation("frame");
}

void Window::setFrameOrigin(cg::Point p) { setFrame(cg::Rect(p, frame_.size), false); }

void Window::setFrameTopLeftPoint(cg::Point p) {
    setFrame(cg::Rect(p.x, p.y - frame_.size.height, frame_.size.width, frame_.size.height), false);
}

void Window::setContentSize(cg::Size s) {
    const cg::Rect content = contentRectForFrameRect(frame_);
    const cg::Rect f = frameRectForContentRect(cg::Rect(content.origin, s));
    // Keep the top edge where it is, as the platform does.
    setFrame(cg::Rect(f.origin.x, frame_.maxY() - f.size.height, f.size.width, f.size.height), true);
}

void Window::center() {
    auto s = screen();
    if (!s) return;
    const cg::Rect v = s->visibleFrame();
    const double x = std::round(v.midX() - frame_.size.width / 2);
    // Slightly above the middle, as the platform places centred windows.
    const double y = std::round(v.minY() + (v.height() - frame_.size.height) * 2.0 / 3.0);
    setFrameOrigin({x, y});
}

cg::Point Window::convertPointFromScreen(cg::Point p) const { return {p.x - frame_.origin.x, p.y - frame_.origin.y}; }
cg::Point Window::convertPointToScreen(cg::Point p) const { return {p.x + frame_.origin.x, p.y + frame_.origin.y}; }
cg::Rect Window::convertRectFromScreen(const cg::Rect& r) const { return r.offsetBy(-frame_.origin.x, -frame_.origin.y); }
cg::Rect Window::convertRectToScreen(const cg::Rect& r) const { return r.offsetBy(frame_.origin.x, frame_.origin.y); }
cg::Point Window::mouseLocationOutsideOfEventStream() const { return convertPointFromScreen(Event::mouseLocation()); }

std::shared_ptr<Screen> Window::screen() const {
    if (auto best = Screen::bestFor(frame_)) return best;
    if (screenID_)
        if (auto s = Screen::withDisplayID(screenID_)) return s;
    auto all = Screen::screens();
    return all.empty() ? nullptr : all.front();
}

double Window::backingScaleFactor() const {
    if (scale_ > 0) return scale_;
    auto s = screen();
    return s ? s->backingScaleFactor() : 1;
}

std::shared_ptr<const cg::ColorSpace> Window::colorSpace() const {
    auto s = screen();
    return s ? s->colorSpace() : cg::ColorSpace::sRGB();
}

void Window::screenMayHaveChanged() {
    if (!setUp_) return;
    auto s = screen();
    const double scale = s ? s->backingScaleFactor() : 1;
    const std::uint32_t id = s ? s->displayID() : 0;
    const bool screenChanged = id != screenID_;
    screenID_ = id;
    if (scale != scale_) {
        scale_ = scale;
        frameView_->backingPropertiesChanged();
        post(windownotification::didChangeBackingProperties);
        if (auto d = delegate()) d->windowDidChangeBackingProperties();
        scheduleUpdate();
    }
    if (screenChanged) post(windownotification::didChangeScreen);
}

// ---- Views

void Window::setContentView(std::shared_ptr<View> v) {
    if (!frameView_) setUp();
    if (contentView_ == v) return;
    if (contentView_) contentView_->removeFromSuperview();
    contentView_ = std::move(v);
    if (!contentView_) return;
    contentView_->setAutoresizingMask(autoresizing::widthSizable | autoresizing::heightSizable);
    frameView_->addSubview(contentView_, WindowOrderingMode::below, titlebarView_);
    layoutContentView();
    // The content view's next responder is the window, not the frame view.
    contentView_->setNextResponder(selfWindow());
}

// ---- Style

void Window::redrawFrame() {
    if (frameView_) frameView_->setNeedsDisplay(true);
    if (titlebarView_) titlebarView_->setNeedsDisplay(true);
}

void Window::setTitlebarAppearsTransparent(bool on) {
    titlebarTransparent_ = on;
    redrawFrame();
}

void Window::setTitleVisibility(std::int64_t v) {
    titleVisibility_ = v;
    redrawFrame();
}

void Window::setStandardButtonHidden(int button, bool hidden) {
    hiddenButtons_[button] = hidden;
    redrawFrame();
}

void Window::setStyleMask(std::uint64_t m) {
    const cg::Rect content = contentRectForFrameRect(frame_);
    style_ = m;
    (void)content;
    layoutContentView();
    shapeCorners();
    redrawFrame();
}

void Window::setToolbar(std::shared_ptr<Toolbar> toolbar) {
    toolbar_ = std::move(toolbar);
    layoutContentView();
    redrawFrame();
}

void Window::setLevel(cg::WindowLevel l) {
    level_ = l;
    if (visible_) Application::shared()->windowOrdered(selfWindow(), true);
}

void Window::setBackgroundColor(std::shared_ptr<Color> c) {
    background_ = std::move(c);
    redrawFrame();
}

void Window::setAlphaValue(double a) {
    const auto before = occlusionState();
    alpha_ = a;
    if (frameView_ && frameView_->layer()) frameView_->layer()->setOpacity(static_cast<float>(a));
    if (occlusionState() != before) post(windownotification::didChangeOcclusionState);
}

void Window::setTitle(std::string t) {
    title_ = std::move(t);
    redrawFrame();
}

bool Window::isStandardButtonHidden(int button) const {
    auto it = hiddenButtons_.find(button);
    return it != hiddenButtons_.end() && it->second;
}

bool Window::allowsAutomaticWindowTabbing() { return automaticTabbing.load(); }
void Window::setAllowsAutomaticWindowTabbing(bool on) { automaticTabbing = on; }

void Window::setAppearance(std::shared_ptr<const Appearance> a) {
    auto before = effectiveAppearance();
    appearance_ = std::move(a);
    if (effectiveAppearance() != before) effectiveAppearanceChanged();
}

std::shared_ptr<const Appearance> Window::effectiveAppearance() const {
    return appearance_ ? appearance_ : Application::shared()->effectiveAppearance();
}

void Window::effectiveAppearanceChanged() {
    if (frameView_) frameView_->effectiveAppearanceChanged();
}

std::shared_ptr<DockTile> Window::dockTile() {
    if (!dockTile_) dockTile_ = DockTile::make(shared_from_this());
    return dockTile_;
}

// ---- Toolbar style, title-bar separator, accessibility

namespace {
bool toolbarBelowTitle(WindowToolbarStyle s) {
    return s == WindowToolbarStyle::expanded || s == WindowToolbarStyle::preference;
}
} // namespace

cg::Float Window::titlebarHeight() const {
    if (!toolbar_) return titleBarHeight;
    if (toolbarBelowTitle(toolbarStyle_)) return titleBarHeight + toolbarRowHeight;
    return toolbarStyle_ == WindowToolbarStyle::unifiedCompact ? compactTitleBarAndToolbarHeight : titleBarAndToolbarHeight;
}

cg::Float Window::titleRowHeight() const {
    return toolbar_ && toolbarBelowTitle(toolbarStyle_) ? titleBarHeight : titlebarHeight();
}

void Window::setToolbarStyle(WindowToolbarStyle s) {
    toolbarStyle_ = s;
    layoutContentView();
    redrawFrame();
}

void Window::setTitlebarSeparatorStyle(TitlebarSeparatorStyle s) {
    separatorStyle_ = s;
    redrawFrame();
}

std::vector<std::shared_ptr<objc::Object>> Window::accessibilityChildren() const {
    if (!contentView_) return {};
    if (contentView_->isAccessibilityElement()) return {contentView_};
    return contentView_->accessibilityChildren();
}

// ---- Ordering and status

void Window::orderIn(bool front) {
    setUp();
    const auto before = occlusionState();
    visible_ = true;
    closed_ = false;
    Application::shared()->windowOrdered(selfWindow(), front);
    if (occlusionState() != before) post(windownotification::didChangeOcclusionState);
    scheduleUpdate();
}

void Window::orderFront() { orderIn(true); }
void Window::orderFrontRegardless() { orderIn(true); }
void Window::orderBack() { orderIn(false); }

void Window::orderOut() {
    if (!visible_) return;
    const auto before = occlusionState();
    visible_ = false;
    auto me = selfWindow();
    if (main_) resignMainWindow();
    if (key_) resignKeyWindow();
    Application::shared()->windowOrdered(me, false);
    if (occlusionState() != before) post(windownotification::didChangeOcclusionState);
}

void Window::makeKeyAndOrderFront() {
    orderFront();
    makeKeyWindow();
}

bool Window::canBecomeKeyWindow() const {
    return (style_ & windowstyle::titled) || (style_ & windowstyle::resizable);
}

bool Window::canBecomeMainWindow() const { return (style_ & windowstyle::titled) != 0; }

void Window::makeKeyWindow() {
    setUp();
    if (!canBecomeKeyWindow() || key_) return;
    Application::shared()->windowBecameKey(selfWindow());
    becomeKeyWindow();
    if (canBecomeMainWindow()) makeMainWindow();
}

void Window::makeMainWindow() {
    if (!canBecomeMainWindow() || main_) return;
    Application::shared()->windowBecameMain(selfWindow());
    becomeMainWindow();
}

void Window::becomeKeyWindow() {
    key_ = true;
    if (firstResponderIsWindow_)
        if (auto initial = initialFirstResponder()) makeFirstResponder(initial);
    post(windownotification::didBecomeKey);
    if (auto d = delegate()) d->windowDidBecomeKey();
    redrawFrame();
}

void Window::resignKeyWindow() {
    if (!key_) return;
    key_ = false;
    Application::shared()->windowResignedKey(this);
    post(windownotification::didResignKey);
    if (auto d = delegate()) d->windowDidResignKey();
}

void Window::becomeMainWindow() {
    main_ = true;
    post(windownotification::didBecomeMain);
}

void Window::resignMainWindow() {
    if (!main_) return;
    main_ = false;
    Application::shared()->windowResignedMain(this);
    post(windownotification::didResignMain);
}

void Window::close() {
    if (closed_) return;
    auto me = selfWindow();
    post(windownotification::willClose);
    if (auto d = delegate()) d->windowWillClose();
    orderOut();
    closed_ = true;
    Application::shared()->windowClosed(me);
}

void Window::performClose() {
    if (!(style_ & windowstyle::closable)) {
        beep();
        return;
    }
    if (auto d = delegate(); d && !d->windowShouldClose()) return;
    close();
}

// ---- Responders

std::shared_ptr<Responder> Window::firstResponder() const {
    if (!firstResponderIsWindow_)
        if (auto r = firstResponder_.lock()) return r;
    return std::const_pointer_cast<Window>(std::static_pointer_cast<const Window>(shared_from_this()));
}

bool Window::makeFirstResponder(const std::shared_ptr<Responder>& r) {
    auto current = firstResponder();
    if (r == current) return true;
    if (current.get() != this && !current->resignFirstResponder()) return false;
    auto toWindow = [this] {
        firstResponderIsWindow_ = true;
        firstResponder_.reset();
    };
    if (!r || r.get() == this) {
        toWindow();
        return true;
    }
    // The window answers while the new responder becomes first, so one that hands the
    // keyboard on (a text field to its field editor) does so from a settled state.
    toWindow();
    const std::uint64_t generation = ++responderGeneration_;
    // A responder that refuses leaves the window first responder, and the answer is still
    // YES: only a current responder that will not resign makes it NO.
    if (!r->acceptsFirstResponder() || !r->becomeFirstResponder()) {
        if (generation == responderGeneration_) toWindow();
        return true;
    }
    if (generation != responderGeneration_) return true;
    firstResponder_ = r;
    firstResponderIsWindow_ = false;
    return true;
}

namespace {
void collectKeyViews(const std::shared_ptr<View>& v, std::vector<std::shared_ptr<View>>& out) {
    if (!v || v->isHidden()) return;
    if (v->canBecomeKeyView()) out.push_back(v);
    for (auto& s : v->subviews()) collectKeyViews(s, out);
}
} // namespace

void Window::selectNextKeyView() { selectKeyView(std::dynamic_pointer_cast<View>(firstResponder()), false); }
void Window::selectPreviousKeyView() { selectKeyView(std::dynamic_pointer_cast<View>(firstResponder()), true); }

namespace {
// The loop the platform builds when there are no links: top to bottom, then leading to
// trailing, by the views' frames in the window; views level on both keep their tree order.
void sortGeometrically(std::vector<std::shared_ptr<View>>& views) {
    const bool rightToLeft = Application::shared()->userInterfaceLayoutDirection() == UserInterfaceLayoutDirection::rightToLeft;
    struct Placed {
        cg::Rect rect;
        std::shared_ptr<View> view;
    };
    std::vector<Placed> placed;
    placed.reserve(views.size());
    for (auto& v : views) placed.push_back({v->convertTo(v->bounds(), nullptr).standardized(), std::move(v)});
    std::stable_sort(placed.begin(), placed.end(), [rightToLeft](const Placed& a, const Placed& b) {
        if (a.rect.maxY() != b.rect.maxY()) return a.rect.maxY() > b.rect.maxY();  // window y runs up
        return rightToLeft ? a.rect.maxX() > b.rect.maxX() : a.rect.minX() < b.rect.minX();
    });
    views.clear();
    for (auto& p : placed) views.push_back(std::move(p.view));
}
} // namespace

// Explicit links first; else the geometric loop, wrapping round. With no view to start from,
// a forward step goes to the initial first responder when it can take the focus.
void Window::selectKeyView(const std::shared_ptr<View>& from, bool back) {
    if (from)
        if (auto linked = back ? from->previousValidKeyView() : from->nextValidKeyView()) {
            makeFirstResponder(linked);
            return;
        }
    if (auto initial = initialFirstResponder(); !back && !from && initial && initial->canBecomeKeyView()) {
        makeFirstResponder(initial);
        return;
    }
    std::vector<std::shared_ptr<View>> loop;
    collectKeyViews(contentView_, loop);
    if (loop.empty()) return;
    sortGeometrically(loop);
    auto it = std::find(loop.begin(), loop.end(), from);
    if (back) makeFirstResponder(it == loop.end() || it == loop.begin() ? loop.back() : *(it - 1));
    else makeFirstResponder(it == loop.end() || it + 1 == loop.end() ? loop.front() : *(it + 1));
}

// ---- Events

void Window::sendEvent(const Event& e) {
    dispatch::assertMain();
    setUp();
    const cg::Point loc = e.locationInWindow();
    auto hitAt = [&] { return frameView_->hitTest(loc); };
    switch (e.type()) {
    case EventType::leftMouseDown:
    case EventType::rightMouseDown:
    case EventType::otherMouseDown: {
        if (ignoresMouse_) return;
        ToolTipManager::shared().hide();
        updateTracking(e);
        auto hit = hitAt();
        if (!hit) return;
        if (e.type() == EventType::leftMouseDown) {
            // A click activates the application, except in a non-activating panel.
            if (!(style_ & windowstyle::nonactivatingPanel)) Application::shared()->activate();
            const bool wasKey = isKeyWindow();
            const bool wantsKey = !becomesKeyOnlyIfNeeded() || hit->needsPanelToBecomeKey();
            if (!wasKey && wantsKey && canBecomeKeyWindow()) {
                makeKeyWindow();
                // The click that brings a window forward reaches the view only if it asks for it.
                if (!hit->acceptsFirstMouse(&e)) return;
            }
            if (hit->acceptsFirstResponder()) makeFirstResponder(hit);
            // A press in the title bar drags the window; so does one on the background of a
            // window movable by it, where the view and every view above it allow that.
            auto backgroundMoves = [&] {
                if (!movableByBackground_ || !movable_) return false;
                for (auto v = hit; v; v = v->superview())
                    if (!v->mouseDownCanMoveWindow()) return false;
                return true;
            };
            if (movable_ && ((hit == frameView_ && (style_ & windowstyle::titled) &&
                              loc.y >= frame_.size.height - titlebarHeight()) ||
                             backgroundMoves())) {
                dragStart_ = convertPointToScreen(loc);
                dragOrigin_ = frame_.origin;
                draggingWindow_ = true;
                return;
            }
        }
        mouseDownView_ = hit;
        if (e.type() == EventType::leftMouseDown) hit->mouseDown(e);
        else if (e.type() == EventType::rightMouseDown) hit->rightMouseDown(e);
        else hit->otherMouseDown(e);
        return;
    }
    case EventType::leftMouseDragged:
    case EventType::rightMouseDragged:
    case EventType::otherMouseDragged: {
        if (draggingWindow_ && e.type() == EventType::leftMouseDragged) {
            const cg::Point now = convertPointToScreen(loc);
            setFrameOrigin({dragOrigin_.x + now.x - dragStart_.x, dragOrigin_.y + now.y - dragStart_.y});
            return;
        }
        updateTracking(e);
        auto target = mouseDownView();
        if (!target) {
            if (ignoresMouse_) return;
            target = hitAt();
        }
        if (!target) return;
        if (e.type() == EventType::leftMouseDragged) target->mouseDragged(e);
        else if (e.type() == EventType::rightMouseDragged) target->rightMouseDragged(e);
        else target->otherMouseDragged(e);
        return;
    }
    case EventType::leftMouseUp:
    case EventType::rightMouseUp:
    case EventType::otherMouseUp: {
        if (draggingWindow_ && e.type() == EventType::leftMouseUp) {
            draggingWindow_ = false;
            return;
        }
        auto target = mouseDownView();
        mouseDownView_.reset();
        if (!target) {
            if (ignoresMouse_) return;
            target = hitAt();
        }
        if (target) {
            if (e.type() == EventType::leftMouseUp) target->mouseUp(e);
            else if (e.type() == EventType::rightMouseUp) target->rightMouseUp(e);
            else target->otherMouseUp(e);
        }
        updateTracking(e);
        return;
    }
    case EventType::mouseMoved: {
        if (ignoresMouse_) return;
        updateTracking(e);
        ToolTipManager::shared().pointerMoved(*this, loc);
        if (auto v = std::dynamic_pointer_cast<View>(firstResponder()); v && v->acceptsMouseMovedEvents) v->mouseMoved(e);
        return;
    }
    case EventType::scrollWheel:
    case EventType::magnify:
    case EventType::swipe: {
        if (ignoresMouse_) return;
        auto hit = hitAt();
        if (!hit) return;
        if (e.type() == EventType::scrollWheel) hit->scrollWheel(e);
        else if (e.type() == EventType::magnify) hit->magnify(e);
        else hit->swipe(e);
        return;
    }
    case EventType::keyDown:
        ToolTipManager::shared().hide();
        firstResponder()->keyDown(e);
        return;
    case EventType::keyUp:
        firstResponder()->keyUp(e);
        return;
    case EventType::flagsChanged:
        firstResponder()->flagsChanged(e);
        return;
    default:
        return;
    }
}

bool Window::performKeyEquivalent(const Event& e) {
    return frameView_ && frameView_->performKeyEquivalent(e);
}

void Window::keyDown(const Event& e) {
    // The end of the chain: key equivalents of the views (default buttons), then Escape.
    if (performKeyEquivalent(e)) return;
    // Shift-Tab arrives as the back-tab character, or as a tab with Shift held.
    const bool shift = e.modifierFlags() & modifierflag::shift;
    if (e.characters() == "\x19" || (e.characters() == "\t" && shift)) {
        selectPreviousKeyView();
        return;
    }
    if (e.characters() == "\t") {
        selectNextKeyView();
        return;
    }
    if (e.keyCode() == 53 || e.characters() == "\x1b") {
        if (firstResponder()->tryToPerform("cancelOperation:", nullptr)) return;
    }
    Responder::keyDown(e);
}

bool Window::performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) {
    if (selector == "performClose:") {
        performClose();
        return true;
    }
    if (selector == "orderOut:") {
        orderOut();
        return true;
    }
    if (selector == "makeKeyAndOrderFront:" || selector == "orderFront:") {
        if (selector == "orderFront:") orderFront(); else makeKeyAndOrderFront();
        return true;
    }
    if (selector == "selectNextKeyView:") {
        selectNextKeyView();
        return true;
    }
    if (selector == "selectPreviousKeyView:") {
        selectPreviousKeyView();
        return true;
    }
    if (auto d = delegate(); d && d->performAction(selector)) return true;
    return Responder::performAction(selector, sender);
}

namespace {
void collectAreas(const std::shared_ptr<View>& v, std::vector<std::pair<std::shared_ptr<View>, std::shared_ptr<TrackingArea>>>& out) {
    if (!v || v->isHidden()) return;
    for (auto& a : v->trackingAreas()) out.emplace_back(v, a);
    for (auto& s : v->subviews()) collectAreas(s, out);
}
} // namespace

void Window::updateTracking(const Event& e) {
    if (!frameView_) return;
    const bool dragging = e.type() == EventType::leftMouseDragged || e.type() == EventType::rightMouseDragged ||
                          e.type() == EventType::otherMouseDragged;
    std::vector<std::pair<std::shared_ptr<View>, std::shared_ptr<TrackingArea>>> areas;
    collectAreas(frameView_, areas);
    auto isActive = [&](const std::shared_ptr<View>& v, const TrackingArea& a) {
        const unsigned o = a.options();
        if (o & trackingoption::activeAlways) return true;
        if (o & trackingoption::activeInActiveApp) return Application::shared()->isActive() || isKeyWindow();
        if (o & trackingoption::activeInKeyWindow) return isKeyWindow();
        if (o & trackingoption::activeWhenFirstResponder) return firstResponder() == v;
        return false;
    };
    std::vector<std::shared_ptr<TrackingArea>> nowInside;
    std::vector<std::shared_ptr<TrackingArea>> skipped;  // frozen during a drag
    for (auto& [v, a] : areas) {
        if (dragging && !(a->options() & trackingoption::enabledDuringMouseDrag)) {
            if (inside_.count(a.get())) skipped.push_back(a);
            continue;
        }
        if (!isActive(v, *a)) continue;
        const cg::Rect r = (a->options() & trackingoption::inVisibleRect) ? v->visibleRect() : a->rect();
        if (v->mouse(v->convertFrom(e.locationInWindow(), nullptr), r)) nowInside.push_back(a);
    }
    auto makeEvent = [&](EventType t, const std::shared_ptr<TrackingArea>& a) {
        Event::Fields f;
        f.type = t;
        f.locationInWindow = e.locationInWindow();
        f.modifierFlags = e.rawModifierFlags();
        f.timestamp = e.timestamp();
        f.window = std::static_pointer_cast<Window>(shared_from_this());
        f.trackingArea = a;
        return Event::make(std::move(f));
    };
    // Exits first, then entries, then moves, so an owner never sees two areas "inside" at a seam.
    std::vector<std::shared_ptr<TrackingArea>> previous;
    for (auto& w : insideAreas_)
        if (auto a = w.lock()) previous.push_back(a);
    for (auto& a : previous) {
        const bool still = std::find(nowInside.begin(), nowInside.end(), a) != nowInside.end() ||
                           std::find(skipped.begin(), skipped.end(), a) != skipped.end();
        if (!still && (a->options() & trackingoption::mouseEnteredAndExited))
            if (auto o = a->owner()) o->mouseExited(*makeEvent(EventType::mouseExited, a));
    }
    for (auto& a : nowInside) {
        if (inside_.count(a.get())) continue;
        if (auto o = a->owner()) {
            if (a->options() & trackingoption::mouseEnteredAndExited) o->mouseEntered(*makeEvent(EventType::mouseEntered, a));
            if (a->options() & trackingoption::cursorUpdate) o->cursorUpdate(*makeEvent(EventType::cursorUpdate, a));
        }
    }
    const bool moving = e.type() == EventType::mouseMoved || dragging;
    if (moving)
        for (auto& a : nowInside)
            if (inside_.count(a.get()) && (a->options() & trackingoption::mouseMoved))
                if (auto o = a->owner()) o->mouseMoved(e);
    inside_.clear();
    insideAreas_.clear();
    for (auto& a : nowInside) {
        inside_.insert(a.get());
        insideAreas_.push_back(a);
    }
    for (auto& a : skipped) {
        inside_.insert(a.get());
        insideAreas_.push_back(a);
    }
}

void Window::forgetTrackingAreas(const View& view) {
    for (auto& a : view.trackingAreas()) inside_.erase(a.get());
    std::erase_if(insideAreas_, [&](const std::weak_ptr<TrackingArea>& w) {
        auto a = w.lock();
        return !a || !inside_.count(a.get());
    });
}

// ---- Display

void Window::layoutIfNeeded() {
    if (frameView_) frameView_->layoutSubtreeIfNeeded();
}

void Window::displayIfNeeded() {
    setUp();
    layoutIfNeeded();
    frameView_->displayIfNeeded();
}

void Window::display() {
    setUp();
    layoutIfNeeded();
    frameView_->display();
}

std::shared_ptr<cg::Context> Window::snapshot() {
    displayIfNeeded();
    return ca::Renderer::render(frameView_->layer(), backingScaleFactor());
}

bool Window::writeSnapshotPNG(const std::string& path) {
    auto bitmap = snapshot();
    return bitmap && ca::Renderer::writePNG(*bitmap, path);
}

bool Window::viewsNeedDisplay() const {
    std::vector<std::shared_ptr<View>> stack{frameView_};
    while (!stack.empty()) {
        auto v = stack.back();
        stack.pop_back();
        if (!v) continue;
        if (v->needsDisplay() || v->needsLayout()) return true;
        for (auto& s : v->subviews()) stack.push_back(s);
    }
    return false;
}

namespace {
// Windows whose trees asked for a pass this turn, in the order they asked (main thread).
std::vector<std::weak_ptr<Window>> windowsToUpdate;
} // namespace

void Window::scheduleUpdate() {
    if (updateScheduled_ || !setUp_) return;
    // The pass runs in the main loop's before-waiting phase, ahead of the layer commit, so
    // the layer changes of layout() and draw() land in the commit of the turn that caused them.
    static const std::uint64_t observer [[maybe_unused]] =
        dispatch::mainLoop().addBeforeWaitingObserver(dispatch::beforewaiting::viewUpdates, [] {
            // A pass may ask for another (a layout that invalidates more): a few rounds, as the
            // platform's display cycle does, then the rest waits for the next turn.
            for (int round = 0; round < 8 && !windowsToUpdate.empty(); ++round) {
                auto windows = std::move(windowsToUpdate);
                windowsToUpdate.clear();
                for (auto& weak : windows) {
                    auto w = weak.lock();
                    if (!w) continue;
                    w->updateScheduled_ = false;
                    w->displayIfNeeded();
                }
            }
        });
    updateScheduled_ = true;
    windowsToUpdate.push_back(selfWindow());
}

void Window::invalidateCursorRects(const std::shared_ptr<View>& view) {
    ++cursorInvalidations_;
    if (view) {
        view->discardCursorRects();
        view->resetCursorRects();
    }
}

void Window::post(const char* name) {
    NotificationCenter::defaultCenter()->post(name, shared_from_this());
}

} // namespace ns
