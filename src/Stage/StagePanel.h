#pragma once
// The launcher's one full-screen, non-activating key panel. Everything the open launcher shows
// lives in `stage`; `overlay` above it takes transient drawings. The panel decides nothing
// about apps or pages: it turns raw events into calls of the closures the launcher sets, in a
// fixed order of precedence, and routes the standard editing key equivalents to text fields.
//
// Renames: `place(on:)` is place; `needsKeyPanel(_:)` is needsKeyPanel. Main thread only.

#include "Stage/CarryPanel.h"
#include "Stage/KeyCommand.h"

#include "AppKit/Panel.h"
#include "AppKit/Screen.h"

#include <functional>
#include <memory>

namespace corvane {

class StagePanel final : public ns::Panel {
public:
    static std::shared_ptr<StagePanel> make();

    // The Dock's level minus one (the panel's own) and plus one (for the launcher to use).
    static int belowDockLevel();
    static int aboveDockLevel();

    const std::shared_ptr<ns::View>& stage() const { return stage_; }
    const std::shared_ptr<ns::View>& overlay() const { return overlay_; }
    const std::shared_ptr<CarryPanel>& carried() const { return carried_; }
    const std::shared_ptr<ns::View>& resting() const { return resting_; }

    bool takesKeyboard = false;  // the answer of canBecomeKeyWindow
    bool takesInput = true;      // false drops input events (activity is still reported)

    std::function<void()> onTypedWithoutCaret;
    std::function<void()> onEscape;
    std::function<void()> onFind;
    std::function<bool()> onAccessibilityCancel;
    std::function<void()> onSettings;
    std::function<void()> onQuit;
    std::function<bool(bool redo)> onUndo;
    std::function<bool(const ns::Event&)> onPress;
    std::function<void()> onFieldPress;
    std::function<void(const ns::Event&)> onScroll;
    std::function<void(int step)> onPageKey;
    std::function<bool(KeyCommand, double timestamp)> onKeyCommand;
    std::function<void()> onInput;

    bool canBecomeKeyWindow() const override { return takesKeyboard; }
    bool canBecomeMainWindow() const override { return false; }
    // Always key and main to its controls, so they keep their active look while another
    // application is active.
    bool isKeyWindow() const override { return true; }
    bool isMainWindow() const override { return true; }
    bool hasActiveAppearanceIgnoringKeyFocus() const override { return true; }
    bool hasActiveControls() const override { return true; }

    void sendEvent(const ns::Event& event) override;
    bool performKeyEquivalent(const ns::Event& event) override;
    // A key that reaches the panel unhandled is dropped without a beep.
    void keyDown(const ns::Event&) override {}

    // The screen's frame for the panel and its carry panel, where it differs.
    void place(const ns::Screen& screen);
    // Whether the view or one of its superviews needs the panel to become key (text fields do).
    static bool needsKeyPanel(const std::shared_ptr<ns::View>& view);

    StagePanel();

private:
    void buildViews();
    // Whether the first responder is a text view or field, or an input method is composing in it.
    bool textHasFocus() const;
    bool composing() const;
    // True when the key-down was used up.
    bool routeKeyDown(const ns::Event& event);

    std::shared_ptr<ns::View> stage_;
    std::shared_ptr<ns::View> overlay_;
    std::shared_ptr<CarryPanel> carried_;
    std::shared_ptr<ns::View> resting_;
    bool pressTaken_ = false;
};

} // namespace corvane
