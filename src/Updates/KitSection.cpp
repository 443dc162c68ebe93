/*
 * Stacks rows from the top down with a one-point separator layer in each gap. make runs setUp to
 * build the separators and add the rows before anyone sees the section. layout places every row,
 * while heightForWidth counts only the leading `shown` ones; both allow one point per gap, so the
 * height ends at the bottom of the last counted row.
 */
#include "Updates/KitSection.h"

#include "QuartzCore/Transaction.h"
#include "Updates/UpdateKit.h"

#include <algorithm>

namespace corvane {

std::shared_ptr<KitSection> KitSection::make(std::vector<std::shared_ptr<KitRow>> rows) {
    auto s = std::make_shared<KitSection>(std::move(rows));
    s->setUp();
    return s;
}

KitSection::KitSection(std::vector<std::shared_ptr<KitRow>> rows) : rows_(std::move(rows)) { shown = rows_.size(); }

void KitSection::setUp() {
    setWantsLayer(true);
    auto l = layer();
    l->setCornerRadius(12);
    l->setCornerCurve("continuous");
    l->setMasksToBounds(true);
    // Starting at 1 gives one separator fewer than rows, and none for an empty or single-row
    // section.
    for (std::size_t i = 1; i < rows_.size(); ++i) {
        auto sep = ca::Layer::make();
        sep->setActions({{"position", nullptr}, {"bounds", nullptr}, {"backgroundColor", nullptr}});
        l->addSublayer(sep);
        separators_.push_back(sep);
    }
    for (auto& r : rows_) addSubview(r);
    restyle();
}

double KitSection::heightForWidth(double width) const {
    // Caps a `shown` larger than the row count. Rows of 36, 36 and 60 with `shown` at 2 give 73.
    const std::size_t n = std::min(shown, rows_.size());
    double h = 0;
    for (std::size_t i = 0; i < n; ++i) h += rows_[i]->heightForWidth(width);
    return n > 1 ? h + double(n - 1) : h;
}

void KitSection::restyle() {
    const bool dark = isDarkAppearance(*effectiveAppearance());
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    layer()->setBackgroundColor(dark ? kitColor(1, 1, 1, 0.03) : kitColor(0, 0, 0, 0.03));
    for (auto& s : separators_) s->setBackgroundColor(dark ? kitColor(1, 1, 1, 12.0 / 255) : kitColor(0, 0, 0, 12.0 / 255));
    ca::Transaction::commit();
}

void KitSection::layout() {
    const double w = bounds().width();
    double y = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const double h = rows_[i]->heightForWidth(w);
        rows_[i]->setFrame({0, y, w, h});
        y += h;
        // Separator i lies below row i, so the last row has none.
        if (i < separators_.size()) {
            separators_[i]->setFrame({10, y, w - 20, 1});
            y += 1;
        }
    }
}

void KitSection::viewDidChangeEffectiveAppearance() {
    KitFlippedView::viewDidChangeEffectiveAppearance();
    restyle();
}

} // namespace corvane
