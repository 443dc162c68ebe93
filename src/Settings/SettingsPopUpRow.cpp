/*
 * Lays out a titled row with a pop-up control and translates between choice numbers and menu
 * positions. Choices are numbered from 0 straight through all sections, while the menu also counts
 * the separators between them; items_ holds the menu position of each choice. setSections()
 * rebuilds the menu and that table together, and selection() and setSelection() rely on the two
 * matching. When the control's natural size changes, its resized callback lays the row out again
 * at once.
 */
#include "Settings/SettingsPopUpRow.h"

#include "AppKit/Color.h"
#include "AppKit/Event.h"
#include "AppKit/Font.h"
#include "AppKit/Image.h"
#include "AppKit/Menu.h"
#include "AppKit/MenuItem.h"
#include "AppKit/PopUpButton.h"
#include "AppKit/TextField.h"
#include "QuartzCore/Transaction.h"
#include "Settings/SettingsInfoButton.h"
#include "Settings/SettingsPixels.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Tells the row of every change of its natural size.
class FittingPopUpButton final : public ns::PopUpButton {
public:
    FittingPopUpButton() : ns::PopUpButton(cg::Rect{}, false) {}
    std::function<void()> resized;
    void invalidateIntrinsicContentSize() override {
        // The base class goes first, so that its cached size is already discarded when the row
        // asks for the new one. The callback is empty until make() sets it.
        ns::PopUpButton::invalidateIntrinsicContentSize();
        if (resized) resized();
    }
};

const ns::SymbolConfiguration& choiceSymbols() {
    static const auto c = ns::SymbolConfiguration::make(13, ct::fontweight::regular)
                              .applying(ns::SymbolConfiguration::preferringMonochrome());
    return c;
}

std::vector<std::vector<SettingsPopUpRow::Choice>> plainChoices(const std::vector<std::vector<std::string>>& sectionTitles) {
    std::vector<std::vector<SettingsPopUpRow::Choice>> sections;
    sections.reserve(sectionTitles.size());
    for (const auto& titles : sectionTitles) {
        auto& section = sections.emplace_back();
        section.reserve(titles.size());
        // A null image marks a choice that shows text only. Empty sections are kept here and
        // skipped when the menu is built.
        for (const auto& t : titles) section.push_back({t, nullptr});
    }
    return sections;
}

} // namespace

std::shared_ptr<SettingsPopUpRow> SettingsPopUpRow::make(std::string title, std::optional<SettingsInfo> info,
                                                         std::vector<std::vector<Choice>> sections, int selected,
                                                         std::function<void(int)> onChange) {
    auto row = std::make_shared<SettingsPopUpRow>();
    row->onChange = std::move(onChange);
    auto control = std::make_shared<FittingPopUpButton>();
    control->setBordered(false);
    control->setControlSize(ns::ControlSize::regular);
    control->setFont(ns::Font::systemFont(13));
    control->setAccessibilityLabel(title);
    std::weak_ptr<SettingsPopUpRow> weak = row;
    // The row owns the control, which owns this closure, hence the weak pointer. onChange is
    // looked up at each action, so a handler replaced later takes effect, and it receives a choice
    // number instead of a menu position.
    control->onAction = [weak](const std::shared_ptr<ns::Control>&) {
        if (auto r = weak.lock(); r && r->onChange) r->onChange(r->selection());
    };
    control->resized = [weak] {
        auto r = weak.lock();
        // A row that has no size yet gets its layout when it is given one; working from an empty
        // rectangle would put the control at a negative x.
        if (!r || r->bounds().isEmpty()) return;
        ca::Transaction::begin();
        // The control's right edge stays fixed, so a new width moves its left edge and the title's
        // end. Disabling actions makes them jump there without an implicit layer animation.
        ca::Transaction::setDisableActions(true);
        r->layout();
        ca::Transaction::commit();
    };
    row->control_ = control;
    row->title_ = ns::TextField::label(title);
    row->title_->setFont(ns::Font::systemFont(13));
    row->title_->setTextColor(ns::Color::labelColor());
    row->title_->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
    row->title_->setSelectable(false);
    if (info) row->info_ = SettingsInfoButton::make(*info, title);
    // Needs control_ to be in place, since it fills that control's menu.
    row->setSections(std::move(sections), selected);
    row->addSubview(row->title_);
    if (row->info_) row->addSubview(row->info_);
    row->addSubview(row->control_);
    // The row itself is hidden from accessibility; the control carries the title as its own label.
    row->setAccessibilityElement(false);
    return row;
}

std::shared_ptr<SettingsPopUpRow> SettingsPopUpRow::makeTitles(std::string title, std::optional<SettingsInfo> info,
                                                               const std::vector<std::string>& titles, int selected,
                                                               std::function<void(int)> onChange) {
    return make(std::move(title), std::move(info), plainChoices({titles}), selected, std::move(onChange));
}

std::shared_ptr<SettingsPopUpRow> SettingsPopUpRow::makeSectionTitles(std::string title, std::optional<SettingsInfo> info,
                                                                      const std::vector<std::vector<std::string>>& sectionTitles,
                                                                      int selected, std::function<void(int)> onChange) {
    return make(std::move(title), std::move(info), plainChoices(sectionTitles), selected, std::move(onChange));
}

void SettingsPopUpRow::setSectionTitles(const std::vector<std::vector<std::string>>& sectionTitles, int selected) {
    setSections(plainChoices(sectionTitles), selected);
}

