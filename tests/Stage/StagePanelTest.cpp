/*
 * Sends made-up key, mouse, swipe and scroll events through the shared application into a
 * StagePanel and checks who gets them. The panel's closures and the views inside it write to one
 * log, so the log shows both who handled an event and in what order. The panel tells text views by
 * their Objective-C class, so those classes have to be registered before a Field is made. A last
 * test covers the floor panel and the carry panel without a stage panel.
 */
#include "Stage/StagePanel.h"
#include "Stage/StageFloorPanel.h"

#include "AppKit/AppKit.h"
#include "ObjC/Runtime.h"
#include "QuartzCore/Layer.h"
#include "macos/AppKit/AppKitFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using corvane::KeyCommand;
using corvane::StagePanel;
namespace mf = ns::modifierflag;
using T = ns::EventType;

const std::string rightArrow = "\xEF\x9C\x83";  // U+F703
const std::string f5 = "\xEF\x9C\x88";          // U+F708
// macOS sets both flags on an arrow key even when no modifier is held, so a plain arrow never
// arrives with flags of 0.
constexpr std::uint64_t arrowFlags = mf::numericPad | mf::function;

// Text classes as the panel recognises them; the stand-in has no text system of its own.
void registerTextClasses() {
    // Registered classes last as long as the process, so each one is looked up first and later
    // set-ups do not register it again.
    if (!objc::lookUpClass("NSTextField")) objc::registerClass("NSTextField", "NSView");
    if (!objc::lookUpClass("NSTextView")) objc::registerClass("NSTextView", "NSView");
}

// A search field (or, as "CorvaneTestFieldEditor", its field editor, which may hold marked
// text from an input method) that logs keys and editing actions.
class Field final : public ns::View {
public:
    // The class name decides what the panel takes this view for; the C++ type stays the same.
    Field(std::string className, std::shared_ptr<appkittest::Log> log)
        : ns::View({20, 20, 100, 20}, className), log(std::move(log)) {}
    bool acceptsFirstResponder() const override { return true; }
    bool needsPanelToBecomeKey() const override { return true; }
    void keyDown(const ns::Event& e) override { log->push_back("field.key " + e.characters()); }
    // The log notes when the sender is the panel, which tells an action sent by the panel's key
    // table from one that came another way. Other selectors keep the normal handling.
    bool performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) override {
        if (selector == "selectAll:" || selector == "redo:" || selector == "undo:" || selector == "copy:") {
            log->push_back("field." + std::string(selector) + (std::dynamic_pointer_cast<StagePanel>(sender) ? " from panel" : ""));
            return true;
        }
        return ns::View::performAction(selector, sender);
    }
    // Read by the hasMarkedText method added below, so a test can switch an input method's
    // composition on and off.
    bool marked = false;
    std::shared_ptr<appkittest::Log> log;
};

void registerFieldEditor() {
    // Has to come first: NSTextView is the superclass named below.
    registerTextClasses();
    if (objc::lookUpClass("CorvaneTestFieldEditor")) return;
    auto cls = objc::registerClass("CorvaneTestFieldEditor", "NSTextView");
    // The encoding describes a method that takes no arguments and returns a BOOL. The cast to
    // Field throws for any other object, so only a Field may carry this class name.
    cls->addMethod("hasMarkedText", "c@:", [](objc::Object& self, std::vector<ns::Any>&) -> ns::Any {
        return ns::Any(dynamic_cast<Field&>(self).marked);
    });
}

