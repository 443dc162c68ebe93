/*
 * Checks what the cell grid tells assistive technology: its own role and size, one button per
 * filled slot of the page shown, and hit testing. Content goes in through update, and the tests
 * read back elements that carry the slot number as their identifier. Labels, titles and values
 * come from the content and badge labels, while menus, custom actions and presses go out through
 * callbacks set on the view. Some tests hold on to older buttons on purpose, to see what they do
 * after the grid changes beneath them.
 */
#include "CellsFixture.h"

#include "Cells/CellHit.h"
#include "Icons/IconPlacement.h"

#include "AppKit/Window.h"

namespace corvane::test {
namespace {

class GridAccessibility : public CellsTest {
protected:
    LaunchpadLayout grid = layout(7, 5);
    std::vector<std::string> ids()
    {
        std::vector<std::string> out;
        for (const auto& button : view->accessibilityButtons())
            out.push_back(button->identifier);
        return out;
    }
};

TEST_F(GridAccessibility, ButtonsAreNumberedBySlotOnEveryPage)
{
    EXPECT_FALSE(view->isAccessibilityElement());
    EXPECT_EQ(view->accessibilityRowCount(), 0);
    EXPECT_TRUE(view->accessibilityChildren().empty());
    update(apps(12), grid);
    EXPECT_TRUE(view->isAccessibilityElement());
    // The counts come from the layout and not the content: twelve apps fill less than two rows,
    // yet the grid reports all 5 by 7.
    EXPECT_EQ(view->accessibilityRowCount(), 5);
    EXPECT_EQ(view->accessibilityColumnCount(), 7);
    EXPECT_EQ(ids(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    EXPECT_EQ(view->accessibilityButtons()[2]->title, "App2");
    EXPECT_EQ(view->accessibilityButtons()[2]->role, ns::accessibilityrole::button);

    Contents gaps = apps(40);
    gaps[1].reset();
    update(gaps, grid);
    // An empty slot gets no button, but later ones keep their slot numbers, so the second button
    // is "2". Position in the list and identifier must not be used interchangeably.
    EXPECT_EQ(ids().at(1), "2");
    view->showPage(1);
    // A page holds 7 x 5 = 35 slots, so page 1 starts at slot 35 and the 40 apps leave five
    // buttons on it.
    EXPECT_EQ(ids().front(), "35");
    EXPECT_EQ(ids().size(), 5u);
    // The frame is the resting tile, unflipped, on the page shown.
    const auto button = view->accessibilityButton(36);
    ASSERT_TRUE(button);
    ASSERT_TRUE(view->textWidth(36)); // the measured name sets the band
    const cg::Rect tile = CellHit::Tile(grid.cellFrame(0, 1), view->textWidth(36), grid, 2).bounds();
    // The parent space counts y from the bottom, hence height minus the tile's maxY. Slot 36 is
    // row 0, column 1 of page 1.
    EXPECT_EQ(button->frameInParentSpace,
              (cg::Rect{tile.minX(), view->bounds().height() - tile.maxY(), tile.width(), tile.height()}));
    EXPECT_EQ(view->firstAccessibilityButton()->identifier, "35");
}

TEST_F(GridAccessibility, LabelsValuesAndActionsComeFromTheContentAndTheHost)
{
    update({folder("F1"), app("Fresh", true), app("Old")}, grid);
    view->setBadgeLabels({{"F1", "3"}}, true);
    const auto buttons = view->accessibilityButtons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0]->title, "F1");
    EXPECT_EQ(buttons[0]->label, "folder");
    EXPECT_EQ(buttons[0]->value, ns::Any("3"));
    EXPECT_EQ(buttons[1]->label, "new");
    EXPECT_EQ(buttons[2]->label, "");
    EXPECT_TRUE(buttons[2]->value.isEmpty());

    EXPECT_EQ(view->accessibilityRole(), ns::accessibilityrole::grid);
    EXPECT_TRUE(view->accessibilityCustomActions().empty());
    std::vector<std::optional<long>> actionsAsked;
    view->onAccessibilityActions = [&](std::optional<long> slot) {
        actionsAsked.push_back(slot);
        return std::vector<ns::AccessibilityCustomAction>(1);
    };
    EXPECT_EQ(view->accessibilityCustomActions().size(), 1u);
    // The buttons already existed when the callback was set, so their actions are asked for again
    // on a later read.
    EXPECT_EQ(view->accessibilityButtons()[1]->customActions.size(), 1u);
    // No slot stands for the grid itself, which was asked first.
    EXPECT_EQ(actionsAsked.front(), std::nullopt);
    EXPECT_EQ(actionsAsked.back(), 2); // the last button refreshed

    EXPECT_FALSE(buttons[0]->accessibilityPerformShowMenu());
    EXPECT_FALSE(view->accessibilityPerformShowMenu());
    std::vector<std::optional<long>> menus;
    view->onAccessibilityMenu = [&](std::optional<long> slot) {
        menus.push_back(slot);
        return true;
    };
    // This button was fetched before the menu callback was set, so the callback is looked up when
    // the menu is requested, not when the button is made.
    EXPECT_TRUE(buttons[1]->accessibilityPerformShowMenu());
    EXPECT_TRUE(view->accessibilityPerformShowMenu());
    EXPECT_EQ(menus, (std::vector<std::optional<long>>{1, std::nullopt}));

    std::vector<long> opened;
    view->onActivate = [&](long slot, const Content&) { opened.push_back(slot); };
    EXPECT_TRUE(buttons[2]->accessibilityPerformPress());
    // Emptied by a reflow: the old button opens nothing.
    update({folder("F1"), app("Fresh", true), std::nullopt}, grid, true);
    EXPECT_FALSE(buttons[2]->accessibilityPerformPress());
    EXPECT_EQ(opened, (std::vector<long>{2}));
    // A button outliving its grid answers nothing.
    view.reset();
    EXPECT_FALSE(buttons[1]->accessibilityPerformPress());
}

TEST_F(GridAccessibility, ButtonsAreKeptUntilThePageOrTheCellsChange)
{
    update(apps(40), grid);
    const auto first = view->accessibilityButtons();
    EXPECT_EQ(view->accessibilityButtons()[0], first[0]);
    view->showPage(1);
    const auto second = view->accessibilityButtons();
    // Holding the earlier buttons keeps their addresses from being reused, so a different pointer
    // really means a new element.
    EXPECT_NE(second[0], first[0]);
    update(apps(39), grid, true); // a reflow
    EXPECT_NE(view->accessibilityButtons()[0], second[0]);
}

TEST_F(GridAccessibility, ACoveredGridHasNoChildrenButStillHitTests)
{
    update(apps(3), grid);
    view->isCovered = true;
    EXPECT_FALSE(view->isAccessibilityElement());
    EXPECT_TRUE(view->accessibilityChildren().empty());
    EXPECT_EQ(view->accessibilityButton(1), nullptr);
    EXPECT_EQ(view->accessibilityHitTest({5, 5}), view); // no window: the grid itself
    auto window = ns::Window::make(cg::Rect(0, 0, 1512, 982), ns::windowstyle::borderless);
    window->contentView()->addSubview(view);
    const cg::Rect icon = IconPlacement::frame(grid.cellFrame(0, 1), grid, 2);
    const cg::Point screen = view->convertPointToScreen({icon.midX(), icon.midY()});
    const auto hit = view->accessibilityHitTest(screen);
    // The grid is also the fallback answer, so this must be ruled out before the cast below is
    // dereferenced.
    ASSERT_NE(hit, view);
    EXPECT_EQ(std::dynamic_pointer_cast<ns::AccessibilityElement>(hit)->identifier, "1");
    EXPECT_EQ(view->accessibilityHitTest(view->convertPointToScreen({2, 2})), view);
}

} // namespace
} // namespace corvane::test
