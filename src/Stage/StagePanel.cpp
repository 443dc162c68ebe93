/*
 * Builds the launcher's transparent panel and sorts its events. The stage and the overlay fill the
 * content view, and place fits them to a screen by resizing the panel. Events enter through
 * sendEvent, which reports activity, applies the input gate, offers the event to the matching
 * closure and hands what is left to ns::Panel. Key equivalents take a second path through
 * performKeyEquivalent, so a command answered there must not be answered again in routeKeyDown.
 * Both paths ask textHasFocus and composing first, so that a focused text field keeps its own
 * keys.
 */
#include "Stage/StagePanel.h"

#include "Stage/OverlayView.h"
#include "Stage/RestingResponder.h"

#include "Platform/OneSpace.h"

#include "AppKit/Color.h"
#include "AppKit/Displays.h"
#include "AppKit/Event.h"
#include "AppKit/View.h"
#include "Dispatch/MainLoop.h"
#include "Foundation/Strings.h"

#include <string>

namespace corvane {

namespace {

// Only a starting size: place later gives the panel the screen's frame, and the autoresizing masks
// stretch the stage and the overlay with it.
constexpr cg::Rect small{0, 0, 10, 10};
namespace mf = ns::modifierflag;

// The stage's content host: flipped, never focused, and the launcher's one accessibility group.
class StageView final : public ns::View {
public:
    explicit StageView(cg::Rect frame) : ns::View(frame) {
        setAccessibilityElement(true);
        setAccessibilityRole("AXGroup");
        setAccessibilityTitle("Corvane");
    }
    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return false; }
    bool accessibilityPerformCancel() override {
        // The cast yields null while the view is in no window or in one of another type; the
        // cancel is then reported as not handled.
        auto panel = std::dynamic_pointer_cast<StagePanel>(window());
        if (panel && panel->onAccessibilityCancel) return panel->onAccessibilityCancel();
        return false;
    }
};

// Pointer movement counts as activity, while button releases, drags and key-ups do not.
bool isActivity(ns::EventType type) {
    using T = ns::EventType;
    switch (type) {
    case T::leftMouseDown: case T::rightMouseDown: case T::otherMouseDown: case T::mouseMoved:
    case T::mouseEntered: case T::mouseExited: case T::keyDown: case T::scrollWheel: case T::magnify:
    case T::swipe:
        return true;
    default:
        return false;
    }
}

// What the input gate drops: presses, keys and gestures; ups, drags and moves still pass, so a
// press begun before the gate closed still ends.
bool isGated(ns::EventType type) {
    using T = ns::EventType;
    switch (type) {
    // Key-ups are dropped together with key-downs; the releases that pass are those of the mouse
    // buttons.
    case T::leftMouseDown: case T::rightMouseDown: case T::otherMouseDown: case T::keyDown: case T::keyUp:
    case T::scrollWheel: case T::magnify: case T::swipe:
        return true;
    default:
        return false;
    }
}

// Unicode Cc and Cf.
bool isControlOrFormat(char32_t c) {
    // The C0 controls, then DELETE with the C1 range, so Tab (0x09) and Return (0x0d) are not
    // text.
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
    if (c == 0xad || (c >= 0x600 && c <= 0x605) || c == 0x61c || c == 0x6dd || c == 0x70f || c == 0x890 ||
        c == 0x891 || c == 0x8e2 || c == 0x180e || (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) ||
        (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206f) || c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb) ||
        c == 0x110bd || c == 0x110cd || (c >= 0x13430 && c <= 0x1343f) || (c >= 0x1bca0 && c <= 0x1bca3) ||
        (c >= 0x1d173 && c <= 0x1d17a) || c == 0xe0001 || (c >= 0xe0020 && c <= 0xe007f))
        return true;
    return false;
}

// Printable text: no control or format characters and nothing from the function-key range
// (arrows, F-keys, Home, End...), which AppKit reports as characters U+F700...U+F8FF.
bool isPrintable(const std::string& characters) {
    // Some key presses carry no characters, a dead key for one, and so type nothing yet.
    if (characters.empty()) return false;
    const std::u16string units = ns::utf8ToUTF16(characters);
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // Joins a surrogate pair before the range checks, since some format characters lie above
        // U+FFFF. For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. A lone surrogate
        // is checked as it stands.
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < units.size() && units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff) {
            c = 0x10000 + ((c - 0xd800) << 10) + (units[i + 1] - 0xdc00);
            ++i;
        }
        if (isControlOrFormat(c) || (c >= 0xf700 && c <= 0xf8ff)) return false;
    }
    return true;
}

} // namespace

int StagePanel::belowDockLevel() {
    // The window server's level is asked for once, on the first call, and kept for the life of the
    // process.
    static const int level = cg::windowLevelForKey(cg::WindowLevelKey::dock) - 1;
    return level;
}

int StagePanel::aboveDockLevel() {
    static const int level = cg::windowLevelForKey(cg::WindowLevelKey::dock) + 1;
    return level;
}

