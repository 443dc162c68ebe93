// The welcome window: its geometry from the cards' heights, what it holds, how it follows a
// group's height with its top edge fixed, and that Return presses "Get Started".

#include "WelcomeFixture.h"

#include "Welcome/WelcomeLayout.h"
#include "Welcome/WelcomeWindow.h"

#include "AppKit/Button.h"
#include "Icons/AppIconView.h"
#include "Settings/SettingsGroupView.h"
#include "Settings/SettingsRowView.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using corvane::WelcomeWindow;
namespace WelcomeLayout = corvane::WelcomeLayout;

// Checks the layout's arithmetic by itself, then a WelcomeWindow built from groups of rows whose
// heights are known. FixedRow ignores the width it is given and answers h, so the three groups
// come to 100, 120 and 60 points and each expected frame can be worked out by hand. A group grows
// either when the hidden row extra is shown or when a test raises h, which tells nobody, and then
// calls onHeightChange itself. Window resizes run on the test clock, so tests look at the frame
// partway and at the end.
class FixedRow final : public corvane::SettingsRowView {
public:
    explicit FixedRow(cg::Float h) : h(h) {}
    cg::Float height(cg::Float) const override { return h; }
    cg::Float h;
};

// Tops are measured downwards from the top of the card, so they grow from one group to the next.
struct LayoutCase {
    const char* name;
    std::vector<cg::Float> heights;
    std::vector<cg::Float> cardTops;
    cg::Float buttonTop;
    cg::Float height;
};

// Cards start at 266 with 16 points between them, the button comes 28 below the last, and 32
// remain under it. For three groups: 266 + 100 + 16 = 382, 382 + 120 + 16 = 518, 518 + 60 + 28 =
// 606, and 606 + 40 + 32 = 678. An empty group still takes its gap, so the next card starts at
// 282.
TEST(WelcomeLayoutFrames, StackTheCardsUnderTheHeadingAndTheButtonUnderTheLast) {
    const std::vector<LayoutCase> cases{
        {"three groups", {100, 120, 60}, {266, 382, 518}, 606, 678},
        {"no groups", {}, {}, 268, 340},
        {"one group", {44}, {266}, 338, 410},
        {"an empty group", {0, 50}, {266, 282}, 360, 432},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = WelcomeLayout::frames(c.heights);
        EXPECT_EQ(f.icon, cg::Rect(152, 28, 160, 160));
        EXPECT_EQ(f.heading, cg::Rect(32, 190, 400, 50));
        // Must hold before the loop, which uses the same index for the frames, the tops and the
        // heights.
        ASSERT_EQ(f.cards.size(), c.heights.size());
        for (std::size_t i = 0; i < f.cards.size(); ++i)
            EXPECT_EQ(f.cards[i], cg::Rect(32, c.cardTops[i], 400, c.heights[i])) << "card " << i;
        EXPECT_EQ(f.button, cg::Rect(122, c.buttonTop, 220, 40));
        EXPECT_EQ(f.height, c.height);
        // Icon and button share the card's centre line.
        EXPECT_EQ(f.icon.midX(), WelcomeLayout::windowWidth / 2);
        EXPECT_EQ(f.button.midX(), WelcomeLayout::windowWidth / 2);
    }
}

class WelcomeWindowTest : public welcometest::WelcomeTest {
protected:
    void SetUp() override {
        WelcomeTest::SetUp();
        extra = std::make_shared<FixedRow>(40);
        // Hidden before its group is made, so the second group starts at 120 and the window at the
        // height of the three-group layout case.
        extra->setIsShown(false);
        groups = {corvane::SettingsGroupView::make({std::make_shared<FixedRow>(100)}),
                  corvane::SettingsGroupView::make({std::make_shared<FixedRow>(120), extra}),
                  corvane::SettingsGroupView::make({std::make_shared<FixedRow>(60)})};
    }
    std::shared_ptr<WelcomeWindow> shown() {
        auto w = WelcomeWindow::make(groups);
        w->onClose = [this] { ++closes; };
        w->place(nullptr);
        w->makeKeyAndOrderFront();
        return w;
    }

    std::shared_ptr<FixedRow> extra;  // a hidden 40-point row of the second group
    std::vector<std::shared_ptr<corvane::SettingsGroupView>> groups;
    int closes = 0;
};

