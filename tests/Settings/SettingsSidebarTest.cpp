// The sidebar: where its headings and rows land, how picks by mouse, keys and accessibility
// reach onChoose (and only select() moves the selection), the badges and what they read, and
// the focus ring.

#include "SettingsFixture.h"

#include "Settings/SettingsBadge.h"
#include "Settings/SettingsSidebar.h"
#include "Settings/SettingsTileView.h"

#include "AppKit/TextField.h"

namespace {

using corvane::SettingsSidebar;
using corvane::SettingsTile;
using settingstest::SettingsTest;

// The title is the id behind "Pane ", so the badge tests can expect labels such as "Pane b, 3"
// from the id alone.
SettingsSidebar::Item item(std::string id) {
    return {id, "Pane " + id, SettingsTile::makeHex("gearshape.fill", nullptr, 0xA9AFBD, 0x6C7385, 0.58, ct::fontweight::semibold)};
}

// Lists the tops of all rows in order across the sections. Comparing the whole list with the
// expected one also catches a missing, extra or reordered row.
std::vector<cg::Float> rowTops(const SettingsSidebar& s) {
    std::vector<cg::Float> ys;
    for (const auto& r : s.rows()) ys.push_back(r->frame().origin.y);
    return ys;
}

// No frame is set on these sidebars, so the places checked are the ones make() gives by itself.
// The column starts at 46 and rows follow each other every 38 points without a gap.
TEST(SettingsSidebarLayout, SectionsPlaceHeadingsAndRowsDownTheColumn) {
    struct Case {
        const char* name;
        std::vector<SettingsSidebar::Section> sections;
        std::vector<cg::Float> rows;
        std::vector<cg::Float> headings;
        cg::Float bottom;
    };
    // In the first case a and b fill 46 to 122, the heading stands 23 lower at 145, its row 22
    // below that at 167, and the column ends at 167 + 38 = 205. A heading that comes first stays
    // at 46, with its row at 68. Between untitled sections, 84 + 12 gives 96.
    const std::vector<Case> cases = {
        {"untitled two then titled one", {{std::nullopt, {item("a"), item("b")}}, {"More", {item("c")}}}, {46, 84, 167}, {145}, 205},
        {"a titled empty section adds nothing",
         {{std::nullopt, {item("a"), item("b")}}, {"Empty", {}}, {"More", {item("c")}}}, {46, 84, 167}, {145}, 205},
        {"a titled first section has no gap above", {{"First", {item("a")}}}, {68}, {46}, 106},
        {"two untitled sections are 12 apart", {{std::nullopt, {item("a")}}, {std::nullopt, {item("b")}}}, {46, 96}, {}, 134},
        {"nothing", {}, {}, {}, 46},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = SettingsSidebar::make(c.sections, "a");
        EXPECT_EQ(rowTops(*s), c.rows);
        std::vector<cg::Float> headings;
        for (const auto& t : s->titles()) headings.push_back(t->frame().origin.y);
        EXPECT_EQ(headings, c.headings);
        EXPECT_EQ(s->layoutInfo().bottom, c.bottom);
        // The row's own y goes into the expected value, so only x, width and height are tested
        // here; the tops were compared above.
        for (const auto& r : s->rows()) EXPECT_EQ(r->frame(), (cg::Rect{12, r->frame().origin.y, 200, 38}));
    }
}

// Three rows in two sections, with "a" selected at the start. The handler only records ids and
// never calls select(), so a pick leaves the selection where it was until a test moves it.
class Sidebar : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        sidebar = SettingsSidebar::make({{std::nullopt, {item("a"), item("b")}}, {"More", {item("c")}}}, "a");
        sidebar->setFrame({0, 0, 224, 300});
        content->addSubview(sidebar);
        sidebar->onChoose = [this](const std::string& id) { chosen.push_back(id); };
        dispatch::mainLoop().runUntilIdle();
    }
    // Full keyboard access belongs to the shared application and would carry over into later
    // tests, so it is switched off even where a test never turned it on.
    void TearDown() override {
        ns::Application::shared()->setFullKeyboardAccessEnabled(false);
        SettingsTest::TearDown();
    }
    // The event goes through the application to the window and from there to its first responder,
    // so the sidebar must have focus first. The characters are empty: only the key code tells the
    // arrows apart, 125 for down and 126 for up.
    void key(std::uint16_t code) {
        ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, "", code, window));
    }
    // The index runs on across sections: 0 is a, 1 is b, and 2 is c under "More".
    const SettingsSidebar::Row& row(std::size_t i) const { return *sidebar->rows()[i]; }

    std::shared_ptr<SettingsSidebar> sidebar;
    std::vector<std::string> chosen;
};