void SettingsPopUpRow::setSections(std::vector<std::vector<Choice>> sections, int selected) {
    sections_.clear();
    for (const auto& s : sections) {
        std::vector<std::string> titles;
        for (const auto& c : s) titles.push_back(c.title);
        sections_.push_back(std::move(titles));
    }
    control_->removeAllItems();
    // Cleared along with the menu, so that no old position survives. If there is no menu the table
    // stays empty and selection() reports 0.
    items_.clear();
    auto menu = control_->menu();
    if (!menu) return;
    for (const auto& s : sections) {
        // Skipping empty sections, and adding a separator only once a choice exists, avoids
        // leading, trailing and doubled separators.
        if (s.empty()) continue;
        if (!items_.empty()) menu->addItem(ns::MenuItem::separatorItem());
        for (const auto& c : s) {
            auto item = ns::MenuItem::make(c.title);
            if (c.image) {
                auto configured = c.image->withSymbolConfiguration(choiceSymbols());
                // Falls back to the image as given if the symbol configuration yields nothing.
                item->setImage(configured ? configured : c.image);
            }
            menu->addItem(item);
            // Records where the item landed. Sections {A, B} and {C} make the menu A, B,
            // separator, C, so items_ becomes {0, 1, 3}.
            items_.push_back(int(menu->numberOfItems()) - 1);
        }
    }
    control_->invalidateIntrinsicContentSize();
    // A number outside the choices is ignored, which leaves the control with whatever selection it
    // has after the rebuild.
    if (selected >= 0 && std::size_t(selected) < items_.size()) control_->selectItem(items_[std::size_t(selected)]);
    setNeedsLayout(true);
}

int SettingsPopUpRow::selection() const {
    const auto selected = control_->indexOfSelectedItem();
    const auto found = std::find(items_.begin(), items_.end(), int(selected));
    // Turns a menu position back into a choice number: with items_ {0, 1, 3}, position 3 is choice
    // 2. A position not in the table, such as -1 for no selection, also gives 0, so callers can't
    // tell that from the first choice.
    return found == items_.end() ? 0 : int(found - items_.begin());
}

void SettingsPopUpRow::setSelection(int choice) {
    if (choice >= 0 && std::size_t(choice) < items_.size()) control_->selectItem(items_[std::size_t(choice)]);
}

void SettingsPopUpRow::setEnabled(bool on) {
    if (enabled_ == on) return;
    // Also checked by mouseDown(), so that clicks on the title stop along with the control. The
    // info buttons are left as they are.
    enabled_ = on;
    control_->setEnabled(on);
    title_->setTextColor(on ? ns::Color::labelColor() : ns::Color::tertiaryLabelColor());
}

void SettingsPopUpRow::setBlockedInfo(std::optional<SettingsInfo> info) {
    blockedInfo_ = std::move(info);
    // The row's view tree holds its own reference, so resetting the pointer alone would leave the
    // old button on screen.
    if (blockedButton_) blockedButton_->removeFromSuperview();
    blockedButton_.reset();
    if (blockedInfo_) {
        blockedButton_ = SettingsInfoButton::make(*blockedInfo_, title_->stringValue());
        // Ordered beneath the control, so the control stays on top should the two overlap.
        addSubview(blockedButton_, ns::WindowOrderingMode::below, control_);
    }
    setNeedsLayout(true);
}

void SettingsPopUpRow::setFrameSize(cg::Size s) {
    SettingsRowView::setFrameSize(s);
    setNeedsLayout(true);
}

void SettingsPopUpRow::layout() {
    const cg::Float W = bounds().size.width, H = bounds().size.height;
    const cg::Size p = control_->intrinsicContentSize();
    // Works from the right edge inwards. The frame reaches 4 points into the 12-point margin: in a
    // row 363 wide, a control of 80 starts at 275 and ends at 355.
    control_->setFrame({W - 12 + 4 - p.width, std::round((H - p.height) / 2), p.width, p.height});
    const cg::Rect c = control_->frame();
    cg::Float leftEdge = c.minX();
    if (blockedButton_) {
        const cg::Float s = blockedButton_->side();
        // Sits 5 points left of the control: with the control at 275 and a side of 16 it starts at
        // 254. The title's limit is then read from the pixel-aligned frame, not from the raw
        // numbers.
        blockedButton_->setFrame(nearestPixelRect(*this, {c.minX() - 5 - s, c.midY() - s / 2, s, s}));
        leftEdge = blockedButton_->frame().minX();
    }
    const cg::Float th = title_->fittingSize().height;
    // Keeps 12 points on both sides: with a left edge of 254 the title is 230 wide and ends at
    // 242. The width stops at 0 when the control takes up the whole row.
    title_->setFrame({12, std::round((H - th) / 2), std::max<cg::Float>(0, leftEdge - 12 - 12), th});
    // Comes last because it positions the info button against the title's new frame.
    if (info_) info_->place(*title_, *this);
}

void SettingsPopUpRow::mouseDown(const ns::Event& e) {
    if (!enabled_) return;
    const cg::Point p = convertFrom(e.locationInWindow(), nullptr);
    cg::Rect f = title_->frame();
    // Narrows the target to the text itself: in a title frame 230 wide holding 70 points of text,
    // a click beyond x = 82 does not open the menu.
    f.size.width = std::min(title_->fittingSize().width, f.size.width);
    if (f.contains(p)) control_->performClick();
}

} // namespace corvane
