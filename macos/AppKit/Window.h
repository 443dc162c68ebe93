#pragma once
// A window (NSWindow): a frame on a screen, the frame view above the content view, style,
// level and collection behaviour, key and main status, ordering, the first responder and the
// routing of events to views. Main thread only. Make windows with Window::make<T>(...) so the
// frame view is in place before first use.
//
// Renames: `setFrame(_:display:)` is setFrame(rect, display); the private "_cornerRadius"
// answers by key ("_cornerRadius") and is cornerRadius() here.

#include "AppKit/Responder.h"
#include "AppKit/Displays.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Rect.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cg { class Context; }
namespace ca { class DisplayLink; class Layer; }

namespace ns {

class Appearance;
class Application;
class Color;
class DockTile;
class Event;
class Screen;
class Toolbar;
class TrackingArea;
class View;

namespace windowstyle {
inline constexpr std::uint64_t borderless = 0, titled = 1, closable = 2, miniaturizable = 4, resizable = 8,
                               utilityWindow = 16, docModalWindow = 64, nonactivatingPanel = 128,
                               unifiedTitleAndToolbar = 4096, hudWindow = 8192, fullScreen = 16384,
                               fullSizeContentView = 0x8000;
}
enum class BackingStoreType : std::int64_t { retained = 0, nonretained = 1, buffered = 2 };
// Where a toolbar sits: beside the title (unified), below it (expanded, preference).
enum class WindowToolbarStyle : std::int64_t { automatic = 0, expanded = 1, preference = 2, unified = 3, unifiedCompact = 4 };
enum class TitlebarSeparatorStyle : std::int64_t { automatic = 0, none = 1, line = 2, shadow = 3 };

namespace windownotification {
inline constexpr const char* didBecomeKey = "NSWindowDidBecomeKeyNotification";
inline constexpr const char* didResignKey = "NSWindowDidResignKeyNotification";
inline constexpr const char* didBecomeMain = "NSWindowDidBecomeMainNotification";
inline constexpr const char* didResignMain = "NSWindowDidResignMainNotification";
inline constexpr const char* willClose = "NSWindowWillCloseNotification";
inline constexpr const char* didChangeBackingProperties = "NSWindowDidChangeBackingPropertiesNotification";
inline constexpr const char* didChangeOcclusionState = "NSWindowDidChangeOcclusionStateNotification";
inline constexpr const char* didChangeScreen = "NSWindowDidChangeScreenNotification";
inline constexpr const char* didResize = "NSWindowDidResizeNotification";
inline constexpr const char* didMove = "NSWindowDidMoveNotification";
inline constexpr const char* willMiniaturize = "NSWindowWillMiniaturizeNotification";
inline constexpr const char* didMiniaturize = "NSWindowDidMiniaturizeNotification";
inline constexpr const char* didDeminiaturize = "NSWindowDidDeminiaturizeNotification";
} // namespace windownotification

namespace occlusionstate { inline constexpr std::uint64_t visible = 2; }

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    virtual bool windowShouldClose() { return true; }
    virtual void windowWillClose() {}
    virtual void windowDidBecomeKey() {}
    virtual void windowDidResignKey() {}
    virtual void windowDidChangeBackingProperties() {}
    // Actions the window's chain does not answer reach the delegate.
    virtual bool performAction(std::string_view selector) { (void)selector; return false; }
};

class Window : public Responder {
public:
    static constexpr cg::Float titleBarHeight = 28;
    static constexpr cg::Float titleBarAndToolbarHeight = 52;
    static constexpr cg::Float compactTitleBarAndToolbarHeight = 38;
    static constexpr cg::Float toolbarRowHeight = 38;
    // How far the shadow separator's shade reaches below the title area.
    static constexpr cg::Float titlebarShadowDepth = 4;

    template <class T = Window, class... A>
    static std::shared_ptr<T> make(A&&... args) {
        auto w = std::make_shared<T>(std::forward<A>(args)...);
        w->setUp();
        return w;
    }
    Window(cg::Rect contentRect, std::uint64_t styleMask, BackingStoreType backing = BackingStoreType::buffered,
           bool defer = false, std::shared_ptr<Screen> screen = nullptr);
    ~Window() override;
    // Makes the frame view and registers with the application (make does it; harmless twice).
    void setUp();

