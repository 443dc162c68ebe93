#pragma once
// A scroll bar (NSScroller): the knob's proportion of the track and its position (0 at the
// top or left, 1 at the end). Legacy scrollers sit beside the content; overlay scrollers lie
// over it, show while scrolling and fade out after a short pause on the clock. Main thread only.

#include "AppKit/View.h"
#include "Dispatch/TimerSource.h"

#include <cstdint>
#include <memory>

namespace ns {

enum class ScrollerStyle : std::int64_t { legacy = 0, overlay = 1 };

class Scroller : public View {
public:
    explicit Scroller(cg::Rect frame = {});
    ~Scroller() override;

    // The track's thickness for a style (the same for both: an overlay knob grows under the
    // pointer within it).
    static cg::Float scrollerWidth(ScrollerStyle style = ScrollerStyle::overlay);
    // How long an overlay scroller stays shown after the last scroll.
    static constexpr double overlayHideDelay = 0.8;

    bool isVertical() const { return frame().size.height >= frame().size.width; }
    double knobProportion() const { return proportion_; }
    void setKnobProportion(double p);
    double doubleValue() const { return value_; }
    void setDoubleValue(double v);
    ScrollerStyle scrollerStyle() const { return style_; }
    void setScrollerStyle(ScrollerStyle s);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);

    // An overlay scroller shows itself (alpha 1) and fades after overlayHideDelay; a legacy
    // one is always shown.
    void flash();
    bool isShowingOverlay() const { return style_ == ScrollerStyle::legacy || alphaValue() > 0; }

    // The knob in this view's coordinates.
    cg::Rect knobRect() const;
    void draw(const cg::Rect& dirtyRect) override;
    bool isFlipped() const override { return true; }

private:
    double proportion_ = 1, value_ = 0;
    ScrollerStyle style_ = ScrollerStyle::overlay;
    bool enabled_ = true;
    std::shared_ptr<dispatch::TimerSource> hide_;
};

} // namespace ns
