#pragma once
// The red count badge at the end of a sidebar row: the count in white monospaced digits on a
// red capsule, hidden for a count below 1. Clicks pass through it to the row. Main thread only.

#include "AppKit/View.h"
#include "CoreText/AttributedString.h"

namespace corvane {

class SettingsBadge final : public ns::View {
public:
    static std::shared_ptr<SettingsBadge> make();
    SettingsBadge();

    std::int64_t count() const { return count_; }
    void setCount(std::int64_t count);
    // The count with the locale's grouping, in the badge font, white; the sidebar measures it.
    ct::AttributedString text() const;

    cg::Size intrinsicContentSize() const override;
    std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
    void draw(const cg::Rect& dirtyRect) override;
    void viewDidChangeEffectiveAppearance() override { setNeedsDisplay(true); }

private:
    std::int64_t count_ = 0;
};

} // namespace corvane
