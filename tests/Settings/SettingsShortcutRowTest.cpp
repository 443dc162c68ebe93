/*
 * Drives a shortcut recorder row through real clicks and application events and checks what it
 * records, shows and reports. A click on the field starts recording, the next key is offered to a
 * judge callback, and the verdict decides whether the chord is taken or recording goes on. The
 * fixture logs recording changes and chord changes in one list, so their order can be checked as
 * well. Tests steer the judge through the shared `verdict` and move popover fades along with the
 * fixture's clock.
 */
#include "SettingsFixture.h"

#include "Settings/SettingsShortcutRow.h"

#include "AppKit/Application.h"
#include "AppKit/Responder.h"

#include <gtest/gtest.h>

namespace {

using corvane::SettingsChord;
using corvane::SettingsShortcutRow;
using Verdict = SettingsShortcutRow::Verdict;
namespace flag = ns::modifierflag;

// The row's callbacks capture the fixture, so a test can change `verdict` at any moment and the
// next judged key sees the new value.
class SettingsShortcutRowTest : public settingstest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        row = SettingsShortcutRow::make(
            "Open Launcher", std::nullopt, SettingsChord(49, flag::option),
            [](const SettingsChord& c) { return "key " + std::to_string(c.keyCode) + " mods " + std::to_string(c.modifiers); },
            [this](const SettingsChord& c) {
                // Logging each judged chord lets a test tell a key the judge refused from one that
                // never reached it.
                judged.push_back(c);
                return verdict;
            },
            [this](std::optional<SettingsChord> c) {
                events.push_back(c ? "change " + std::to_string(c->keyCode) : "change nil");
            });
        // Shares the list with the change callback, which is how tests see that "stopped" comes
        // before "change".
        row->onRecording = [this](bool on) { events.push_back(on ? "recording" : "stopped"); };
        row->setFrame({0, 0, 400, 44});
        content->addSubview(row);
        row->layoutSubtreeIfNeeded();
    }
    // The assertion inside ends only this helper. The calling test carries on even if recording
    // did not start.
    void startRecording() {
        click(*row->field(), {20, 12});
        ASSERT_TRUE(row->isRecording());
    }
    // Goes through the application instead of calling the row, so the path by which recording
    // catches keys is tested too.
    void key(std::uint16_t code, std::uint64_t mods = 0) {
        ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, "", code, window, mods));
    }
    // The event carries the whole set of modifiers now held, not just the one that changed.
    void flags(std::uint64_t mods) {
        ns::Event::Fields f;
        f.type = ns::EventType::flagsChanged;
        f.modifierFlags = mods;
        f.window = window;
        ns::Application::shared()->sendEvent(ns::Event::make(f));
    }

    std::shared_ptr<SettingsShortcutRow> row;
    Verdict verdict = Verdict::take();
    std::vector<SettingsChord> judged;
    std::vector<std::string> events;
};

TEST_F(SettingsShortcutRowTest, EscapeAndDeleteWithModifiersAreJudgedLikeAnyKey) {
    struct Case {
        std::uint16_t key;
        std::uint64_t mods;
    };
    // Codes 53, 51 and 117 are Escape, Delete and forward Delete, which are special only without
    // modifiers. The last case shows that key code 0 with no modifiers is an ordinary key and not
    // a sign for "no chord".
    for (const Case& c : std::vector<Case>{{53, flag::shift}, {51, flag::command}, {117, flag::option | flag::control}, {0, 0}}) {
        SCOPED_TRACE(c.key);
        judged.clear();
        startRecording();
        // Caps lock is added to the event but left out of the expected chord, so it must be
        // stripped before the judge is asked.
        key(c.key, c.mods | flag::capsLock);
        ASSERT_EQ(judged.size(), 1u);
        EXPECT_EQ(judged[0], SettingsChord(c.key, c.mods));
        EXPECT_FALSE(row->isRecording());
        EXPECT_EQ(row->chord(), SettingsChord(c.key, c.mods));
    }
}

