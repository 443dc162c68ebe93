// Groups: separators only between shown rows, the corner from the rows, showing and hiding
// on the clock and under reduce motion, recolouring; preview boxes pass clicks through.

#include "SettingsFixture.h"

#include "Platform/DisplayOptions.h"
#include "Settings/SettingsFill.h"
#include "Settings/SettingsGroupView.h"
#include "Settings/SettingsPressRow.h"
#include "Settings/SettingsPreviewView.h"
#include "Settings/SettingsRowView.h"

namespace {

using corvane::SettingsFill;
using corvane::SettingsGroupView;
using corvane::SettingsRowView;
using settingstest::SettingsTest;

// Checks a group of settings rows: where separators show, how corners are rounded, and how a row
// appears or goes. place() builds a group, frames it at the height it reports for its width, and
// lays it out at once so that frames and opacities can be read. Tests then flip a row's shown
// state, count the height callbacks and step the test clock to end the fade. Colours are compared
// with the kit's fills for the window's appearance. The last test turns to preview boxes, which
// let clicks through to the view behind.
class RoundRow final : public SettingsRowView {
public:
    explicit RoundRow(cg::Float r) : radius(r) {}
    // The group takes its corner from its rows: 20 here gives a circular curve of 20, while plain
    // rows leave it at 12 and continuous.
    cg::Float groupCornerRadius() const override { return radius; }
    cg::Float radius;
};

class Groups : public SettingsTest {
protected:
    // The substituted display options are global; left in place, reduce motion would outlast the
    // test that asked for it.
    void TearDown() override {
        corvane::DisplayOptions::standIn(std::nullopt);
        SettingsTest::TearDown();
    }
    static std::vector<std::shared_ptr<SettingsRowView>> rows(int n) {
        std::vector<std::shared_ptr<SettingsRowView>> out;
        for (int i = 0; i < n; ++i) out.push_back(std::make_shared<SettingsRowView>());
        return out;
    }
    std::shared_ptr<SettingsGroupView> place(std::vector<std::shared_ptr<SettingsRowView>> r) {
        auto g = SettingsGroupView::make(std::move(r));
        g->setFrame({16, 16, 363, g->height(363)});
        content->addSubview(g);
        g->layoutSubtreeIfNeeded();
        return g;
    }
};

TEST_F(Groups, ASeparatorStandsOnlyBetweenShownRows) {
    EXPECT_TRUE(place(rows(1))->separators().empty());
    auto three = rows(3);
    three[1]->setIsShown(false);
    auto g = place(three);
    // One separator per gap, whether its rows are shown or not: three rows have two. Rows are 42
    // high, so the shown height is 2 × 42 = 84 and the full height 3 × 42 = 126.
    ASSERT_EQ(g->separators().size(), 2u);
    EXPECT_EQ(g->height(363), 84);
    EXPECT_EQ(g->fullHeight(363), 126);
    EXPECT_EQ(g->separators()[0]->opacity(), 1);
    // Inset 12 at each side, 363 - 24 = 339, and on the last point of the first row, 42 - 1 = 41.
    EXPECT_EQ(g->separators()[0]->frame(), cg::Rect(12, 41, 339, 1));
    EXPECT_EQ(g->separators()[1]->opacity(), 0);
    EXPECT_TRUE(three[1]->isHidden());
    // The hidden row keeps its place where it would appear.
    EXPECT_EQ(three[1]->frame().origin.y, 42);
    // The third row closes the gap, so it shares its y with the hidden one.
    EXPECT_EQ(three[2]->frame().origin.y, 42);
    // The last shown row followed only by hidden rows draws none.
    auto tail = rows(3);
    tail[1]->setIsShown(false);
    tail[2]->setIsShown(false);
    auto t = place(tail);
    for (const auto& s : t->separators()) EXPECT_EQ(s->opacity(), 0);
    // Separators never animate.
    EXPECT_EQ(g->separators()[0]->actions().count("position"), 1u);
    // A key that is present but null tells Core Animation to run no implicit animation; a missing
    // key would let the default one run.
    EXPECT_EQ(g->separators()[0]->actions().at("position"), nullptr);
}

TEST_F(Groups, TheRowsCornerRadiusSetsTheGroupsCurve) {
    auto round = SettingsGroupView::make({std::make_shared<RoundRow>(20), std::make_shared<SettingsRowView>()});
    EXPECT_EQ(round->layer()->cornerRadius(), 20);
    EXPECT_EQ(round->layer()->cornerCurve(), "circular");
    auto plain = SettingsGroupView::make({std::make_shared<SettingsRowView>()});
    EXPECT_EQ(plain->layer()->cornerRadius(), 12);
    EXPECT_EQ(plain->layer()->cornerCurve(), "continuous");
    EXPECT_EQ(SettingsGroupView::make({})->layer()->cornerRadius(), 12);
}

TEST_F(Groups, PressRowsRoundOnlyTheGroupsOuterCorners) {
    auto one = corvane::SettingsPressRow::make("One", {});
    place({one});
    EXPECT_EQ(one->layer()->cornerRadius(), 12);
    EXPECT_EQ(one->layer()->maskedCorners(), unsigned(ca::allCorners));
    std::vector<std::shared_ptr<corvane::SettingsPressRow>> press{corvane::SettingsPressRow::make("a", {}),
                                                                   corvane::SettingsPressRow::make("b", {}),
                                                                   corvane::SettingsPressRow::make("c", {})};
    place({press[0], press[1], press[2]});
    // y grows downward in the group, so the minY corners are the top ones.
    EXPECT_EQ(press[0]->layer()->maskedCorners(), unsigned(ca::minXMinYCorner | ca::maxXMinYCorner));
    EXPECT_EQ(press[1]->layer()->cornerRadius(), 0);
    EXPECT_EQ(press[2]->layer()->maskedCorners(), unsigned(ca::minXMaxYCorner | ca::maxXMaxYCorner));
}

TEST_F(Groups, HidingInAnInvisibleWindowIsImmediateAndStillReportsTheHeight) {
    // Done before the group is placed, so the hiding below finds a window that is not visible.
    window->orderOut();
    auto r = rows(2);
    auto g = place(r);
    int calls = 0;
    g->onHeightChange = [&] { ++calls; };
    r[1]->setIsShown(false);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r[1]->alphaValue(), 0);
    EXPECT_EQ(r[1]->layer()->animationKeys().size(), 0u);
    // The completion waits for the separator's implicit fade like any other.
    clock.advance(0.3);
    EXPECT_TRUE(r[1]->isHidden());
    EXPECT_EQ(g->separators()[0]->opacity(), 0);
    EXPECT_FALSE(g->layer()->masksToBounds());
}