// Gives each test a panel that covers the main screen and is key, with closures that log. A test
// replaces the closures it wants to watch.
struct StagePanels : appkittest::AppKitTest {
    void SetUp() override {
        appkittest::AppKitTest::SetUp();
        // The classes must exist before a test builds its first Field.
        registerFieldEditor();
        panel = StagePanel::make();
        panel->place(*ns::Screen::main());
        panel->takesKeyboard = true;
        panel->makeKeyAndOrderFront();
        panel->onEscape = [this] { log->push_back("escape"); };
        panel->onInput = [this] { ++inputs; };
        panel->onTypedWithoutCaret = [this] { log->push_back("typed"); };
        // Logs before it answers, so a command that is refused through commandsTaken still shows
        // up in the log.
        panel->onKeyCommand = [this](KeyCommand c, double) {
            log->push_back("command " + std::string(corvane::rawValue(c)));
            return commandsTaken;
        };
    }
    void TearDown() override {
        panel->orderOut();
        // The carry panel is a window of its own, so it is ordered out separately.
        panel->carried()->orderOut();
        appkittest::AppKitTest::TearDown();
    }

    // Goes through the application, so key equivalents and the panel's own event handling take
    // part as they would for a real event.
    void send(const std::shared_ptr<ns::Event>& e) { ns::Application::shared()->sendEvent(e); }
    void key(const std::string& chars, std::uint16_t code, std::uint64_t flags = 0, bool repeat = false,
             std::optional<std::string> ignoring = std::nullopt) {
        // Event::key takes the text without modifiers before the repeat flag, the reverse of the
        // order used here.
        send(ns::Event::key(T::keyDown, chars, code, panel, flags, std::move(ignoring), repeat));
    }
    // Puts a new field into the stage and gives it the focus. The class name chooses between a
    // plain text field and the editor that can hold marked text.
    std::shared_ptr<Field> focus(const char* className) {
        auto field = std::make_shared<Field>(className, log);
        panel->stage()->addSubview(field);
        EXPECT_TRUE(panel->makeFirstResponder(field));
        return field;
    }
    std::shared_ptr<ns::Event> mouse(T type, cg::Point at) { return ns::Event::mouse(type, at, panel); }
    // A point inside the stage's top-left 200-point square, in window coordinates.
    std::shared_ptr<ns::Event> mouse(T type) {
        // Converting to a null view gives window coordinates, which mouse events use.
        return mouse(type, panel->stage()->convertTo(cg::Point{50, 50}, nullptr));
    }

    std::shared_ptr<StagePanel> panel;
    int inputs = 0;
    bool commandsTaken = true;
};

TEST_F(StagePanels, IsSetUpAsAFullScreenNonActivatingPanelBelowTheDock) {
    // One level under the Dock keeps the Dock visible over the stage.
    EXPECT_EQ(panel->level(), cg::windowLevelForKey(cg::WindowLevelKey::dock) - 1);
    EXPECT_EQ(StagePanel::aboveDockLevel(), cg::windowLevelForKey(cg::WindowLevelKey::dock) + 1);
    EXPECT_EQ(panel->styleMask(), ns::windowstyle::nonactivatingPanel);
    EXPECT_EQ(panel->frame(), ns::Screen::main()->frame());
    EXPECT_EQ(panel->carried()->frame(), ns::Screen::main()->frame());
    EXPECT_EQ(panel->stage()->frame(), panel->contentView()->bounds());
    EXPECT_EQ(panel->overlay()->frame(), panel->contentView()->bounds());
    EXPECT_EQ(panel->firstResponder(), panel->resting());
    EXPECT_FALSE(panel->canBecomeMainWindow());
    EXPECT_TRUE(panel->hasActiveControls());
    // Nothing but real content takes the mouse: the overlay and the resting responder are
    // transparent to it.
    EXPECT_EQ(panel->overlay()->hitTest({5, 5}), nullptr);
    EXPECT_EQ(panel->resting()->hitTest({0, 0}), nullptr);
    EXPECT_FALSE(panel->resting()->canBecomeKeyView());

    bool cancelled = false;
    // Without a closure the cancel is refused; with one, the closure's own answer is returned.
    EXPECT_FALSE(panel->stage()->accessibilityPerformCancel());
    panel->onAccessibilityCancel = [&] { return cancelled = true; };
    EXPECT_TRUE(panel->stage()->accessibilityPerformCancel());
    EXPECT_EQ(panel->stage()->accessibilityTitle(), "Corvane");
    EXPECT_EQ(panel->stage()->accessibilityRole(), "AXGroup");
}

