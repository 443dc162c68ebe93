// The Dock menu host in this process: the items it builds, their action, and the icon hook on
// the application's flattening method (once per process, refused over a method of another
// shape, and the menu still made without it). The hook's state is fixed per process, so the
// refusals run in fresh processes.

#include "DockMenu/DockMenuHost.h"
#include "DockMenu/DockMenuItem.h"
#include "DockMenu/FlatteningHook.h"

#include "AppKit/Application.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Foundation/DistributedNotificationCenter.h"
#include "ObjC/Runtime.h"
#include "Platform/InChild.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using App = DockMenuList::App;
constexpr const char* flattenSelector = "_flattenMenuItem:flatList:extraUpdateFlags:";
constexpr const char* launcherID = "gg.velk.corvane";

ns::Any flatten(const std::shared_ptr<ns::MenuItem>& item)
{
    return ns::Application::shared()->perform(flattenSelector, {ns::Any::object(item), ns::Any(), ns::Any(0)});
}

const objc::AnyDictionary* dictionary(const ns::Any& v) { return v.as<objc::AnyDictionary>(); }

// A list of one existing app in the temporary home; the app's path.
std::string listOneApp(const std::string& home)
{
    const std::string app = home + "/Alpha.app";
    fs::create_directories(app);
    DockMenuList({App("a", "Alpha", app)}).write(*DockMenuList::file(launcherID));
    return app;
}

// Before the application stand-in registers its own method, NSApplication gets one of the given
// shape; the host must refuse to hook it and still make its menu.
int refusesAndStillMakesTheMenu(const char* encoding)
{
    objc::registerClass("NSResponder", "NSObject");
    const auto application = objc::registerClass("NSApplication", "NSResponder");
    application->addMethod(flattenSelector, encoding, [](objc::Object&, std::vector<ns::Any>&) {
        return ns::Any::of(objc::AnyDictionary{{"title", ns::Any("flat")}});
    });
    test::TempHome home;
    listOneApp(home.path());
    const auto host = DockMenuHost::make(launcherID);
    if (installFlatteningHook() || flatteningHookState() != FlatteningHookState::refused) {
        std::fprintf(stderr, "%s: the hook was not refused\n", encoding);
        return 1;
    }
    const auto menu = host->menu();
    if (!menu || menu->numberOfItems() != 1) {
        std::fprintf(stderr, "%s: no menu without the hook\n", encoding);
        return 2;
    }
    const auto flat = flatten(menu->item(0));
    if (!dictionary(flat) || dictionary(flat)->contains("icon-path")) {
        std::fprintf(stderr, "%s: the item was flattened with an icon, or not at all\n", encoding);
        return 3;
    }
    return 0;
}

const bool scenarios = [] {
    testing::freshScenario("no result", [] { return refusesAndStillMakesTheMenu("v40@0:8@16@24Q32"); });
    testing::freshScenario("32-bit flags", [] { return refusesAndStillMakesTheMenu("@36@0:8@16@24I32"); });
    testing::freshScenario("a number as item", [] { return refusesAndStillMakesTheMenu("@40@0:8q16@24Q32"); });
    testing::freshScenario("one argument short", [] { return refusesAndStillMakesTheMenu("@32@0:8@16@24"); });
    testing::freshScenario("no method", [] {
        (void)ns::Application::shared();
        objc::hideSelector("NSApplication", flattenSelector);
        test::TempHome home;
        listOneApp(home.path());
        const auto host = DockMenuHost::make(launcherID);
        return flatteningHookState() == FlatteningHookState::refused && host->menu() ? 0 : 1;
    });
    // The hook's state is the process's: only a fresh one starts untried.
    testing::freshScenario("installed once", [] {
        test::TempHome home;
        if (flatteningHookState() != FlatteningHookState::untried)
            return 1;
        const auto first = DockMenuHost::make(launcherID);
        if (flatteningHookState() != FlatteningHookState::installed)
            return 2;
        const auto second = DockMenuHost::make(launcherID);
        return installFlatteningHook() && flatteningHookState() == FlatteningHookState::installed ? 0 : 3;
    });
    // A kept implementation that gives nil gives nil through the hook, icon or not.
    testing::freshScenario("nil kept", [] {
        objc::registerClass("NSResponder", "NSObject");
        objc::registerClass("NSApplication", "NSResponder")
            ->addMethod(flattenSelector, "^{__CFDictionary=}40@0:8@16^@24Q32", [](objc::Object&, std::vector<ns::Any>&) { return ns::Any(); });
        if (!installFlatteningHook())
            return 1;
        auto item = DockMenuItem::make("Alpha", "chosen:", "");
        item->icon = DockMenuItem::Icon::file("/Alpha.app");
        return flatten(item).isEmpty() ? 0 : 2;
    });
    return true;
}();

class DockMenuHostTest : public ::testing::Test {
protected:
    test::TempHome home;
};

