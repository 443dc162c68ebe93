#pragma once
// The numbers of a folder plate's or card's glass: the glass filter's named inputs, the output
// effect's bound and the backdrop margin, from the kind, the glass generation and the plate's
// height and hairline; with them the rim's highlight lights and its colour matrix. Unlike icon
// glass it follows neither the accessibility options nor the diffusion. Plain values.

#include "Icons/IconGlassRecipe.h"
#include "Platform/GlassRelease.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace corvane {

class PlateGlassRecipe final {
public:
    enum class Kind { plate, card };

    struct State {
        Kind kind = Kind::plate;
        GlassRelease release = GlassRelease::macOS26;
        bool dark = false;      // only chooses the rim matrix
        double height = 0;      // the plate's shorter side in points
        double hairline = 1;    // one device pixel in points
        friend bool operator==(const State&, const State&) = default;
    };

    using Inputs = IconGlassRecipe::Inputs;
    using Matrix = std::array<float, 20>; // 4 x 5, row by row

    explicit PlateGlassRecipe(const State& state);

    // The generation's inputs before the height- and kind-dependent ones are set, made once.
    static const Inputs& baseInputs(GlassRelease release);

    const State& state() const { return state_; }
    const Inputs& inputs() const { return inputs_; }
    double outputMaximum() const { return outputMaximum_; }
    // The backdrop's "marginWidth"; absent on the older generation.
    const std::optional<double>& margin() const { return margin_; }

    // The key-fill highlight properties for a plate of that height (+infinity before the
    // first placing).
    static Inputs lights(Kind kind, GlassRelease release, double height);
    static Matrix rimMatrix(Kind kind, GlassRelease release, bool dark);

    friend bool operator==(const PlateGlassRecipe&, const PlateGlassRecipe&) = default;

private:
    State state_;
    Inputs inputs_;
    double outputMaximum_ = 1;
    std::optional<double> margin_;
};

} // namespace corvane

template <> struct std::hash<corvane::PlateGlassRecipe::State> {
    std::size_t operator()(const corvane::PlateGlassRecipe::State& s) const noexcept;
};
