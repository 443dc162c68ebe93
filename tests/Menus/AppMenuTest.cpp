// The settings application's main menu: its items in order with their keys and actions, the
// name it takes from the bundle, and what its key equivalents and links do.

#include "Menus/AppMenu.h"
#include "Menus/CorvaneLinks.h"

#include "macos/AppKit/AppKitFixture.h"

#include "Foundation/Bundle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using corvane::AppMenu::Help;

constexpr std::uint64_t command = ns::modifierflag::command;
constexpr std::uint64_t option = ns::modifierflag::option;

// Fixture for the menu tests. The closures passed to the builder append one word to `ran`, so a
// test reads back which items fired and in what order. The bundle and the application are shared
// by the whole process, which is why the setup and teardown here matter.
class AppMenuTest : public appkittest::AppKitTest {
protected:
    void SetUp() override {
        // The base fixture goes up first and comes down last, so the bundle is swapped while the
        // base setup is in force. Tests that don't choose a name start with a bundle that has
        // none.
        AppKitTest::SetUp();
        useBundleNamed(std::nullopt);
    }
    void TearDown() override {
        // The main bundle is global state. Without this reset, the one set here would carry over
        // into the next test in the same process.
        ns::Bundle::setMain(nullptr);
        AppKitTest::TearDown();
    }

    // Takes a `Value` instead of a string so that a test can supply a name of the wrong type. With
    // `std::nullopt` the `CFBundleName` key is left out altogether, not stored empty.
    static void useBundleNamed(std::optional<ns::Value> name) {
        ns::Value::Dictionary info{{"CFBundleIdentifier", ns::Value(std::string("gg.velk.corvane.settings"))}};
        if (name) info["CFBundleName"] = *name;
        ns::Bundle::setMain(std::make_shared<ns::Bundle>(ns::URL::fileURL("/tmp/Corvane Settings.app/"), info));
    }

    // Key events sent through the application need the menu installed on it, so building alone
    // would not be enough for `type`. The closures capture `this`, so the menu must not be
    // triggered once the fixture is gone.
    std::shared_ptr<ns::Menu> install() {
        auto menu = corvane::AppMenu::build([this] { ran.push_back("about"); }, [this] { ran.push_back("settings"); },
                                            [this] { ran.push_back("quit"); },
                                            Help{[this] { ran.push_back("onboarding"); },
                                                 [this] { ran.push_back("reset"); },
                                                 [this] { ran.push_back("acknowledgements"); }});
        ns::Application::shared()->setMainMenu(menu);
        return menu;
    }

    // Goes through `sendEvent` rather than calling an item, so the key, its modifiers and the
    // installed menu are tested together. Call `install` first.
    void type(std::string key, std::uint64_t modifiers, const std::shared_ptr<ns::Window>& window = nullptr) {
        ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, key, 0, window, modifiers));
    }

    std::vector<std::string> ran;
};

struct Row {
    std::string title;
    std::string key;
    std::uint64_t modifiers;
    std::string action;  // a selector, "run" for a closure item, "" for a separator
};

// Flattens a menu into comparable rows. Separators become one fixed row, so they still take up an
// index and their position is checked too.
std::vector<Row> rowsOf(const ns::Menu& menu) {
    std::vector<Row> rows;
    for (const auto& i : menu.items()) {
        if (i->isSeparatorItem()) rows.push_back({"-", "", 0, ""});
        else rows.push_back({i->title(), i->keyEquivalent(), i->keyEquivalent().empty() ? 0 : i->keyEquivalentModifierMask(), i->action()});
    }
    return rows;
}

void expectRows(const ns::Menu& menu, const std::vector<Row>& expected) {
    const auto rows = rowsOf(menu);
    // A size mismatch has to stop the loop, which indexes both lists by the same `i`. The
    // assertion returns from this helper alone; the calling test carries on with its next menu.
    ASSERT_EQ(rows.size(), expected.size()) << menu.title();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].title, expected[i].title) << "item " << i;
        EXPECT_EQ(rows[i].key, expected[i].key) << expected[i].title;
        EXPECT_EQ(rows[i].modifiers, expected[i].modifiers) << expected[i].title;
        EXPECT_EQ(rows[i].action, expected[i].action) << expected[i].title;
    }
}

