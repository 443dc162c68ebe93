// Accessibility of grids and lists (counts, children by row, selected children, posted
// notifications) and tool tips shown after the delay on the test clock.

#include "AppKitFixture.h"

using namespace appkittest;

namespace {

namespace role = ns::accessibilityrole;

// Builds small view trees by hand and checks what they report to accessibility clients: which
// child a grid returns for a row and column, which children of a list count as selected, and which
// notifications were recorded for which element. The later tests drive the shared tool tip manager
// with synthetic mouse and key events sent through the application. Nothing there waits in real
// time: the tests advance the fixture's clock, so each result depends on the order of moves and
// clock steps.
TEST_F(AppKitTest, AGridFindsItsCellsByRowAndColumnInTheOrderItsChildrenRun) {
    auto grid = ns::View::make<ns::View>(cg::Rect(0, 0, 300, 200));
    grid->setAccessibilityElement(true);
    grid->setAccessibilityRole(role::grid);
    std::vector<std::shared_ptr<objc::Object>> cells;
    for (int i = 0; i < 6; ++i) {
        // i % 3 is the column and i / 3 the row, so cell 4 lies at (100, 100) and the frames agree
        // with the by-row order of the vector.
        auto cell = ns::AccessibilityElement::make(role::cell, cg::Rect(i % 3 * 100.0, i / 3 * 100.0, 100, 100),
                                                   "cell " + std::to_string(i), grid);
        cells.push_back(cell);
    }
    grid->setAccessibilityChildren(cells);
    grid->setAccessibilityRowCount(2);
    grid->setAccessibilityColumnCount(3);
    // index is a position in cells, or -1 where the lookup must return nullptr.
    struct Case { bool byRow; std::int64_t row, column; int index; };
    // By row the position is row * 3 + column, so (1, 2) gives 5; by column it is column * 2 +
    // row, so (0, 2) gives 4. The last three cases lie just outside the grid. Column 3 needs its
    // own range check: the bare sum for (0, 3) is 3, which would return the first cell of the next
    // row.
    const std::vector<Case> cases{
        {true, 0, 0, 0}, {true, 0, 2, 2}, {true, 1, 0, 3}, {true, 1, 2, 5},
        {false, 1, 0, 1}, {false, 0, 2, 4}, {true, 2, 0, -1}, {true, 0, 3, -1}, {true, -1, 0, -1},
    };
    for (const auto& c : cases) {
        grid->setAccessibilityOrderedByRow(c.byRow);
        auto found = grid->accessibilityChild(c.row, c.column);
        EXPECT_EQ(found, c.index < 0 ? nullptr : cells[std::size_t(c.index)])
            << (c.byRow ? "by row " : "by column ") << c.row << "," << c.column;
    }
    // Fewer children than the counts promise: the missing ones are absent, not someone else.
    grid->setAccessibilityOrderedByRow(true);
    // (1, 2) means position 5, past the four children kept here, although the counts still say 2
    // by 3.
    grid->setAccessibilityChildren(std::vector<std::shared_ptr<objc::Object>>(cells.begin(), cells.begin() + 4));
    EXPECT_EQ(grid->accessibilityChild(1, 2), nullptr);
}

// A sidebar row: selected while its flag is on.
class Row : public ns::View {
public:
    explicit Row(std::string title) : ns::View(cg::Rect(0, 0, 200, 28)) {
        setAccessibilityElement(true);
        setAccessibilityRole(role::radioButton);
        setAccessibilityLabel(std::move(title));
    }
    // Computed from the flag on each call, so flipping chosen changes the list's answer with no
    // notification or setter in between.
    bool isAccessibilitySelected() const override { return chosen; }
    bool chosen = false;
};

TEST_F(AppKitTest, AListReportsItsSelectedChildrenAndThePostsAreRecorded) {
    auto list = ns::View::make<ns::View>(cg::Rect(0, 0, 200, 200));
    list->setAccessibilityElement(true);
    list->setAccessibilityRole(role::radioGroup);
    auto heading = ns::View::make<ns::View>(cg::Rect(0, 170, 200, 20));
    heading->setAccessibilityElement(true);
    heading->setAccessibilityRole(role::staticText);
    // An accessible child that is not selected and has another role than the rows, so the result
    // must be filtered and not just list the children.
    list->addSubview(heading);
    std::vector<std::shared_ptr<Row>> rows;
    for (const char* title : {"General", "Appearance", "Dock"}) {
        rows.push_back(std::make_shared<Row>(title));
        list->addSubview(rows.back());
    }
    rows[1]->chosen = true;
    EXPECT_EQ(list->accessibilitySelectedChildren(), (std::vector<std::shared_ptr<objc::Object>>{rows[1]}));
    rows[1]->chosen = false;
    rows[2]->chosen = true;
    ns::Accessibility::post(list, ns::accessibilitynotification::selectedChildrenChanged);
    EXPECT_EQ(list->accessibilitySelectedChildren(), (std::vector<std::shared_ptr<objc::Object>>{rows[2]}));
    // A hidden row is no child, so not a selected one either.
    rows[2]->setHidden(true);
    EXPECT_TRUE(list->accessibilitySelectedChildren().empty());

    // Elements that are not views report selection by their flag.
    auto element = ns::AccessibilityElement::make(role::cell, {}, "x", list);
    element->selected = true;
    // The explicit children now decide the answer in place of the subviews: rows[0] has its flag
    // off, which leaves only element.
    list->setAccessibilityChildren(std::vector<std::shared_ptr<objc::Object>>{rows[0], element});
    EXPECT_EQ(list->accessibilitySelectedChildren(), (std::vector<std::shared_ptr<objc::Object>>{element}));

    ns::Application::shared()->postAccessibilityAnnouncement("Checking for updates");
    // Records are counted per notification and element: the one post for list counts once there
    // and not at all for its row.
    EXPECT_EQ(ns::Accessibility::count(ns::accessibilitynotification::selectedChildrenChanged, list), 1u);
    EXPECT_EQ(ns::Accessibility::count(ns::accessibilitynotification::selectedChildrenChanged, rows[0]), 0u);
    // The announcement was the latest post, so its record is at the back.
    const auto& last = ns::Accessibility::posted().back();
    EXPECT_EQ(last.notification, ns::accessibilitynotification::announcementRequested);
    ASSERT_TRUE(last.userInfo);
    const std::string* text = last.userInfo->at(ns::accessibilitykey::announcement).stringValue();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "Checking for updates");
    EXPECT_EQ(last.userInfo->at(ns::accessibilitykey::priority).integerValue(), ns::accessibilitykey::priorityHigh);
}