TEST_F(DockMenuHostTest, TheHookIsInstalledOnceAndAddsOnlyOurItemsIcons)
{
    testing::inFreshProcess("installed once");
    const auto first = DockMenuHost::make(launcherID);
    EXPECT_EQ(flatteningHookState(), FlatteningHookState::installed);
    const auto second = DockMenuHost::make(launcherID);
    EXPECT_TRUE(installFlatteningHook());
    EXPECT_EQ(flatteningHookState(), FlatteningHookState::installed);

    auto app = DockMenuItem::make("Alpha", "chosen:", "");
    app->icon = DockMenuItem::Icon::file("/Apps/Alpha.app");
    auto folder = DockMenuItem::make("Tools", "", "");
    folder->icon = DockMenuItem::Icon::type(DockMenuItem::folderType);
    auto sub = ns::Menu::make();
    sub->addItem(app);
    folder->setSubmenu(sub);
    const auto flat = flatten(folder);
    ASSERT_TRUE(dictionary(flat));
    EXPECT_EQ(dictionary(flat)->at("system-icon"), ns::Any(std::int64_t{0x666C6472}));
    EXPECT_FALSE(dictionary(flat)->contains("icon-path"));
    // The submenu's items pass through the hook too, once each.
    const auto* children = dictionary(flat)->at("submenu").as<objc::AnyArray>();
    ASSERT_TRUE(children && children->size() == 1);
    EXPECT_EQ(dictionary(children->front())->at("icon-path"), ns::Any("/Apps/Alpha.app"));
    EXPECT_EQ(dictionary(children->front())->size(), dictionary(flatten(ns::MenuItem::make("Alpha", "x:")))->size() + 1);
    // Items that are not ours, or ours without an icon, come back as AppKit made them.
    EXPECT_FALSE(dictionary(flatten(ns::MenuItem::make("Other")))->contains("icon-path"));
    EXPECT_FALSE(dictionary(flatten(DockMenuItem::make("Bare", "", "")))->contains("system-icon"));
}

TEST(DockMenuHookRefusal, AMethodOfAnotherShapeIsRefusedAndTheMenuStillMade)
{
    for (const char* scenario : {"no result", "32-bit flags", "a number as item", "one argument short", "no method"})
        testing::inFreshProcess(scenario);
}

TEST(DockMenuHookRefusal, NilFromAppKitStaysNil) { testing::inFreshProcess("nil kept"); }

TEST_F(DockMenuHostTest, MenusAreMadeAfreshAndHeldWhileShown)
{
    const std::string alpha = listOneApp(home.path());
    const auto host = DockMenuHost::make(launcherID);
    EXPECT_EQ(host->file()->path(), home.path() + "/Library/Application Support/gg.velk.corvane/DockMenu.plist");
    const auto first = host->menu();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->autoenablesItems());
    EXPECT_EQ(host->handed(), first);
    const auto item = std::dynamic_pointer_cast<DockMenuItem>(first->item(0));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), "Alpha");
    EXPECT_EQ(item->action(), "chosen:");
    EXPECT_EQ(item->target(), host);
    EXPECT_EQ(item->keyEquivalent(), "");
    EXPECT_EQ(item->icon, DockMenuItem::Icon::file(alpha));
    EXPECT_EQ(item->app, App("a", "Alpha", alpha));
    const auto second = host->menu();
    EXPECT_NE(second, first);
    EXPECT_EQ(host->handed(), second);
    // Nothing installed any more: no menu, and nothing held.
    fs::remove_all(alpha);
    EXPECT_EQ(host->menu(), nullptr);
    EXPECT_EQ(host->handed(), nullptr);
}

TEST_F(DockMenuHostTest, OnlyAnItemWithAnAppOpensAnything)
{
    listOneApp(home.path());
    if (!ns::DistributedNotificationCenter::defaultCenter()->isConnected())
        GTEST_SKIP() << "needs the session bus";
    int others = 0;
    bool marked = false;
    const auto token = ns::DistributedNotificationCenter::defaultCenter()->addObserver(
        "gg.velk.corvane.dockmenu.opened", std::nullopt, dispatch::main(),
        [&](const ns::DistributedNotification& n) { n.object == "marker" ? void(marked = true) : void(++others); });
    const auto host = DockMenuHost::make(launcherID);
    host->chosen(ns::MenuItem::make("Not ours", "chosen:"));
    host->chosen(DockMenuItem::make("No app", "chosen:", ""));
    host->chosen(nullptr);
    EXPECT_FALSE(host->tryToPerform("somethingElse:", nullptr));
    // Posts from one process arrive in order: anything the host had posted comes first.
    ns::DistributedNotificationCenter::defaultCenter()->post("gg.velk.corvane.dockmenu.opened", std::string("marker"));
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return marked; }, 10));
    EXPECT_EQ(others, 0);
    ns::DistributedNotificationCenter::defaultCenter()->removeObserver(token);
}

} // namespace
} // namespace corvane