    // Geometry, in screen coordinates.
    // While the animator moves the frame, the frame shown at this moment of the clock.
    cg::Rect frame() const;
    virtual void setFrame(const cg::Rect& f, bool display, bool animate = false);
    void setFrame(const cg::Rect& f) { setFrame(f, true, false); }
    void setFrameOrigin(cg::Point p);
    void setFrameTopLeftPoint(cg::Point p);
    void setContentSize(cg::Size s);
    void center();
    cg::Rect frameRectForContentRect(const cg::Rect& content) const;
    cg::Rect contentRectForFrameRect(const cg::Rect& frame) const;
    cg::Size minSize() const { return minSize_; }
    void setMinSize(cg::Size s) { minSize_ = s; }
    cg::Size maxSize() const { return maxSize_; }
    void setMaxSize(cg::Size s) { maxSize_ = s; }
    cg::Point convertPointFromScreen(cg::Point p) const;
    cg::Point convertPointToScreen(cg::Point p) const;
    cg::Rect convertRectFromScreen(const cg::Rect& r) const;
    cg::Rect convertRectToScreen(const cg::Rect& r) const;
    cg::Point mouseLocationOutsideOfEventStream() const;

    // The screen it is on (most overlap; the one it was made for while off every screen).
    std::shared_ptr<Screen> screen() const;
    double backingScaleFactor() const;
    std::shared_ptr<const cg::ColorSpace> colorSpace() const;
    std::int64_t windowNumber() const { return number_; }

    // Views.
    std::shared_ptr<View> contentView() const { return contentView_; }
    void setContentView(std::shared_ptr<View> v);
    // The content view's superview, spanning the whole frame.
    std::shared_ptr<View> frameView() const { return frameView_; }

