// Ordering a window in and out, key and main status, the first responder and the key-view
// loop.

#include "AppKit/Window.h"

#include "AppKit/Application.h"
#include "AppKit/Screen.h"
#include "AppKit/View.h"

#include <algorithm>
#include <utility>

namespace ns {

// ---- Ordering and status

void Window::orderIn(bool front) {
    setUp();
    const auto before = occlusionState();
    visible_ = true;
    closed_ = false;
    const bool wasMiniaturized = std::exchange(miniaturized_, false);
    Application::shared()->windowOrdered(selfWindow(), front);
    if (occlusionState() != before) post(windownotification::didChangeOcclusionState);
    if (wasMiniaturized) post(windownotification::didDeminiaturize);
    scheduleUpdate();
}

void Window::orderFront() { orderIn(true); }
void Window::orderFrontRegardless() { orderIn(true); }
void Window::orderBack() { orderIn(false); }

void Window::orderOut() {
    if (!visible_) {
        // Taken off screen by the application's hide: ordered out now, it stays out.
        Application::shared()->windowOrderedOutWhileHidden(this);
        return;
    }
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

void Window::miniaturize() {
    if (miniaturized_) return;
    post(windownotification::willMiniaturize);
    orderOut();
    miniaturized_ = true;
    post(windownotification::didMiniaturize);
}

void Window::deminiaturize() {
    if (miniaturized_) makeKeyAndOrderFront();
}

void Window::performMiniaturize() {
    if (!(style_ & windowstyle::miniaturizable)) {
        beep();
        return;
    }
    miniaturize();
}

namespace {
// The frame a zoomed window fills: the screen's visible frame, top left kept, within the
// window's maximum size.
cg::Rect standardFrame(const cg::Rect& visible, cg::Size maxSize) {
    const double w = std::min(visible.width(), maxSize.width);
    const double h = std::min(visible.height(), maxSize.height);
    return cg::Rect(visible.minX(), visible.maxY() - h, w, h);
}
} // namespace

bool Window::isZoomed() const {
    auto s = screen();
    return s && frame_ == standardFrame(s->visibleFrame(), maxSize_);
}

void Window::zoom() {
    auto s = screen();
    if (!s) return;
    if (isZoomed()) {
        if (auto before = std::exchange(unzoomedFrame_, std::nullopt)) setFrame(*before, true);
        return;
    }
    unzoomedFrame_ = frame_;
    setFrame(standardFrame(s->visibleFrame(), maxSize_), true);
}

void Window::performZoom() {
    if (!(style_ & windowstyle::resizable)) {
        beep();
        return;
    }
    zoom();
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

} // namespace ns