TEST_F(AppMenuTest, BuildsTheApplicationWindowAndHelpMenusInOrder) {
    useBundleNamed(ns::Value(std::string("Corvane Settings")));
    auto main = install();
    EXPECT_EQ(main->title(), "Main");
    ASSERT_EQ(main->numberOfItems(), 3u);
    // The top-level items are mere holders: title equal to the submenu's, no action and no key of
    // their own.
    for (const auto& holder : main->items()) {
        ASSERT_TRUE(holder->hasSubmenu());
        EXPECT_EQ(holder->title(), holder->submenu()->title());
        EXPECT_TRUE(holder->action().empty());
        EXPECT_TRUE(holder->keyEquivalent().empty());
    }
    // The bytes E2 80 A6 are the UTF-8 form of the ellipsis character, so three typed dots would
    // not match.
    expectRows(*main->item(0)->submenu(), {
        {"About Corvane Settings", "", 0, "run"},
        {"-", "", 0, ""},
        {"Settings\xE2\x80\xA6", ",", command, "run"},
        {"-", "", 0, ""},
        {"Hide Corvane Settings", "h", command, "hide:"},
        {"Hide Others", "h", command | option, "hideOtherApplications:"},
        {"Show All", "", 0, "unhideAllApplications:"},
        {"-", "", 0, ""},
        {"Quit Corvane Settings", "q", command, "run"},
    });
    EXPECT_EQ(main->item(0)->submenu()->title(), "Corvane Settings");
    expectRows(*main->item(1)->submenu(), {{"Close", "w", command, "performClose:"}});
    expectRows(*main->item(2)->submenu(), {
        {"Join Discord", "", 0, "run"},
        {"Email Us", "", 0, "run"},
        {"-", "", 0, ""},
        {"Restart Onboarding", "", 0, "run"},
        {"Reset Layout\xE2\x80\xA6", "", 0, "run"},
        {"-", "", 0, ""},
        {"Release Notes", "", 0, "run"},
        {"More Apps by velk", "", 0, "run"},
        {"-", "", 0, ""},
        {"Privacy Policy", "", 0, "run"},
        {"Acknowledgements", "", 0, "run"},
    });
    EXPECT_EQ(ns::Application::shared()->helpMenu(), main->item(2)->submenu());
}

TEST_F(AppMenuTest, NamesTheApplicationCorvaneWithoutAStringBundleName) {
    // Two ways of having no usable name: the key is missing, or it holds the integer 7. Both must
    // fall back to "Corvane" instead of failing or printing the number.
    for (const std::optional<ns::Value>& name : {std::optional<ns::Value>(), std::optional<ns::Value>(ns::Value(std::int64_t(7)))}) {
        useBundleNamed(name);
        auto app = install()->item(0)->submenu();
        EXPECT_EQ(app->title(), "Corvane");
        EXPECT_EQ(app->item(0)->title(), "About Corvane");
        // Indexes count separators. With separators at 1, 3 and 7, Hide sits at 4 and Quit at 8.
        EXPECT_EQ(app->item(4)->title(), "Hide Corvane");
        EXPECT_EQ(app->item(8)->title(), "Quit Corvane");
    }
}

TEST_F(AppMenuTest, ClosureItemsRunTheirClosureAfterTheBuilderIsGone) {
    auto main = install();
    const auto app = main->item(0)->submenu();
    const auto help = main->item(2)->submenu();
    // Picks the six items whose closures come from the caller. In Help these are 3, 4 and 10,
    // since the items between them open links or are separators.
    for (auto [menu, index] : std::vector<std::pair<std::shared_ptr<ns::Menu>, std::size_t>>{
             {app, 0}, {app, 2}, {app, 8}, {help, 3}, {help, 4}, {help, 10}})
        EXPECT_TRUE(menu->performActionForItem(index));
    EXPECT_EQ(ran, (std::vector<std::string>{"about", "settings", "quit", "onboarding", "reset", "acknowledgements"}));
}

TEST_F(AppMenuTest, CommandKeysHideThisOrTheOtherApplications) {
    install();
    // The Option variant goes first, while the application is still visible. If the menu ignored
    // Option and matched plain Command-H, the application would be hidden and the next two checks
    // would fail.
    type("h", command | option);
    EXPECT_EQ(ns::Application::shared()->performedActions(), std::vector<std::string>{"hideOtherApplications:"});
    EXPECT_FALSE(ns::Application::shared()->isHidden());
    type("h", command);
    EXPECT_TRUE(ns::Application::shared()->isHidden());
    type(",", command);
    type("q", command);
    // Exactly two entries also shows that neither hide shortcut ran a closure.
    EXPECT_EQ(ran, (std::vector<std::string>{"settings", "quit"}));
}

TEST_F(AppMenuTest, CommandWClosesTheKeyWindowThroughClose) {
    install();
    auto back = makeWindow({0, 0, 200, 100});
    auto front = makeWindow({300, 0, 200, 100});
    back->makeKeyAndOrderFront();
    // Made key last, so `front` is the key window when the shortcut arrives. `back` is there to
    // show that the other window stays open.
    front->makeKeyAndOrderFront();
    type("w", command, front);
    EXPECT_TRUE(front->isClosed());
    EXPECT_FALSE(back->isClosed());
}

TEST_F(AppMenuTest, HelpItemsOpenTheProductPages) {
    auto help = install()->item(2)->submenu();
    // Leaves out separators and the closure items. URLs are recorded in the order opened, so
    // `opened[2]` belongs to item 6, Release Notes, and `opened[4]` to item 9, Privacy Policy.
    for (std::size_t i : {0u, 1u, 6u, 7u, 9u}) help->performActionForItem(i);
    const auto opened = ns::Workspace::shared()->openedURLs();
    ASSERT_EQ(opened.size(), 5u);
    EXPECT_EQ(opened[0], corvane::CorvaneLinks::community());
    EXPECT_EQ(opened[1].absoluteString(), std::string("mailto:") + corvane::CorvaneLinks::supportAddress + "?subject=Corvane");
    EXPECT_EQ(opened[1].scheme(), "mailto");
    EXPECT_EQ(opened[2], corvane::CorvaneLinks::releaseNotes());
    EXPECT_EQ(opened[3], corvane::CorvaneLinks::maker());
    EXPECT_EQ(opened[4], corvane::CorvaneLinks::privacy());
    for (const auto& url : opened) EXPECT_FALSE(url.isEmpty());
}

} // namespace
