#pragma once
// The full-screen veil behind the onboarding window: a borderless, click-absorbing window over
// one whole screen that dims it with a black tint and blurs it with a live backdrop blur. Its
// weight (0 clear, 1 fully up) fades in quickly and clears slowly. Only VeilCover drives it.
// Main thread only.
//
// Renames: `animate(to:then:)` is animate(weight, then); the `display` field is
// displayNumber(); the `level` statics are level() and levelAbove().

#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"
#include "QuartzCore/Layer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace corvane {

class WelcomeVeil final : public ns::Window {
public:
    // The tunable numbers, read once per process at first use.
    struct Tunables {
        double blurRadius;  // "welcomeBlur", points
        double dim;         // "welcomeDim", alpha of the tint's black
        double veilIn;      // "welcomeVeilIn", seconds
        double reveal;      // "welcomeReveal", seconds
    };
    static const Tunables& tunables();
    // Tests: the next tunables() reads the defaults again.
    static void forgetTunablesForTesting();

    // The Dock's window level + 2, and one above it for the window over the veil.
    static cg::WindowLevel level();
    static cg::WindowLevel levelAbove() { return level() + 1; }
    // No implicit animation for the keys the veil changes.
    static const ca::Actions& quietActions();

    static std::shared_ptr<WelcomeVeil> make();
    WelcomeVeil();
    ~WelcomeVeil() override;

    const std::shared_ptr<ns::View>& root() const { return root_; }
    const std::shared_ptr<ca::Layer>& tint() const { return tint_; }
    const std::shared_ptr<ca::Layer>& backdrop() const { return backdrop_; }
    double weight() const { return weight_; }
    bool isClear() const { return isClear_; }
    void setIsClear(bool on) { isClear_ = on; }
    int run() const { return run_; }
    std::uint32_t displayNumber() const { return display_; }
    void setDisplayNumber(std::uint32_t d) { display_ = d; }
    // One pixel of the backdrop's quarter-scale capture, in points.
    double capturePixel() const;

    void applyLook();
    void fitLayers();
    void applyWeight();
    // Animates to a weight; `then` runs on the main queue when this animation ends still current.
    void animate(double weight, std::function<void(WelcomeVeil&)> then = {});
    void setWeight(double weight);
    void dismiss();
    void followDisplay();

    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }

private:
    void build();
    void observe();

    std::shared_ptr<ns::View> root_;
    std::shared_ptr<ca::Layer> tint_;
    std::shared_ptr<ca::Layer> backdrop_;
    double weight_ = 0;
    bool isClear_ = false;
    int run_ = 0;
    std::uint32_t display_ = 0;
    std::vector<std::shared_ptr<ns::NotificationCenter::Token>> observers_;
};

} // namespace corvane
