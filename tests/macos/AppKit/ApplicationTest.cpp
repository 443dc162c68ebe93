// The application's life cycle, activation, windows list and the Dock tile.

#include "AppKitFixture.h"

#include "AppKit/DockTilePlugIn.h"
#include "Foundation/DistributedNotificationCenter.h"
#include "Foundation/NotificationCenter.h"

using namespace appkittest;

namespace {

class Delegate : public ns::ApplicationDelegate {
public:
    ns::TerminateReply applicationShouldTerminate() override { ++asked; return reply; }
    void applicationWillTerminate() override { ++willTerminate; }
    bool applicationShouldTerminateAfterLastWindowClosed() override { return quitAfterLastWindow; }
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override {
        reopenedWithVisible.push_back(hasVisibleWindows);
        return false;
    }
    void applicationDidFinishLaunching() override { ++launched; }
    ns::TerminateReply reply = ns::TerminateReply::terminateNow;
    bool quitAfterLastWindow = false;
    int asked = 0, willTerminate = 0, launched = 0;
    std::vector<bool> reopenedWithVisible;
};

struct Counter {
    explicit Counter(const char* name) {
        token = ns::NotificationCenter::defaultCenter()->addObserver(std::string(name), nullptr, std::nullopt,
                                                                     [this](const ns::Notification&) { ++count; });
    }
    ~Counter() { ns::NotificationCenter::defaultCenter()->removeObserver(token); }
    int count = 0;
    std::shared_ptr<ns::NotificationCenter::Token> token;
};

TEST_F(AppKitTest, TerminateFollowsTheDelegatesReply) {
    auto app = ns::Application::shared();
    auto delegate = std::make_shared<Delegate>();
    app->setDelegate(delegate);
    int terminated = 0;
    app->setTerminationHandler([&] { ++terminated; });
    Counter willTerminate(ns::appnotification::willTerminate);

    delegate->reply = ns::TerminateReply::terminateCancel;
    app->terminate();
    EXPECT_EQ(terminated, 0);

    delegate->reply = ns::TerminateReply::terminateLater;
    app->terminate();
    EXPECT_EQ(terminated, 0);
    app->terminate();  // a second request while the answer is pending asks nothing
    EXPECT_EQ(delegate->asked, 2);
    app->replyToApplicationShouldTerminate(true);
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(willTerminate.count, 1);
    EXPECT_EQ(delegate->willTerminate, 1);
}

TEST_F(AppKitTest, ClosingTheLastVisibleWindowAsksWhetherToTerminate) {
    auto app = ns::Application::shared();
    auto delegate = std::make_shared<Delegate>();
    delegate->quitAfterLastWindow = true;
    app->setDelegate(delegate);
    int terminated = 0;
    app->setTerminationHandler([&] { ++terminated; });
    auto a = makeWindow();
    auto b = makeWindow();
    a->makeKeyAndOrderFront();
    b->makeKeyAndOrderFront();
    a->close();
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(terminated, 0);
    b->performClose();
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(terminated, 1);
}

TEST_F(AppKitTest, TheKeyWindowMovesWhenItGoesAway) {
    auto app = ns::Application::shared();
    Counter resignKey(ns::windownotification::didResignKey);
    auto a = makeWindow();
    auto b = makeWindow();
    auto borderless = makeWindow({0, 0, 10, 10}, ns::windowstyle::borderless);
    a->makeKeyAndOrderFront();
    b->makeKeyAndOrderFront();
    EXPECT_EQ(app->keyWindow(), b);
    EXPECT_FALSE(a->isKeyWindow());
    EXPECT_EQ(resignKey.count, 1);
    borderless->makeKeyAndOrderFront();  // cannot become key
    EXPECT_EQ(app->keyWindow(), b);
    EXPECT_FALSE(borderless->canBecomeMainWindow());
    b->orderOut();
    EXPECT_EQ(app->keyWindow(), a);
    EXPECT_EQ(app->windowWithWindowNumber(a->windowNumber()), a);
    EXPECT_NE(a->windowNumber(), b->windowNumber());
    EXPECT_EQ(app->windows().size(), 3u);
}

TEST_F(AppKitTest, ActivationCanBeRefusedAndResigningPosts) {
    auto app = ns::Application::shared();
    Counter resigned(ns::appnotification::didResignActive);
    app->setRefusesActivation(true);
    app->activate();
    EXPECT_FALSE(app->isActive());
    app->setRefusesActivation(false);
    app->activate();
    EXPECT_TRUE(app->isActive());
    EXPECT_EQ(app->activationRequests(), 2u);
    app->deactivate();
    EXPECT_EQ(resigned.count, 1);
}

// As on the platform: an inactive application's default distributed centre is suspended, so an
// observer with the default behaviour hears the last post of a name when it is active again.
TEST_F(AppKitTest, AnInactiveApplicationHearsDistributedNotificationsOnActivation) {
    auto app = ns::Application::shared();
    const auto& center = ns::DistributedNotificationCenter::defaultCenter();
    std::vector<std::string> heard;
    auto token = center->addObserver("gg.velk.corvane.test.inactive", std::nullopt, std::nullopt,
                                     [&](const ns::DistributedNotification& n) { heard.push_back(*n.object); });
    app->activate(true);
    EXPECT_FALSE(center->suspended());
    app->deactivate();
    EXPECT_TRUE(center->suspended());
    for (const char* object : {"first", "second"})
        center->deliverAsFromAnotherProcess({"gg.velk.corvane.test.inactive", std::string(object), std::nullopt});
    center->deliverAsFromAnotherProcess({"gg.velk.corvane.test.inactive", std::string("first"), std::nullopt});
    dispatch::mainLoop().runUntilIdle();
    EXPECT_TRUE(heard.empty());
    std::vector<std::string> heardAtActivation;
    auto observer = ns::NotificationCenter::defaultCenter()->addObserver(
        ns::appnotification::didBecomeActive, nullptr, std::nullopt, [&](const ns::Notification&) {
            dispatch::mainLoop().runUntilIdle();
            heardAtActivation = heard;
        });
    app->activate(true);
    dispatch::mainLoop().runUntilIdle();
    // Coalesced per name and object, and delivered before the application says it is active.
    EXPECT_EQ(heard, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(heardAtActivation, heard);
    app->deactivate();
    app->resetForTesting();
    EXPECT_FALSE(center->suspended());
    ns::NotificationCenter::defaultCenter()->removeObserver(observer);
    center->removeObserver(token);
}

TEST_F(AppKitTest, ADockClickAsksTheDelegateWithTheVisibleWindows) {
    auto app = ns::Application::shared();
    auto delegate = std::make_shared<Delegate>();
    app->setDelegate(delegate);
    EXPECT_FALSE(app->simulateReopen());
    auto w = makeWindow();
    w->orderFront();
    app->simulateReopen();
    EXPECT_EQ(delegate->reopenedWithVisible, (std::vector<bool>{false, true}));
}

TEST_F(AppKitTest, RunFinishesLaunchingAndServesTheMainLoopUntilStopped) {
    auto app = ns::Application::shared();
    auto delegate = std::make_shared<Delegate>();
    app->setDelegate(delegate);
    dispatch::main().async([app] { app->stop(); });
    app->run();
    EXPECT_EQ(delegate->launched, 1);
    EXPECT_TRUE(app->isFinishedLaunching());
}

TEST_F(AppKitTest, TheDockTileAnswersThePrivateKeyAndCountsDisplays) {
    auto tile = ns::Application::shared()->dockTile();
    EXPECT_TRUE(tile->responds("setUsesIconServices:"));
    EXPECT_FALSE(tile->usesIconServices());
    EXPECT_TRUE(tile->setValue("usesIconServices", ns::Any(true)));
    EXPECT_TRUE(tile->usesIconServices());
    EXPECT_EQ(tile->className(), "NSDockTile");

    int hostRenders = 0;
    tile->onDisplay = [&](ns::DockTile&) { ++hostRenders; };
    tile->setContentView(std::make_shared<ns::View>(cg::Rect(0, 0, 128, 128)));
    tile->display();
    EXPECT_EQ(tile->displayCount(), 1);
    EXPECT_EQ(hostRenders, 1);
    // A per-instance hook replaces the inherited display entirely.
    int hooked = 0;
    tile->setDisplayHook([&](ns::DockTile&) { ++hooked; });
    tile->display();
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(tile->displayCount(), 1);
    tile->setDisplayHook(nullptr);
    tile->setBadgeLabel("3");
    EXPECT_EQ(tile->badgeLabel(), "3");
}

TEST_F(AppKitTest, APlugInTakesItsTileAndGivesAMenu) {
    class PlugIn : public ns::DockTilePlugIn {
    public:
        void setDockTile(std::shared_ptr<ns::DockTile> t) override { tile = std::move(t); }
        std::shared_ptr<ns::Menu> dockMenu() override { return ns::Menu::make("Dock"); }
        std::shared_ptr<ns::DockTile> tile;
    };
    auto window = makeWindow({0, 0, 1, 1}, ns::windowstyle::borderless);
    PlugIn plugIn;
    plugIn.setDockTile(window->dockTile());
    EXPECT_EQ(plugIn.tile->owner(), window);
    plugIn.setDockTile(nullptr);
    EXPECT_EQ(plugIn.dockMenu()->title(), "Dock");
}

TEST_F(AppKitTest, ThePrivateMenuFlatteningMethodHasItsTypesAndFlattensSubmenus) {
    auto app = ns::Application::shared();
    auto method = app->cls()->instanceMethod("_flattenMenuItem:flatList:extraUpdateFlags:");
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->numberOfArguments(), 5u);
    EXPECT_EQ(method->returnType(), "@");
    EXPECT_EQ(method->argumentType(4), "Q");
    auto top = ns::MenuItem::make("Top");
    auto sub = ns::Menu::make();
    sub->addItem(ns::MenuItem::make("A"));
    sub->addItem(ns::MenuItem::make("B"));
    top->setSubmenu(sub);
    auto flat = app->perform("_flattenMenuItem:flatList:extraUpdateFlags:", {ns::Any::object(top), ns::Any(), ns::Any(0)});
    const auto* dictionary = flat.as<objc::AnyDictionary>();
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->at("title"), ns::Any("Top"));
    const auto* children = dictionary->at("submenu").as<objc::AnyArray>();
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->size(), 2u);
    EXPECT_EQ(children->at(1).as<objc::AnyDictionary>()->at("title"), ns::Any("B"));
    EXPECT_TRUE(app->perform("_flattenMenuItem:flatList:extraUpdateFlags:", {ns::Any(), ns::Any(), ns::Any(0)}).isEmpty());
}

} // namespace

