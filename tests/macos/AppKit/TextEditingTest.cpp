// Editing through the field editor with synthetic key events: the delegate hears begin,
// change and end; composed (marked) text is respected; Return, Escape and the cancel button
// send a search field's action once.

#include "AppKitFixture.h"

#include <algorithm>
#include <cmath>

namespace {

using appkittest::AppKitTest;

struct Recorder : ns::ControlTextEditingDelegate {
    std::vector<std::string> log;
    std::shared_ptr<ns::TextField> field;
    void controlTextDidBeginEditing(const ns::Notification&) override { log.push_back("begin"); }
    void controlTextDidChange(const ns::Notification&) override { log.push_back("change " + field->stringValue()); }
    void controlTextDidEndEditing(const ns::Notification&) override { log.push_back("end " + field->stringValue()); }
};

class TextEditing : public AppKitTest {
public:
    void SetUp() override {
        AppKitTest::SetUp();
        window = makeWindow({100, 100, 320, 120});
        window->makeKeyAndOrderFront();
        field = ns::SearchField::make({20, 40, 240, 22});
        field->setSendsWholeSearchString(true);
        field->onAction = [this](const std::shared_ptr<ns::Control>& c) { actions.push_back(c->stringValue()); };
        recorder->field = field;
        field->setDelegate(recorder);
        window->contentView()->addSubview(field);
    }
    void key(const std::string& chars, std::uint16_t code = 0, std::uint64_t flags = 0,
             std::optional<std::string> bare = std::nullopt) {
        ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, chars, code, window, flags, bare));
    }
    void type(const std::string& text) {
        for (char c : text) key(std::string(1, c));
    }
    std::shared_ptr<ns::TextView> editor() const { return field->currentEditor(); }
    void clickAt(cg::Point local) {
        const cg::Point p = field->convertTo(local, nullptr);
        auto app = ns::Application::shared();
        app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, p, window));
        app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseUp, p, window));
    }

    std::shared_ptr<ns::Window> window;
    std::shared_ptr<ns::SearchField> field;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::vector<std::string> actions;
};

TEST_F(TextEditing, TypingReachesTheDelegateAsBeginChangeAndEnd) {
    ASSERT_TRUE(window->makeFirstResponder(field));
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(window->firstResponder(), editor());
    EXPECT_TRUE(recorder->log.empty());  // focus alone is not an edit
    type("ma");
    key("\x7f", 51);
    type("ps");
    EXPECT_EQ(field->stringValue(), "mps");
    window->makeFirstResponder(nullptr);
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"begin", "change m", "change ma", "change m", "change mp",
                                                       "change mps", "end mps"}));
    EXPECT_EQ(field->currentEditor(), nullptr);
    EXPECT_EQ(field->stringValue(), "mps");
    EXPECT_TRUE(actions.empty());  // the whole string is only sent on Return
}

TEST_F(TextEditing, MarkedTextComposesAnAccentedLetterAndReturnCommitsItWithoutEndingEditing) {
    window->makeFirstResponder(field);
    type("caf");
    key("\u00B4", 14, ns::modifierflag::option, "e");  // Option-E: a composing accent
    ASSERT_TRUE(editor()->hasMarkedText());
    EXPECT_EQ(editor()->markedRange(), (ct::Range{3, 1}));
    EXPECT_EQ(field->stringValue(), "caf\u00B4");
    key("e", 14);
    EXPECT_FALSE(editor()->hasMarkedText());
    EXPECT_EQ(field->stringValue(), "caf\u00E9");
    EXPECT_EQ(editor()->selectedRange(), (ct::Range{4, 0}));
    // A Return while composing commits the composition and nothing more.
    key("\u00B4", 14, ns::modifierflag::option, "e");
    key("\r", 36);
    EXPECT_FALSE(editor()->hasMarkedText());
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(field->stringValue(), "caf\u00E9\u00B4");
    // Escape while composing drops it.
    key("\u00A8", 32, ns::modifierflag::option, "u");
    key("\x1b", 53);
    EXPECT_EQ(field->stringValue(), "caf\u00E9\u00B4");
    EXPECT_TRUE(actions.empty());
    // A letter the accent does not combine with puts both down.
    key("\u02DC", 45, ns::modifierflag::option, "n");
    key("x", 7);
    EXPECT_EQ(field->stringValue(), "caf\u00E9\u00B4\u02DCx");
    EXPECT_EQ(std::count(recorder->log.begin(), recorder->log.end(), "begin"), 1);
}

