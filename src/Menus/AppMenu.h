#pragma once
// Builds the settings application's main menu: the application menu (About, Settings, Hide,
// Quit), the Window menu (Close) and the Help menu (the product's pages, onboarding, reset
// layout, acknowledgements). The application's own behaviour comes in as closures; the
// standard items send the platform's standard actions. Main thread only.
//
// Renames: `build(about:settings:quit:help:)` is build(about, settings, quit, help);
// `item(_:key:action:)` is item(title, key, action).

#include "AppKit/Menu.h"
#include "AppKit/MenuItem.h"
#include "AppKit/Responder.h"
#include "Foundation/URL.h"

#include <functional>
#include <memory>
#include <string>

namespace corvane::AppMenu {

struct Help {
    std::function<void()> restartOnboarding;
    std::function<void()> resetLayout;
    std::function<void()> acknowledgements;
};

// The target of a closure item: its action message "run" calls the closure.
class Action final : public ns::Responder {
public:
    explicit Action(std::function<void()> action) : ns::Responder("NSObject"), action(std::move(action)) {}
    bool performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) override;

    const std::function<void()> action;
};

// The main menu (application, Window, Help), with the Help menu made the application's.
std::shared_ptr<ns::Menu> build(std::function<void()> about, std::function<void()> settings,
                                std::function<void()> quit, const Help& help);
std::shared_ptr<ns::Menu> helpMenu(const Help& help);
// An item whose target is a new Action holding the closure; the item keeps that action alive.
// A non-empty key is a Command key equivalent.
std::shared_ptr<ns::MenuItem> item(std::string title, std::string key, std::function<void()> action);
// Opens a page with the user's default handler (browser or mail application).
void open(const ns::URL& url);

// "CFBundleName" of the main bundle when it is a string, else "Corvane".
std::string applicationName();

} // namespace corvane::AppMenu
