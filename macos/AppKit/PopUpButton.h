#pragma once
// A pop-up button (NSPopUpButton): a menu of choices (separators allowed) with one selected,
// shown with the selected item's title. A press shows the menu (recorded; tests then choose an
// item with `menu()->performActionForItem`); choosing an item selects it and sends the action
// once. Selecting in code sends nothing. Main thread only.
//
// The menu is the responder's `menu`, as on the platform; items added to it directly take
// part too.

#include "AppKit/Button.h"

#include <vector>

namespace ns {

class Menu;

class PopUpButton : public Button {
public:
    static std::shared_ptr<PopUpButton> make(bool pullsDown = false);
    explicit PopUpButton(cg::Rect frame = {}, bool pullsDown = false);

    bool pullsDown() const { return pullsDown_; }
    void setPullsDown(bool on) { pullsDown_ = on; setNeedsDisplay(true); }
    bool autoenablesItems() const;
    void setAutoenablesItems(bool on);
    // Replaces the menu; the selection moves to its first item.
    void setPopUpMenu(std::shared_ptr<Menu> m);

    // A title already present is removed first, as on the platform.
    void addItem(std::string title);
    void addItems(const std::vector<std::string>& titles);
    void insertItem(std::string title, std::size_t index);
    void removeItem(std::size_t index);
    void removeAllItems();
    std::size_t numberOfItems() const;
    std::shared_ptr<MenuItem> item(std::size_t index) const;
    std::shared_ptr<MenuItem> itemWithTitle(std::string_view title) const;
    std::shared_ptr<MenuItem> lastItem() const;
    std::vector<std::string> itemTitles() const;
    std::ptrdiff_t indexOfItem(std::string_view title) const;
    std::ptrdiff_t indexOfItemWithTag(std::int64_t tag) const;

    // -1 (or an item not in the menu) clears the selection.
    void selectItem(std::ptrdiff_t index);
    void selectItem(const std::shared_ptr<MenuItem>& item);
    bool selectItemWithTitle(std::string_view title);
    bool selectItemWithTag(std::int64_t tag);
    std::ptrdiff_t indexOfSelectedItem() const;
    std::shared_ptr<MenuItem> selectedItem() const;
    std::string titleOfSelectedItem() const;
    std::string stringValue() const override { return titleOfSelectedItem(); }

    // The user's choice from the shown menu.
    void choose(const std::shared_ptr<MenuItem>& item);

    // Shows the menu.
    void performClick() override;
    void mouseDown(const Event& e) override;
    void mouseUp(const Event&) override {}
    void mouseDragged(const Event&) override {}
    cg::Size intrinsicContentSize() const override;
    void draw(const cg::Rect& dirtyRect) override;

private:
    std::shared_ptr<Menu> ensureMenu() const;
    void wireItems();
    void itemsChanged();
    void showMenu(const Event* e);

    bool pullsDown_ = false;
    std::weak_ptr<MenuItem> selected_;
};

} // namespace ns