TEST_F(StagePanels, AHeldEscapeCallsOnEscapeOnce) {
    key("\x1b", 53);
    key("\x1b", 53, 0, true);
    key("\x1b", 53, 0, true);
    EXPECT_EQ(*log, (appkittest::Log{"escape"}));
    // Repeats do not call onEscape again, but each still counts as input.
    EXPECT_EQ(inputs, 3);
}

TEST_F(StagePanels, WithInputClosedEventsOnlyReportActivityButAPressStillEnds) {
    auto target = std::make_shared<appkittest::RecordingView>("stage", cg::Rect{0, 0, 200, 200}, log);
    panel->stage()->addSubview(target);
    int presses = 0;
    // Returning false leaves the press to the views, so the target sees it.
    panel->onPress = [&](const ns::Event&) { ++presses; return false; };
    send(mouse(T::leftMouseDown));
    // Closed while the button is down: the drag and the release that follow belong to a press
    // already delivered and still reach the target.
    panel->takesInput = false;
    key("a", 0);
    key("\x1b", 53);
    send(mouse(T::leftMouseDragged));
    send(mouse(T::leftMouseUp));
    send(mouse(T::leftMouseDown));
    // The second press comes after input was closed and is not even offered to onPress.
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(*log, (appkittest::Log{"stage.down", "stage.dragged", "stage.up"}));
    // The drag and the release are not counted as activity.
    EXPECT_EQ(inputs, 4);  // two presses and two keys
}

TEST_F(StagePanels, APressTakenByOnPressSwallowsItsDragsAndItsUp) {
    auto target = std::make_shared<appkittest::RecordingView>("stage", cg::Rect{0, 0, 200, 200}, log);
    panel->stage()->addSubview(target);
    bool take = true;
    // Captures the flag by reference, so the same closure can take the first press and pass the
    // second.
    panel->onPress = [&](const ns::Event&) { return take; };
    send(mouse(T::leftMouseDown));
    send(mouse(T::leftMouseDragged));
    send(mouse(T::leftMouseUp));
    EXPECT_TRUE(log->empty());
    take = false;
    send(mouse(T::leftMouseDown));
    send(mouse(T::leftMouseUp));
    // The swallowing ends with the release, so the next press is judged afresh.
    EXPECT_EQ(*log, (appkittest::Log{"stage.down", "stage.up"}));
}

TEST_F(StagePanels, APressOnAFieldAsksForTheKeyPanel) {
    int fieldPresses = 0;
    panel->onFieldPress = [&] { ++fieldPresses; };
    auto field = std::make_shared<Field>("NSTextField", log);
    // Only added, not focused: the press alone has to trigger the report.
    panel->stage()->addSubview(field);
    // The stage is flipped: the field sits 20 points below its top.
    const cg::Point onField = panel->stage()->convertTo(cg::Point{30, 30}, nullptr);
    send(mouse(T::leftMouseDown, onField));
    send(mouse(T::leftMouseUp, onField));
    // A press away from the field, which must not be counted.
    send(mouse(T::leftMouseDown, {600, 600}));
    EXPECT_EQ(fieldPresses, 1);
}

TEST_F(StagePanels, PrintableTextWithoutACaretIsReportedBeforeItIsDelivered) {
    // A key and whether it should count as typed text, with the label printed on failure.
    struct Case {
        const char* what;
        std::string chars;
        std::uint16_t code;
        std::uint64_t flags;
        bool typed;
    };
    // Printable text alone is not enough: Option gives å here and is still not counted. The arrow
    // and F5 do carry characters, but from the private range used for function keys, and the
    // joiner is invisible.
    const std::vector<Case> cases = {
        {"a", "a", 0, 0, true},
        {"é", "\xC3\xA9", 14, 0, true},
        {"⌥a", "\xC3\xA5", 0, mf::option, false},
        {"⌃a", "\x01", 0, mf::control, false},
        {"an arrow", rightArrow, 124, arrowFlags, false},
        {"F5", f5, 96, mf::function, false},
        {"tab", "\t", 48, 0, false},
        {"a zero-width joiner", "\xE2\x80\x8D", 0, 0, false},
        {"nothing", "", 0, 0, false},
    };
    // Otherwise keys such as the arrow could log a command and blur what is at the front of the
    // log.
    panel->onKeyCommand = nullptr;
    for (const auto& c : cases) {
        log->clear();
        key(c.chars, c.code, c.flags);
        EXPECT_EQ(!log->empty() && log->front() == "typed", c.typed) << c.what;
    }
}

