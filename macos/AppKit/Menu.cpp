/*
 * Keeps an ordered list of shared items together with a weak link from an item back to its menu,
 * and changes both sides in the same call. A key-down event searches the list depth first, and the
 * item found runs its own action. Contextual menus are only recorded: the latest request sits in
 * one process-wide slot guarded by a mutex.
 */
#include "AppKit/Menu.h"

#include "AppKit/MenuItem.h"
#include "AppKitClasses.h"

#include "AppKit/Event.h"

#include <algorithm>
#include <mutex>

namespace ns {

Menu::Menu() : objc::Object(appkitClass("NSMenu")) {}

std::shared_ptr<Menu> Menu::make(std::string title) {
    auto m = std::make_shared<Menu>();
    m->title_ = std::move(title);
    return m;
}

std::shared_ptr<MenuItem> Menu::item(std::size_t index) const {
    return index < items_.size() ? items_[index] : nullptr;
}

std::shared_ptr<MenuItem> Menu::itemWithTitle(std::string_view title) const {
    for (auto& i : items_)
        if (i->title() == title) return i;
    return nullptr;
}

std::ptrdiff_t Menu::indexOfItem(const std::shared_ptr<MenuItem>& item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : it - items_.begin();
}

void Menu::addItem(std::shared_ptr<MenuItem> item) { insertItem(std::move(item), items_.size()); }

// The index is clamped after the item has left its old menu, which matters when that is this same
// menu: in [A, B, C], inserting A at 3 first leaves [B, C], so 3 becomes 2 and A lands last. The
// menu must be owned by a shared_ptr, as make arranges, or shared_from_this throws.
void Menu::insertItem(std::shared_ptr<MenuItem> item, std::size_t index) {
    if (!item) return;
    // An item lives in one menu at a time.
    if (auto old = item->menu()) old->removeItem(item);
    item->menu_ = std::static_pointer_cast<Menu>(shared_from_this());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), std::move(item));
}

void Menu::removeItem(const std::shared_ptr<MenuItem>& item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    (*it)->menu_.reset();
    items_.erase(it);
}

void Menu::removeItem(std::size_t index) {
    if (index < items_.size()) removeItem(items_[index]);
}

void Menu::removeAllItems() {
    for (auto& i : items_) i->menu_.reset();
    items_.clear();
}

// An item with a submenu stands only for its contents: its own key equivalent is not tried, and
// hiding it hides the whole branch. The first match in list order wins.
std::shared_ptr<MenuItem> Menu::itemMatching(const Event& event) const {
    for (auto& i : items_) {
        if (i->isHidden()) continue;
        if (i->submenu()) {
            if (auto found = i->submenu()->itemMatching(event)) return found;
            continue;
        }
        if (i->isEnabled() && i->matches(event)) return i;
    }
    return nullptr;
}

bool Menu::performKeyEquivalent(const Event& event) {
    if (event.type() != EventType::keyDown) return false;
    auto item = itemMatching(event);
    if (!item) return false;
    item->performAction();
    return true;
}

namespace {
std::mutex popUpMutex;
// Keeps the shown menu alive until it is replaced or cleared; the view is held weakly.
std::optional<Menu::PopUp> lastShown;
} // namespace

void Menu::popUpContextMenu(const std::shared_ptr<Menu>& menu, const Event& event, const std::shared_ptr<View>& view) {
    std::lock_guard lock(popUpMutex);
    lastShown = PopUp{menu, event.locationInWindow(), view};
}

std::optional<Menu::PopUp> Menu::lastPopUp() {
    std::lock_guard lock(popUpMutex);
    return lastShown;
}

void Menu::clearPopUpsForTesting() {
    std::lock_guard lock(popUpMutex);
    lastShown.reset();
}

bool Menu::performActionForItem(std::size_t index) {
    auto i = item(index);
    return i && i->isEnabled() && i->performAction();
}

} // namespace ns