namespace {

// Presses made the way the window server sends them: a click on one of the alert's buttons,
// a key in its window.
void clickButton(const std::shared_ptr<ns::Alert>& alert, std::size_t index) {
    const auto button = alert->buttonViews().at(index);
    const cg::Rect r = button->convertTo(button->bounds(), nullptr);
    const cg::Point middle{r.midX(), r.midY()};
    for (auto type : {ns::EventType::leftMouseDown, ns::EventType::leftMouseUp})
        ns::Application::shared()->sendEvent(ns::Event::mouse(type, middle, alert->window()));
}

void pressKey(const char* characters, std::uint16_t keyCode) {
    ns::Application::shared()->sendEvent(
        ns::Event::key(ns::EventType::keyDown, characters, keyCode, ns::Application::shared()->keyWindow()));
}

// An alert waits for an answer: a press of one of its buttons (a click, Return for the first,
// Escape for "Cancel"), stopModal, or a scripted button. The presses are queued before
// runModal, so they come while it waits, its panel key; a last block stops the loop with a
// response of its own should the press not have answered.
TEST_F(AppKitTest, AnAlertWaitsForAPressOfOneOfItsButtons) {
    constexpr std::int64_t unanswered = -42;
    struct Case {
        const char* what;
        std::vector<std::string> buttons;
        std::function<void(const std::shared_ptr<ns::Alert>&)> press;
        std::int64_t response;
    };
    const std::vector<Case> cases{
        {"a click on the second button", {"Reset", "Cancel"}, [](auto& a) { clickButton(a, 1); }, 1001},
        {"a click on the first", {"Reset", "Cancel"}, [](auto& a) { clickButton(a, 0); }, 1000},
        {"a click on the third of three", {"Save", "Cancel", "Don't Save"}, [](auto& a) { clickButton(a, 2); }, 1002},
        {"Return: the first", {"Reset", "Cancel"}, [](auto&) { pressKey("\r", 36); }, 1000},
        {"Escape: Cancel", {"Save", "Cancel", "Don't Save"}, [](auto&) { pressKey("\x1b", 53); }, 1001},
        {"Escape without a Cancel button: nothing", {"Reset", "Keep"}, [](auto&) { pressKey("\x1b", 53); }, unanswered},
        {"a key no button takes: nothing", {"Reset", "Cancel"}, [](auto&) { pressKey("x", 7); }, unanswered},
        {"stopModal", {"Reset"}, [](auto&) { ns::Application::shared()->stopModal(); }, ns::modalresponse::stop},
        {"stopModal with a code", {"Reset"}, [](auto&) { ns::Application::shared()->stopModal(7); }, 7},
        {"abortModal", {"Reset"}, [](auto&) { ns::Application::shared()->abortModal(); }, ns::modalresponse::abort},
        {"a script set while it waits: for the next alerts", {"Reset", "Cancel"}, [](auto&) { ns::Alert::setScriptedButton(1); },
         unanswered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ns::Alert::clearForTesting();
        auto alert = ns::Alert::make();
        alert->messageText = "Reset the layout?";
        for (const auto& b : c.buttons) alert->addButton(b);
        bool keyWhilePressed = false;
        dispatch::main().async([&] {
            keyWhilePressed = alert->window()->isVisible() && alert->window()->isKeyWindow();
            c.press(alert);
        });
        dispatch::main().async([] { ns::Application::shared()->stopModal(unanswered); });
        EXPECT_EQ(alert->runModal(), c.response);
        EXPECT_TRUE(keyWhilePressed);
        EXPECT_FALSE(alert->window()->isVisible());
    }
    // Asking for the panel again keeps its buttons (a press goes on to the one it started on).
    {
        auto alert = ns::Alert::make();
        alert->addButton("Reset");
        const auto buttons = alert->buttonViews();
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_EQ(alert->window(), alert->window());
        EXPECT_EQ(alert->buttonViews(), buttons);
        EXPECT_EQ(buttons[0]->window(), alert->window());
    }
    // Scripted before it runs, the alert answers that button as if it were pressed.
    ns::Alert::clearForTesting();
    ns::Alert::setScriptedButton(1);
    auto alert = ns::Alert::make();
    alert->addButton("Reset");
    alert->addButton("Cancel");
    EXPECT_EQ(alert->runModal(), 1001);
    // A scripted button the alert does not have stands for its first.
    ns::Alert::setScriptedButton(5);
    EXPECT_EQ(alert->runModal(), 1000);
    ns::Alert::clearForTesting();
}

// A sheet stays up across turns of the main loop until one of its buttons is pressed (or a
// test ends it, or scripts its answer); its window takes the keys back.
TEST_F(AppKitTest, ASheetWaitsForAPressAndItsWindowTakesTheKeysBack) {
    ns::Alert::clearForTesting();
    auto alert = ns::Alert::make();
    alert->messageText = "Reset the layout?";
    alert->addButton("Reset");
    alert->addButton("Cancel");
    auto w = makeWindow();
    w->makeKeyAndOrderFront();
    std::vector<std::int64_t> answers;
    alert->beginSheetModal(w, [&](std::int64_t r) { answers.push_back(r); });
    EXPECT_EQ(ns::Sheets::attachedSheet(*w), alert);
    dispatch::mainLoop().runUntilIdle();
    clock.advance(60);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(alert->window()->isKeyWindow());
    EXPECT_EQ(alert->window()->frame().maxY(), w->frame().maxY());  // hanging from its top
    pressKey("\x1b", 53);
    EXPECT_EQ(answers, (std::vector<std::int64_t>{1001}));
    EXPECT_EQ(ns::Sheets::attachedSheet(*w), nullptr);
    EXPECT_FALSE(alert->window()->isVisible());
    EXPECT_TRUE(w->isKeyWindow());

    alert->beginSheetModal(w, [&](std::int64_t r) { answers.push_back(r); });
    clickButton(alert, 0);
    EXPECT_EQ(answers, (std::vector<std::int64_t>{1001, 1000}));

    // A test can end the sheet itself, even before a scripted answer lands.
    ns::Alert::setScriptedButton(1);
    alert->beginSheetModal(w, [&](std::int64_t r) { answers.push_back(r); });
    EXPECT_TRUE(ns::Sheets::endSheet(*w, ns::modalresponse::stop));
    dispatch::mainLoop().runUntilIdle();
    alert->beginSheetModal(w, [&](std::int64_t r) { answers.push_back(r); });
    EXPECT_EQ(answers.size(), 3u);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(answers, (std::vector<std::int64_t>{1001, 1000, ns::modalresponse::stop, 1001}));
    EXPECT_EQ(ns::Alert::shown().size(), 4u);
    ns::Alert::clearForTesting();
}

// An alert's panel is 260 points wide with a 16-point margin: two buttons share one row (the
// first on the right), more stack from the bottom, 28 points high and 8 apart; the texts sit
// above them, the message on top.
TEST_F(AppKitTest, AnAlertLaysOutItsButtonsAndTextsInItsPanel) {
    struct Case {
        std::vector<std::string> buttons;
        std::vector<cg::Rect> frames;
    };
    const std::vector<Case> cases = {
        {{"OK"}, {{16, 16, 228, 28}}},
        {{"Reset", "Cancel"}, {{134, 16, 110, 28}, {16, 16, 110, 28}}},
        {{"Save", "Don't Save", "Cancel"}, {{16, 88, 228, 28}, {16, 52, 228, 28}, {16, 16, 228, 28}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons.size());
        auto alert = ns::Alert::make();
        alert->messageText = "Reset the layout?";
        alert->informativeText = "The apps go back to where they were.";
        for (const auto& b : c.buttons) alert->addButton(b);
        const auto panel = alert->window();
        EXPECT_EQ(panel->frame().width(), 260);
        const auto buttons = alert->buttonViews();
        ASSERT_EQ(buttons.size(), c.frames.size());
        for (std::size_t i = 0; i < buttons.size(); ++i) EXPECT_EQ(buttons[i]->frame(), c.frames[i]) << i;
        const auto texts = panel->contentView()->subviews();
        const auto& info = texts.at(buttons.size()), &message = texts.at(buttons.size() + 1);
        const cg::Float top = c.frames.front().maxY();
        EXPECT_EQ(info->frame().minX(), 16);
        EXPECT_EQ(info->frame().width(), 228);
        EXPECT_EQ(info->frame().minY(), top + 16);
        EXPECT_EQ(message->frame().minY(), info->frame().maxY() + 8);
        EXPECT_EQ(panel->frame().height(), message->frame().maxY() + 16 + ns::Window::titleBarHeight);
    }
}

// A window that goes while its sheet is up leaves the sheet behind under its address; a new
// window at that very address (the memory is reused here on purpose) has no sheet, and ending
// its sheet neither succeeds nor answers the old one.
TEST_F(AppKitTest, AWindowAtAGoneWindowsAddressHasNoSheet) {
    ns::Alert::clearForTesting();
    alignas(ns::Window) static unsigned char place[sizeof(ns::Window)];
    const auto inPlace = [] {
        auto w = std::shared_ptr<ns::Window>(new (place) ns::Window(cg::Rect(100, 100, 400, 300), ns::windowstyle::titled),
                                             [](ns::Window* gone) { gone->~Window(); });
        w->setUp();
        w->setReleasedWhenClosed(false);
        return w;
    };
    int answers = 0;
    auto alert = ns::Alert::make();
    {
        auto gone = inPlace();
        alert->beginSheetModal(gone, [&](std::int64_t) { ++answers; });
        ASSERT_EQ(ns::Sheets::attachedSheet(*gone), alert);
    }
    auto fresh = inPlace();
    EXPECT_EQ(ns::Sheets::attachedSheet(*fresh), nullptr);
    EXPECT_FALSE(ns::Sheets::endSheet(*fresh, ns::modalresponse::stop));
    EXPECT_EQ(answers, 0);
    fresh.reset();
    dispatch::mainLoop().runUntilIdle();
    ns::Alert::clearForTesting();
}

// As the platform's modal loop does, runModal serves the main queue until the answer comes:
// blocks and due timers queued before it run first (one of them may even run another alert),
// and runModal returns only then.
TEST_F(AppKitTest, RunModalServesTheMainQueueUntilTheAnswerComes) {
    ns::Alert::clearForTesting();
    auto alert = ns::Alert::make();
    alert->addButton("OK");
    alert->addButton("Cancel");
    std::vector<std::string> ran;
    dispatch::main().async([&] { ran.push_back("block"); });
    dispatch::main().asyncAfter(0, [&] { ran.push_back("timer"); });
    dispatch::main().async([&] {
        ns::Alert::setScriptedButton(1);
        auto inner = ns::Alert::make();
        inner->addButton("Inner");
        inner->addButton("Other");
        ran.push_back("inner " + std::to_string(inner->runModal()));
        ns::Alert::setScriptedButton(std::nullopt);
        // The outer alert's panel is key again: Return answers it.
        dispatch::main().async([&] {
            ran.push_back("return");
            pressKey("\r", 36);
        });
    });
    ran.push_back("answer " + std::to_string(alert->runModal()));
    EXPECT_EQ(ran, (std::vector<std::string>{"block", "timer", "inner 1001", "return", "answer 1000"}));
    EXPECT_EQ(ns::Alert::shown().size(), 2u);
    ns::Alert::clearForTesting();
}

TEST_F(AppKitTest, ViewsPostFrameAndBoundsChanges) {
    auto v = std::make_shared<ns::View>(cg::Rect(0, 0, 10, 10));
    int frames = 0, bounds = 0;
    auto center = ns::NotificationCenter::defaultCenter();
    auto a = center->addObserver(std::string("NSViewFrameDidChangeNotification"), v, std::nullopt, [&](const ns::Notification&) { ++frames; });
    auto b = center->addObserver(std::string("NSViewBoundsDidChangeNotification"), v, std::nullopt, [&](const ns::Notification&) { ++bounds; });
    v->setFrameOrigin({5, 5});
    v->setBoundsOrigin({0, 40});
    v->setBoundsOrigin({0, 40});
    v->postsFrameChangedNotifications = false;
    v->setFrameSize({20, 20});
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(bounds, 1);
    center->removeObserver(a);
    center->removeObserver(b);
}

TEST_F(AppKitTest, WindowsAnswerThePrivateActivityQuestionsByKey) {
    class AlwaysActive : public ns::Window {
    public:
        using ns::Window::Window;
        bool hasActiveAppearanceIgnoringKeyFocus() const override { return true; }
    };
    auto plain = makeWindow();
    auto active = ns::Window::make<AlwaysActive>(cg::Rect(0, 0, 10, 10), ns::windowstyle::borderless);
    EXPECT_EQ(plain->value("_hasActiveAppearanceIgnoringKeyFocus").boolean(), std::optional<bool>(false));
    EXPECT_EQ(active->value("_hasActiveAppearanceIgnoringKeyFocus").boolean(), std::optional<bool>(true));
    EXPECT_TRUE(active->responds("_hasActiveControls"));
    EXPECT_EQ(active->className(), "NSWindow");
    auto panel = ns::Window::make<ns::Panel>(cg::Rect(0, 0, 10, 10), ns::windowstyle::nonactivatingPanel);
    EXPECT_TRUE(panel->isKindOf("NSWindow"));
    EXPECT_EQ(panel->className(), "NSPanel");
    EXPECT_FALSE(panel->canBecomeMainWindow());
}

} // namespace

namespace {

TEST_F(AppKitTest, AWindowOnScreenStaysAliveUntilItIsOrderedOut) {
    auto app = ns::Application::shared();
    std::weak_ptr<ns::Window> weak;
    {
        auto w = ns::Window::make(cg::Rect(0, 0, 50, 50), ns::windowstyle::titled);
        w->orderFront();
        weak = w;
    }
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(app->orderedWindows().size(), 1u);
    weak.lock()->orderOut();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(app->windows().empty());
}

// A subclass that adds to close (as the settings window does) is reached by the close button.
class CountingWindow final : public ns::Window {
public:
    using ns::Window::Window;
    void close() override {
        ns::Window::close();
        ++closes;
    }
    int closes = 0;
};

TEST_F(AppKitTest, PerformCloseReachesASubclasssClose) {
    auto w = ns::Window::make<CountingWindow>(cg::Rect{100, 100, 200, 100}, ns::windowstyle::titled | ns::windowstyle::closable);
    w->setReleasedWhenClosed(false);
    w->makeKeyAndOrderFront();
    w->performClose();
    EXPECT_EQ(w->closes, 1);
    EXPECT_TRUE(w->isClosed());
}

} // namespace

namespace {

// Hiding takes the windows off screen but those that cannot hide, keeps them alive while
// hidden, and unhiding brings back those still wanted (not those closed or ordered out
// meanwhile), in their order, the key one key, and makes the application active. Each says
// it will before it does.
TEST_F(AppKitTest, HidingLeavesOnlyTheWindowsThatCannotHideAndUnhidingRestoresTheRest) {
    auto app = ns::Application::shared();
    std::vector<std::string> heard;
    std::vector<std::shared_ptr<ns::NotificationCenter::Token>> tokens;
    for (const char* name : {ns::appnotification::willHide, ns::appnotification::didHide, ns::appnotification::willUnhide,
                             ns::appnotification::didUnhide, ns::appnotification::didBecomeActive,
                             ns::appnotification::didResignActive})
        tokens.push_back(ns::NotificationCenter::defaultCenter()->addObserver(
            std::string(name), nullptr, std::nullopt, [&heard, app](const ns::Notification& n) {
                heard.push_back(n.name + (app->isHidden() ? " hidden" : " shown"));
            }));
    struct Remove {
        std::vector<std::shared_ptr<ns::NotificationCenter::Token>>& tokens;
        ~Remove() {
            for (auto& t : tokens) ns::NotificationCenter::defaultCenter()->removeObserver(t);
        }
    } remove{tokens};
    auto back = makeWindow();
    auto front = makeWindow();
    auto closedMeanwhile = makeWindow();
    auto orderedOutMeanwhile = makeWindow();
    auto stays = makeWindow({0, 0, 200, 100});
    stays->setCanHide(false);
    EXPECT_TRUE(back->canHide());
    std::weak_ptr<ns::Window> onlyOnScreen;
    {
        auto w = ns::Window::make(cg::Rect(0, 0, 50, 50), ns::windowstyle::titled);
        w->orderBack();
        onlyOnScreen = w;
    }
    closedMeanwhile->orderBack();
    orderedOutMeanwhile->orderBack();
    back->makeKeyAndOrderFront();
    front->makeKeyAndOrderFront();
    stays->orderBack();
    ASSERT_EQ(app->keyWindow(), front);
    app->activate();
    heard.clear();

    app->hide();
    EXPECT_TRUE(app->isHidden());
    EXPECT_EQ(heard, (std::vector<std::string>{"NSApplicationWillHideNotification shown",
                                               "NSApplicationDidResignActiveNotification hidden",
                                               "NSApplicationDidHideNotification hidden"}));
    EXPECT_EQ(app->orderedWindows(), (std::vector<std::shared_ptr<ns::Window>>{stays}));
    EXPECT_FALSE(front->isVisible());
    EXPECT_FALSE(app->keyWindow());  // the window that stays does not take the key
    ASSERT_FALSE(onlyOnScreen.expired());
    heard.clear();
    app->hide();  // already hidden: nothing more
    EXPECT_TRUE(heard.empty());
    closedMeanwhile->close();
    orderedOutMeanwhile->orderOut();

    app->unhide();
    EXPECT_FALSE(app->isHidden());
    EXPECT_TRUE(app->isActive());
    EXPECT_EQ(heard, (std::vector<std::string>{"NSApplicationWillUnhideNotification hidden",
                                               "NSApplicationDidUnhideNotification shown",
                                               "NSApplicationDidBecomeActiveNotification shown"}));
    EXPECT_EQ(app->orderedWindows(),
              (std::vector<std::shared_ptr<ns::Window>>{front, back, onlyOnScreen.lock(), stays}));
    EXPECT_FALSE(closedMeanwhile->isVisible());
    EXPECT_FALSE(orderedOutMeanwhile->isVisible());
    EXPECT_EQ(app->keyWindow(), front);

}

// Readers meet the visible windows front to back; one that is no element is skipped, its
// content's elements standing directly under the application.
TEST_F(AppKitTest, ReadersSkipAWindowThatIsNoElement) {
    auto app = ns::Application::shared();
    auto plain = makeWindow();
    auto skipped = makeWindow();
    auto veil = makeWindow({0, 0, 100, 100}, ns::windowstyle::borderless);
    auto offScreen = makeWindow();  // never shown: not read
    skipped->setAccessibilityElement(false);
    veil->setAccessibilityElement(false);
    EXPECT_TRUE(plain->isAccessibilityElement());
    auto button = std::make_shared<ns::View>(cg::Rect(10, 10, 40, 20));
    button->setAccessibilityElement(true);
    skipped->contentView()->addSubview(button);
    auto label = std::make_shared<ns::View>(cg::Rect(10, 10, 40, 20));
    label->setAccessibilityElement(true);
    plain->contentView()->addSubview(label);
    plain->orderFront();
    skipped->orderFront();
    veil->orderFront();

    using Objects = std::vector<std::shared_ptr<objc::Object>>;
    EXPECT_EQ(app->accessibilityChildren(), (Objects{button, plain}));
    EXPECT_EQ(button->accessibilityParent(), app);
    EXPECT_EQ(label->accessibilityParent(), plain);
    EXPECT_EQ(plain->accessibilityChildren(), (Objects{label}));

    skipped->setAccessibilityElement(true);
    EXPECT_EQ(app->accessibilityChildren(), (Objects{skipped, plain}));
    EXPECT_EQ(button->accessibilityParent(), skipped);
}

} // namespace

// The application lifts only the suspension its own deactivation made: a program that
// suspended its distributed notifications itself before it first became active keeps them
// suspended. Tried in a fresh process, as the first activation of its life.
TEST(ApplicationLaunch, AFirstActivationLeavesASuspensionTheProgramMadeItself) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto center = ns::DistributedNotificationCenter::defaultCenter();
            center->setSuspended(true);
            ns::Application::shared()->activate(true);
            const bool kept = center->suspended();
            ns::Application::shared()->deactivate();
            ns::Application::shared()->activate(true);
            std::exit(kept && !center->suspended() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
