#pragma once
// A pane's own scroll-edge effect: once the content has left its resting position, what lies
// under the scroll view's top edge is blurred (strongest at the edge) and fades into the pane's
// background, captured behind the content and replayed over it through a gradient mask. With
// increase contrast the soft edge becomes an opaque band with a one-pixel separator. Built from
// private layers and a private filter reached by name; without them it draws less or nothing.
// Main thread only.
//
// Renames: `init(edge:)` is make(edge); `install(in:)` and `layout(in:)` are install and
// layout; the look field is lastLook() beside the pocket's look().

#include "AppKit/View.h"
#include "Platform/DisplayOptions.h"
#include "Settings/SettingsColored.h"
#include "Settings/SettingsPocketEdge.h"

#include <memory>
#include <optional>
#include <string>

namespace cg { class Image; }
namespace ns { class Image; class ScrollView; }

namespace corvane {

class SettingsScrollPocket final {
public:
    // Captures the pane's background behind the content into a backdrop group of its own.
    class Capture final : public ns::View {
    public:
        static std::shared_ptr<Capture> make();
        Capture();
        const std::string& group() const { return group_; }
        void setGroup(std::string name);
        std::shared_ptr<ca::Layer> makeBackingLayer() override;
        std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }

    private:
        std::string group_;
    };

    // The strip over the top of the scroll view that carries the blur, the replayed fade and
    // the separator, and takes the title area's clicks.
    class Pocket final : public ns::View, public SettingsColored {
    public:
        static std::shared_ptr<Pocket> make(const SettingsPocketEdge& edge, const std::string& group);
        Pocket(const SettingsPocketEdge& edge, const std::string& group);

        const SettingsPocketEdge& edge() const { return edge_; }
        const SettingsPocketLook& look() const { return look_; }
        void setLook(const SettingsPocketLook& look);
        int blurRows() const { return blurRows_; }
        const std::shared_ptr<ca::Layer>& blur() const { return blur_; }
        const std::shared_ptr<ca::Layer>& replay() const { return replay_; }
        const std::shared_ptr<ca::Layer>& fadeMask() const { return fadeMask_; }
        const std::shared_ptr<ca::Layer>& solid() const { return solid_; }
        const std::shared_ptr<ca::Layer>& ramp() const { return ramp_; }
        const std::shared_ptr<ca::Layer>& separator() const { return separator_; }
        const std::shared_ptr<ca::Layer>& windowShape() const { return windowShape_; }

        void apply();
        void recolor() override;

        bool mouseDownCanMoveWindow() const override { return true; }
        std::shared_ptr<ns::View> hitTest(cg::Point pointInSuperview) override;
        void layout() override;
        void viewDidChangeBackingProperties() override;
        void viewDidMoveToWindow() override;
        void viewDidChangeEffectiveAppearance() override;

    private:
        void build(const std::string& group);
        void fitWindowShape();

        SettingsPocketEdge edge_;
        std::shared_ptr<ca::Layer> blur_, replay_, fadeMask_, solid_, ramp_, separator_;
        SettingsPocketLook look_;
        int blurRows_ = 0;
        std::shared_ptr<ca::Layer> windowShape_;
        std::shared_ptr<ns::Image> shapeImage_;
        double shapeScale_ = 0;
    };

    static std::shared_ptr<SettingsScrollPocket> make(const SettingsPocketEdge& edge);
    explicit SettingsScrollPocket(const SettingsPocketEdge& edge);

    const std::shared_ptr<Capture>& capture() const { return capture_; }
    const std::shared_ptr<Pocket>& pocket() const { return pocket_; }
    const SettingsPocketLook& lastLook() const { return look_; }

    // Switches the scroll view's own edge effect off and puts the capture just below its clip
    // view and the pocket just above it.
    void install(ns::ScrollView& scroll);
    // Both views cover the scroll view's top strip.
    void layout(ns::ScrollView& scroll);
    // `offset` is how far the content has left its resting position, in points; without
    // options the current display options are read.
    void update(std::optional<DisplayOptions> options, double offset);

    // The look for an edge, options and offset; the initial look at rest.
    static SettingsPocketLook lookFor(const SettingsPocketEdge& edge, const DisplayOptions& options, double offset);
    // The fade's curve over 0...1: 0 up to 0.1, then a smooth rise to 1 at 0.8.
    static double fadeCurve(double x);
    // 1 x 128 grey-alpha pixels, opaque at the top, made once.
    static std::shared_ptr<cg::Image> rampImage();
    // The blur's strength down the band: full over `hold` (a fraction), then easing to none.
    // Cached per (rows, hold) for the process; null when it cannot be made.
    static std::shared_ptr<cg::Image> blurMaskImage(int rows, double hold);

private:
    std::shared_ptr<Capture> capture_;
    std::shared_ptr<Pocket> pocket_;
    SettingsPocketLook look_;
};

} // namespace corvane