// Two tipped views side by side with a gap between them: button spans x 10 to 110 and other 200 to
// 300, both y 10 to 50. The point (150, 200) used below is outside both.
class ToolTipTest : public AppKitTest {
protected:
    void SetUp() override {
        AppKitTest::SetUp();
        window = makeWindow({100, 100, 400, 300});
        button = ns::View::make<ns::View>(cg::Rect(10, 10, 100, 40));
        button->setToolTip("Opens the settings");
        // Covers (20, 20) to (40, 40) in the content view's coordinates, so (30, 30) and (25, 25)
        // both land on it; having no tip itself, it shows that the text is looked up through the
        // superviews.
        inner = ns::View::make<ns::View>(cg::Rect(10, 10, 20, 20));
        button->addSubview(inner);
        other = ns::View::make<ns::View>(cg::Rect(200, 10, 100, 40));
        other->setToolTip("Shows the grid");
        window->contentView()->addSubview(button);
        window->contentView()->addSubview(other);
        window->makeKeyAndOrderFront();
    }
    void move(cg::Point p) { ns::Application::shared()->sendEvent(ns::Event::mouse(ns::EventType::mouseMoved, p, window)); }
    // Empty while no tip is up, which is how the tests check for absence.
    std::string tip() const { return ns::ToolTipManager::shared().shownText(); }

    std::shared_ptr<ns::Window> window;
    std::shared_ptr<ns::View> button, inner, other;
};

TEST_F(ToolTipTest, TheTextShowsAfterTheDelayAndFollowsThePointer) {
    move({30, 30});
    clock.advance(ns::ToolTipManager::initialDelay / 2);
    move({25, 25});  // onto a subview without a tip of its own: still the button's
    EXPECT_EQ(tip(), "");
    // The two halves add up to one full delay since the first move, so the move in between must
    // not have restarted the wait.
    clock.advance(ns::ToolTipManager::initialDelay / 2);
    EXPECT_EQ(tip(), "Opens the settings");
    // The tip is placed at the last pointer position, (25, 25), and not at (30, 30) where the wait
    // began.
    EXPECT_EQ(ns::ToolTipManager::shared().shownTip()->screenLocation, window->convertPointToScreen({25, 25}));
    // Straight onto the next one while a tip is up.
    move({220, 30});
    EXPECT_EQ(tip(), "Shows the grid");
    // Off every tip: gone, and coming back waits again.
    move({150, 200});
    EXPECT_EQ(tip(), "");
    move({220, 30});
    EXPECT_EQ(tip(), "");
    clock.advance(ns::ToolTipManager::initialDelay);
    EXPECT_EQ(tip(), "Shows the grid");
}

TEST_F(ToolTipTest, AClickAKeyOrLeavingBeforeTheDelayKeepsItAway) {
    move({30, 30});
    clock.advance(ns::ToolTipManager::initialDelay);
    // The full delay has passed, so the click has to take down a tip that is already showing, not
    // just cancel a wait.
    ns::Application::shared()->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, {30, 30}, window));
    EXPECT_EQ(tip(), "");
    move({220, 30});
    clock.advance(ns::ToolTipManager::initialDelay);
    ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, "a", 0, window));
    EXPECT_EQ(tip(), "");
    // Left before the delay ran out.
    move({30, 30});
    clock.advance(ns::ToolTipManager::initialDelay / 2);
    move({150, 200});
    // A full delay after leaving: a wait left pending from (30, 30) would run out here and show
    // the button's text.
    clock.advance(ns::ToolTipManager::initialDelay);
    EXPECT_EQ(tip(), "");
    // Hidden while waiting: nothing shows.
    move({220, 30});
    // The pointer does not move again, so no mouse event announces the change; visibility has to
    // count when the delay ends.
    other->setHidden(true);
    clock.advance(ns::ToolTipManager::initialDelay);
    EXPECT_EQ(tip(), "");
}

} // namespace