TEST_F(SettingsShortcutRowTest, PlainEscapeCancelsAndPlainDeleteClearsAndReportsNil) {
    startRecording();
    key(53);
    EXPECT_FALSE(row->isRecording());
    EXPECT_EQ(row->chord(), SettingsChord(49, flag::option));
    EXPECT_TRUE(judged.empty());

    // The chord is already empty before Delete is pressed, and the expected events still contain
    // "change nil". Clearing reports every time, not only when something was removed.
    row->setChord(std::nullopt);
    for (const std::uint16_t del : {51, 117}) {
        events.clear();
        startRecording();
        key(del);
        EXPECT_FALSE(row->isRecording());
        EXPECT_FALSE(row->chord());
        EXPECT_EQ(events, (std::vector<std::string>{"recording", "stopped", "change nil"}));
    }
    EXPECT_TRUE(judged.empty());
    EXPECT_EQ(row->field()->label()->stringValue(), "Record Shortcut");
    EXPECT_TRUE(row->field()->clear()->isHidden());
}

TEST_F(SettingsShortcutRowTest, WritingTheChordNeverReportsButTakingTheSameOneDoes) {
    row->setChord(SettingsChord(12, flag::command));
    row->setChord(std::nullopt);
    EXPECT_TRUE(events.empty());
    // The function flag is dropped on writing, just as caps lock is when recording.
    row->setChord(SettingsChord(12, flag::command | flag::function));
    EXPECT_EQ(row->chord()->modifiers, flag::command);
    EXPECT_EQ(row->field()->label()->stringValue(), "key 12 mods " + std::to_string(flag::command));
    EXPECT_FALSE(row->field()->clear()->isHidden());

    // Recording the chord the row already holds still calls the change callback, unlike
    // `setChord`, which stays silent even for a new one.
    startRecording();
    key(12, flag::command);
    EXPECT_EQ(events, (std::vector<std::string>{"recording", "stopped", "change 12"}));
}

TEST_F(SettingsShortcutRowTest, HeldModifiersShowInAFixedOrder) {
    startRecording();
    EXPECT_EQ(row->field()->label()->stringValue(), "Type Shortcut");
    flags(flag::shift);
    // The symbols follow a fixed order of control, option, shift, command, whichever key went down
    // first. Modifiers alone never complete a chord, so recording is still on at the end.
    flags(flag::shift | flag::command);
    EXPECT_EQ(row->field()->label()->stringValue(), "⇧⌘");
    flags(flag::command);
    flags(flag::command | flag::control | flag::capsLock);
    EXPECT_EQ(row->field()->label()->stringValue(), "⌃⌘");
    flags(flag::command | flag::control | flag::option | flag::shift);
    EXPECT_EQ(row->field()->label()->stringValue(), "⌃⌥⇧⌘");
    EXPECT_TRUE(row->isRecording());
}

TEST_F(SettingsShortcutRowTest, ARefusalKeepsRecordingAndASecondReplacesThePopover) {
    startRecording();
    // The beep counter may already have moved, so the checks are relative to this value.
    const auto beeps = ns::beepCount();
    verdict = Verdict::refuse("This shortcut is used by the system.");
    key(3, flag::command);
    EXPECT_TRUE(row->isRecording());
    EXPECT_EQ(ns::beepCount(), beeps + 1);
    const auto first = row->field()->refusal();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isShown());
    // A popover with this behaviour does not close on outside events by itself, so the field has
    // to close it when it is replaced or recording stops.
    EXPECT_EQ(first->behavior(), ns::PopoverBehavior::applicationDefined);

    key(4, flag::command);
    const auto second = row->field()->refusal();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    clock.advance(1);  // the replaced one fades out
    EXPECT_FALSE(first->isShown());
    EXPECT_TRUE(second->isShown());

    verdict = Verdict::beep();
    key(5, flag::command);
    EXPECT_TRUE(row->isRecording());
    // Three beeps in all: one for each of the two refusals and one for the plain beep verdict.
    EXPECT_EQ(ns::beepCount(), beeps + 3);

    row->stopRecording();
    clock.advance(1);
    EXPECT_FALSE(second->isShown());
    EXPECT_FALSE(row->field()->refusal());
    EXPECT_EQ(row->chord(), SettingsChord(49, flag::option));
}

