#pragma once
// One row of a kit section: hosts a single block, inset 10 points and centred vertically
// (never closer than 10 to the top).

#include "Updates/KitFlippedView.h"

#include <memory>

namespace corvane {

class KitRow final : public KitFlippedView {
public:
    // `block` must be a view adopting KitBlock.
    template <class B>
    static std::shared_ptr<KitRow> make(std::shared_ptr<B> block) {
        auto row = std::make_shared<KitRow>(std::static_pointer_cast<ns::View>(block), std::static_pointer_cast<KitBlock>(block));
        row->addSubview(row->view_);
        return row;
    }
    KitRow(std::shared_ptr<ns::View> view, std::shared_ptr<KitBlock> block);

    const std::shared_ptr<ns::View>& blockView() const { return view_; }
    KitBlock& block() const { return *block_; }
    // The row's height at a width: the block's height at width − 20, plus 20, at least 36.
    double heightForWidth(double width) const;

    void layout() override;

private:
    std::shared_ptr<ns::View> view_;
    std::shared_ptr<KitBlock> block_;
};

} // namespace corvane
