// A window: its creation with the frame and title-bar views, the content view, style and
// title bar. The frame (WindowFrame.cpp), ordering, key status and the key-view loop
// (WindowKey.cpp), events and tracking (WindowEvents.cpp) and the update pass and snapshots
// (WindowDisplay.cpp) live beside it.

#include "AppKit/Window.h"

#include "AppKit/Appearance.h"
#include "AppKit/Application.h"
#include "AppKit/Color.h"
#include "AppKit/DockTile.h"
#include "AppKit/Event.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/Screen.h"
#include "AppKit/Toolbar.h"
#include "AppKit/View.h"
#include "CoreGraphics/Context.h"
#include "CoreText/AttributedString.h"
#include "CoreText/Font.h"
#include "CoreText/Line.h"
#include "Foundation/NotificationCenter.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <utility>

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
// buttons. Presses on the buttons are its own (a greyed one takes them and does nothing);
// elsewhere they pass through to what lies below (the content, or the frame view, which
// drags the window).
class TitlebarView final : public View {
public:
    explicit TitlebarView(cg::Rect frame) : View(frame, "NSTitlebarView") {}

    std::shared_ptr<View> hitTest(cg::Point p) override {
        if (isHidden()) return nullptr;
        const cg::Point local{p.x - frame().minX(), p.y - frame().minY()};
        return buttonAt(local) ? self() : nullptr;
    }
    // The buttons work in a window that is not key yet, as on the platform.
    bool acceptsFirstMouse(const Event*) const override { return true; }
    bool mouseDownCanMoveWindow() const override { return false; }

    void mouseDown(const Event& e) override { pressed_ = buttonAt(localPoint(e)); }
    void mouseUp(const Event& e) override {
        const auto pressed = std::exchange(pressed_, std::nullopt);
        // Like any button: the release over the one pressed clicks it.
        if (!pressed || buttonAt(localPoint(e)) != pressed || !enabled(*pressed)) return;
        auto owner = window();
        if (!owner) return;
        switch (*pressed) {
        case 0: owner->performClose(); break;
        case 1: owner->performMiniaturize(); break;
        default: owner->performZoom(); break;
        }
    }

    void draw(const cg::Rect&) override {
        auto owner = window();
        if (!owner) return;
        const Window* window_ = owner.get();
        auto& cg = GraphicsContext::current()->cgContext();
        const cg::Rect b = bounds();
        const cg::Rect bar(0, b.height() - window_->titlebarHeight(), b.width(), window_->titlebarHeight());
        const bool dark = effectiveAppearance()->isDark();
        const bool transparent = window_->titlebarAppearsTransparent();
        if (!transparent) {
            cg.setFillColor(dark ? cg::Color::srgb(0.24, 0.24, 0.25) : cg::Color::srgb(0.90, 0.90, 0.91));
            cg.fill(bar);
        }
        switch (separator(*window_)) {
        case TitlebarSeparatorStyle::line:
            cg.setFillColor(dark ? cg::Color::srgb(0, 0, 0, 0.5) : cg::Color::srgb(0, 0, 0, 0.12));
            cg.fill(cg::Rect(0, bar.minY(), b.width(), 1));
            break;
        case TitlebarSeparatorStyle::shadow:
            // A shade that fades out over the content below, darkest at the title area's edge.
            for (int i = 0; i < shadowDepth; ++i) {
                const double alpha = (dark ? 0.30 : 0.12) * (shadowDepth - i) / shadowDepth;
                cg.setFillColor(cg::Color::srgb(0, 0, 0, alpha));
                cg.fill(cg::Rect(0, bar.minY() - 1 - i, b.width(), 1));
            }
            break;
        default: break;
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
        // Close, minimise, zoom; greyed where the style lacks the button.
        const std::shared_ptr<const cg::Color> lights[3] = {
            cg::Color::srgb(1.0, 0.37, 0.34), cg::Color::srgb(1.0, 0.74, 0.18), cg::Color::srgb(0.16, 0.78, 0.25)};
        const auto greyed = dark ? cg::Color::srgb(0.40, 0.40, 0.42) : cg::Color::srgb(0.80, 0.80, 0.81);
        for (int i = 0; i < 3; ++i) {
            if (window_->isStandardButtonHidden(i)) continue;
            cg.setFillColor(enabled(i) ? lights[i] : greyed);
            cg.fillEllipse(buttonRect(i));
        }
    }

    static constexpr int shadowDepth = int(Window::titlebarShadowDepth);

private:
    // What automatic shows here: a line under an opaque title bar, nothing under a clear one.
    static TitlebarSeparatorStyle separator(const Window& w) {
        const auto s = w.titlebarSeparatorStyle();
        if (s != TitlebarSeparatorStyle::automatic) return s;
        return w.titlebarAppearsTransparent() ? TitlebarSeparatorStyle::none : TitlebarSeparatorStyle::line;
    }
    bool enabled(int button) const {
        auto owner = window();
        if (!owner) return false;
        static constexpr std::uint64_t needs[3] = {windowstyle::closable, windowstyle::miniaturizable, windowstyle::resizable};
        return (owner->styleMask() & needs[button]) != 0;
    }
    cg::Rect buttonRect(int button) const {
        auto owner = window();
        const double cy = bounds().height() - (owner ? owner->titleRowHeight() : Window::titleBarHeight) / 2;
        return cg::Rect(13 + 20 * button - 6, cy - 6, 12, 12);
    }
    // The shown button under a point of this view, by its NSWindowButton raw value.
    std::optional<int> buttonAt(cg::Point local) const {
        auto owner = window();
        if (!owner) return std::nullopt;
        for (int i = 0; i < 3; ++i)
            if (!owner->isStandardButtonHidden(i) && buttonRect(i).contains(local)) return i;
        return std::nullopt;
    }
    cg::Point localPoint(const Event& e) const { return convertFrom(e.locationInWindow(), nullptr); }

    std::optional<int> pressed_;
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

void Window::post(const char* name) {
    NotificationCenter::defaultCenter()->post(name, shared_from_this());
}

} // namespace ns
