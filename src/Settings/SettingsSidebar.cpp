/*
 * Builds a single-choice list of rows under optional headings and keeps its look in step with the
 * selection. The constructor flattens the sections into items_ and computes the frames; build()
 * then creates the views from both. A click, an accessibility press or an arrow key ends in
 * choose(), which only reports the id through onChoose; the selection moves when the owner answers
 * with select(). Rows keep selected and focus flags that show on screen after refreshLook().
 */
#include "Settings/SettingsSidebar.h"

#include "AppKit/AccessibilityElement.h"
#include "AppKit/Application.h"
#include "AppKit/Color.h"
#include "AppKit/Event.h"
#include "AppKit/Font.h"
#include "Foundation/NumberFormatter.h"
#include "AppKit/StringDrawing.h"
#include "AppKit/TextField.h"
#include "Settings/SettingsBadge.h"
#include "Settings/SettingsFill.h"
#include "Settings/SettingsTileView.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

constexpr std::uint16_t upArrow = 126, downArrow = 125;
constexpr cg::Float tileSide = 22, badgeHeight = 17;

std::shared_ptr<ns::TextField> label(const std::string& text, std::shared_ptr<ns::Font> font,
                                     std::shared_ptr<ns::Color> color) {
    auto l = ns::TextField::label(text);
    l->setFont(std::move(font));
    l->setTextColor(std::move(color));
    l->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
    l->setSelectable(false);
    return l;
}

} // namespace

// Row.

std::shared_ptr<SettingsSidebar::Row> SettingsSidebar::Row::make(const Item& item) {
    auto row = std::make_shared<Row>(item);
    row->setWantsLayer(true);
    row->layer()->setCornerRadius(10);
    row->layer()->setCornerCurve("continuous");
    row->addSubview(row->tile_);
    row->addSubview(row->title_);
    row->addSubview(row->badge_);
    row->setNeedsLayout(true);
    return row;
}

SettingsSidebar::Row::Row(const Item& item)
    : ns::View(cg::Rect{}),
      item_(item),
      tile_(SettingsTileView::make(item.tile, SettingsTileView::Look::plate, tileSide)),
      title_(label(item.title, ns::Font::systemFont(13), ns::Color::labelColor())),
      badge_(SettingsBadge::make()) {
    badge_->setHidden(true);
    setAccessibilityElement(true);
    setAccessibilityRole(ns::accessibilityrole::radioButton);
    setAccessibilityLabel(item.title);
    setAccessibilityValue(ns::Any(std::int64_t(0)));
}

// The label is rebuilt even for an unchanged count, since the saying may differ. A title "Mail"
// with count 3 and no saying reads "Mail, 3"; below 1 the saying is ignored.
void SettingsSidebar::Row::setBadge(std::int64_t count, std::optional<std::string> saying) {
    if (count != badge_->count()) {
        badge_->setCount(count);
        badge_->setHidden(count < 1);
        badge_->invalidateIntrinsicContentSize();
        badge_->setNeedsDisplay(true);
    }
    if (count < 1) {
        setAccessibilityLabel(item_.title);
    } else {
        if (!saying) {
            ns::NumberFormatter formatter;
            formatter.setNumberStyle(ns::NumberFormatter::Style::decimal);
            saying = formatter.string(count);
        }
        setAccessibilityLabel(item_.title + ", " + *saying);
    }
    setNeedsLayout(true);
}