TEST_F(SettingsShortcutRowTest, LeavingTheApplicationOrTheWindowEndsRecordingWithTheChordKept) {
    const std::vector<std::pair<const char*, std::function<void()>>> leaves{
        {"app resigns active",
         [] { ns::NotificationCenter::defaultCenter()->post(ns::appnotification::didResignActive); }},
        {"window resigns key", [this] { window->resignKeyWindow(); }},
        {"click elsewhere", [this] { click(*content, {300, 200}); }},
        {"click on the field", [this] { click(*row->field(), {20, 12}); }},
    };
    for (const auto& [name, leave] : leaves) {
        SCOPED_TRACE(name);
        // One of the cases makes the window resign key, so it is made key again before each
        // recording starts.
        window->makeKeyAndOrderFront();
        startRecording();
        leave();
        clock.advance(0);
        EXPECT_FALSE(row->isRecording());
        EXPECT_EQ(row->chord(), SettingsChord(49, flag::option));
        // Keys go back to the window.
        judged.clear();
        // If the recorder were still catching keys, this one would reach the judge.
        key(7, flag::command);
        EXPECT_TRUE(judged.empty());
    }
}

TEST_F(SettingsShortcutRowTest, TheFieldTakesFocusOnlyWithFullKeyboardAccess) {
    ns::Application::shared()->setFullKeyboardAccessEnabled(false);
    EXPECT_FALSE(row->field()->acceptsFirstResponder());
    EXPECT_FALSE(row->field()->canBecomeKeyView());
    // Fails only if the field really ends up as first responder; a call that succeeds but leaves
    // focus elsewhere is accepted.
    EXPECT_FALSE(window->makeFirstResponder(row->field()) && window->firstResponder() == row->field());

    ns::Application::shared()->setFullKeyboardAccessEnabled(true);
    EXPECT_TRUE(row->field()->canBecomeKeyView());
    ASSERT_TRUE(window->makeFirstResponder(row->field()));
    // Return on the focused field starts recording, and that same key press must not be judged as
    // the first chord.
    key(36);
    EXPECT_TRUE(row->isRecording());
    EXPECT_TRUE(judged.empty());
    // The setting belongs to the shared application and would carry over into later tests.
    ns::Application::shared()->setFullKeyboardAccessEnabled(false);
}

TEST_F(SettingsShortcutRowTest, AccessibilityNamesTheFieldAndItsPressToggles) {
    // The row steps aside for its field, which carries the row's title as its label. The clear
    // button builds its own label from the same title.
    EXPECT_FALSE(row->isAccessibilityElement());
    const auto& field = *row->field();
    EXPECT_EQ(field.accessibilityLabel(), "Open Launcher");
    EXPECT_EQ(field.accessibilityHelp(), "Click, then type the shortcut.");
    EXPECT_EQ(row->field()->clear()->accessibilityLabel(), "Clear Open Launcher");
    EXPECT_TRUE(row->field()->accessibilityPerformPress());
    EXPECT_TRUE(row->isRecording());
    // The help text and the border both depend on the recording state, so they must change with
    // each press.
    EXPECT_EQ(field.accessibilityHelp(), "Type the shortcut. Escape cancels; Delete clears it.");
    EXPECT_DOUBLE_EQ(field.layer()->borderWidth(), 2);
    EXPECT_TRUE(row->field()->accessibilityPerformPress());
    EXPECT_FALSE(row->isRecording());
    EXPECT_DOUBLE_EQ(field.layer()->borderWidth(), 0);
}

} // namespace
