// The soon row: its layout, that it lets every click through, how the screen reader reads it,
// and the badge's fill in each appearance and contrast.

#include "SettingsFixture.h"

#include "AppKit/AccessibilityElement.h"
#include "Platform/DisplayOptions.h"
#include "Settings/SettingsSoonRow.h"
#include "Settings/SettingsTileView.h"

namespace {

using corvane::SettingsSoonRow;
using settingstest::SettingsTest;

// Counts the mouse-downs that reach it.
class Behind final : public settingstest::FlippedView {
public:
    using FlippedView::FlippedView;
    // Calling nothing further keeps the count exact: one click that gets through adds one.
    void mouseDown(const ns::Event&) override { ++downs; }
    int downs = 0;
};

class SoonRow : public SettingsTest {
protected:
    void TearDown() override {
        corvane::DisplayOptions::standIn(std::nullopt);
        SettingsTest::TearDown();
    }
    // Gives the row the height it asks for and lays it out at once, so frames can be read straight
    // away. Each call adds another row at the same place in content, so a test that loops has to
    // remove the old one.
    std::shared_ptr<SettingsSoonRow> place(std::string title, cg::Float width = 363) {
        auto row = SettingsSoonRow::make(std::move(title), corvane::SettingsTile::make("square.stack.3d.up", nullptr, 0.5, 0.5, 0.9, 0.6));
        row->setFrame({16, 16, width, row->height(width)});
        content->addSubview(row);
        row->layoutSubtreeIfNeeded();
        return row;
    }
};

TEST_F(SoonRow, TheBadgeSitsAtTheRightAndTheTitleStopsEightShortOfIt) {
    struct Case {
        std::string title;
        cg::Float width;
    };
    // The last width is too narrow for any title: with a 40-point badge 90 - 12 - 40 - 8 - 41 is
    // -11, and the width must stop at 0 rather than go negative.
    for (const Case& c : {Case{"App Library", 363}, Case{"An app library that gathers every application by kind", 363},
                          Case{"App Library", 90}}) {
        SCOPED_TRACE(c.title + " at " + std::to_string(c.width));
        auto row = place(c.title, c.width);
        EXPECT_EQ(row->height(c.width), 42);
        EXPECT_EQ(row->symbolView()->frame(), (cg::Rect{12, 10, 22, 22}));
        EXPECT_EQ(row->symbolView()->alphaValue(), 0.45);
        EXPECT_EQ(row->symbolView()->look(), corvane::SettingsTileView::Look::bare);

        // The label is measured rather than written as a number, since its width depends on the
        // font. The badge adds 14 points and rounds up, so 25.3 would give 40.
        const cg::Float label = row->badgeView()->labelView()->fittingSize().width;
        const cg::Float b = std::ceil(label + 14);
        // The badge ends 12 from the row's right edge. Its 18 points are centred in the 42 of the
        // row, and the radius of 9 makes its ends half circles.
        EXPECT_EQ(row->badgeView()->frame(), (cg::Rect{c.width - 12 - b, 12, b, 18}));
        EXPECT_EQ(row->badgeView()->layer()->cornerRadius(), 9);

        const cg::Rect title = row->titleLabel()->frame();
        // The symbol ends at 12 + 22 = 34, and the title starts 7 further on.
        EXPECT_EQ(title.minX(), 41);
        EXPECT_EQ(title.width(), std::max<cg::Float>(0, c.width - 12 - b - 8 - 41));
        EXPECT_EQ(title.minY(), std::round((42 - title.height()) * 0.5));
        row->removeFromSuperview();
    }
}

// With the label 26 points wide the figures are whole: a 40-point badge at 311, the title to 303.
TEST_F(SoonRow, ATwentySixPointLabelGivesAFortyPointBadge) {
    auto row = place("App Library");
    // The size at which "Soon" is 26 points wide, then a new layout.
    for (double size = 8; size < 14; size += 0.01) {
        // Grows the font in steps of 0.01 and stops at the first size whose label reaches 26
        // points.
        row->badgeView()->labelView()->setFont(ns::Font::systemFont(size, ns::fontweight::medium));
        if (row->badgeView()->labelView()->fittingSize().width >= 26) break;
    }
    const cg::Float label = row->badgeView()->labelView()->fittingSize().width;
    // Any label above 25 and up to 26 rounds to the same badge, ceil(label + 14) = 40. Outside
    // that range the whole figures below would not hold, so the test stops here.
    ASSERT_GT(label, 25);
    ASSERT_LE(label, 26);
    // The row was laid out with the old font, so a new layout is asked for outright. Then 363 - 12
    // - 40 puts the badge at 311, and the title ends 8 before it.
    row->setNeedsLayout(true);
    row->layoutSubtreeIfNeeded();
    EXPECT_EQ(row->badgeView()->frame(), (cg::Rect{311, 12, 40, 18}));
    EXPECT_EQ(row->titleLabel()->frame().maxX(), 303);
}

TEST_F(SoonRow, ALongTitleIsCutAtItsTail) {
    auto row = place("An app library that gathers every application by kind, with suggestions and recents");
    const auto& title = row->titleLabel();
    // The title gets less room than its text wants; without this the tail would never be cut and
    // the rest would show nothing.
    EXPECT_LT(title->frame().width(), title->fittingSize().width);
    EXPECT_EQ(title->lineBreakMode(), ct::LineBreakMode::byTruncatingTail);
    EXPECT_LE(title->frame().maxX() + 8, row->badgeView()->frame().minX());
}

TEST_F(SoonRow, ClicksAnywhereOnTheRowReachTheViewBehindIt) {
    auto behind = std::make_shared<Behind>(cg::Rect{0, 0, 420, 200});
    // Added before the row, so it lies underneath and sees a click only when the row lets it
    // through.
    content->addSubview(behind);
    auto row = place("App Library");
    // The points lie on the symbol, on the title, on the badge, and just above the badge, whose
    // top is at 12.
    for (const cg::Point p : {cg::Point{20, 21}, cg::Point{60, 21}, cg::Point{row->badgeView()->frame().midX(), 21},
                              cg::Point{row->badgeView()->frame().midX(), 10}}) {
        const int before = behind->downs;
        click(*row, p);
        EXPECT_EQ(behind->downs, before + 1) << p.x << "," << p.y;
    }
}

TEST_F(SoonRow, TheScreenReaderReadsTheRowOnceAsComingSoon) {
    auto row = place("App Library");
    EXPECT_TRUE(row->isAccessibilityElement());
    EXPECT_EQ(row->accessibilityRole(), ns::accessibilityrole::staticText);
    EXPECT_EQ(row->accessibilityLabel(), "App Library, coming soon");
    EXPECT_FALSE(row->isAccessibilityEnabled());
    EXPECT_TRUE(row->accessibilityChildren().empty());
    // The row's label already says "coming soon"; a badge that was an element too would be read a
    // second time.
    EXPECT_FALSE(row->badgeView()->isAccessibilityElement());
}

TEST_F(SoonRow, IncreasedContrastDoublesTheBadgesFill) {
    auto row = place("App Library");
    struct Case {
        bool dark, contrast;
        double grey, alpha;
    };
    // The fill is black in light and white in dark, and contrast doubles its alpha: 0.07 to 0.14,
    // and 0.1 to 0.2.
    for (const Case& c : {Case{false, false, 0, 0.07}, Case{false, true, 0, 0.14}, Case{true, false, 1, 0.1},
                          Case{true, true, 1, 0.2}}) {
        SCOPED_TRACE(std::string(c.dark ? "dark" : "light") + (c.contrast ? " with contrast" : ""));
        corvane::DisplayOptions options;
        options.increaseContrast = c.contrast;
        corvane::DisplayOptions::standIn(options);
        window->setAppearance(c.dark ? ns::Appearance::darkAqua() : ns::Appearance::aqua());
        // From the first case to the second only the contrast changes while the appearance stays
        // light, so the badge is recoloured by hand.
        row->badgeView()->recolor();
        const auto fill = row->badgeView()->layer()->backgroundColor();
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->colorSpace()->name(), cg::colorspacename::sRGB);
        EXPECT_NEAR(fill->components()[0], c.grey, 1e-9);
        EXPECT_NEAR(fill->alpha(), c.alpha, 1e-9);
    }
    // An appearance change alone recolours it.
    corvane::DisplayOptions::standIn(std::nullopt);
    // The loop ended in dark with contrast, at alpha 0.2. Reaching 0.07 without a call to
    // recolor() shows that the badge follows the appearance itself.
    window->setAppearance(ns::Appearance::aqua());
    EXPECT_NEAR(row->badgeView()->layer()->backgroundColor()->alpha(), 0.07, 1e-9);
}

} // namespace
