#pragma once
// The update views' base: a view whose y grows downward.

#include "AppKit/View.h"

namespace corvane {

class KitFlippedView : public ns::View {
public:
    explicit KitFlippedView(cg::Rect frame = {}) : ns::View(frame) {}
    bool isFlipped() const override { return true; }
};

// A view that knows the height it needs at a width (a section row's content).
class KitBlock {
public:
    virtual ~KitBlock() = default;
    virtual double heightForWidth(double width) = 0;
};

} // namespace corvane