TEST_F(Sidebar, ArrowKeysPickNeighboursAcrossSectionsAndStopQuietlyAtTheEnds) {
    ASSERT_TRUE(window->makeFirstResponder(sidebar));
    // The count is kept for the whole process, so it is compared with its value at the start and
    // not with zero.
    const auto beeps = ns::beepCount();
    key(126);   // up at the first item
    EXPECT_TRUE(chosen.empty());
    key(125);
    EXPECT_EQ(chosen, (std::vector<std::string>{"b"}));
    EXPECT_EQ(sidebar->selected(), "a");   // only the window's select() moves it

    // Here the test does the window's part. From b, down reports c; with c selected, down reports
    // nothing and up reports b, which gives b, c, b.
    sidebar->select("b");
    key(125);
    sidebar->select("c");
    key(125);   // down at the last item
    key(126);
    EXPECT_EQ(chosen, (std::vector<std::string>{"b", "c", "b"}));
    EXPECT_EQ(ns::beepCount(), beeps);

    key(0);   // not an arrow: passed on, and nothing else takes it
    EXPECT_EQ(ns::beepCount(), beeps + 1);
}

TEST_F(Sidebar, ClicksAndPressesChooseOnlyAnotherItem) {
    click(row(0), {100, 19});
    EXPECT_TRUE(chosen.empty());
    click(row(2), {100, 19});
    EXPECT_EQ(chosen, (std::vector<std::string>{"c"}));
    // AppKit may take a press on a view that answers true here as the start of a window drag, and
    // the row would then miss its click.
    EXPECT_FALSE(row(2).mouseDownCanMoveWindow());
    // Picking c did not select it, so a is still the selected item and b counts as another one.
    EXPECT_TRUE(sidebar->rows()[1]->accessibilityPerformPress());
    EXPECT_EQ(chosen, (std::vector<std::string>{"c", "b"}));

    sidebar->onChoose = nullptr;
    // Row b is not selected, so this click gets as far as reporting. A click on a would be ignored
    // anyway and prove nothing about the empty handler.
    click(row(1), {100, 19});   // dropped, no crash
}

TEST_F(Sidebar, SelectingMovesTheHighlightAndIgnoresUnknownIds) {
    EXPECT_TRUE(row(0).isSelected());
    // The highlight is the layer's background colour: set on the selected row, null on the others.
    EXPECT_NE(row(0).layer()->backgroundColor(), nullptr);
    EXPECT_EQ(row(1).layer()->backgroundColor(), nullptr);
    EXPECT_EQ(row(0).accessibilityValue(), ns::Any(std::int64_t(1)));

    sidebar->select("nope");
    EXPECT_EQ(sidebar->selected(), "a");
    sidebar->select("c");
    EXPECT_EQ(sidebar->selected(), "c");
    EXPECT_FALSE(row(0).isSelected());
    EXPECT_TRUE(row(2).isSelected());
    EXPECT_TRUE(row(2).isAccessibilitySelected());
    EXPECT_EQ(row(0).layer()->backgroundColor(), nullptr);
    ASSERT_NE(row(2).layer()->backgroundColor(), nullptr);
    // The fourth component is the alpha.
    EXPECT_NEAR(row(2).layer()->backgroundColor()->components()[3], 0.08, 1e-9);
    EXPECT_EQ(row(0).accessibilityValue(), ns::Any(std::int64_t(0)));

    // Nothing calls recolor() here, so the appearance change itself must swap the fill, to white
    // at 0.07.
    window->setAppearance(ns::Appearance::darkAqua());
    EXPECT_NEAR(row(2).layer()->backgroundColor()->components()[3], 0.07, 1e-9);
    EXPECT_GT(row(2).layer()->backgroundColor()->components()[0], 0.99);
}

TEST_F(Sidebar, BadgesShowForACountAndReadWithTheTitle) {
    sidebar->setBadge(3, "b", std::nullopt);
    EXPECT_FALSE(row(1).badge()->isHidden());
    EXPECT_EQ(row(1).accessibilityLabel(), "Pane b, 3");
    sidebar->setBadge(0, "b", std::nullopt);
    EXPECT_TRUE(row(1).badge()->isHidden());
    EXPECT_EQ(row(1).accessibilityLabel(), "Pane b");
    sidebar->setBadge(12, "b", std::nullopt);
    EXPECT_EQ(row(1).accessibilityLabel(), "Pane b, 12");
    // A count without its own wording is read with a thousands separator.
    sidebar->setBadge(1234, "b", std::nullopt);
    EXPECT_EQ(row(1).accessibilityLabel(), "Pane b, 1,234");
    // Wording passed with the count is read in place of the number.
    sidebar->setBadge(1, "b", "1 update");
    EXPECT_EQ(row(1).accessibilityLabel(), "Pane b, 1 update");
    sidebar->setBadge(5, "nope", std::nullopt);   // no such row: nothing
    EXPECT_EQ(row(0).accessibilityLabel(), "Pane a");
}

