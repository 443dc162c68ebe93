#pragma once
// Every number the miniature Dock's glass floor needs, computed from a small state: light or
// dark, the system's glass diffusion, the drawing scale, the floor's thickness and the glass
// generation. A pure value: the same state always gives an equal recipe, so the Dock can rebuild
// it on every layout and appearance change.

#include "CoreGraphics/Point.h"
#include "Icons/IconGlassRecipe.h"
#include "Platform/GlassRelease.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class DockFloorRecipe final {
public:
    struct State {
        bool dark = false;
        double diffusion = 0.5; // 0...1
        cg::Float scale = 1;
        cg::Float height = 0;
        GlassRelease release = GlassRelease::macOS26;

        State() = default;
        // Diffusion is clamped to 0...1 and becomes 0.5 when not finite; the rest is kept.
        State(bool dark, double diffusion, cg::Float scale, cg::Float height, GlassRelease release);
        friend bool operator==(const State&, const State&) = default;
    };

    using Value = IconGlassRecipe::Value;
    using Inputs = IconGlassRecipe::Inputs;
    // The rim's 4 x 5 colour matrix, row by row (red, green, blue, alpha; four multipliers and
    // an offset each).
    using Matrix = std::array<float, 20>;
    using KeyFill = std::vector<std::pair<std::string, double>>;

    explicit DockFloorRecipe(const State& state);

    // The glass background filter's inputs before the state's own are set, made once each.
    static const Inputs& base26();
    static const Inputs& base27();
    // The rim highlight's values by key, in the order they are set.
    static const KeyFill& keyFill26();
    static const KeyFill& keyFill27();
    static const KeyFill& keyFill(bool latest) { return latest ? keyFill27() : keyFill26(); }
    static const Matrix rimDark27;
    static const Matrix rimLight27;
    static const Matrix rim26;

    const State& state() const { return state_; }
    double backdropScale() const { return backdropScale_; }
    double margin() const { return margin_; }
    double outputMaximum() const { return outputMaximum_; }
    const Inputs& inputs() const { return inputs_; }
    const Matrix& rimMatrix() const { return rimMatrix_; }

    friend bool operator==(const DockFloorRecipe&, const DockFloorRecipe&) = default;

private:
    State state_;
    double backdropScale_ = 0.5;
    double margin_ = 0;
    double outputMaximum_ = 0;
    Inputs inputs_;
    Matrix rimMatrix_{};
};

} // namespace corvane

template <> struct std::hash<corvane::DockFloorRecipe::State> {
    std::size_t operator()(const corvane::DockFloorRecipe::State& s) const noexcept;
};
