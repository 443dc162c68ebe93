// Rows: shown changes report once, only user flips report, the switch row's height and text
// clicks, the info and play buttons beside it, and press tracking of press and link rows.

#include "SettingsFixture.h"

#include "AppKit/Image.h"
#include "AppKit/Menu.h"
#include "AppKit/MenuItem.h"
#include "AppKit/PopUpButton.h"
#include "AppKit/Switch.h"
#include "Settings/SettingsFill.h"
#include "Settings/SettingsInfoButton.h"
#include "Settings/SettingsLinkRow.h"
#include "Settings/SettingsPlayButton.h"
#include "Settings/SettingsPopUpRow.h"
#include "Settings/SettingsPressRow.h"
#include "Settings/SettingsSwitchRow.h"

namespace {

using corvane::SettingsLinkRow;
using corvane::SettingsPressRow;
using corvane::SettingsRowView;
using corvane::SettingsSwitchRow;
using settingstest::SettingsTest;

// Shared by all the row tests below. Tests that need a log of reported values append to reports,
// so an empty list means that nothing was reported.
class Rows : public SettingsTest {
protected:
    // The row is asked for its height at the given width before it gets its frame, then laid out
    // at once, so callers can read subview frames straight away. It returns the concrete type it
    // was given, which saves tests a cast.
    template <class Row>
    std::shared_ptr<Row> place(std::shared_ptr<Row> row, cg::Float width = 363) {
        row->setFrame({16, 16, width, row->height(width)});
        content->addSubview(row);
        row->layoutSubtreeIfNeeded();
        return row;
    }
    std::vector<bool> reports;
};

// Rows start shown. Writing the current value is silent, so hiding twice counts once and showing
// again makes two. The last checks pin the defaults of a plain row.
TEST_F(Rows, WritingIsShownReportsOnlyAChange) {
    auto row = std::make_shared<SettingsRowView>();
    int calls = 0;
    row->onShownChange = [&] { ++calls; };
    EXPECT_TRUE(row->isShown());
    row->setIsShown(true);
    EXPECT_EQ(calls, 0);
    row->setIsShown(false);
    row->setIsShown(false);
    EXPECT_EQ(calls, 1);
    row->setIsShown(true);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(row->height(363), 42);
    EXPECT_EQ(row->groupCornerRadius(), 12);
    EXPECT_EQ(row->textInset(), 12);
    EXPECT_TRUE(row->isFlipped());
}

// setIsOn() changes the switch silently. The click then flips it from on to off, so the single
// report is false.
TEST_F(Rows, OnlyTheUsersFlipReports) {
    auto row = place(SettingsSwitchRow::make("Open at login", std::nullopt, std::nullopt, false, [&](bool on) { reports.push_back(on); }));
    row->setIsOn(true);
    EXPECT_TRUE(row->isOn());
    EXPECT_TRUE(reports.empty());
    const cg::Rect c = row->control()->frame();
    click(*row, {c.midX(), c.midY()});
    EXPECT_EQ(reports, (std::vector<bool>{false}));
    // The row steps aside for accessibility and the switch carries the title as its label, so the
    // two are not announced as separate elements.
    EXPECT_FALSE(row->isAccessibilityElement());
    EXPECT_EQ(row->control()->accessibilityLabel(), "Open at login");
}

TEST_F(Rows, ASwitchRowIs42HighAndGrowsWhenANarrowerWidthWrapsItsSubtitle) {
    auto plain = SettingsSwitchRow::make("Open at login", std::nullopt, std::nullopt, false, {});
    // Even at 40 wide, too narrow for its title, a row without a subtitle keeps its height: only
    // the subtitle wraps.
    for (const cg::Float w : {363.0, 200.0, 40.0}) EXPECT_EQ(plain->height(w), 42) << w;
    auto row = SettingsSwitchRow::make("Show in the menu bar",
                                       std::string("Keeps a small icon in the menu bar so you can open the launcher from anywhere."),
                                       std::nullopt, false, {});
    const cg::Float wide = row->height(363), narrow = row->height(200);
    EXPECT_GE(wide, 42);
    EXPECT_GT(narrow, wide);
    // A width of 0 leaves no room for text and must still give a usable height.
    EXPECT_GE(row->height(0), 42);
    EXPECT_EQ(wide, std::ceil(wide));
}

// The title label is wider than its text, so a click is judged against the text's fitting width
// and not against the label's frame.
TEST_F(Rows, ATitleClickTogglesButTheSpaceBesideItAndADisabledRowDoNothing) {
    auto row = place(SettingsSwitchRow::make("Pinch", std::nullopt, std::nullopt, false, [&](bool on) { reports.push_back(on); }));
    const cg::Rect t = row->title()->frame();
    const cg::Float textWidth = row->title()->fittingSize().width;
    // Makes sure that the point 10 past the text is still inside the label; otherwise the second
    // click would not test the empty part of it.
    ASSERT_LT(textWidth + 20, t.size.width);
    click(*row, {t.minX() + textWidth / 2, t.midY()});
    EXPECT_EQ(reports, (std::vector<bool>{true}));
    click(*row, {t.minX() + textWidth + 10, t.midY()});
    EXPECT_EQ(reports.size(), 1u);
    row->setEnabled(false);
    click(*row, {t.minX() + textWidth / 2, t.midY()});
    click(*row, {row->control()->frame().midX(), row->control()->frame().midY()});
    EXPECT_EQ(reports.size(), 1u);
    // On since the first title click: neither click on the disabled row changed it.
    EXPECT_TRUE(row->isOn());
    EXPECT_EQ(row->title()->textColor()->systemName(), "tertiaryLabelColor");
}

// The long title fills its label, so any space taken by the info button shows up as a narrower
// title.
TEST_F(Rows, AnInfoValueNarrowsTheTextByItsSideAndFiveAndClearingRestoresIt) {
    auto row = place(SettingsSwitchRow::make("Pinch with four fingers to open the launcher from anywhere", std::nullopt,
                                             std::nullopt, false, {}));
    const cg::Float before = row->title()->frame().size.width;
    row->setInfo(corvane::SettingsInfo::blocked("The system already uses this gesture."));
    row->layoutSubtreeIfNeeded();
    ASSERT_NE(row->infoButton(), nullptr);
    // The button's side of 24 and a gap of 5 take at least 29 from the title.
    EXPECT_LE(row->title()->frame().size.width, before - (24 + 5));
    EXPECT_LE(row->infoButton()->frame().maxX(), row->control()->frame().minX() - 5 + 0.5);
    row->setInfo(std::nullopt);
    row->layoutSubtreeIfNeeded();
    EXPECT_EQ(row->infoButton(), nullptr);
    // The width has to return exactly, which shows that clearing the value gives back all of the
    // space and leaves no gap behind.
    EXPECT_EQ(row->title()->frame().size.width, before);
}

TEST_F(Rows, APlayButtonForwardsToTheRowsClosureAndSitsAfterTheTitle) {
    auto row = place(SettingsSwitchRow::make("Pinch", std::nullopt, std::nullopt, false, {}));
    int plays = 0;
    // The completion runs at once. If it did not, the button would stay in its playing state and
    // ignore the second press below.
    row->setOnPlay([&](std::function<void()> done) { ++plays, done(); });
    row->layoutSubtreeIfNeeded();
    ASSERT_NE(row->playButton(), nullptr);
    EXPECT_NEAR(row->playButton()->frame().minX(), row->title()->frame().maxX() - 0.5, 0.25);
    row->playButton()->pressed();
    EXPECT_EQ(plays, 1);
    const auto button = row->playButton();
    row->setOnPlay([&](std::function<void()> done) { plays += 10, done(); });
    // Setting another closure keeps the existing button and swaps what it calls: the same button
    // now adds 10, so 1 becomes 11. A button replaced on each write would lose its hover state and
    // hint.
    EXPECT_EQ(row->playButton(), button);
    button->pressed();
    EXPECT_EQ(plays, 11);
    row->setOnPlay(nullptr);
    EXPECT_EQ(row->playButton(), nullptr);
}

// While the mouse is held, the highlight follows whether the pointer is inside the row, going out
// and coming back. The action runs on release, and only if the pointer is inside at that moment.
TEST_F(Rows, DraggingOutOfAPressedRowDropsTheHighlightAndAReleaseOutsideRunsNothing) {
    int runs = 0;
    auto row = place(SettingsPressRow::make("Acknowledgements", [&] { ++runs; }));
    const cg::Point mid{row->bounds().midX(), row->bounds().midY()};
    // The fill is resolved for the row's current appearance. Colour components are compared below
    // because the row may hold a different colour object with the same values.
    const auto highlight = corvane::SettingsFill(corvane::SettingsFill::highlight).color(*row->effectiveAppearance());
    press(*row, mid);
    ASSERT_NE(row->layer()->backgroundColor(), nullptr);
    EXPECT_EQ(row->layer()->backgroundColor()->components(), highlight->components());
    drag(*row, {mid.x, mid.y + 100});
    EXPECT_FALSE(row->isPressed());
    EXPECT_EQ(row->layer()->backgroundColor(), nullptr);
    drag(*row, mid);
    EXPECT_TRUE(row->isPressed());
    drag(*row, {mid.x, mid.y + 100});
    release(*row, {mid.x, mid.y + 100});
    EXPECT_EQ(runs, 0);
    click(*row, mid);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(row->accessibilityPerformPress());
    // The accessibility press runs the same action as a click, so the count goes from 1 to 2, and
    // it leaves no highlight behind.
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(row->isPressed());
    EXPECT_TRUE(row->accessibilityChildren().empty());
    EXPECT_EQ(row->accessibilityRole(), ns::accessibilityrole::link);
}

// A subtitle or a tile is enough by itself to raise the height from 42 to 52. A tile also moves
// the title's left edge from 12 to 52.
TEST_F(Rows, ALinkRowIs42HighWithOnlyATitleAnd52WithASubtitleOrTile) {
    auto plain = place(SettingsLinkRow::make("Website", std::nullopt, std::nullopt, {}));
    EXPECT_EQ(plain->height(363), 42);
    EXPECT_EQ(plain->title()->frame().minX(), 12);
    // The title is centred in the height and rounded to a whole point.
    EXPECT_EQ(plain->title()->frame().minY(), std::round((42 - plain->title()->frame().size.height) / 2));
    EXPECT_EQ(plain->accessibilityLabel(), "Website");
    auto sub = SettingsLinkRow::make("Website", std::string("corvane.example"), std::nullopt, {});
    EXPECT_EQ(sub->height(363), 52);
    EXPECT_EQ(sub->accessibilityLabel(), "Website, corvane.example");
    auto tiled = place(SettingsLinkRow::make("Website", std::nullopt,
                                             corvane::SettingsTile::make("gearshape.fill", nullptr, 0.2, 0.4, 0.9, 0.6), {}));
    EXPECT_EQ(tiled->height(363), 52);
    EXPECT_EQ(tiled->title()->frame().minX(), 52);
    // The title must stop at least 8 before the chevron.
    EXPECT_LE(tiled->title()->frame().maxX(), tiled->chevron()->frame().minX() - 8);
}

} // namespace