TEST_F(TextEditing, ReturnSendsTheWholeSearchStringOnceAndKeepsTheFieldEditing) {
    window->makeFirstResponder(field);
    type("notes");
    EXPECT_TRUE(actions.empty());
    key("\r", 36);
    EXPECT_EQ(actions, (std::vector<std::string>{"notes"}));
    EXPECT_EQ(recorder->log.back(), "end notes");
    // Still the keyboard's, the text selected for the next pass.
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(window->firstResponder(), editor());
    EXPECT_EQ(editor()->selectedRange(), (ct::Range{0, 5}));
    type("x");
    EXPECT_EQ(field->stringValue(), "x");
    EXPECT_EQ(recorder->log[recorder->log.size() - 2], "begin");
    EXPECT_EQ(actions.size(), 1u);
}

TEST_F(TextEditing, TheCancelButtonAndEscapeEmptyTheFieldAndSendTheActionOnce) {
    window->makeFirstResponder(field);
    type("mail");
    auto cell = field->searchFieldCell();
    const cg::Rect cancel = cell->cancelButtonRect(field->bounds());
    clickAt({cancel.midX(), cancel.midY()});
    EXPECT_EQ(actions, (std::vector<std::string>{""}));
    EXPECT_EQ(field->stringValue(), "");
    // Still editing: the click on the button left the editor in place.
    EXPECT_EQ(window->firstResponder(), editor());
    // Nothing to cancel: no action.
    clickAt({cancel.midX(), cancel.midY()});
    EXPECT_EQ(actions.size(), 1u);
    type("maps");
    key("\x1b", 53);
    EXPECT_EQ(actions, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(field->stringValue(), "");
}

TEST_F(TextEditing, WithoutTheWholeStringTheActionFollowsTypingAfterAPause) {
    field->setSendsWholeSearchString(false);
    window->makeFirstResponder(field);
    type("cal");
    EXPECT_TRUE(actions.empty());
    clock.advance(ns::SearchField::incrementalDelay + 0.01);
    EXPECT_EQ(actions, (std::vector<std::string>{"cal"}));
    field->setSendsSearchStringImmediately(true);
    type("c");
    EXPECT_EQ(actions, (std::vector<std::string>{"cal", "calc"}));
}

TEST_F(TextEditing, ADisabledOrNonEditableFieldTakesNoTyping) {
    field->setEnabled(false);
    window->makeFirstResponder(field);
    EXPECT_EQ(field->currentEditor(), nullptr);
    EXPECT_EQ(window->firstResponder(), window);
    type("x");
    EXPECT_EQ(field->stringValue(), "");
    EXPECT_TRUE(recorder->log.empty());
    field->setEnabled(true);
    field->setEditable(false);
    field->setSelectable(true);
    ASSERT_TRUE(window->makeFirstResponder(field));
    type("x");
    EXPECT_EQ(field->stringValue(), "");
    EXPECT_TRUE(actions.empty());
}

TEST_F(TextEditing, TheSearchCellLaysItsPartsOutSideBySideInsideTheBounds) {
    auto cell = field->searchFieldCell();
    for (const cg::Rect b : {cg::Rect{0, 0, 240, 22}, cg::Rect{0, 0, 272, 36}, cg::Rect{0, 0, 60, 16}}) {
        SCOPED_TRACE(b.size.width);
        const cg::Rect search = cell->searchButtonRect(b), text = cell->searchTextRect(b), cancel = cell->cancelButtonRect(b);
        EXPECT_TRUE(b.contains(search));
        EXPECT_TRUE(b.contains(cancel));
        EXPECT_LE(search.maxX(), text.minX());
        EXPECT_LE(text.maxX(), cancel.minX() + 1e-9);
        const cg::Rect d = cell->drawingRect(b);
        EXPECT_DOUBLE_EQ(d.minX(), text.minX());
        EXPECT_DOUBLE_EQ(d.midY(), std::round(text.midY() - d.size.height / 2) + d.size.height / 2);
    }
    // The field editor is placed on the text's line.
    window->makeFirstResponder(field);
    EXPECT_TRUE(editor()->frame().equalTo(cell->drawingRect(field->bounds())));
}

// selectText hands the cell its frame, and a search cell puts the editor on its text
// rectangle (between the buttons, on the text's line), not on a title rectangle it may draw
// elsewhere; a colour set while editing reaches the open editor.
TEST_F(TextEditing, TheEditorSitsOnTheTextRectangleAndTakesANewTextColour) {
    struct Cell : ns::SearchFieldCell {
        cg::Rect searchTextRect(const cg::Rect& b) const override {
            const cg::Rect r = ns::SearchFieldCell::searchTextRect(b);
            return {r.minX() + 10, r.minY(), r.width() - 20, r.height()};
        }
        cg::Rect titleRect(const cg::Rect& b) const override { return b; }
    };
    auto cell = std::make_shared<Cell>();
    field->setCell(cell);
    ASSERT_TRUE(window->makeFirstResponder(field));
    const cg::Rect text = cell->searchTextRect(field->bounds()), line = cell->drawingRect(field->bounds());
    EXPECT_EQ(editor()->frame(), (cg::Rect{text.minX(), line.minY(), text.width(), line.height()}));

    const auto red = ns::Color::systemRedColor();
    field->setTextColor(red);
    ASSERT_TRUE(editor()->textColor());
    EXPECT_EQ(*editor()->textColor()->cgColor(), *red->cgColor());
}

TEST_F(TextEditing, ACellWithItsOwnFieldEditorGetsItsSwitchesAndDelegateCalls) {
    struct Cell : ns::SearchFieldCell {
        std::shared_ptr<ns::TextView> own = [] {
            auto tv = ns::TextView::make();
            tv->setFieldEditor(true);
            return tv;
        }();
        int selects = 0;
        std::shared_ptr<ns::TextView> fieldEditorForView(ns::View&) override { return own; }
        void selectWithFrame(const cg::Rect& frame, ns::View& view, const std::shared_ptr<ns::TextView>& editor,
                             const std::shared_ptr<ns::TextViewDelegate>& delegate, long start, long length) override {
            ++selects;
            editor->isContinuousSpellCheckingEnabled = false;
            editor->isAutomaticTextCompletionEnabled = false;
            editor->inlinePredictionType = 1;
            ns::SearchFieldCell::selectWithFrame(frame, view, editor, delegate, start, length);
        }
    };
    auto cell = std::make_shared<Cell>();
    cell->setSendsWholeSearchString(true);
    field->setCell(cell);
    window->makeFirstResponder(field);
    EXPECT_EQ(cell->selects, 1);
    EXPECT_EQ(editor(), cell->own);
    EXPECT_EQ(cell->own->inlinePredictionType, 1);
    cell->own->setInsertionPointColor(ns::Color::controlAccentColor());
    EXPECT_EQ(*editor()->insertionPointColor()->cgColor(), *ns::Color::controlAccentColor()->cgColor());
    type("hi");
    key("\r", 36);
    EXPECT_EQ(actions, (std::vector<std::string>{"hi"}));
    EXPECT_EQ(recorder->log.front(), "begin");
}

TEST_F(TextEditing, TabEndsEditingAndMovesTheKeyboardToTheNextFieldAndShiftTabBack) {
    auto second = ns::TextField::textField("");
    second->setFrame({20, 80, 240, 22});
    window->contentView()->addSubview(ns::TextField::label("not a key view"));
    window->contentView()->addSubview(second);
    window->makeFirstResponder(field);
    type("ab");
    key("\t", 48);
    EXPECT_EQ(recorder->log.back(), "end ab");
    EXPECT_EQ(field->stringValue(), "ab");
    ASSERT_NE(second->currentEditor(), nullptr);
    EXPECT_EQ(window->firstResponder(), second->currentEditor());
    type("cd");
    EXPECT_EQ(second->stringValue(), "cd");
    key("\x19", 48, ns::modifierflag::shift);
    EXPECT_EQ(second->currentEditor(), nullptr);
    EXPECT_EQ(second->stringValue(), "cd");
    EXPECT_EQ(window->firstResponder(), field->currentEditor());
    EXPECT_EQ(editor()->selectedRange(), (ct::Range{0, 2}));
}

// A field editor steps like the window does: explicit links in both directions first.
TEST_F(TextEditing, TabFromAFieldFollowsItsExplicitKeyViewLinksBothWays) {
    auto middle = ns::TextField::textField("");
    middle->setFrame({20, 80, 240, 22});
    auto last = ns::TextField::textField("");
    last->setFrame({20, 110, 240, 22});
    window->contentView()->addSubview(middle);
    window->contentView()->addSubview(last);
    // Tree order is field, middle, last; the links skip the middle both ways.
    field->setNextKeyView(last);
    last->setNextKeyView(field);
    window->makeFirstResponder(field);
    key("\t", 48);
    EXPECT_EQ(window->firstResponder(), last->currentEditor());
    key("\x19", 48, ns::modifierflag::shift);
    EXPECT_EQ(window->firstResponder(), field->currentEditor());
}

TEST_F(TextEditing, ReturnAndEscapeInAFieldWithoutItsOwnActionClickTheDialogsButtons) {
    auto name = ns::TextField::textField("");
    name->setFrame({20, 80, 240, 22});
    window->contentView()->addSubview(name);
    int saves = 0, cancels = 0;
    auto save = ns::Button::make("Save", [&](const std::shared_ptr<ns::Control>&) { ++saves; });
    save->setKeyEquivalent("\r");
    auto cancel = ns::Button::make("Cancel", [&](const std::shared_ptr<ns::Control>&) { ++cancels; });
    cancel->setKeyEquivalent("\x1b");
    window->contentView()->addSubview(save);
    window->contentView()->addSubview(cancel);
    window->makeFirstResponder(name);
    type("Work");
    key("\r", 36);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(name->stringValue(), "Work");
    key("\x1b", 53);
    EXPECT_EQ(cancels, 1);
    // A field with an action keeps Return for itself.
    int own = 0;
    name->onAction = [&](const std::shared_ptr<ns::Control>&) { ++own; };
    key("\r", 36);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(saves, 1);
    // The search field takes Escape to empty itself before any cancel button sees it.
    window->makeFirstResponder(field);
    type("x");
    key("\x1b", 53);
    EXPECT_EQ(field->stringValue(), "");
    EXPECT_EQ(cancels, 1);
}

TEST_F(TextEditing, UndoTakesBackARunOfTypingAndRedoPutsItBack) {
    window->makeFirstResponder(field);
    type("mail");
    key(" ", 49);
    type("app");
    key("\x7f", 51);
    auto ed = editor();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(field->stringValue(), "mail ap");
    EXPECT_TRUE(ed->tryToPerform("undo:", nullptr));  // the deletion
    EXPECT_EQ(field->stringValue(), "mail app");
    EXPECT_TRUE(ed->tryToPerform("undo:", nullptr));  // the whole run of typing
    EXPECT_EQ(field->stringValue(), "");
    EXPECT_FALSE(ed->canUndo());
    EXPECT_TRUE(ed->tryToPerform("redo:", nullptr));
    EXPECT_EQ(field->stringValue(), "mail app");
    EXPECT_EQ(ed->selectedRange(), (ct::Range{8, 0}));
    // A new edit drops what could be redone.
    type("s");
    EXPECT_FALSE(ed->canRedo());
    EXPECT_EQ(recorder->log.back(), "change mail apps");
    // A composed letter joins the run of typing it ends, and goes without leaving its accent.
    key("\u00B4", 14, ns::modifierflag::option, "e");
    key("e", 14);
    EXPECT_EQ(field->stringValue(), "mail apps\u00E9");
    ed->undo();
    EXPECT_EQ(field->stringValue(), "mail app");
    // A plain text view does not undo unless asked.
    auto tv = ns::TextView::make({0, 0, 100, 20});
    tv->insertText("x");
    EXPECT_FALSE(tv->tryToPerform("undo:", nullptr));
}

TEST_F(TextEditing, EditingCommandsMoveTheCaretAndDeleteByCharacter) {
    auto tv = ns::TextView::make({0, 0, 200, 40});
    tv->setString("a\U0001F600b");  // an emoji is two UTF-16 units
    tv->setSelectedRange({4, 0});
    tv->doCommandBySelector("moveLeft:");
    EXPECT_EQ(tv->selectedRange(), (ct::Range{3, 0}));
    tv->doCommandBySelector("moveLeft:");
    EXPECT_EQ(tv->selectedRange(), (ct::Range{1, 0}));
    tv->doCommandBySelector("moveRightAndModifySelection:");
    EXPECT_EQ(tv->selectedRange(), (ct::Range{1, 2}));
    tv->doCommandBySelector("deleteBackward:");
    EXPECT_EQ(tv->string(), "ab");
    tv->doCommandBySelector("deleteBackward:");
    tv->doCommandBySelector("deleteBackward:");  // at the start: nothing left to delete
    EXPECT_EQ(tv->string(), "b");
    tv->doCommandBySelector("insertNewline:");  // a plain text view takes the line break
    EXPECT_EQ(tv->string(), "\nb");
    tv->selectAll();
    tv->insertText("z");
    EXPECT_EQ(tv->string(), "z");
}

// What a user sees as one character goes as one, as on the platform: the caret steps over a
// letter with its combining mark, a flag (two regional indicators), an emoji with its skin tone
// or a joined family, and Delete forward and back removes the whole of it.
TEST_F(TextEditing, TheCaretAndDeleteGoByGraphemeCluster) {
    struct Case {
        const char* name;
        std::string cluster;  // between "a" and "b"
    };
    const std::vector<Case> cases{
        {"combining mark", "e\u0301"},
        {"two marks", "o\u0308\u0331"},
        {"flag", "\U0001F1EB\U0001F1F7"},
        {"skin tone", "\U0001F44D\U0001F3FD"},
        {"joined family", "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        {"CR LF", "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tv = ns::TextView::make({0, 0, 200, 40});
        tv->setString("a" + c.cluster + "b");
        const long units = ct::AttributedString(c.cluster).length();
        tv->setSelectedRange({1, 0});
        tv->doCommandBySelector("moveRight:");
        EXPECT_EQ(tv->selectedRange(), (ct::Range{1 + units, 0}));
        tv->doCommandBySelector("moveLeft:");
        EXPECT_EQ(tv->selectedRange(), (ct::Range{1, 0}));
        tv->doCommandBySelector("moveRightAndModifySelection:");
        EXPECT_EQ(tv->selectedRange(), (ct::Range{1, units}));
        tv->setSelectedRange({1 + units, 0});
        tv->doCommandBySelector("deleteBackward:");
        EXPECT_EQ(tv->string(), "ab");
        tv->setString("a" + c.cluster + "b");
        tv->setSelectedRange({1, 0});
        tv->doCommandBySelector("deleteForward:");
        EXPECT_EQ(tv->string(), "ab");
    }
}

} // namespace
