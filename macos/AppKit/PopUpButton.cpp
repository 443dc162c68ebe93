/*
 * Presents a menu of choices as a button and tracks the selected item through a weak reference,
 * with the item's on state as its visible mark. Showing the menu repairs the selection, gives
 * plain items a closure and records the pop-up. Performing such an item then runs that closure,
 * which leads to choose, and from there to the selection and the button's action. Edits made
 * through the button end in itemsChanged, which also refreshes size and drawing.
 */
#include "AppKit/PopUpButton.h"

#include "AppKit/Application.h"
#include "AppKit/Color.h"
#include "AppKit/Event.h"
#include "AppKit/Font.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/LayoutManager.h"
#include "AppKit/Menu.h"
#include "AppKit/StringDrawing.h"
#include "AppKit/Window.h"
#include "CoreGraphics/Context.h"

#include <algorithm>
#include <cmath>

namespace ns {

namespace {
constexpr cg::Float leftInset = 10, arrowsWidth = 22;
}

std::shared_ptr<PopUpButton> PopUpButton::make(bool pullsDown) {
    auto p = std::make_shared<PopUpButton>(cg::Rect{}, pullsDown);
    p->sizeToFit();
    return p;
}

PopUpButton::PopUpButton(cg::Rect frame, bool pullsDown) : Button(frame, "NSPopUpButton"), pullsDown_(pullsDown) {}

// Creates the menu on first need, even from const getters, so the other methods can use the result
// without a null check.
std::shared_ptr<Menu> PopUpButton::ensureMenu() const {
    auto self = const_cast<PopUpButton*>(this);
    if (!menu()) self->setMenu(Menu::make());
    return menu();
}

bool PopUpButton::autoenablesItems() const { return ensureMenu()->autoenablesItems(); }
void PopUpButton::setAutoenablesItems(bool on) { ensureMenu()->setAutoenablesItems(on); }

// Selecting index 0 clears the selection if the first item is a separator; itemsChanged then picks
// the first real item, unless the button pulls down. A null menu is replaced by an empty one.
void PopUpButton::setPopUpMenu(std::shared_ptr<Menu> m) {
    setMenu(std::move(m));
    selected_.reset();
    selectItem(0);
    itemsChanged();
}

void PopUpButton::addItem(std::string title) {
    auto m = ensureMenu();
    if (auto old = m->itemWithTitle(title)) m->removeItem(old);
    m->addItem(MenuItem::make(std::move(title)));
    itemsChanged();
}

// Titles are added one at a time, so a repeat within the list moves to the end: "A", "B", "A"
// gives [B, A]. On an empty pop-up the first A was selected, and its removal passes the selection
// to B.
void PopUpButton::addItems(const std::vector<std::string>& titles) {
    for (auto& t : titles) addItem(t);
}

void PopUpButton::insertItem(std::string title, std::size_t index) {
    auto m = ensureMenu();
    if (auto old = m->itemWithTitle(title)) m->removeItem(old);
    // The index applies to the list after a same-titled item has been removed: with [A, B, C],
    // inserting "A" at 3 is clamped to 2 and goes last.
    m->insertItem(MenuItem::make(std::move(title)), std::min(index, m->numberOfItems()));
    itemsChanged();
}

void PopUpButton::removeItem(std::size_t index) {
    auto m = ensureMenu();
    if (index >= m->numberOfItems()) return;
    m->removeItem(index);
    itemsChanged();
}

void PopUpButton::removeAllItems() {
    ensureMenu()->removeAllItems();
    itemsChanged();
}

std::size_t PopUpButton::numberOfItems() const { return ensureMenu()->numberOfItems(); }
std::shared_ptr<MenuItem> PopUpButton::item(std::size_t index) const { return ensureMenu()->item(index); }
std::shared_ptr<MenuItem> PopUpButton::itemWithTitle(std::string_view title) const { return ensureMenu()->itemWithTitle(title); }
std::shared_ptr<MenuItem> PopUpButton::lastItem() const {
    auto m = ensureMenu();
    return m->numberOfItems() ? m->item(m->numberOfItems() - 1) : nullptr;
}

std::vector<std::string> PopUpButton::itemTitles() const {
    std::vector<std::string> out;
    for (auto& i : ensureMenu()->items()) out.push_back(i->title());
    return out;
}

std::ptrdiff_t PopUpButton::indexOfItem(std::string_view title) const {
    auto i = itemWithTitle(title);
    return i ? ensureMenu()->indexOfItem(i) : -1;
}

// Items start with tag 0, so looking for 0 finds the first item whose tag was never set.
std::ptrdiff_t PopUpButton::indexOfItemWithTag(std::int64_t tag) const {
    const auto& items = ensureMenu()->items();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]->tag() == tag) return std::ptrdiff_t(i);
    return -1;
}

void PopUpButton::selectItem(std::ptrdiff_t index) {
    auto m = ensureMenu();
    selectItem(index >= 0 && std::size_t(index) < m->numberOfItems() ? m->item(std::size_t(index)) : nullptr);
}

// The old item is switched off before the new one is switched on, so selecting the same item again
// leaves it on. Null, a separator or an item from another menu clears the selection.
void PopUpButton::selectItem(const std::shared_ptr<MenuItem>& item) {
    auto previous = selected_.lock();
    if (previous) previous->setState(ControlStateValue::off);
    if (item && ensureMenu()->indexOfItem(item) >= 0 && !item->isSeparatorItem()) selected_ = item;
    else selected_.reset();
    if (auto now = selected_.lock()) now->setState(ControlStateValue::on);
    setNeedsDisplay(true);
}

