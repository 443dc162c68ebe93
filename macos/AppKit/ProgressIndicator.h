#pragma once
// A progress indicator (NSProgressIndicator): a bar or a spinner, determinate (a value between
// a minimum and a maximum) or indeterminate, animated on the clock while started. A stopped
// indicator that is not displayed when stopped draws nothing. Main thread only.

#include "AppKit/Cell.h"
#include "AppKit/View.h"

namespace dispatch { class TimerSource; }

namespace ns {

enum class ProgressIndicatorStyle : std::int64_t { bar = 0, spinning = 1 };

class ProgressIndicator : public View {
public:
    // Spinners step a twelfth of a turn per frame; bars move their stripes.
    static constexpr double frameInterval = 1.0 / 12;

    explicit ProgressIndicator(cg::Rect frame = {});
    ~ProgressIndicator() override;

    ProgressIndicatorStyle style() const { return style_; }
    void setStyle(ProgressIndicatorStyle s);
    ControlSize controlSize() const { return controlSize_; }
    void setControlSize(ControlSize s);
    bool isIndeterminate() const { return indeterminate_; }
    void setIndeterminate(bool on);
    double minValue() const { return min_; }
    void setMinValue(double v);
    double maxValue() const { return max_; }
    void setMaxValue(double v);
    // Clamped to [min, max]; NaN is ignored.
    double doubleValue() const { return value_; }
    void setDoubleValue(double v);
    void incrementBy(double delta) { setDoubleValue(value_ + delta); }
    bool isDisplayedWhenStopped() const { return displayedWhenStopped_; }
    void setDisplayedWhenStopped(bool on);
    bool usesThreadedAnimation = false;

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return animating_; }
    // Frames advanced since the animation started (what the drawing shows).
    long animationPhase() const { return phase_; }
    // The filled fraction of a determinate bar.
    double fraction() const;

    cg::Size intrinsicContentSize() const override;
    bool isFlipped() const override { return true; }
    void draw(const cg::Rect& dirtyRect) override;
    void viewDidMoveToWindow() override;

private:
    void tick();
    void ensureTimer();

    ProgressIndicatorStyle style_ = ProgressIndicatorStyle::bar;
    ControlSize controlSize_ = ControlSize::regular;
    bool indeterminate_ = true, displayedWhenStopped_ = true, animating_ = false;
    double min_ = 0, max_ = 100, value_ = 0;
    long phase_ = 0;
    std::shared_ptr<dispatch::TimerSource> timer_;
};

} // namespace ns
