#pragma once
// The numbers and named filter inputs that one glass state (light or dark, tint, the two
// accessibility options, diffusion, display scale, glass generation) gives the icon glass
// layers. Recipes are plain values, compared before they are applied.

#include "CoreGraphics/Point.h"
#include "Platform/GlassRelease.h"

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

class IconGlassRecipe final {
public:
    struct Tint {
        double red = 0;
        double green = 0;
        double blue = 0;
        friend bool operator==(const Tint&, const Tint&) = default;
    };

    struct State {
        bool dark = false;
        std::optional<Tint> tint;
        bool reduceTransparency = false;
        bool increaseContrast = false;
        double diffusion = 0.5; // 0...1
        cg::Float scale = 1;
        GlassRelease release = GlassRelease::macOS26;

        State() = default;
        // Diffusion is clamped to 0...1, and becomes 0.5 when not finite; scale is kept as given.
        State(bool dark, std::optional<Tint> tint, bool reduceTransparency, bool increaseContrast, double diffusion,
              cg::Float scale, GlassRelease release);
        friend bool operator==(const State&, const State&) = default;
    };

    // A named filter input: a number, a Boolean, an sRGB colour or a size.
    class Value final {
    public:
        struct Number {
            double value;
            friend bool operator==(const Number&, const Number&) = default;
        };
        struct Flag {
            bool value;
            friend bool operator==(const Flag&, const Flag&) = default;
        };
        struct Color {
            double red, green, blue, alpha;
            friend bool operator==(const Color&, const Color&) = default;
        };
        struct Size {
            double width, height;
            friend bool operator==(const Size&, const Size&) = default;
        };
        using Payload = std::variant<Number, Flag, Color, Size>;

        static Value number(double v) { return Value(Number{v}); }
        static Value flag(bool v) { return Value(Flag{v}); }
        static Value color(double r, double g, double b, double a) { return Value(Color{r, g, b, a}); }
        static Value size(double w, double h) { return Value(Size{w, h}); }

        const Payload& payload() const { return payload_; }
        const Number* asNumber() const { return std::get_if<Number>(&payload_); }
        const Flag* asFlag() const { return std::get_if<Flag>(&payload_); }
        const Color* asColor() const { return std::get_if<Color>(&payload_); }
        const Size* asSize() const { return std::get_if<Size>(&payload_); }
        friend bool operator==(const Value&, const Value&) = default;

    private:
        explicit Value(Payload p) : payload_(p) {}
        Payload payload_;
    };

    using Inputs = std::map<std::string, Value>;
    using TintMatrix = std::array<float, 20>; // 4 x 5, row by row: r, g, b, a multipliers, constant

    // The gradient of the tint layer: stop distances and its two cubic timing curves (x1, y1, x2, y2).
    static const std::vector<double> tintDistances;
    static const std::vector<std::array<float, 4>> tintCurves;

    explicit IconGlassRecipe(const State& state);

    // The generation's inputs before the state-dependent ones are added, made once.
    static const Inputs& baseInputs(GlassRelease release);

    const State& state() const { return state_; }
    double backdropScale() const { return backdropScale_; }
    double margin() const { return margin_; }
    double outputMaximum() const { return outputMaximum_; }
    // Carried and compared; the icon glass tree keeps its own fixed minimum.
    double outputMinimum() const { return outputMinimum_; }
    const Inputs& inputs() const { return inputs_; }
    const std::optional<TintMatrix>& tintMatrix() const { return tintMatrix_; }

    friend bool operator==(const IconGlassRecipe&, const IconGlassRecipe&) = default;

private:
    State state_;
    double backdropScale_ = 0;
    double margin_ = 0;
    double outputMaximum_ = 0;
    double outputMinimum_ = 0;
    Inputs inputs_;
    std::optional<TintMatrix> tintMatrix_;
};

} // namespace corvane

template <> struct std::hash<corvane::IconGlassRecipe::Tint> {
    std::size_t operator()(const corvane::IconGlassRecipe::Tint& t) const noexcept;
};
template <> struct std::hash<corvane::IconGlassRecipe::State> {
    std::size_t operator()(const corvane::IconGlassRecipe::State& s) const noexcept;
};