TEST_F(WelcomeWindowTest, HoldsTheIconHeadingGroupsAndButtonAtTheirFrames) {
    auto w = shown();
    // The content's size is compared, not the window's own frame; 678 shows that the hidden row
    // adds nothing.
    EXPECT_EQ(w->contentRectForFrameRect(w->frame()).size, cg::Size(464, 678));
    EXPECT_EQ(w->title(), "Welcome to Corvane");
    EXPECT_EQ(w->effect()->material(), ns::VisualEffectMaterial::popover);
    EXPECT_EQ(w->icon()->frame(), cg::Rect(152, 28, 160, 160));
    EXPECT_EQ(w->icon()->superview(), w->canvas());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i]->superview(), w->canvas());
        EXPECT_EQ(groups[i]->frame(), w->frames().cards[i]);
    }
    ASSERT_TRUE(w->button());
    EXPECT_EQ(w->button()->title(), "Get Started");
    EXPECT_EQ(w->button()->frame(), cg::Rect(122, 606, 220, 40));
    EXPECT_EQ(w->button()->bezelStyle(), ns::BezelStyle::glass);
    EXPECT_EQ(w->button()->borderShape(), ns::BorderShape::capsule);
    EXPECT_EQ(w->initialFirstResponder(), w->button());
}

TEST_F(WelcomeWindowTest, AGroupGrowingGrowsTheWindowWithTheRowsFadeKeepingItsTopEdge) {
    auto w = shown();
    const cg::Rect before = w->frame();
    extra->setIsShown(true);
    // The groups and the button take their places at once; the window follows on the clock.
    EXPECT_EQ(groups[1]->frame(), cg::Rect(32, 382, 400, 160));
    // The second card is now 160 high, so the third starts at 382 + 160 + 16 = 558 and the button
    // at 558 + 60 + 28 = 646.
    EXPECT_EQ(groups[2]->frame(), cg::Rect(32, 558, 400, 60));
    EXPECT_EQ(w->button()->frame(), cg::Rect(122, 646, 220, 40));
    clock.advance(0.1);
    EXPECT_GT(w->frame().size.height, before.size.height);
    EXPECT_LT(w->frame().size.height, before.size.height + 40);
    EXPECT_EQ(w->frame().maxY(), before.maxY());
    clock.advance(0.3);
    // The bottom edge drops by the 40 points the window gains, which leaves the top where it was.
    EXPECT_EQ(w->frame(), cg::Rect(before.minX(), before.minY() - 40, before.size.width, before.size.height + 40));
    EXPECT_EQ(w->canvas()->frame().size, cg::Size(464, 718));
}

TEST_F(WelcomeWindowTest, UnderReduceMotionOrWhileHiddenTheResizeIsImmediate) {
    struct Case { const char* name; bool reduceMotion; bool visible; bool immediate; };
    const std::vector<Case> cases{
        {"shown", false, true, false},
        {"reduce motion", true, true, true},
        {"not shown", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options(c.reduceMotion, false);
        auto first = std::make_shared<FixedRow>(100);
        std::vector<std::shared_ptr<corvane::SettingsGroupView>> own{corvane::SettingsGroupView::make({first})};
        auto w = WelcomeWindow::make(own);
        w->place(nullptr);
        if (c.visible) w->makeKeyAndOrderFront();
        const cg::Rect before = w->frame();
        const cg::Rect grown(before.minX(), before.minY() - 40, before.size.width, before.size.height + 40);
        // Changing h sends no notice, so the window learns of it only through the onHeightChange
        // call below.
        first->h += 40;
        // The group tells its owner from inside its own animation group.
        ns::AnimationContext::runAnimationGroup([&](ns::AnimationContext& context) {
            context.setDuration(0.25);
            // An animation is already under way around the call, so the immediate cases also prove
            // that the window does not pick it up.
            context.setAllowsImplicitAnimation(true);
            own[0]->onHeightChange();
        });
        EXPECT_EQ(w->frame() == grown, c.immediate);
        clock.advance(0.3);
        EXPECT_EQ(w->frame(), grown);
        // A window on screen is kept by the application, so it is closed before the next case
        // shows its own.
        w->close();
    }
}

TEST_F(WelcomeWindowTest, ReturnPressesGetStartedAndClosesOnce) {
    auto w = shown();
    type("\r", 0, 36);
    EXPECT_TRUE(w->isClosed());
    EXPECT_EQ(closes, 1);
    // A press that arrives after the close must not run onClose a second time.
    w->pressed();
    EXPECT_EQ(closes, 1);
}

} // namespace
