// The stack row: how single rows, groups, headings and footnotes stack for a width, and when
// it reports a change of its height.

#include "SettingsFixture.h"

#include "Settings/SettingsGroupView.h"
#include "Settings/SettingsStackView.h"

#include "AppKit/TextField.h"

namespace {

using corvane::SettingsRowView;
using corvane::SettingsStackView;
using settingstest::SettingsTest;

// A row whose height is whatever the test gives it, at any width, so the expected sums can be done
// by hand.
class SizedRow final : public SettingsRowView {
public:
    SizedRow(cg::Float h, cg::Float inset = 12) : h(h), inset(inset) {}
    cg::Float height(cg::Float) const override { return h; }
    cg::Float textInset() const override { return inset; }
    // The new height is stored before the change is announced, so whoever asks for height() in
    // answer gets the new value.
    void resize(cg::Float to) {
        h = to;
        heightDidChange();
    }
    cg::Float h, inset;
};

std::shared_ptr<SizedRow> rowOf(cg::Float h, cg::Float inset = 12) { return std::make_shared<SizedRow>(h, inset); }

// The change handler is set before any items, so the first filling of the stack is counted as well
// if it is reported.
class StackView : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        stack = SettingsStackView::make();
        stack->onHeightChange = [this] { ++changes; };
        content->addSubview(stack);
    }
    // Does the owner's part: asks the stack for its height at 363, gives it that frame and lays it
    // out. A test calls it again after a change before it reads frames.
    void place() {
        stack->setFrame({0, 0, 363, stack->height(363)});
        stack->layoutSubtreeIfNeeded();
    }
    std::shared_ptr<SettingsStackView> stack;
    int changes = 0;
};

TEST_F(StackView, ARowsGapSitsBelowItAndNothingBelowTheLastGroup) {
    const auto a = rowOf(40), b = rowOf(52);
    stack->setItems({SettingsStackView::View{a, 16}, SettingsStackView::Group{std::nullopt, {b}, std::nullopt}});
    EXPECT_EQ(stack->height(363), 40 + 16 + 52);
    place();
    EXPECT_EQ(a->frame(), (cg::Rect{0, 0, 363, 40}));
    const auto& group = stack->entries()[1].view;
    EXPECT_EQ(group->frame(), (cg::Rect{0, 56, 363, 52}));
    // A group's rows live inside the group's own view, so b's frame is relative to that view and
    // not to the stack.
    EXPECT_EQ(b->superview(), group);

    // Two single rows: the first one's gap, never the last one's.
    stack->setItems({SettingsStackView::View{rowOf(10), 5}, SettingsStackView::View{rowOf(20), 99}});
    // 10 + 5 + 20; the last row's gap of 99 is left out.
    EXPECT_EQ(stack->height(363), 35);
}

TEST_F(StackView, ATitledFirstGroupHasItsHeadingAtTheTop) {
    stack->setItems({SettingsStackView::Group{"Look", {rowOf(40), rowOf(40)}, std::nullopt},
                     SettingsStackView::Group{"More", {rowOf(30)}, std::nullopt}});
    // A heading takes 24 points, its 16-point label and 8 below it, and 16 points part the groups:
    // 24 + 80 + 16 + 24 + 30 = 174.
    EXPECT_EQ(stack->height(363), 24 + 80 + 16 + 24 + 30);
    place();
    const auto& first = stack->entries()[0];
    ASSERT_NE(first.title, nullptr);
    EXPECT_EQ(first.title->frame(), (cg::Rect{8, 0, 347, 16}));
    EXPECT_EQ(first.title->stringValue(), "Look");
    EXPECT_EQ(first.view->frame().origin.y, 24);
    EXPECT_EQ(stack->entries()[1].title->frame().origin.y, 24 + 80 + 16);
    EXPECT_EQ(stack->entries()[1].view->frame().origin.y, 24 + 80 + 16 + 24);
}

TEST_F(StackView, AFootnoteStartsWhereTheLastRowsTextStarts) {
    // The first group's rows have different insets, 12 and 52, so the footnote's x shows which of
    // them it follows.
    stack->setItems({SettingsStackView::Group{std::nullopt, {rowOf(40), rowOf(52, 52)}, "Shown under the group, in small grey text."},
                     SettingsStackView::Group{std::nullopt, {}, "No rows."}});
    place();
    const auto& tiled = *stack->entries()[0].footer;
    EXPECT_EQ(tiled.x, 52);
    const cg::Rect note = tiled.label->frame();
    EXPECT_EQ(note.origin.x, 52);
    // The inset of 52 is kept on both sides.
    EXPECT_EQ(note.size.width, 363 - 104);
    EXPECT_EQ(note.origin.y, 92 + 8);
    EXPECT_GT(note.size.height, 0);
    // Without a row to follow, the footnote falls back to 12.
    EXPECT_EQ(stack->entries()[1].footer->x, 12);
    const cg::Float second = stack->entries()[1].footer->label->frame().size.height;
    // The note heights come from the labels, as they depend on the font. The empty group adds 0
    // for its rows but keeps the 8 points above its footnote.
    EXPECT_EQ(stack->height(363), 92 + 8 + note.size.height + 16 + 0 + 8 + second);
}

TEST_F(StackView, OnlyAChangedHeightIsReported) {
    stack->setItems({SettingsStackView::View{rowOf(40), 16}});
    EXPECT_EQ(changes, 0);   // it was empty before
    // The gap of 16 was the last one and never counted, so the height was 40, and 20 + 0 + 20 is
    // 40 again.
    stack->setItems({SettingsStackView::View{rowOf(20), 0}, SettingsStackView::View{rowOf(20), 0}});
    EXPECT_EQ(changes, 0);   // the same 40
    stack->setItems({SettingsStackView::View{rowOf(41), 0}});
    EXPECT_EQ(changes, 1);
    // Emptying the stack is reported, unlike its first filling.
    stack->setItems({});
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(stack->subviews().empty());
    EXPECT_EQ(stack->height(363), 0);
}

TEST_F(StackView, ARowThatChangesHeightRelaysTheStackAndPassesItOn) {
    const auto a = rowOf(40), b = rowOf(30);
    stack->setItems({SettingsStackView::View{a, 16}, SettingsStackView::View{b, 0}});
    place();
    // The layout must be settled before the resize, or the check after it would pass without the
    // resize having done anything.
    ASSERT_FALSE(stack->needsLayout());
    a->resize(60);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(stack->needsLayout());
    place();
    // 60 for the taller row and its gap of 16.
    EXPECT_EQ(b->frame().origin.y, 76);

    // Replaced rows no longer reach the stack.
    stack->setItems({SettingsStackView::View{rowOf(60 + 16 + 30), 0}});
    // The new row is 60 + 16 + 30 = 106 high, the same as the two it replaced. The count is taken
    // after the swap, so only the old row's resize could raise it.
    const int before = changes;
    a->resize(10);
    EXPECT_EQ(changes, before);
    EXPECT_EQ(a->superview(), nullptr);
}

} // namespace