// setSelected() and setShowsFocus() only store a flag, so a caller must follow them with this. The
// colors are resolved for the current appearance and go stale when it changes.
void SettingsSidebar::Row::refreshLook() {
    const auto l = layer();
    if (!l) return;
    setAccessibilityValue(ns::Any(std::int64_t(selected_ ? 1 : 0)));
    l->setBackgroundColor(selected_ ? SettingsFill(SettingsFill::highlight).color(*effectiveAppearance()) : nullptr);
    const auto app = ns::Application::shared();
    // setFocus() marks all rows, yet the ring appears on the selected one alone. That lets
    // select() move the ring by redrawing just the two rows concerned.
    if (selected_ && showsFocus_ && app->isFullKeyboardAccessEnabled()) {
        l->setBorderWidth(2);
        l->setBorderColor(ns::Color::keyboardFocusIndicatorColor()->usingSRGB()->resolved(*effectiveAppearance()));
    } else {
        l->setBorderWidth(0);
        l->setBorderColor(nullptr);
    }
}

void SettingsSidebar::Row::layout() {
    ns::View::layout();
    // The tile and title stand at fixed positions in the sidebar, so the row's own offset is taken
    // off. For a row at x = 10 the title starts at 39 inside the row, which is 49 in the sidebar.
    const cg::Float m = frame().origin.x;
    const cg::Float h = bounds().size.height, w = bounds().size.width;
    const cg::Float edge = SettingsMetrics::sidebarInset - m;
    tile_->setFrame({edge, std::round((h - tileSide) * 0.5), tileSide, tileSide});
    // The minimum equals the badge's height, so a short count gets a square: text 6 wide gives 17,
    // text 12.3 wide gives 22.
    const cg::Float b = std::max<cg::Float>(17, std::ceil(ns::size(badge_->text()).width + 9));
    badge_->setFrame({w - edge - b, std::round((h - badgeHeight) * 0.5), b, badgeHeight});
    const cg::Float x = 49 - m;
    const cg::Float right = badge_->isHidden() ? w - 8 : badge_->frame().origin.x - 6;
    const cg::Float f = title_->fittingSize().height;
    title_->setFrame({x, std::round((h - f) * 0.5), std::max<cg::Float>(0, right - x), f});
}

void SettingsSidebar::Row::setFrameSize(cg::Size s) {
    ns::View::setFrameSize(s);
    setNeedsLayout(true);
}

void SettingsSidebar::Row::mouseDown(const ns::Event&) {
    if (onPress) onPress();
}

bool SettingsSidebar::Row::accessibilityPerformPress() {
    if (onPress) onPress();
    return true;
}

// Sidebar.

std::shared_ptr<SettingsSidebar> SettingsSidebar::make(const std::vector<Section>& sections, const std::string& selected) {
    auto sidebar = std::make_shared<SettingsSidebar>(sections, selected);
    // Runs after construction because the rows' callbacks need a weak pointer to an object that a
    // shared_ptr already owns.
    sidebar->build(sections);
    return sidebar;
}

SettingsSidebar::SettingsSidebar(const std::vector<Section>& sections, const std::string& selected)
    : ns::View(cg::Rect{}), selected_(selected) {
    std::vector<SettingsMetrics::SidebarSection> shape;
    for (const auto& s : sections) {
        // Empty sections are passed on too, so that a heading's section number in the result still
        // matches the index build() uses.
        shape.push_back({s.title.has_value(), int(s.items.size())});
        items_.insert(items_.end(), s.items.begin(), s.items.end());
    }
    layoutInfo_ = SettingsMetrics::sidebar(shape);
}