StagePanel::StagePanel() : ns::Panel(small, ns::windowstyle::nonactivatingPanel, ns::BackingStoreType::buffered, false) {
    setCollectionBehavior(OneSpace::behaviour);
    // Both this and the clear colour are needed for what lies behind the panel to show through.
    setOpaque(false);
    setBackgroundColor(ns::Color::srgb(0, 0, 0, 0));
    setHasShadow(false);
    setMovable(false);
    // A non-activating panel is used while another application is active, so it must not hide for
    // that reason.
    setHidesOnDeactivate(false);
    setAnimationBehavior(2);  // NSWindowAnimationBehaviorNone
    setExcludedFromWindowsMenu(true);
    setFloatingPanel(true);
    // Must follow setFloatingPanel, which sets a window level of its own.
    setLevel(belowDockLevel());
}

std::shared_ptr<StagePanel> StagePanel::make() {
    dispatch::assertMain();
    auto panel = ns::Window::make<StagePanel>();
    // The shared pointers own the panel, so closing it must not release it.
    panel->setReleasedWhenClosed(false);
    panel->buildViews();
    return panel;
}

void StagePanel::buildViews() {
    carried_ = CarryPanel::make();
    auto content = std::make_shared<ns::View>(small);
    content->setWantsLayer(true);
    setContentView(content);
    stage_ = std::make_shared<StageView>(small);
    overlay_ = std::make_shared<OverlayView>(small);
    // The order matters: later subviews lie above earlier ones, which puts the overlay over the
    // stage.
    for (const auto& view : {stage_, overlay_}) {
        view->setWantsLayer(true);
        view->setAutoresizingMask(ns::autoresizing::widthSizable | ns::autoresizing::heightSizable);
        view->setFrame(content->bounds());
        // Lets layers draw past the view's edges instead of being cut off there.
        view->layer()->setMasksToBounds(false);
        content->addSubview(view);
    }
    resting_ = std::make_shared<RestingResponder>();
    content->addSubview(resting_);
    setInitialFirstResponder(resting_);
    // The initial first responder takes effect when the window is first shown; this call gives the
    // resting view the focus at once.
    makeFirstResponder(resting_);
}

void StagePanel::place(const ns::Screen& screen) {
    const cg::Rect f = screen.frame();
    // An unchanged frame is skipped, which spares a needless resize and layout.
    if (frame() != f) setFrame(f, false);
    if (carried_ && carried_->frame() != f) carried_->setFrame(f, false);
}

bool StagePanel::needsKeyPanel(const std::shared_ptr<ns::View>& view) {
    // A hit test may return a view nested inside the one that needs the keyboard, hence the climb.
    // A null view gives false.
    for (auto v = view; v; v = v->superview())
        if (v->needsPanelToBecomeKey()) return true;
    return false;
}

bool StagePanel::textHasFocus() const {
    auto responder = firstResponder();
    // While a text field is being edited, AppKit makes its field editor, an NSTextView, the first
    // responder, so both classes are checked.
    return responder && (responder->isKindOf("NSTextView") || responder->isKindOf("NSTextField"));
}

bool StagePanel::composing() const {
    auto responder = firstResponder();
    // Only text input clients know this selector, so it is asked for before it is sent.
    if (!responder || !responder->responds("hasMarkedText")) return false;
    const auto marked = responder->perform("hasMarkedText").number();
    return marked && *marked != 0;
}

void StagePanel::sendEvent(const ns::Event& event) {
    using T = ns::EventType;
    const T type = event.type();
    // Comes before the gate, so activity is reported even for an event that is then dropped.
    if (isActivity(type) && onInput) onInput();
    if (!takesInput && isGated(type)) return;

    switch (type) {
    case T::leftMouseDown:
    case T::leftMouseUp:
    case T::leftMouseDragged: {
        // onPress is asked once, on the press. Its answer also decides the drags and the release
        // that follow, so views never get the tail of a press they did not see begin.
        if (type == T::leftMouseDown) pressTaken_ = onPress ? onPress(event) : false;
        const bool taken = pressTaken_;
        // Cleared only after the answer was copied, so the release itself still follows it.
        if (type == T::leftMouseUp) pressTaken_ = false;
        if (taken) return;
        if (type == T::leftMouseDown && onFieldPress) {
            if (auto content = contentView()) {
                // hitTest expects a point in the superview's coordinates; converting from a null
                // view means from window coordinates.
                const auto parent = content->superview();
                const cg::Point at = parent ? parent->convertFrom(event.locationInWindow(), nullptr)
                                            : event.locationInWindow();
                // Runs before the event is passed on, so the closure can prepare the panel for the
                // keyboard before the field sees the click.
                if (needsKeyPanel(content->hitTest(at))) onFieldPress();
            }
        }
        break;
    }
    case T::keyDown:
        if (routeKeyDown(event)) return;
        break;
    case T::scrollWheel:
        if (onScroll) {
            onScroll(event);
            return;
        }
        break;
    case T::swipe:
        // A positive deltaX steps one page back (-1) and a negative one forward (1). A purely
        // vertical swipe goes on to ns::Panel.
        if (onPageKey && event.deltaX() != 0) {
            onPageKey(event.deltaX() > 0 ? -1 : 1);
            return;
        }
        break;
    default:
        break;
    }
    ns::Panel::sendEvent(event);
}