    // Style.
    std::uint64_t styleMask() const { return style_; }
    void setStyleMask(std::uint64_t m);
    bool hasToolbar() const { return toolbar_ != nullptr; }
    const std::shared_ptr<Toolbar>& toolbar() const { return toolbar_; }
    // An empty toolbar in the title area (it adds to its height unless full-size content).
    void setToolbar(std::shared_ptr<Toolbar> toolbar);
    // Unified (and automatic, which picks it here) merges the toolbar and the title bar into one
    // 52-point area, unified compact into 38, with the title and the buttons centred in it;
    // expanded and preference put a 38-point toolbar row under the 28-point title bar.
    WindowToolbarStyle toolbarStyle() const { return toolbarStyle_; }
    void setToolbarStyle(WindowToolbarStyle s);
    // Line draws a hairline under the title area and shadow a soft shade below it, under a
    // transparent title bar too; automatic is a line under an opaque title bar and nothing
    // under a transparent one; none draws nothing.
    TitlebarSeparatorStyle titlebarSeparatorStyle() const { return separatorStyle_; }
    void setTitlebarSeparatorStyle(TitlebarSeparatorStyle s);
    // The title area's height (title bar and toolbar), and the part the title and buttons sit in.
    cg::Float titlebarHeight() const;
    cg::Float titleRowHeight() const;
    cg::WindowLevel level() const { return level_; }
    void setLevel(cg::WindowLevel l);
    std::uint64_t collectionBehavior() const { return collection_; }
    void setCollectionBehavior(std::uint64_t b) { collection_ = b; }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool on) { opaque_ = on; }
    std::shared_ptr<Color> backgroundColor() const { return background_; }
    void setBackgroundColor(std::shared_ptr<Color> c);
    bool hasShadow() const { return shadow_; }
    void setHasShadow(bool on) { shadow_ = on; }
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double a);
    bool ignoresMouseEvents() const { return ignoresMouse_; }
    void setIgnoresMouseEvents(bool on) { ignoresMouse_ = on; }
    bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
    void setHidesOnDeactivate(bool on) { hidesOnDeactivate_ = on; }
    bool isReleasedWhenClosed() const { return releasedWhenClosed_; }
    void setReleasedWhenClosed(bool on) { releasedWhenClosed_ = on; }
    std::int64_t animationBehavior() const { return animationBehavior_; }
    void setAnimationBehavior(std::int64_t b) { animationBehavior_ = b; }
    bool isMovable() const { return movable_; }
    void setMovable(bool on) { movable_ = on; }
    bool isMovableByWindowBackground() const { return movableByBackground_; }
    void setMovableByWindowBackground(bool on) { movableByBackground_ = on; }
    bool isExcludedFromWindowsMenu() const { return excludedFromWindowsMenu_; }
    void setExcludedFromWindowsMenu(bool on) { excludedFromWindowsMenu_ = on; }
    // A window that cannot hide stays on screen when the application hides.
    bool canHide() const { return canHide_; }
    void setCanHide(bool on) { canHide_ = on; }
    // A window that is no accessibility element is skipped by readers: its content, if any,
    // stands directly under the application.
    bool isAccessibilityElement() const { return accessibilityElement_; }
    void setAccessibilityElement(bool on) { accessibilityElement_ = on; }
    // The content view, or its elements when it is none.
    std::vector<std::shared_ptr<objc::Object>> accessibilityChildren() const;
    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string i) { identifier_ = std::move(i); }
    bool titlebarAppearsTransparent() const { return titlebarTransparent_; }
    void setTitlebarAppearsTransparent(bool on);
    std::int64_t titleVisibility() const { return titleVisibility_; }
    void setTitleVisibility(std::int64_t v);
    std::int64_t tabbingMode() const { return tabbingMode_; }
    void setTabbingMode(std::int64_t m) { tabbingMode_ = m; }
    // Standard buttons by NSWindowButton raw value (close 0, miniaturize 1, zoom 2) hidden or not.
    // A titled window shows the three; one its style lacks (closable, miniaturizable,
    // resizable) is greyed and does nothing. Pressing the others performs their action.
    void setStandardButtonHidden(int button, bool hidden);
    bool isStandardButtonHidden(int button) const;
    static bool allowsAutomaticWindowTabbing();
    static void setAllowsAutomaticWindowTabbing(bool on);
    std::shared_ptr<const Appearance> appearance() const { return appearance_; }
    void setAppearance(std::shared_ptr<const Appearance> a);
    std::shared_ptr<const Appearance> effectiveAppearance() const;
    std::shared_ptr<DockTile> dockTile();

    std::shared_ptr<WindowDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<WindowDelegate>& d) { delegate_ = d; }

    // Ordering and status.
    void orderFront();
    void orderFrontRegardless();
    void orderBack();
    void orderOut();
    void makeKeyAndOrderFront();
    void makeKeyWindow();
    void makeMainWindow();
    bool isVisible() const { return visible_; }
    virtual bool isKeyWindow() const { return key_; }
    virtual bool isMainWindow() const { return main_; }
    // Titled windows can become key and main; borderless ones cannot (panels may differ).
    virtual bool canBecomeKeyWindow() const;
    virtual bool canBecomeMainWindow() const;
    // Panels that become key only when a view needs it (text fields) say so.
    virtual bool becomesKeyOnlyIfNeeded() const { return false; }
    // The private questions the system overrides in its windows: whether the window looks
    // active even without key focus, and whether its controls draw as active.
    virtual bool hasActiveAppearanceIgnoringKeyFocus() const { return isMainWindow() || isKeyWindow(); }
    virtual bool hasActiveControls() const { return isKeyWindow(); }
    virtual void becomeKeyWindow();
    virtual void resignKeyWindow();
    virtual void becomeMainWindow();
    virtual void resignMainWindow();
    virtual void close();
    // Closes when the delegate agrees and the window is closable; beeps otherwise.
    void performClose();
    // Minimising takes the window off screen (not visible, miniaturized) until deminiaturize
    // or an order front brings it back; performMiniaturize beeps for a style without it.
    void miniaturize();
    void deminiaturize();
    bool isMiniaturized() const { return miniaturized_; }
    void performMiniaturize();
    // Zooming fills the screen's visible frame (within the maximum size), and zooming again
    // goes back to the frame before; performZoom beeps for a window that cannot resize.
    void zoom();
    bool isZoomed() const;
    void performZoom();
    bool isClosed() const { return closed_; }
    std::uint64_t occlusionState() const { return visible_ && alpha_ > 0 ? occlusionstate::visible : 0; }
    // The private "_cornerRadius" key (26 by default; tests set other generations' value). A
    // titled window's frame view layer rounds its corners by it, so what lies outside is clear.
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r);

    // The animator proxy. setFrame moves the frame on the clock with the current animation
    // group's duration and timing: frame() follows it, each display frame sets the frame shown
    // through setFrame(_:display:) (so the views resize as it moves), the target lands at the
    // end, and the group's completion waits for it. A plain setFrame meanwhile stops it.
    struct Animator {
        Window& window;
        void setFrame(const cg::Rect& f, bool display = true) { window.animateFrame(f, display); }
        void setAlphaValue(double a) { window.setAlphaValue(a); }
    };
    Animator animator() { return Animator{*this}; }

    // Responders.
    std::shared_ptr<Responder> firstResponder() const;
    // NO only when the current first responder will not resign; a responder that refuses to
    // become first leaves the window first responder, and the answer is YES.
    bool makeFirstResponder(const std::shared_ptr<Responder>& r);
    std::shared_ptr<View> initialFirstResponder() const { return initialFirstResponder_.lock(); }
    void setInitialFirstResponder(const std::shared_ptr<View>& v) { initialFirstResponder_ = v; }
    // Tab / Shift-Tab through the key-view loop.
    void selectNextKeyView();
    void selectPreviousKeyView();
    // One step from `from` (a field editor's Tab starts from the field it edited, which has
    // just let the editor go).
    void selectKeyView(const std::shared_ptr<View>& from, bool back);

    // Events: mouse-downs to the deepest hit view (which keeps the drags and the up), keys to
    // the first responder, tracking areas updated from mouse positions.
    virtual void sendEvent(const Event& e);
    // Key equivalents through the views.
    bool performKeyEquivalent(const Event& e) override;
    // Escape runs cancelOperation: up the chain; other unhandled keys beep.
    void keyDown(const Event& e) override;
    bool performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) override;
    // The view that got the last mouse-down while the button is held.
    std::shared_ptr<View> mouseDownView() const { return mouseDownView_.lock(); }

    // Layout and display of the whole tree, as the end of a run-loop turn does.
    void layoutIfNeeded();
    void displayIfNeeded();
    void display();
    // The window as it looks now (frame view and content, after a layout and display pass),
    // composited by the layer renderer at the window's scale; and the same written as PNG.
    std::shared_ptr<cg::Context> snapshot();
    bool writeSnapshotPNG(const std::string& path);
    // Marks that the tree needs a pass and schedules one on the main queue.
    void scheduleUpdate();
    bool viewsNeedDisplay() const;

    void invalidateCursorRects(const std::shared_ptr<View>& view);
    int cursorRectInvalidations() const { return cursorInvalidations_; }

    // Called when the screen set or the window's place changes: updates the scale, tells the views.
    void screenMayHaveChanged();
    void effectiveAppearanceChanged();
    // Tracking areas of a view going away.
    void forgetTrackingAreas(const View& view);