void SettingsSidebar::build(const std::vector<Section>& sections) {
    std::weak_ptr<SettingsSidebar> weak = std::static_pointer_cast<SettingsSidebar>(self());
    // Counts across sections, because the layout lists its rows in one flat run: after a section
    // of two items, the next section starts at rows[2].
    std::size_t nextRow = 0;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const auto& section = sections[s];
        if (section.items.empty()) continue;
        const auto heading = std::find_if(layoutInfo_.titles.begin(), layoutInfo_.titles.end(),
                                          [&](const auto& t) { return t.section == int(s); });
        if (section.title && heading != layoutInfo_.titles.end()) {
            auto title = label(*section.title, ns::Font::systemFont(13, ct::fontweight::semibold),
                               ns::Color::secondaryLabelColor());
            title->setAccessibilityRole(ns::accessibilityrole::staticText);
            title->setFrame(heading->frame);
            addSubview(title);
            titles_.push_back(title);
        }
        for (const auto& item : section.items) {
            if (nextRow >= layoutInfo_.rows.size()) break;
            auto row = Row::make(item);
            row->setFrame(layoutInfo_.rows[nextRow++].frame);
            // Weak, since the sidebar owns the row and the row owns this closure.
            row->onPress = [weak, id = item.id] {
                if (auto sidebar = weak.lock()) sidebar->choose(id);
            };
            addSubview(row);
            rows_.push_back(row);
        }
    }
    setAccessibilityElement(true);
    setAccessibilityRole(ns::accessibilityrole::radioGroup);
    setAccessibilityLabel("Settings panes");
    // This pass covers unselected rows as well, to give them their first look. An unknown initial
    // id leaves no row selected.
    for (const auto& row : rows_) {
        row->setSelected(row->item().id == selected_);
        row->refreshLook();
    }
}

// Never calls onChoose, so the owner can call this from inside that callback without a loop. An
// unknown id changes nothing.
void SettingsSidebar::select(const std::string& id) {
    if (id == selected_) return;
    if (std::none_of(items_.begin(), items_.end(), [&](const Item& i) { return i.id == id; })) return;
    selected_ = id;
    for (const auto& row : rows_) {
        const bool on = row->item().id == id;
        if (on == row->isSelected()) continue;
        row->setSelected(on);
        row->refreshLook();
    }
    setNeedsDisplay(true);
}

void SettingsSidebar::setBadge(std::int64_t count, const std::string& id, std::optional<std::string> saying) {
    // Returns at the first match, which is why moving from saying inside a loop is sound.
    for (const auto& row : rows_)
        if (row->item().id == id) return row->setBadge(count, std::move(saying));
}

// Leaves selected_ alone, so an owner can turn a pick down simply by not calling select().
void SettingsSidebar::choose(const std::string& id) {
    if (id == selected_) return;
    if (std::none_of(items_.begin(), items_.end(), [&](const Item& i) { return i.id == id; })) return;
    if (onChoose) onChoose(id);
}

void SettingsSidebar::setFocus(bool on) {
    for (const auto& row : rows_) {
        if (row->showsFocus() == on) continue;
        row->setShowsFocus(on);
        row->refreshLook();
    }
}

bool SettingsSidebar::becomeFirstResponder() {
    setFocus(true);
    return true;
}

bool SettingsSidebar::resignFirstResponder() {
    setFocus(false);
    return true;
}

// Steps through the flat list, so an arrow crosses from one section to the next. With no known
// selection there is no starting point and the key goes to the base class.
void SettingsSidebar::keyDown(const ns::Event& e) {
    const auto at = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.id == selected_; });
    if (at == items_.end()) return ns::View::keyDown(e);
    const auto i = std::size_t(at - items_.begin());
    // At either end the key is taken quietly: the list does not wrap.
    if (e.keyCode() == upArrow) {
        if (i > 0) choose(items_[i - 1].id);
    } else if (e.keyCode() == downArrow) {
        if (i + 1 < items_.size()) choose(items_[i + 1].id);
    } else {
        ns::View::keyDown(e);
    }
}

void SettingsSidebar::recolor() {
    for (const auto& row : rows_) row->refreshLook();
}

void SettingsSidebar::viewDidChangeEffectiveAppearance() {
    ns::View::viewDidChangeEffectiveAppearance();
    recolor();
}

// Headings come first, then the rows; the tiles and badges are left out, as each row speaks for
// its own.
std::vector<std::shared_ptr<objc::Object>> SettingsSidebar::accessibilityChildren() const {
    std::vector<std::shared_ptr<objc::Object>> children(titles_.begin(), titles_.end());
    children.insert(children.end(), rows_.begin(), rows_.end());
    return children;
}

} // namespace corvane