bool PopUpButton::selectItemWithTitle(std::string_view title) {
    auto i = itemWithTitle(title);
    selectItem(i);
    return i != nullptr;
}

bool PopUpButton::selectItemWithTag(std::int64_t tag) {
    const auto index = indexOfItemWithTag(tag);
    selectItem(index);
    return index >= 0;
}

// An item removed directly from the menu may still be alive elsewhere; looking it up again gives
// -1, so selectedItem does not report it.
std::ptrdiff_t PopUpButton::indexOfSelectedItem() const {
    auto s = selected_.lock();
    return s ? ensureMenu()->indexOfItem(s) : -1;
}

std::shared_ptr<MenuItem> PopUpButton::selectedItem() const { return indexOfSelectedItem() >= 0 ? selected_.lock() : nullptr; }

std::string PopUpButton::titleOfSelectedItem() const {
    auto s = selectedItem();
    return s ? s->title() : std::string();
}

void PopUpButton::choose(const std::shared_ptr<MenuItem>& item) {
    if (!isEnabled() || !item || !item->isEnabled() || item->isSeparatorItem()) return;
    // Holds the button for the rest of the call, since the action may release its last other
    // owner.
    auto keep = self();
    if (!pullsDown_) selectItem(item);
    sendAction();
}

// With [separator, A, B] and nothing selected, A is chosen; once A is removed, the next call
// chooses B. Pull-down buttons get no automatic selection.
void PopUpButton::itemsChanged() {
    // The first item added is selected; a removed selection falls back to the first item.
    if (indexOfSelectedItem() < 0 && !pullsDown_)
        for (auto& i : ensureMenu()->items())
            if (!i->isSeparatorItem()) {
                selectItem(i);
                break;
            }
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

// Runs when the menu is shown, so items put straight into the menu are covered too; until then a
// plain item has nothing to perform. Items with their own selector or closure are left alone. The
// weak capture avoids an ownership cycle from button to menu to item and back.
void PopUpButton::wireItems() {
    std::weak_ptr<PopUpButton> weak = std::static_pointer_cast<PopUpButton>(self());
    for (auto& i : ensureMenu()->items())
        if (!i->isSeparatorItem() && i->action().empty() && !i->onAction)
            i->onAction = [weak](const std::shared_ptr<MenuItem>& chosen) {
                if (auto p = weak.lock()) p->choose(chosen);
            };
}

void PopUpButton::showMenu(const Event* e) {
    if (!isEnabled()) return;
    itemsChanged();
    wireItems();
    // A click made in code has no event, so a default one supplies the location to record.
    auto event = e ? nullptr : Event::make(Event::Fields{});
    Menu::popUpContextMenu(ensureMenu(), e ? *e : *event, self());
}

void PopUpButton::performClick() { showMenu(nullptr); }

void PopUpButton::mouseDown(const Event& e) { showMenu(&e); }

// Measures every title except separators, not just the selected one, so the width stays the same
// as the selection changes. A widest title of 40.3 gives 41 + 10 + 22 = 73. When bordered, a line
// height of 15 gives the minimum of 22, and 17 gives 23.
cg::Size PopUpButton::intrinsicContentSize() const {
    cg::Float widest = 0;
    ct::Attributes a;
    a.font = font()->ctFont();
    for (auto& i : ensureMenu()->items())
        if (!i->isSeparatorItem()) widest = std::max(widest, size(ct::AttributedString(i->title(), a)).width);
    const cg::Float line = LayoutManager::defaultLineHeight(*font());
    const cg::Float h = isBordered() ? std::max<cg::Float>(line + 6, 22) : line;
    return {std::ceil(widest) + leftInset + arrowsWidth, h};
}

void PopUpButton::draw(const cg::Rect&) {
    auto gc = GraphicsContext::current();
    if (!gc) return;
    const cg::Rect b = bounds();
    if (auto c = buttonCell(); c && isBordered()) c->drawBezel(b, *this);
    cg::Context& cg = gc->cgContext();
    ct::Attributes a;
    a.font = font()->ctFont();
    a.foregroundColor = (isEnabled() ? Color::system("controlTextColor") : Color::tertiaryLabelColor())->cgColor();
    const cg::Float line = LayoutManager::defaultLineHeight(*font());
    const cg::Float x = isBordered() ? leftInset : 0;
    // A bordered button 73 wide leaves 73 - 10 - 22 = 41 for the title, matching the intrinsic
    // size. Narrower buttons truncate the text, and the width never goes below zero.
    const cg::Rect title{x, std::round(b.midY() - line / 2), std::max<cg::Float>(b.size.width - x - arrowsWidth, 0), line};
    ct::AttributedString s(titleOfSelectedItem(), a);
    ct::ParagraphStyle p;
    p.lineBreakMode = ct::LineBreakMode::byTruncatingTail;
    s.setParagraphStyle({0, s.length()}, p);
    // Qualified because the member draw would otherwise hide the free function.
    ns::draw(s, title);
    // The up-and-down chevrons at the right end.
    const cg::Float cx = b.maxX() - arrowsWidth / 2, cy = b.midY();
    cg.saveGState();
    cg.setStrokeColor(a.foregroundColor);
    cg.setLineWidth(1.5);
    cg.beginPath();
    cg.move({cx - 3, cy - 2});
    cg.addLine({cx, cy - 5});
    cg.addLine({cx + 3, cy - 2});
    cg.move({cx - 3, cy + 2});
    cg.addLine({cx, cy + 5});
    cg.addLine({cx + 3, cy + 2});
    cg.strokePath();
    cg.restoreGState();
    if (drawsFocusRing()) drawFocusRingMask();
}

} // namespace ns
