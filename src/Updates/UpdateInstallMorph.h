#pragma once
// The install control of the update footer drawn in two looks, morphing between them: a
// capsule button with a centred title, and a thin progress bar with a status line above it.
// It is only a picture (it takes no clicks); the footer's real buttons do the work. Two plain
// layers (a track and a fill inside it) without implicit actions, and up to a few labels that
// slide in and out with a blur. Main thread only.
//
// Renames: the `progress` and `slot` fields are read through progress() and slot().

#include "Foundation/NotificationCenter.h"
#include "Updates/KitFlippedView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns { class TextField; }

namespace corvane {

class UpdateInstallMorph final : public KitFlippedView {
public:
    // How full the bar look is.
    enum class Fill { empty, live, full, held, indeterminate };

    static std::shared_ptr<UpdateInstallMorph> make(cg::Rect frame = {});
    explicit UpdateInstallMorph(cg::Rect frame = {});
    ~UpdateInstallMorph() override;

    std::shared_ptr<ca::Layer> track, fill;
    std::shared_ptr<ns::TextField> title, status;
    std::vector<std::shared_ptr<ns::TextField>> leaving;
    bool isBar = false;
    Fill fillMode = Fill::empty;
    double restingProgress = 1;
    double sweepWidth = 0;

    // Shows a look. The footer calls it on every rebuild.
    void configure(bool bar, const std::string& titleText, const std::string& statusText, Fill fill, bool animated,
                   const cg::Rect& slot);

    std::optional<double> progress() const { return progress_; }
    // In the bar look a known value also becomes the resting progress; the fill follows at once.
    void setProgress(std::optional<double> value);
    const cg::Rect& slot() const { return slot_; }
    // Only stores it; the footer lays the labels and the fill out afterwards.
    void setSlot(const cg::Rect& slot) { slot_ = slot; }

    void layoutLabels(const std::optional<cg::Rect>& oldSlot);
    void updateFill(bool animated);
    // The fraction the fill shows now: none while it sweeps.
    std::optional<double> shownFraction() const;
    // The title label's frame in a slot: its text width + 8 raised to whole points, centred.
    static cg::Rect titleFrame(const ns::TextField& label, const cg::Rect& slot);

    std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
    void layout() override;
    void viewDidChangeEffectiveAppearance() override;
    void viewDidMoveToWindow() override;
    void keyChanged() { setNeedsLayout(true); }

    static constexpr double sweepPeriod = 1.6;

private:
    void setUp();
    void replaceLabel(std::shared_ptr<ns::TextField>& label, const std::string& text, bool isStatus, bool animated);
    void leave(std::shared_ptr<ns::TextField>& label, double dy, bool animated);
    std::shared_ptr<ns::TextField> makeLabel(const std::string& text, bool isStatus);
    void blurSlideOut(const std::shared_ptr<ns::TextField>& label, double dy, double duration);
    void blurSlideIn(const std::shared_ptr<ns::TextField>& label, double dy, double duration, double delay);
    void sweep(double width);
    void stopSweep();
    bool windowIsKey() const;
    static cg::Rect statusFrame(const cg::Rect& slot, double viewWidth);

    cg::Rect slot_;
    std::optional<double> progress_;
    std::vector<std::shared_ptr<ns::NotificationCenter::Token>> keyObservers_;
};

// Whether the system asks for reduced motion (the workspace's setting, not an override).
bool systemReducesMotion();

} // namespace corvane
