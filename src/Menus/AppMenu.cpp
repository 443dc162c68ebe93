/*
 * Builds a menu bar of three menus whose items act in one of two ways. A closure item targets its
 * own Action object, which gets "run" and calls the closure; a standard item has no target and
 * names a platform selector for the responder chain. Page items are closure items that look up
 * their URL when chosen. The submenus are built first, then each is hung from an item of the bar,
 * which the caller has to install.
 */
#include "Menus/AppMenu.h"

#include "AppKit/Application.h"
#include "AppKit/Event.h"
#include "AppKit/Workspace.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/Bundle.h"
#include "Menus/CorvaneLinks.h"

namespace corvane::AppMenu {

// An empty closure is skipped, yet "run" still counts as handled, so an item built without a
// closure does nothing when chosen.
bool Action::performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) {
    if (selector == "run") {
        if (action) action();
        return true;
    }
    return ns::Responder::performAction(selector, sender);
}

std::string applicationName() {
    // A missing bundle, a missing key and a value that is not a string all fall through to the
    // fixed name; an empty string in the bundle is returned as it is.
    if (auto bundle = ns::Bundle::main())
        if (auto name = bundle->objectForInfoDictionaryKey("CFBundleName"))
            if (const std::string* text = name->stringValue()) return *text;
    return "Corvane";
}

std::shared_ptr<ns::MenuItem> item(std::string title, std::string key, std::function<void()> action) {
    auto target = std::make_shared<Action>(std::move(action));
    auto made = ns::MenuItem::make(std::move(title), "run", std::move(key));
    made->setKeyEquivalentModifierMask(ns::modifierflag::command);
    made->setTarget(target);
    // The local pointer ends with this call and AppKit holds a menu item's target weakly, so
    // without this owning reference the Action would be gone before the item is chosen.
    made->setRepresentedObject(ns::Any::of(std::shared_ptr<objc::Object>(target)));
    return made;
}

void open(const ns::URL& url) {
    if (!url.isEmpty()) ns::Workspace::shared()->open(url);
}

namespace {

std::shared_ptr<ns::MenuItem> standard(std::string title, std::string action, std::string key,
                                       std::uint64_t modifiers = ns::modifierflag::command) {
    auto made = ns::MenuItem::make(std::move(title), std::move(action), std::move(key));
    made->setKeyEquivalentModifierMask(modifiers);
    return made;
}

// Captures the function, not its URL, so the page is looked up at each choice and building the
// menu parses no URL.
std::shared_ptr<ns::MenuItem> link(std::string title, const ns::URL& (*page)()) {
    return item(std::move(title), "", [page] { open(page()); });
}

std::shared_ptr<ns::MenuItem> holding(const std::shared_ptr<ns::Menu>& submenu) {
    auto made = ns::MenuItem::make(submenu->title());
    made->setSubmenu(submenu);
    return made;
}

} // namespace

std::shared_ptr<ns::Menu> helpMenu(const Help& help) {
    dispatch::assertMain();
    auto menu = ns::Menu::make("Help");
    menu->addItem(link("Join Discord", CorvaneLinks::community));
    menu->addItem(link("Email Us", CorvaneLinks::mail));
    menu->addItem(ns::MenuItem::separatorItem());
    menu->addItem(item("Restart Onboarding", "", help.restartOnboarding));
    menu->addItem(item("Reset Layout\xE2\x80\xA6", "", help.resetLayout));
    menu->addItem(ns::MenuItem::separatorItem());
    menu->addItem(link("Release Notes", CorvaneLinks::releaseNotes));
    menu->addItem(link("More Apps by velk", CorvaneLinks::maker));
    menu->addItem(ns::MenuItem::separatorItem());
    menu->addItem(link("Privacy Policy", CorvaneLinks::privacy));
    menu->addItem(item("Acknowledgements", "", help.acknowledgements));
    return menu;
}

std::shared_ptr<ns::Menu> build(std::function<void()> about, std::function<void()> settings,
                                std::function<void()> quit, const Help& help) {
    dispatch::assertMain();
    const std::string name = applicationName();

    auto app = ns::Menu::make(name);
    app->addItem(item("About " + name, "", std::move(about)));
    app->addItem(ns::MenuItem::separatorItem());
    app->addItem(item("Settings\xE2\x80\xA6", ",", std::move(settings)));
    app->addItem(ns::MenuItem::separatorItem());
    app->addItem(standard("Hide " + name, "hide:", "h"));
    app->addItem(standard("Hide Others", "hideOtherApplications:", "h", ns::modifierflag::command | ns::modifierflag::option));
    app->addItem(standard("Show All", "unhideAllApplications:", ""));
    app->addItem(ns::MenuItem::separatorItem());
    app->addItem(item("Quit " + name, "q", std::move(quit)));

    auto window = ns::Menu::make("Window");
    window->addItem(standard("Close", "performClose:", "w"));

    auto helpItems = helpMenu(help);

    auto main = ns::Menu::make("Main");
    main->addItem(holding(app));
    main->addItem(holding(window));
    main->addItem(holding(helpItems));
    // Must be the same object that hangs in the bar, since AppKit adds its search field to the
    // menu registered here.
    ns::Application::shared()->setHelpMenu(helpItems);
    return main;
}

} // namespace corvane::AppMenu
