#pragma once
// The glass of the search pill and the round glass buttons: a tree of private layers (a
// backdrop, signed-distance-field layers with their elements and effects) under a glass
// background filter and colour-matrix filters, set for a dark or a light verdict and the
// display options. The backdrop reports the luma behind it; the glass judges dark below 0.5,
// re-applies its recipe when the verdict flips and tells its owner. It draws nothing itself:
// the owner hosts `under` (behind its content) and `over` (in front). Main thread; luma may be
// reported from any thread.
//
// Made only through `make`, which answers null when a private class or filter is missing.

#include "CoreGraphics/Size.h"
#include "Foundation/Any.h"
#include "Foundation/NotificationCenter.h"
#include "QuartzCore/Layer.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class PillGlass final : public ca::LayerDelegate, public std::enable_shared_from_this<PillGlass> {
public:
    using Inputs = std::map<std::string, ns::Any, std::less<>>;

    struct Recipe {
        Inputs inputs;
        float plateLift = 0;
        float glowAlpha = 0;
        double effectOffset = 0;
    };

    static const Recipe& darkRecipe();
    static const Recipe& lightRecipe();
    static const Inputs& baseInputs();
    // The key-fill highlight settings of `over`'s effect.
    static const std::vector<std::pair<std::string, double>>& diffuse();
    // The glass background filter's inputs for a verdict and the two display options.
    static Inputs inputs(bool dark, bool reduceTransparency, bool increaseContrast);

    static std::shared_ptr<PillGlass> make(bool dark, const std::string& group);
    ~PillGlass() override;

    void layout(cg::Size size, double scale);
    void apply();

    bool isDark = true;
    std::function<void()> onVerdict;
    const std::shared_ptr<ca::Layer>& under() const { return under_; }
    const std::shared_ptr<ca::Layer>& over() const { return over_; }
    std::optional<double> luma() const { return luma_; }

    // The backdrop's report of a new luma sample, from any thread.
    void backdropLayerDidChangeLuma(double sample);
    void displayOptionsChanged();

    // No layer of the tree animates implicitly.
    std::optional<std::shared_ptr<ca::Animation>> actionForLayer(ca::Layer&, const std::string&) override
    {
        return std::shared_ptr<ca::Animation>();
    }

    // The parts of the tree, for owners and tests that look at them.
    const std::shared_ptr<ca::Layer>& backdrop() const { return backdrop_; }
    const std::shared_ptr<ca::Layer>& shapeField() const { return shapeField_; }
    const std::shared_ptr<ca::Layer>& glow() const { return glow_; }
    const std::shared_ptr<ca::Layer>& cut() const { return cut_; }
    const std::shared_ptr<ca::Layer>& plate() const { return plate_; }
    const std::array<std::shared_ptr<ca::Layer>, 4>& elements() const { return elements_; }

    PillGlass() = default;

private:
    void take(double quantised);

    std::shared_ptr<ca::Layer> under_;
    std::shared_ptr<ca::Layer> over_;
    std::shared_ptr<ca::Layer> backdrop_;
    std::shared_ptr<ca::Layer> shapeField_;
    std::shared_ptr<ca::Layer> glow_;
    std::shared_ptr<ca::Layer> cut_;
    std::shared_ptr<ca::Layer> plate_;
    std::array<std::shared_ptr<ca::Layer>, 4> elements_;
    std::optional<double> luma_;
    std::pair<bool, bool> applied_{false, false};
    std::shared_ptr<ns::NotificationCenter::Token> observer_;
};

} // namespace corvane