protected:
    // For subclasses that answer as another platform class ("NSPanel").
    Window(std::string_view className, cg::Rect contentRect, std::uint64_t styleMask, BackingStoreType backing,
           bool defer, std::shared_ptr<Screen> screen);

private:
    void post(const char* name);
    void updateTracking(const Event& e);
    void applyFrame(const cg::Rect& f);
    void animateFrame(const cg::Rect& target, bool display);
    void stepFrameMotion(bool display);
    void stopFrameMotion();
    std::shared_ptr<Window> selfWindow();
    void layoutContentView();
    void shapeCorners();
    // The frame view and the title bar draw again.
    void redrawFrame();
    void orderIn(bool front);

    cg::Rect frame_;
    std::uint64_t style_;
    std::shared_ptr<Toolbar> toolbar_;
    std::shared_ptr<View> frameView_, contentView_;
    // Above the content view in the frame view: the title bar and its buttons.
    std::shared_ptr<View> titlebarView_;
    std::weak_ptr<Screen> screen_;
    std::uint32_t screenID_ = 0;
    double scale_ = 0;
    std::int64_t number_;
    cg::WindowLevel level_ = 0;
    std::uint64_t collection_ = 0;
    bool opaque_ = true, shadow_ = true, ignoresMouse_ = false, hidesOnDeactivate_ = false;
    bool releasedWhenClosed_ = true, movable_ = true, movableByBackground_ = false, excludedFromWindowsMenu_ = false;
    bool titlebarTransparent_ = false;
    std::int64_t titleVisibility_ = 0, tabbingMode_ = 0, animationBehavior_ = 0;
    double alpha_ = 1;
    std::shared_ptr<Color> background_;
    std::string title_, identifier_;
    cg::Size minSize_{0, 0}, maxSize_{1e9, 1e9};
    std::map<int, bool> hiddenButtons_;
    std::shared_ptr<const Appearance> appearance_;
    std::shared_ptr<DockTile> dockTile_;
    std::weak_ptr<WindowDelegate> delegate_;
    bool visible_ = false, key_ = false, main_ = false, closed_ = false, setUp_ = false, miniaturized_ = false;
    std::optional<cg::Rect> unzoomedFrame_;
    std::weak_ptr<Responder> firstResponder_;
    bool firstResponderIsWindow_ = true;
    std::uint64_t responderGeneration_ = 0;
    std::weak_ptr<View> initialFirstResponder_;
    std::weak_ptr<View> mouseDownView_;
    std::set<const TrackingArea*> inside_;
    std::vector<std::weak_ptr<TrackingArea>> insideAreas_;
    bool updateScheduled_ = false;
    // The animator's frame motion: a "bounds" animation on a layer of its own (so it keeps
    // the clock, the transaction's completion blocks and pausing), stepped by a display link.
    std::shared_ptr<ca::Layer> frameMotion_;
    std::shared_ptr<ca::DisplayLink> frameLink_;
    std::uint64_t frameMotionGeneration_ = 0;
    bool frameMoving_ = false, steppingFrame_ = false;
    int cursorInvalidations_ = 0;
    double cornerRadius_ = 26;
    bool draggingWindow_ = false;
    cg::Point dragStart_, dragOrigin_;
    std::weak_ptr<Application> app_;
    WindowToolbarStyle toolbarStyle_ = WindowToolbarStyle::automatic;
    TitlebarSeparatorStyle separatorStyle_ = TitlebarSeparatorStyle::automatic;
    bool canHide_ = true, accessibilityElement_ = true;
};

} // namespace ns
