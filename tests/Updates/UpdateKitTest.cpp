// The update window's small view kit: row and section geometry, rounded buttons, label
// measuring, symbol views, colours per appearance and the version label.

#include "UpdateViewFixture.h"

#include "QuartzCore/Transaction.h"
#include "Updates/KitClosureTarget.h"
#include "Updates/KitSection.h"
#include "Updates/UpdateApp.h"
#include "Updates/UpdateKit.h"

namespace {

using namespace corvane;
using updatetest::FixedBlock;

class UpdateKit : public updatetest::UpdateViewTest {
public:
    // Wraps each height in a FixedBlock row and keeps the given order, so a height's index in the
    // list is also the index of its row in rows() and the tests can compare by position.
    static std::shared_ptr<KitSection> section(std::vector<double> heights) {
        std::vector<std::shared_ptr<KitRow>> rows;
        for (double h : heights) rows.push_back(KitRow::make(std::make_shared<FixedBlock>(h)));
        return KitSection::make(std::move(rows));
    }
};

TEST_F(UpdateKit, AOneRowSectionHasNoSeparatorAndIsTheBlockPlusTwentyAtLeastThirtySix) {
    struct Case { double block, height; };
    // Block plus 20, held at 36 or more: 10 gives 30 and is raised to 36, 16 lands exactly on 36,
    // 30 gives 50, and a block of 0 still takes a full 36.
    for (auto c : std::vector<Case>{{10, 36}, {16, 36}, {30, 50}, {0, 36}}) {
        auto s = section({c.block});
        EXPECT_TRUE(s->separators().empty());
        EXPECT_DOUBLE_EQ(s->heightForWidth(300), c.height) << c.block;
    }
}

TEST_F(UpdateKit, AShownCountOfOneReportsTheFirstRowButLaysOutEveryRow) {
    auto s = section({10, 30, 16, 40});
    ASSERT_EQ(s->separators().size(), 3u);
    // Rows of 36, 50, 36 and 60 with a one point separator between neighbours make 185; four rows
    // have three separators, none after the last.
    EXPECT_DOUBLE_EQ(s->heightForWidth(300), 36 + 1 + 50 + 1 + 36 + 1 + 60);
    s->shown = 1;
    EXPECT_DOUBLE_EQ(s->heightForWidth(300), 36);
    // The frame is only as tall as the reported 36, yet rows two to four must still get frames
    // below its bottom edge: shown changes the reported height, not the layout.
    s->setFrame({0, 0, 300, 36});
    s->layoutSubtreeIfNeeded();
    s->layout();
    // Each row starts one separator below the end of the one before: 0 + 36 + 1 = 37, 37 + 50 + 1
    // = 88, 88 + 36 + 1 = 125.
    const std::vector<cg::Rect> rows{{0, 0, 300, 36}, {0, 37, 300, 50}, {0, 88, 300, 36}, {0, 125, 300, 60}};
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(s->rows()[i]->frame(), rows[i]) << i;
    // A separator sits right at the bottom of its upper row, at 36, 37 + 50 = 87 and 88 + 36 =
    // 124, and is inset 10 on both sides, which leaves 280 of 300.
    const std::vector<cg::Rect> seps{{10, 36, 280, 1}, {10, 87, 280, 1}, {10, 124, 280, 1}};
    for (std::size_t i = 0; i < seps.size(); ++i) EXPECT_EQ(s->separators()[i]->frame(), seps[i]) << i;
}

TEST_F(UpdateKit, ABlockIsCentredOnTheHalfPointButNeverCloserThanTenToTheTop) {
    struct Case { double block, rowHeight, y; };
    // The spare height is halved: (36 - 10) / 2 = 13. For 30 in 36 that would be 3, so the minimum
    // of 10 wins and the block reaches past the row's end. For 15.3 it is 10.35, which goes to
    // 10.5.
    for (auto c : std::vector<Case>{{10, 36, 13}, {16, 36, 10}, {40, 60, 10}, {30, 36, 10}, {15.3, 36, 10.5}}) {
        auto row = KitRow::make(std::make_shared<FixedBlock>(c.block));
        EXPECT_DOUBLE_EQ(row->heightForWidth(200), std::max(c.block + 20, 36.0));
        row->setFrame({0, 0, 200, c.rowHeight});
        row->layout();
        EXPECT_EQ(row->blockView()->frame(), cg::Rect(10, c.y, 180, c.block)) << c.block;
    }
}

TEST_F(UpdateKit, ARoundedButtonIsItsTitleRaisedToTheHalfPointPlusTwentyFourAndRunsItsClosure) {
    EXPECT_DOUBLE_EQ(roundedButtonWidth(31.2), 55.5);
    EXPECT_DOUBLE_EQ(roundedButtonWidth(31.0), 55.0);
    int runs = 0;
    // Held weakly so that the test itself does not keep the target alive; otherwise the check
    // after the inner block could not tell whether the button was its owner.
    std::weak_ptr<ns::Responder> target;
    {
        auto button = makeRoundedButton("Update Now", [&] { ++runs; });
        button->setFrameOrigin({7, 9});
        auto probe = ns::TextField::label("Update Now");
        // The probe needs the same font as the button's title, as the two widths are compared
        // directly.
        probe->setFont(ns::Font::systemFont(13));
        EXPECT_DOUBLE_EQ(button->frame().size.width, textWidth(*probe) + 24);
        EXPECT_DOUBLE_EQ(button->frame().size.height, 24);
        EXPECT_EQ(button->frame().origin, cg::Point(7, 9));
        EXPECT_EQ(button->bezelStyle(), ns::BezelStyle::rounded);
        target = button->target();
        button->performClick();
        button->performClick();
        EXPECT_EQ(runs, 2);
        EXPECT_FALSE(target.expired());
    }
    // The target goes with its button.
    EXPECT_TRUE(target.expired());
}

TEST_F(UpdateKit, ALabelMeasuresItsTextInItsFontAndNothingWithoutText) {
    auto empty = ns::TextField::label("");
    EXPECT_DOUBLE_EQ(textWidth(*empty), 0);
    auto small = ns::TextField::label("Release Notes");
    small->setFont(ns::Font::systemFont(11));
    auto large = ns::TextField::label("Release Notes");
    large->setFont(ns::Font::systemFont(15));
    EXPECT_GT(textWidth(*small), 0);
    EXPECT_LT(textWidth(*small), textWidth(*large));
    // Raised to the half point.
    EXPECT_DOUBLE_EQ(textWidth(*large) * 2, std::floor(textWidth(*large) * 2));
}

TEST_F(UpdateKit, ASymbolViewIsSizedToItsImageAndAnUnknownNameGivesNothing) {
    // An unknown name still yields a view, only without an image and with size zero, so a caller
    // can place the result without checking the view for null.
    auto unknown = makeSymbolView("no.such.symbol", ns::Color::labelColor(), 11, ct::fontweight::semibold);
    EXPECT_EQ(unknown->image(), nullptr);
    EXPECT_EQ(unknown->frame().size, cg::Size(0, 0));
    auto chevron = makeSymbolView("chevron.right", ns::Color::tertiaryLabelColor(), 11, ct::fontweight::semibold);
    ASSERT_NE(chevron->image(), nullptr);
    EXPECT_EQ(chevron->frame().size, chevron->image()->size());
    EXPECT_GT(chevron->frame().size.height, 0);
    ASSERT_NE(chevron->contentTintColor(), nullptr);
    EXPECT_EQ(chevron->contentTintColor()->systemName(), std::optional<std::string>("tertiaryLabelColor"));
    EXPECT_EQ(chevron->imageScaling(), ns::ImageScaling::none);
    auto larger = makeSymbolView("chevron.right", ns::Color::labelColor(), 22, ct::fontweight::semibold);
    EXPECT_GT(larger->frame().size.height, chevron->frame().size.height);
}

TEST_F(UpdateKit, AnAppearanceChangeRecoloursEverySectionAtOnce) {
    auto window = makeWindow();
    auto s = section({10, 10});
    s->setFrame({20, 20, 300, 73});
    // The section takes its appearance from the window, so it has to be in the window before the
    // change below can reach it.
    window->contentView()->addSubview(s);
    EXPECT_FALSE(isDarkAppearance(*s->effectiveAppearance()));
    // Alpha is the last component, and the first one stands for white. That works for a grey
    // colour with two components as well as for a neutral RGB one with four.
    auto alphaAndWhite = [](const ca::ColorRef& c) {
        auto rgba = c->components();
        return std::pair{rgba.back(), rgba[0]};
    };
    EXPECT_EQ(alphaAndWhite(s->layer()->backgroundColor()), std::pair(0.03, 0.0));
    EXPECT_NEAR(alphaAndWhite(s->separators()[0]->backgroundColor()).first, 12.0 / 255, 1e-9);
    window->setAppearance(ns::Appearance::darkAqua());
    EXPECT_TRUE(isDarkAppearance(*s->effectiveAppearance()));
    // No run loop turn lies between the change and these reads, so the recolouring must have
    // happened inside setAppearance.
    EXPECT_EQ(alphaAndWhite(s->layer()->backgroundColor()), std::pair(0.03, 1.0));
    EXPECT_EQ(alphaAndWhite(s->separators()[0]->backgroundColor()).second, 1.0);
    EXPECT_TRUE(s->layer()->animationKeys().empty());
    EXPECT_TRUE(s->separators()[0]->animationKeys().empty());
    EXPECT_FALSE(s->mouseDownCanMoveWindow());
}

TEST_F(UpdateKit, TheVersionLabelAddsTheBuildOnlyWhenTheShortVersionStays) {
    UpdateApp app{"Corvane", "2.1", "2101", nullptr, {}};
    struct Case { std::string display, build, label; };
    // The running app is 2.1 (2101). Only 2.1 with build 2104 needs its build to be told apart;
    // 2.2 differs by itself, an empty build adds no empty brackets, and a build equal to the
    // display version is not repeated.
    for (auto& c : std::vector<Case>{{"2.1", "2104", "2.1 (2104)"}, {"2.2", "2204", "2.2"}, {"2.1", "", "2.1"}, {"2.1", "2.1", "2.1"}})
        EXPECT_EQ(app.versionLabel(c.display, c.build), c.label) << c.display << " " << c.build;
}

} // namespace