TEST_F(StagePanels, TypingThatMovesFocusToTheFieldLetsTheSameKeyReachIt) {
    auto field = std::make_shared<Field>("NSTextField", log);
    panel->stage()->addSubview(field);
    // Moves the focus while the key is still on its way. The key is delivered to whoever has the
    // focus after this closure, so "a" is not lost.
    panel->onTypedWithoutCaret = [&] {
        log->push_back("typed");
        panel->makeFirstResponder(field);
    };
    key("a", 0);
    key("b", 11);  // the field has focus now: no second report
    EXPECT_EQ(*log, (appkittest::Log{"typed", "field.key a", "field.key b"}));
}

TEST_F(StagePanels, MarkedTextKeepsArrowsAndReturnForTheInputMethod) {
    // Only this class answers hasMarkedText, so a plain text field could not show the difference.
    auto editor = focus("CorvaneTestFieldEditor");
    editor->marked = true;
    key(rightArrow, 124, arrowFlags);
    key("\r", 36);
    // During composition the keys go straight to the editor and no command is offered.
    EXPECT_EQ(*log, (appkittest::Log{"field.key " + rightArrow, "field.key \r"}));
    log->clear();
    editor->marked = false;
    key(rightArrow, 124, arrowFlags);
    key("\r", 36);
    // With nothing marked the same keys become commands although the field still has the focus.
    // They are taken, so the field does not see them.
    EXPECT_EQ(*log, (appkittest::Log{"command right", "command activate"}));
}

TEST_F(StagePanels, PagingKeysComeThroughKeyEquivalentsAndFallBackToOnPageKey) {
    std::vector<int> pages;
    panel->onPageKey = [&](int step) { pages.push_back(step); };
    // Refused commands are what bring onPageKey into play.
    commandsTaken = false;
    key(rightArrow, 124, mf::command | arrowFlags);
    // The left arrow, U+F702.
    key("\xEF\x9C\x82", 123, mf::command | arrowFlags);
    EXPECT_EQ(pages, (std::vector<int>{1, -1}));
    // Each was offered as a command once, not again as a plain key.
    EXPECT_EQ(*log, (appkittest::Log{"command nextPage", "command previousPage"}));

    // With the search field focused the same keys go to the field.
    log->clear();
    focus("NSTextField");
    key(rightArrow, 124, mf::command | arrowFlags);
    EXPECT_EQ(pages.size(), 2u);
    // With text focused the key is not offered as a command at all, and the page stays.
    EXPECT_EQ(*log, (appkittest::Log{"field.key " + rightArrow}));
}

TEST_F(StagePanels, SwipesPageAndScrollsGoToOnScroll) {
    std::vector<int> pages;
    int scrolls = 0;
    panel->onPageKey = [&](int step) { pages.push_back(step); };
    panel->onScroll = [&](const ns::Event&) { ++scrolls; };
    auto swipe = [&](double dx) {
        ns::Event::Fields f;
        f.type = T::swipe;
        f.window = panel;
        f.deltaX = dx;
        send(ns::Event::make(f));
    };
    swipe(1);
    swipe(-1);
    // No horizontal movement means no page change.
    swipe(0);
    ns::Event::Fields scroll;
    scroll.type = T::scrollWheel;
    scroll.window = panel;
    send(ns::Event::make(scroll));
    // The sign is turned round: a positive deltaX goes back a page and a negative one forward.
    EXPECT_EQ(pages, (std::vector<int>{-1, 1}));
    EXPECT_EQ(scrolls, 1);
}

