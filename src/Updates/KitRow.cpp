/*
 * Sizes a row around its block. Both methods measure the block at the row's width less 20, so the
 * height asked for matches the layout.
 */
#include "Updates/KitRow.h"

#include "Updates/UpdateKit.h"

#include <algorithm>

namespace corvane {

KitRow::KitRow(std::shared_ptr<ns::View> view, std::shared_ptr<KitBlock> block)
    : view_(std::move(view)), block_(std::move(block)) {}

// A block 10 high gets 36, one 40 high gets 60.
double KitRow::heightForWidth(double width) const { return std::max(block_->heightForWidth(width - 20) + 20, 36.0); }

void KitRow::layout() {
    const double w = bounds().width(), h = bounds().height();
    const double need = block_->heightForWidth(w - 20);
    view_->setFrame({10, std::max(halfRound((h - need) / 2), 10.0), w - 20, need});
}

} // namespace corvane