bool StagePanel::routeKeyDown(const ns::Event& event) {
    if (event.keyCode() == 53) {  // Escape: held, it still closes only once
        // A repeat, or a missing closure, still uses the key up, so Escape goes no further than
        // here.
        if (!event.isARepeat() && onEscape) onEscape();
        return true;
    }
    // While an input method is composing, keys such as Return and the arrows belong to it and not
    // to the launcher.
    if (onKeyCommand && !composing()) {
        // Paging and opening come as key equivalents; answering them here too would double them.
        const auto command = keyCommand(event);
        if (command && *command != KeyCommand::previousPage && *command != KeyCommand::nextPage &&
            *command != KeyCommand::open && onKeyCommand(*command, event.timestamp()))
            return true;
    }
    // Shift is left out on purpose: a capital letter is still typing.
    const bool chord = event.modifierFlags() & (mf::control | mf::option | mf::command);
    // Called before the key is passed on, so a closure that focuses the search field lets this
    // very key reach it.
    if (!textHasFocus() && !chord && isPrintable(event.characters()) && onTypedWithoutCaret) onTypedWithoutCaret();
    return false;
}

// Tries the launcher's own ⌘ commands first, then arrows and undo outside text, then the editing
// commands inside text. A closure that returns false lets the event go on to the later steps and
// finally to ns::Panel.
bool StagePanel::performKeyEquivalent(const ns::Event& event) {
    constexpr std::uint64_t all =
        mf::capsLock | mf::shift | mf::control | mf::option | mf::command | mf::numericPad | mf::help | mf::function;
    // Drops the device-dependent bits, without which the exact comparisons below could fail.
    const std::uint64_t flags = event.modifierFlags() & all;
    // Shift is not among the ignored modifiers, so ⇧⌘Z arrives as "Z" and needs lowercasing to
    // match "z".
    const std::string c = ns::lowercased(event.charactersIgnoringModifiers());
    const double time = event.timestamp();

    if (flags == mf::command) {
        if (c == "f" && onFind) {
            onFind();
            return true;
        }
        if (c == "," && onSettings) {
            onSettings();
            return true;
        }
        if (c == "q" && onQuit) {
            // Holding ⌘Q quits once; the repeats are used up silently.
            if (!event.isARepeat()) onQuit();
            return true;
        }
        if (c == "r" && !composing() && onKeyCommand && onKeyCommand(KeyCommand::reveal, time)) return true;
    }

    const bool text = textHasFocus();
    // Arrow keys carry the numeric-pad and function flags; those do not count against ⌘.
    const bool plainCommand =
        (flags & mf::command) && !(flags & (mf::capsLock | mf::shift | mf::control | mf::option | mf::help));
    // In a text field, ⌘ with an arrow moves the caret, so it is left alone there.
    if (plainCommand && !text) {
        const auto code = event.keyCode();
        if (code == 125) {
            const auto command = keyCommand(event);
            if (command && onKeyCommand && onKeyCommand(*command, time)) return true;
        } else if (code == 123 || code == 124) {
            const auto command = keyCommand(event);
            if (command && onKeyCommand && onKeyCommand(*command, time)) return true;
            // Paging is the fallback when there is no key command or it was refused: code 124
            // steps 1, code 123 steps -1.
            if (onPageKey) {
                onPageKey(code == 124 ? 1 : -1);
                return true;
            }
        }
    }

    const bool commandOrShifted = flags == mf::command || flags == (mf::command | mf::shift);
    // Inside text this is skipped, and ⌘Z reaches the field as undo: below.
    if (!text && c == "z" && commandOrShifted && onUndo && onUndo((flags & mf::shift) != 0)) return true;

    if (text && commandOrShifted) {
        // The prefix lets one chain tell ⌘Z from ⇧⌘Z; a pair such as "⇧c" matches nothing and
        // falls through.
        const std::string key = flags == (mf::command | mf::shift) ? "⇧" + c : c;
        const char* selector = key == "a"   ? "selectAll:"
                               : key == "c" ? "copy:"
                               : key == "v" ? "paste:"
                               : key == "x" ? "cut:"
                               : key == "z" ? "undo:"
                               : key == "⇧z" ? "redo:"
                                             : nullptr;
        // Sends the action straight to the first responder, as an Edit menu item otherwise would,
        // with the panel as its sender.
        if (selector)
            if (auto responder = firstResponder();
                responder && responder->tryToPerform(selector, std::static_pointer_cast<objc::Object>(shared_from_this())))
                return true;
    }
    return ns::Panel::performKeyEquivalent(event);
}

} // namespace corvane