namespace {

using corvane::SettingsPopUpRow;

// Choices are numbered across sections without counting separators, while the menu numbers every
// item. The separator takes position 2 here, so choice 2 is menu item 3. items() holds that
// mapping from choice to menu position.
TEST_F(Rows, APopUpsSectionsAreSeparatedAndChoicesCountAcrossThem) {
    std::vector<int> picks;
    using C = SettingsPopUpRow::Choice;
    auto row = place(SettingsPopUpRow::make("Open on", std::nullopt, {{C{"a", nullptr}, C{"b", nullptr}}, {}, {C{"c", nullptr}}}, 0,
                                            [&](int i) { picks.push_back(i); }));
    auto control = row->control();
    ASSERT_EQ(control->numberOfItems(), 4u);
    EXPECT_EQ(control->item(0)->title(), "a");
    EXPECT_EQ(control->item(1)->title(), "b");
    EXPECT_TRUE(control->item(2)->isSeparatorItem());
    EXPECT_EQ(control->item(3)->title(), "c");
    EXPECT_EQ(row->items(), (std::vector<int>{0, 1, 3}));
    // The empty section adds no separator to the menu, yet it is kept in what the row reports.
    EXPECT_EQ(row->sections(), (std::vector<std::vector<std::string>>{{"a", "b"}, {}, {"c"}}));
    row->setSelection(2);
    EXPECT_EQ(control->indexOfSelectedItem(), 3);
    EXPECT_EQ(row->selection(), 2);
    // Selecting from code changes the pop-up without calling the closure, as with the switch row.
    EXPECT_TRUE(picks.empty());
    // Outside the choices: ignored.
    row->setSelection(3);
    row->setSelection(-1);
    EXPECT_EQ(row->selection(), 2);
    // The user's pick reports the choice index.
    control->choose(control->item(1));
    EXPECT_EQ(picks, (std::vector<int>{1}));
    // A selected item that is no choice reads as 0.
    control->selectItem(-1);
    // Callers cannot tell this 0 from the first choice being selected.
    EXPECT_EQ(row->selection(), 0);
    // The pop-up's right edge sits 8 points inside the row.
    EXPECT_EQ(control->frame().maxX(), row->bounds().size.width - 8);
}

TEST_F(Rows, APopUpOfSectionTitlesBuildsTheSameMenuWithoutImages) {
    using Titles = std::vector<std::vector<std::string>>;
    std::vector<int> picks;
    // A braced list names the sections, as every initialiser has a name of its own.
    auto row = place(SettingsPopUpRow::makeSectionTitles("Open on", std::nullopt, {{"a", "b"}, {}, {"c"}}, 2,
                                                         [&](int i) { picks.push_back(i); }));
    auto control = row->control();
    ASSERT_EQ(control->numberOfItems(), 4u);
    EXPECT_TRUE(control->item(2)->isSeparatorItem());
    EXPECT_EQ(control->item(3)->title(), "c");
    EXPECT_EQ(row->items(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(row->sections(), (Titles{{"a", "b"}, {}, {"c"}}));
    EXPECT_EQ(control->indexOfSelectedItem(), 3);
    EXPECT_EQ(row->selection(), 2);

    // Replacing the choices of a row that had pictures leaves none behind.
    row->setSections({{{"Dark", ns::Image::systemSymbol("moon.fill")}, {"Light", ns::Image::systemSymbol("circle.lefthalf.filled")}}}, 0);
    // Confirms that there is a picture to lose before the first case below replaces the choices.
    ASSERT_TRUE(control->item(0)->image());
    // The items field holds the expected menu position of each choice, and selection is the choice
    // index read back.
    struct Case {
        const char* what;
        Titles titles;
        int selected;
        std::vector<int> items;
        int selection;
    };
    // In the first case the menu is x, separator, y, z, so the positions are 0, 2 and 3. A
    // selection outside the new choices leaves the first one selected.
    const std::vector<Case> cases{
        {"a second section after one choice", {{"x"}, {"y", "z"}}, 1, {0, 2, 3}, 1},
        {"empty sections leave no separators", {{}, {"x", "y"}, {}}, 1, {0, 1}, 1},
        {"a selection past the choices is ignored", {{"x"}, {"y"}}, 5, {0, 2}, 0},
        {"a negative selection is ignored", {{"x", "y"}}, -1, {0, 1}, 0},
        {"no choices at all", {}, 0, {}, 0},
    };
    // All cases run on one row in turn, so each also checks that nothing of the previous menu
    // survives.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        row->setSectionTitles(c.titles, c.selected);
        EXPECT_EQ(row->sections(), c.titles);
        EXPECT_EQ(row->items(), c.items);
        EXPECT_EQ(row->selection(), c.selection);
        std::size_t separators = 0;
        for (std::size_t i = 0; i < control->numberOfItems(); ++i) {
            EXPECT_FALSE(control->item(i)->image()) << i;
            if (control->item(i)->isSeparatorItem()) ++separators;
        }
        // Each menu item is either a choice or a separator: two sections of one choice make 2 + 1
        // = 3 items.
        EXPECT_EQ(control->numberOfItems(), c.items.size() + separators);
    }
    // Neither building the menu nor replacing its sections counts as a pick by the user, even
    // where the selection changes.
    EXPECT_TRUE(picks.empty());
}

// As on the switch row, the label's frame is larger than its text, so the cases probe the text,
// the empty rest of the label, and points just past its edges.
TEST_F(Rows, APopUpsTitleOpensItsMenuOnlyOnTheTitlesText) {
    auto row = place(SettingsPopUpRow::makeTitles("Open on", std::nullopt, {"Main", "Pointer"}, 0, nullptr));
    const cg::Rect t = row->title()->frame();
    const cg::Float textWidth = row->title()->fittingSize().width;
    ASSERT_LT(textWidth + 10, t.size.width);  // room right of the text, inside the label
    struct Case {
        const char* where;
        cg::Point point;
        bool opens;
    };
    const std::vector<Case> cases{
        {"on the text", {t.minX() + textWidth / 2, t.midY()}, true},
        {"right of the text, inside the label", {t.minX() + textWidth + 10, t.midY()}, false},
        {"left of the label", {t.minX() - 4, t.midY()}, false},
        {"above the label", {t.minX() + textWidth / 2, t.minY() - 3}, false},
        {"below the label", {t.minX() + textWidth / 2, t.maxY() + 3}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // The last pop-up is remembered outside the row. Without clearing it, a click that opens
        // nothing would still find the menu of an earlier case.
        ns::Menu::clearPopUpsForTesting();
        click(*row, c.point);
        const auto shown = ns::Menu::lastPopUp();
        EXPECT_EQ(shown.has_value(), c.opens);
        if (shown) {
            // What opens is the pop-up button's own menu, so picking from it works as if the
            // button had been clicked.
            EXPECT_EQ(shown->menu, row->control()->menu());
        }
    }
    // A disabled row ignores even its text.
    row->setEnabled(false);
    ns::Menu::clearPopUpsForTesting();
    // Uses the one point that opened the menu above, so being disabled is the only difference.
    click(*row, cases.front().point);
    EXPECT_FALSE(ns::Menu::lastPopUp());
}

// One choice of each kind: a symbol, which takes the 13 point regular monochrome configuration; a
// plain picture, which cannot be configured and must come through as the same object; and no image
// at all.
TEST_F(Rows, APopUpsChoiceImagesTakeTheRowsSymbolConfiguration) {
    using C = SettingsPopUpRow::Choice;
    const auto symbol = ns::Image::systemSymbol("moon.fill");
    const auto picture = ns::Image::make({20, 20});
    auto row = place(SettingsPopUpRow::make("Look", std::nullopt,
                                            std::vector<std::vector<C>>{{{"Dark", symbol}, {"Picture", picture}, {"Plain", nullptr}}},
                                            0, nullptr));
    auto control = row->control();
    ASSERT_EQ(control->numberOfItems(), 3u);
    const auto shown = control->item(0)->image();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isSymbol());
    EXPECT_EQ(shown->symbolConfiguration().pointSize, 13);
    EXPECT_EQ(shown->symbolConfiguration().weight, ct::fontweight::regular);
    EXPECT_TRUE(shown->symbolConfiguration().prefersMonochrome);
    // Comparing with a symbol configured by hand shows that the configuration affects the drawn
    // size and is not merely stored.
    EXPECT_EQ(shown->size(), symbol->withSymbolConfiguration(ns::SymbolConfiguration::make(13, ct::fontweight::regular))->size());
    // A picture that takes no configuration is shown as it is; no image, none.
    EXPECT_EQ(control->item(1)->image(), picture);
    EXPECT_FALSE(control->item(2)->image());
}

TEST_F(Rows, APopUpRowLaysItselfOutAgainWhenItsOrItsPopUpsSizeChanges) {
    auto row = place(SettingsPopUpRow::makeTitles("Open on", std::nullopt, {"Main"}, 0, nullptr));
    auto control = row->control();
    // The row grows: the next layout pass follows it, the pop-up's right edge 8 points in.
    row->setFrameSize({300, row->frame().size.height});
    // The pass goes through the window, so the row is laid out only if the size change marked it
    // as needing layout.
    window->layoutIfNeeded();
    EXPECT_EQ(control->frame().maxX(), 300 - 8);
    // The title starts 12 in and ends 12 before the pop-up.
    EXPECT_EQ(row->title()->frame().size.width, control->frame().minX() - 12 - 12);

    // The pop-up's natural size changes: the row is laid out at once, not at the next pass.
    const cg::Float before = control->frame().size.width;
    row->setSections({{{"The display with the pointer on it", nullptr}}}, 0);
    // No layout pass is asked for between replacing the choices and these checks. The pop-up must
    // already have its new natural width, and because its right edge stays 8 points in, it grows
    // to the left.
    EXPECT_GT(control->intrinsicContentSize().width, before);
    EXPECT_EQ(control->frame().size.width, control->intrinsicContentSize().width);
    EXPECT_EQ(control->frame().maxX(), 300 - 8);
}

} // namespace

#include "AppKit/ImageView.h"
#include "Settings/SettingsCreditRow.h"

namespace {

// The widths go down to 0, where the 52 points left of the text are already more than the row has.
// Subtracting them without a floor would give the text a negative width.
TEST_F(Rows, ACreditRowInANarrowPaneKeepsAPositiveTextWidthAndAtLeast52Points) {
    int runs = 0;
    auto row = corvane::SettingsCreditRow::make("Inter", "The typeface, by its designers, under the Open Font License.",
                                                nullptr, [&] { ++runs; });
    EXPECT_EQ(row->textInset(), 52);
    EXPECT_EQ(row->accessibilityLabel(), "Inter, The typeface, by its designers, under the Open Font License.");
    for (const cg::Float w : {363.0, 120.0, 10.0, 0.0}) {
        SCOPED_TRACE(w);
        // The picture alone needs 11 + 30 + 11 = 52, so the height cannot fall below that however
        // short the text is.
        EXPECT_GE(row->height(w), 52);
        row->setFrame({0, 200, w, row->height(w)});
        content->addSubview(row);
        row->layoutSubtreeIfNeeded();
        EXPECT_GE(row->text()->frame().size.width, 0);
        EXPECT_EQ(row->picture()->frame(), cg::Rect(12, 11, 30, 30));
        EXPECT_EQ(row->name()->frame().minX(), 52);
    }
    // The longer text wraps onto more lines at 120, which is what makes the row taller.
    EXPECT_GT(row->height(120), row->height(363));
    // The loop ended at width 0, so the row is given its full width again before the arrow is
    // measured and the row is clicked.
    row->setFrame({0, 200, 363, row->height(363)});
    row->layoutSubtreeIfNeeded();
    EXPECT_EQ(row->arrow()->frame().maxX(), 363 - 12);
    EXPECT_EQ(row->picture()->layer()->cornerRadius(), 90.0 / 11.0);
    click(*row, {100, 20});
    EXPECT_EQ(runs, 1);
}

} // namespace