TEST_F(StagePanels, UndoIsTheLaunchersOutsideTextAndTheFieldsInsideIt) {
    std::vector<bool> undos;
    // The argument is true for redo and false for undo.
    panel->onUndo = [&](bool redo) { undos.push_back(redo); return true; };
    key("z", 6, mf::command);
    // Shift stays in the text without modifiers, so redo is looked up by a capital Z.
    key("Z", 6, mf::command | mf::shift, false, "Z");
    EXPECT_EQ(undos, (std::vector<bool>{false, true}));

    focus("NSTextField");
    key("Z", 6, mf::command | mf::shift, false, "Z");
    key("a", 0, mf::command);
    key("c", 8, mf::command | mf::shift);  // ⇧c is not in the table
    // Neither key nor action in the field reached onUndo, so the count is still two.
    EXPECT_EQ(undos.size(), 2u);
    // What the table lacks is an ordinary key for the field.
    EXPECT_EQ(*log, (appkittest::Log{"field.redo: from panel", "field.selectAll: from panel", "field.key c"}));
}

TEST_F(StagePanels, CommandKeysCallTheirClosuresAndQuitOnlyOncePerPress) {
    int quits = 0, finds = 0, settings = 0;
    panel->onQuit = [&] { ++quits; };
    panel->onFind = [&] { ++finds; };
    panel->onSettings = [&] { ++settings; };
    // Calls the panel directly because the return value matters: a repeat is reported as handled,
    // so it goes no further, yet it does not quit again.
    auto q = [&](bool repeat) { return panel->performKeyEquivalent(*ns::Event::key(T::keyDown, "q", 12, panel, mf::command, std::nullopt, repeat)); };
    EXPECT_TRUE(q(false));
    EXPECT_TRUE(q(true));
    EXPECT_TRUE(q(true));
    EXPECT_EQ(quits, 1);
    key("f", 3, mf::command);
    key(",", 43, mf::command);
    key("f", 3, mf::command | mf::capsLock);  // not exactly ⌘
    // Has no closure of its own and comes out through onKeyCommand instead.
    key("r", 15, mf::command);
    EXPECT_EQ(finds, 1);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(*log, (appkittest::Log{"command reveal"}));
}

struct StageCompanions : appkittest::AppKitTest {};

TEST_F(StageCompanions, TheFloorStaysOrderedInAndTheCarryPanelIsIdempotent) {
    auto floor = corvane::StageFloorPanel::make();
    EXPECT_FALSE(floor->canBecomeKeyWindow());
    const auto screen = ns::Screen::main();
    floor->show(*screen, 20);
    // The floor goes one level below the number it is given: 20 - 1 = 19.
    EXPECT_EQ(floor->level(), 19);
    EXPECT_EQ(floor->frame(), screen->frame());
    EXPECT_TRUE(floor->isVisible());
    EXPECT_EQ(floor->alphaValue(), 1);
    floor->hide();
    // Hiding only makes the floor transparent; the window stays ordered in.
    EXPECT_TRUE(floor->isVisible());
    EXPECT_EQ(floor->alphaValue(), 0);
    floor->show(*screen, 20);
    EXPECT_EQ(floor->alphaValue(), 1);

    auto carry = corvane::CarryPanel::make();
    EXPECT_EQ(carry->level(), corvane::CarryPanel::carryLevel);
    EXPECT_TRUE(carry->ignoresMouseEvents());
    auto layer = carry->up();
    EXPECT_EQ(layer, carry->overlay()->layer());
    EXPECT_TRUE(carry->isUp());
    EXPECT_TRUE(carry->isVisible());
    // A second call while the panel is up returns the same layer.
    EXPECT_EQ(carry->up(), layer);
    carry->down();
    carry->down();
    EXPECT_FALSE(carry->isUp());
    EXPECT_FALSE(carry->isVisible());
    // Hiding never orders the floor out, so the test has to.
    floor->orderOut();
}


} // namespace
