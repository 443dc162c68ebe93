#pragma once
// A menu: an ordered list of items, the main menu's key-equivalent matching, and submenus.

#include "CoreGraphics/Point.h"
#include "ObjC/Object.h"

#include <optional>

#include <memory>
#include <string>
#include <vector>

namespace ns {

class Event;
class MenuItem;
class View;

class Menu final : public objc::Object {
public:
    static std::shared_ptr<Menu> make(std::string title = "");

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
    std::size_t numberOfItems() const { return items_.size(); }
    std::shared_ptr<MenuItem> item(std::size_t index) const;
    std::shared_ptr<MenuItem> itemWithTitle(std::string_view title) const;
    std::ptrdiff_t indexOfItem(const std::shared_ptr<MenuItem>& item) const;  // -1 when absent
    void addItem(std::shared_ptr<MenuItem> item);
    void insertItem(std::shared_ptr<MenuItem> item, std::size_t index);
    void removeItem(const std::shared_ptr<MenuItem>& item);
    void removeItem(std::size_t index);
    void removeAllItems();
    std::shared_ptr<Menu> supermenu() const { return supermenu_.lock(); }

    bool autoenablesItems() const { return autoenables_; }
    void setAutoenablesItems(bool on) { autoenables_ = on; }

    // Finds an enabled, visible item (submenus included) whose key equivalent and modifier
    // mask match the key event, and performs it. True when one was performed.
    bool performKeyEquivalent(const Event& event);
    // The item a key event would perform, without performing it.
    std::shared_ptr<MenuItem> itemMatching(const Event& event) const;

    // Performs the item at an index as a click would (tests; the Dock's menu).
    bool performActionForItem(std::size_t index);
    // The item highlighted last (tests read it); null when none.
    std::shared_ptr<MenuItem> highlightedItem() const { return highlighted_.lock(); }

    // A contextual menu shown for an event over a view; recorded (there is no menu tracking
    // here), the last one readable by tests.
    struct PopUp { std::shared_ptr<Menu> menu; cg::Point locationInWindow; std::weak_ptr<View> view; };
    static void popUpContextMenu(const std::shared_ptr<Menu>& menu, const Event& event, const std::shared_ptr<View>& view);
    static std::optional<PopUp> lastPopUp();
    static void clearPopUpsForTesting();

    Menu();

private:
    friend class MenuItem;
    std::string title_;
    std::vector<std::shared_ptr<MenuItem>> items_;
    std::weak_ptr<Menu> supermenu_;
    std::weak_ptr<MenuItem> highlighted_;
    bool autoenables_ = true;
};

} // namespace ns