TEST_F(Groups, InAVisibleWindowTheRowFadesAndHidesWhenTheFadeEnds) {
    auto r = rows(2);
    auto g = place(r);
    int calls = 0;
    g->onHeightChange = [&] { ++calls; };
    r[1]->setIsShown(false);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(r[1]->isHidden());
    // Clipping lasts as long as the fade; the row is hidden and the clip lifted only when it ends.
    EXPECT_TRUE(g->layer()->masksToBounds());
    clock.advance(0.3);
    EXPECT_TRUE(r[1]->isHidden());
    EXPECT_FALSE(g->layer()->masksToBounds());
    // Showing it again unhides it at once and fades it in.
    r[1]->setIsShown(true);
    // Unhiding must come first, since a hidden view would not show the fade.
    EXPECT_FALSE(r[1]->isHidden());
    clock.advance(0.3);
    EXPECT_EQ(r[1]->alphaValue(), 1);
    EXPECT_FALSE(r[1]->isHidden());
}

TEST_F(Groups, UnderReduceMotionTheHeightIsReportedTwice) {
    corvane::DisplayOptions options;
    options.reduceMotion = true;
    corvane::DisplayOptions::standIn(options);
    auto r = rows(2);
    auto g = place(r);
    int calls = 0;
    g->onHeightChange = [&] { ++calls; };
    r[0]->setIsShown(false);
    // Both reports come within the call, with no step of the clock.
    EXPECT_EQ(calls, 2);
}

TEST_F(Groups, LightDarkAndContrastRecolourFillBorderAndSeparators) {
    auto g = place(rows(2));
    const auto alphaOf = [](const std::shared_ptr<const cg::Color>& c) { return c->components()[3]; };
    // white is the expected red component: the group's fill is black in light and white in dark.
    for (auto [appearance, white] : {std::pair{ns::Appearance::aqua(), 0.0}, std::pair{ns::Appearance::darkAqua(), 1.0}}) {
        window->setAppearance(appearance);
        dispatch::mainLoop().runUntilIdle();
        EXPECT_EQ(g->layer()->backgroundColor()->components(), SettingsFill(SettingsFill::groupFill).color(*appearance)->components());
        EXPECT_EQ(g->layer()->backgroundColor()->components()[0], white);
        EXPECT_EQ(g->separators()[0]->backgroundColor()->components(),
                  SettingsFill(SettingsFill::separator).color(*appearance)->components());
        EXPECT_EQ(g->layer()->borderWidth(), 0);
    }
    ns::Workspace::shared()->setAccessibilityDisplayShouldIncreaseContrast(true);
    // The flag is followed by an explicit recolor(), so the test does not rest on the change being
    // announced.
    g->recolor();
    EXPECT_EQ(g->layer()->borderWidth(), 1);
    EXPECT_DOUBLE_EQ(alphaOf(g->layer()->backgroundColor()), 0.06);
    // The loop left the window dark, hence 0.2, groupBorder's alpha in dark; in light it would be
    // 0.16.
    EXPECT_DOUBLE_EQ(alphaOf(g->layer()->borderColor()), 0.2);
}

TEST_F(Groups, PreviewBoxesPassClicksThroughAndRecolourTheirRim) {
    auto behind = std::make_shared<appkittest::RecordingView>("behind", cg::Rect{0, 0, 420, 300}, log, true);
    // Added first, so it lies under the preview; its log shows that the click went through.
    content->addSubview(behind);
    auto picture = std::make_shared<ns::View>(cg::Rect{});
    auto preview = corvane::SettingsPreviewView::make(picture);
    preview->setFrame({20, 20, 200, 125});
    content->addSubview(preview);
    preview->layoutSubtreeIfNeeded();
    EXPECT_EQ(picture->frame(), cg::Rect(0, 0, 200, 125));
    EXPECT_EQ(preview->layer()->cornerRadius(), 14);
    EXPECT_TRUE(preview->layer()->masksToBounds());
    click(*preview, {100, 60});
    EXPECT_EQ(*log, (appkittest::Log{"behind.down", "behind.up"}));
    window->setAppearance(ns::Appearance::darkAqua());
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(preview->rim()->layer()->borderColor()->components(),
              SettingsFill(SettingsFill::rim).color(*ns::Appearance::darkAqua())->components());
    EXPECT_EQ(preview->rim()->layer()->borderWidth(), 1);
}

} // namespace
