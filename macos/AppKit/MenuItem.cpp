/*
 * Builds menu items, links them to submenus, tests them against key events and runs them. A menu
 * calls matches to find an item and performAction to run it, where a closure takes precedence over
 * a selector sent through the application.
 */
#include "AppKit/MenuItem.h"

#include "AppKit/Application.h"
#include "AppKit/Menu.h"
#include "AppKitClasses.h"

#include <cctype>

namespace ns {

MenuItem::MenuItem() : objc::Object(appkitClass("NSMenuItem")) {}

std::shared_ptr<MenuItem> MenuItem::make(std::string title, std::string action, std::string keyEquivalent) {
    auto i = std::make_shared<MenuItem>();
    i->title_ = std::move(title);
    i->action_ = std::move(action);
    i->keyEquivalent_ = std::move(keyEquivalent);
    return i;
}

std::shared_ptr<MenuItem> MenuItem::separatorItem() {
    auto i = std::make_shared<MenuItem>();
    i->separator_ = true;
    i->enabled_ = false;
    return i;
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> m) {
    if (submenu_) submenu_->supermenu_.reset();
    submenu_ = std::move(m);
    if (submenu_) submenu_->supermenu_ = menu_;
}

// Only the four modifiers in the mask are compared, so others such as Caps Lock make no
// difference. With "W" and the default Command mask, wanted becomes Command and Shift and key
// becomes "w"; a typed "W" is lowered too, so Shift-Command-W matches and Command-W does not.
bool MenuItem::matches(const Event& event) const {
    if (keyEquivalent_.empty() || separator_) return false;
    constexpr std::uint64_t relevant = modifierflag::shift | modifierflag::control | modifierflag::option | modifierflag::command;
    std::uint64_t wanted = modifierMask_ & relevant;
    std::string key = keyEquivalent_;
    // "W" as an equivalent means Shift-W.
    if (key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0]))) {
        wanted |= modifierflag::shift;
        key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    }
    if ((event.modifierFlags() & relevant) != wanted) return false;
    std::string typed = event.charactersIgnoringModifiers();
    if (typed.size() == 1) typed[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(typed[0])));
    return typed == key;
}

bool MenuItem::performAction() {
    // Keeps the item alive if its action drops it from the menu. It is declared before the
    // unhighlight guard, so it is released after the guard has written to the item.
    auto self = std::static_pointer_cast<MenuItem>(shared_from_this());
    highlighted_ = true;
    if (auto m = menu()) m->highlighted_ = self;
    struct Unhighlight { MenuItem* i; ~Unhighlight() { i->highlighted_ = false; } } unhighlight{this};
    if (onAction) {
        onAction(self);
        return true;
    }
    if (action_.empty()) return false;
    return Application::shared()->sendAction(action_, target(), self);
}

} // namespace ns
