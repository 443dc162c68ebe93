/*
 * Stacks rows and titled groups in one column and answers the column's height. setItems() turns
 * each item into an entry that pairs a view with a way to ask its height; height() and layout()
 * then walk those entries with the same steps, so a change to a gap in one must be made in the
 * other. A row or group that changes height marks the stack for layout and passes the news on
 * through heightDidChange(). The walks read entries() rather than the field, so a subclass can
 * supply its own.
 */
#include "Settings/SettingsStackView.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/TextField.h"
#include "Settings/SettingsGroupView.h"
#include "Settings/SettingsMetrics.h"

namespace corvane {

namespace {

constexpr cg::Float headingStep = 24, headingHeight = 16, headingInset = 8, footnoteGap = 8;

} // namespace

std::shared_ptr<SettingsStackView> SettingsStackView::make() { return std::make_shared<SettingsStackView>(); }

// Takes over the row's or group's single onHeightChange slot, replacing what was there. The stack
// owns the entry, the entry the view and the view the hook, so the hook holds the stack weakly to
// avoid a cycle. The stack must already be owned by a shared pointer.
SettingsStackView::Entry SettingsStackView::entryFor(const Item& item) {
    std::weak_ptr<SettingsStackView> weak = std::static_pointer_cast<SettingsStackView>(self());
    if (const auto* single = std::get_if<View>(&item)) {
        const auto row = single->row;
        row->onHeightChange = [weak] {
            auto stack = weak.lock();
            if (!stack) return;
            stack->setNeedsLayout(true);
            stack->heightDidChange();
        };
        std::weak_ptr<SettingsRowView> weakRow = row;
        return {row, [weakRow](cg::Float w) { auto r = weakRow.lock(); return r ? r->height(w) : 0; }, nullptr,
                single->under, std::nullopt};
    }
    const auto& group = std::get<Group>(item);
    const auto box = SettingsGroupView::make(group.rows);
    // A row shown or hidden inside the group moves what follows it, as a single row's change does.
    box->onHeightChange = [weak] {
        auto stack = weak.lock();
        if (!stack) return;
        stack->setNeedsLayout(true);
        stack->heightDidChange();
    };
    std::weak_ptr<SettingsGroupView> weakBox = box;
    Entry entry{box, [weakBox](cg::Float w) { auto g = weakBox.lock(); return g ? g->height(w) : 0; }, nullptr,
                groupUnder, std::nullopt};
    if (group.title) {
        auto heading = ns::TextField::label(*group.title);
        heading->setFont(ns::Font::systemFont(13, ct::fontweight::semibold));
        heading->setTextColor(ns::Color::secondaryLabelColor());
        heading->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
        heading->setSelectable(false);
        entry.title = heading;
    }
    if (group.footer) {
        auto note = ns::TextField::wrappingLabel(*group.footer);
        note->setFont(ns::Font::systemFont(12));
        note->setTextColor(ns::Color::secondaryLabelColor());
        note->setLineBreakMode(ct::LineBreakMode::byWordWrapping);
        note->setSelectable(false);
        // The footnote starts where the last row's text does, or at 12 when the group has no rows.
        entry.footer = Footer{note, group.rows.empty() ? 12 : group.rows.back()->textInset()};
    }
    return entry;
}

// The gap below an entry counts once another follows, so the last one adds nothing. A row of 42
// with 10 under it, then a group of 84 with a heading and a 15-point footnote, gives 42 + 10 + 24
// + 84 + 8 + 15 = 183.
cg::Float SettingsStackView::height(cg::Float width) const {
    cg::Float y = 0;
    const auto& all = entries();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& e = all[i];
        if (i > 0) y += all[i - 1].under;
        if (e.title) y += headingStep;
        y += e.height(width);
        if (e.footer) {
            // A wrapping label's fitting height depends on this width, so it must be set before
            // asking.
            e.footer->label->setPreferredMaxLayoutWidth(width - 2 * e.footer->x);
            y += footnoteGap + e.footer->label->fittingSize().height;
        }
    }
    return y;
}

void SettingsStackView::layout() {
    SettingsRowView::layout();
    const cg::Float W = bounds().size.width;
    cg::Float y = 0;
    const auto& all = entries();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& e = all[i];
        if (i > 0) y += all[i - 1].under;
        if (e.title) {
            e.title->setFrame({headingInset, y, W - 2 * headingInset, headingHeight});
            y += headingStep;
        }
        const cg::Float h = e.height(W);
        e.view->setFrame({0, y, W, h});
        y += h;
        if (e.footer) {
            const cg::Float width = W - 2 * e.footer->x;
            e.footer->label->setPreferredMaxLayoutWidth(width);
            const cg::Float f = e.footer->label->fittingSize().height;
            e.footer->label->setFrame({e.footer->x, y + footnoteGap, width, f});
            y += footnoteGap + f;
        }
    }
}

void SettingsStackView::setFrameSize(cg::Size s) {
    SettingsRowView::setFrameSize(s);
    setNeedsLayout(true);
}

void SettingsStackView::setItems(const std::vector<Item>& items) {
    // A stack that was empty reports nothing.
    const bool hadEntries = !entries().empty();
    const cg::Float before = hadEntries ? height(SettingsMetrics::contentWidth) : 0;
    // Rows that leave stop reporting to this stack (a row kept in the new items is hooked again).
    for (const auto& e : entries())
        if (auto row = std::dynamic_pointer_cast<SettingsRowView>(e.view)) row->onHeightChange = nullptr;
    // Walks a copy, because removing a view changes the list of subviews.
    for (const auto& v : std::vector<std::shared_ptr<ns::View>>(subviews())) v->removeFromSuperview();
    std::vector<Entry> made;
    made.reserve(items.size());
    for (const auto& item : items) made.push_back(entryFor(item));
    setEntries(std::move(made));
    for (const auto& e : entries()) {
        addSubview(e.view);
        if (e.title) addSubview(e.title);
        if (e.footer) addSubview(e.footer->label);
    }
    setNeedsLayout(true);
    // Both heights are measured at the content width, whatever the current frame, so new items
    // with the same total stay silent.
    if (hadEntries && height(SettingsMetrics::contentWidth) != before) heightDidChange();
}

} // namespace corvane