TEST_F(Sidebar, RowsPlaceTileTitleAndBadgeFromTheColumnEdges) {
    sidebar->setBadge(12, "b", std::nullopt);
    // Frames are only up to date after a layout, and the new badge moves the end of b's title.
    sidebar->layoutSubtreeIfNeeded();
    const auto& r = row(1);
    EXPECT_EQ(r.tile()->frame(), (cg::Rect{8, 8, 22, 22}));
    const cg::Rect badge = r.badge()->frame();
    EXPECT_EQ(badge.maxX(), 200 - 8);
    EXPECT_EQ(badge.origin.y, 11);
    EXPECT_GE(badge.size.width, 17);
    // The tile ends at 8 + 22 = 30, and the title starts 7 further on.
    EXPECT_EQ(r.titleLabel()->frame().origin.x, 37);
    EXPECT_EQ(r.titleLabel()->frame().maxX(), badge.origin.x - 6);
    // Without a badge the title runs to 8 from the row's end.
    EXPECT_EQ(row(0).titleLabel()->frame().maxX(), 192);
}

TEST_F(Sidebar, TheFocusRingNeedsFocusSelectionAndFullKeyboardAccessAtTheLastRefresh) {
    ns::Application::shared()->setFullKeyboardAccessEnabled(true);
    EXPECT_EQ(row(0).layer()->borderWidth(), 0);
    ASSERT_TRUE(window->makeFirstResponder(sidebar));
    // Every row is told about the focus, but only the selected one draws a border for it.
    EXPECT_TRUE(row(1).showsFocus());
    EXPECT_EQ(row(0).layer()->borderWidth(), 2);
    EXPECT_NE(row(0).layer()->borderColor(), nullptr);
    EXPECT_EQ(row(1).layer()->borderWidth(), 0);   // focused, not selected

    // Turning the setting off does not redraw by itself; the next refresh does.
    ns::Application::shared()->setFullKeyboardAccessEnabled(false);
    EXPECT_EQ(row(0).layer()->borderWidth(), 2);
    sidebar->recolor();
    EXPECT_EQ(row(0).layer()->borderWidth(), 0);

    // The ring is brought back first, so that its going afterwards can only come from the lost
    // focus.
    ns::Application::shared()->setFullKeyboardAccessEnabled(true);
    sidebar->recolor();
    window->makeFirstResponder(nullptr);
    EXPECT_FALSE(row(0).showsFocus());
    EXPECT_EQ(row(0).layer()->borderWidth(), 0);
    EXPECT_EQ(row(0).layer()->borderColor(), nullptr);
}

TEST_F(Sidebar, AccessibilityReadsARadioGroupOfHeadingsThenRows) {
    EXPECT_TRUE(sidebar->isAccessibilityElement());
    EXPECT_EQ(sidebar->accessibilityRole(), "AXRadioGroup");
    EXPECT_EQ(sidebar->accessibilityLabel(), "Settings panes");
    const auto children = sidebar->accessibilityChildren();
    // One heading and three rows. The heading comes first in this list although it stands between
    // b and c on the screen.
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[0], sidebar->titles()[0]);
    EXPECT_EQ(children[1], sidebar->rows()[0]);
    EXPECT_EQ(children[3], sidebar->rows()[2]);
    EXPECT_EQ(row(0).accessibilityRole(), "AXRadioButton");
    EXPECT_EQ(sidebar->titles()[0]->accessibilityRole(), "AXStaticText");
}

TEST_F(Sidebar, IsPicturedInLightAndDark) {
    sidebar->setBadge(3, "c", std::nullopt);
    for (auto [appearance, name] : {std::pair{ns::Appearance::aqua(), "light"}, std::pair{ns::Appearance::darkAqua(), "dark"}}) {
        window->setAppearance(appearance);
        dispatch::mainLoop().runUntilIdle();
        EXPECT_TRUE(window->writeSnapshotPNG(settingstest::picturePath(std::string("settings-sidebar-") + name + ".png")));
        // Writing the picture does not show that anything was drawn, so the title's area,
        // converted to window coordinates, must also hold some ink.
        EXPECT_GT(settingstest::inkIn(*window, row(2).titleLabel()->convertTo(row(2).titleLabel()->bounds(), nullptr)), 0.1);
    }
}

} // namespace
