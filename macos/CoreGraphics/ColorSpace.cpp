// Named colour spaces and conversion between them through linear XYZ (D65).

#include "CoreGraphics/ColorMath.h"
#include "CoreGraphics/HalfFloat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace cg {

namespace {

using P = ColorSpace::Primaries;
using C = ColorSpace::Curve;
using M = ColorSpaceModel;

// One row per known name. `extended` affects clamping and not the encoding, so sRGB and extended
// sRGB differ here in that flag alone. Grey and CMYK rows have no primaries.
struct Entry {
    std::string_view name;
    M model;
    P primaries;
    C curve;
    bool extended;
};

// Generic RGB is the old generic profile: its own primaries and gamma 1.8; the grey spaces
// use gamma 2.2 except the linear one. Device spaces encode as sRGB and generic grey.
constexpr Entry table[] = {
    {colorspacename::sRGB, M::rgb, P::srgb, C::srgb, false},
    {colorspacename::displayP3, M::rgb, P::displayP3, C::srgb, false},
    {colorspacename::extendedDisplayP3, M::rgb, P::displayP3, C::srgb, true},
    {colorspacename::extendedSRGB, M::rgb, P::srgb, C::srgb, true},
    {colorspacename::extendedLinearSRGB, M::rgb, P::srgb, C::linear, true},
    {colorspacename::linearSRGB, M::rgb, P::srgb, C::linear, false},
    {colorspacename::genericRGBLinear, M::rgb, P::genericRGB, C::linear, false},
    {colorspacename::genericRGB, M::rgb, P::genericRGB, C::gamma18, false},
    {colorspacename::genericGrayGamma2_2, M::monochrome, P::none, C::gamma22, false},
    {colorspacename::extendedGray, M::monochrome, P::none, C::gamma22, true},
    {colorspacename::linearGray, M::monochrome, P::none, C::linear, false},
    {colorspacename::genericCMYK, M::cmyk, P::none, C::srgb, false},
    {colorspacename::deviceRGB, M::rgb, P::srgb, C::srgb, false},
    {colorspacename::deviceGray, M::monochrome, P::none, C::gamma22, false},
    {colorspacename::deviceCMYK, M::cmyk, P::none, C::srgb, false},
};

} // namespace

ColorSpace::ColorSpace(std::string name, ColorSpaceModel model, Primaries primaries, Curve curve, bool extended)
    : name_(std::move(name)), model_(model), primaries_(primaries), curve_(curve), extended_(extended),
      linear_(curve == Curve::linear) {}

std::shared_ptr<const ColorSpace> ColorSpace::named(std::string_view name) {
    // One shared instance per name, made on first use. Never destroyed: queue threads may still
    // be drawing while the process exits and runs static destructors.
    static std::mutex& mutex = *new std::mutex;
    static auto& made = *new std::unordered_map<std::string, std::shared_ptr<const ColorSpace>>;
    // Held across both lookup and insertion, so two threads asking for a new name at once still
    // share one instance.
    std::lock_guard guard(mutex);
    if (auto it = made.find(std::string(name)); it != made.end()) return it->second;
    for (const Entry& e : table) {
        if (e.name == name) {
            auto space = std::make_shared<const ColorSpace>(std::string(e.name), e.model, e.primaries, e.curve, e.extended);
            made.emplace(std::string(name), space);
            return space;
        }
    }
    // Unknown names are not stored, so the map never outgrows the table.
    return nullptr;
}

std::shared_ptr<const ColorSpace> ColorSpace::sRGB() { return named(colorspacename::sRGB); }
std::shared_ptr<const ColorSpace> ColorSpace::deviceRGB() { return named(colorspacename::deviceRGB); }
std::shared_ptr<const ColorSpace> ColorSpace::deviceGray() { return named(colorspacename::deviceGray); }
std::shared_ptr<const ColorSpace> ColorSpace::deviceCMYK() { return named(colorspacename::deviceCMYK); }

// Alpha is not counted. Zero marks a model without conversion support, and callers test for it
// before converting.
std::size_t ColorSpace::numberOfComponents() const {
    switch (model_) {
    case ColorSpaceModel::monochrome: return 1;
    case ColorSpaceModel::rgb: return 3;
    case ColorSpaceModel::cmyk: return 4;
    default: return 0;
    }
}

bool ColorSpace::isWideGamutRGB() const {
    // Extended spaces count as wide even with sRGB primaries, because their values may leave
    // 0...1.
    return model_ == ColorSpaceModel::rgb && (primaries_ == Primaries::displayP3 || extended_);
}

std::optional<ns::Value> ColorSpace::copyPropertyList() const {
    if (name_.starts_with("kCGColorSpaceDevice")) return std::nullopt;
    return ns::Value(name_);
}

std::shared_ptr<const ColorSpace> ColorSpace::make(const ns::Value& propertyList) {
    const std::string* s = propertyList.stringValue();
    // Mirrors copyPropertyList: a device name is refused here because no device space writes one
    // out.
    if (!s || s->starts_with("kCGColorSpaceDevice")) return nullptr;
    return named(*s);
}

bool ColorSpace::sameEncoding(const ColorSpace& a, const ColorSpace& b) {
    if (a.model_ != b.model_) return false;
    if (a.model_ == ColorSpaceModel::cmyk) return true;
    return a.primaries_ == b.primaries_ && a.curve_ == b.curve_;
}

std::vector<double> ColorSpace::convert(const ColorSpace& from, std::span<const double> components, const ColorSpace& to) {
    if (components.size() != from.numberOfComponents() || to.numberOfComponents() == 0) return {};
    // The target alone decides the clamping; an extended source gets no exemption.
    const auto clamp01 = [&](double v) { return to.extended_ ? v : std::clamp(v, 0.0, 1.0); };
    // CMYK leaves and enters through sRGB with the naive formulas.
    std::vector<double> in(components.begin(), components.end());
    const ColorSpace* source = &from;
    std::shared_ptr<const ColorSpace> srgb;
    if (from.model_ == ColorSpaceModel::cmyk) {
        // With c = 0.2 and k = 0.5, red is (1 - 0.2) * (1 - 0.5) = 0.4. From here on `in` holds
        // three sRGB values, so `source` has to move to sRGB with it.
        const double k = in[3];
        in = {(1 - in[0]) * (1 - k), (1 - in[1]) * (1 - k), (1 - in[2]) * (1 - k)};
        srgb = sRGB();
        source = srgb.get();
    }
    if (to.model_ == ColorSpaceModel::cmyk) {
        // Recurses one level only, since sRGB is not CMYK. Its result is clamped to 0...1, which
        // keeps k in that range too.
        auto rgb = convert(*source, in, *sRGB());
        // The brightest channel sets the black amount. RGB (0.4, 0.2, 0.1) gives k = 0.6, then c =
        // 0 / 0.4 = 0, m = 0.2 / 0.4 = 0.5 and y = 0.3 / 0.4 = 0.75.
        const double k = 1 - std::max({rgb[0], rgb[1], rgb[2]});
        // Pure black would divide by 1 - k = 0 below.
        if (k >= 1) return {0, 0, 0, 1};
        return {(1 - rgb[0] - k) / (1 - k), (1 - rgb[1] - k) / (1 - k), (1 - rgb[2] - k) / (1 - k), k};
    }
    // Doubles through the matrix for colours (the float converter serves pixels).
    std::vector<double> out;
    // Skips the matrices, and with them their rounding. The clamp still applies: 1.2 in extended
    // sRGB becomes 1 in sRGB.
    if (sameEncoding(*source, to)) {
        for (std::size_t i = 0; i < to.numberOfComponents(); ++i) out.push_back(clamp01(in[i]));
        return out;
    }
    double lin[3];
    // Grey has a single component, so the index is capped and all three slots read it.
    for (int i = 0; i < 3; ++i) lin[i] = detail::decode(source->curve_, in[std::min<std::size_t>(i, in.size() - 1)]);
    double xyz[3];
    if (source->model_ == ColorSpaceModel::monochrome) {
        // Grey is neutral: equal linear RGB in any of these D65 spaces.
        const detail::Mat3 m = detail::rgbToXYZ(P::srgb);
        // The sum of a matrix row is that coordinate of white, so this scales the white point by
        // the grey level.
        for (int r = 0; r < 3; ++r) xyz[r] = (m[r * 3] + m[r * 3 + 1] + m[r * 3 + 2]) * lin[0];
    } else {
        const detail::Mat3 m = detail::rgbToXYZ(source->primaries_);
        for (int r = 0; r < 3; ++r) xyz[r] = m[r * 3] * lin[0] + m[r * 3 + 1] * lin[1] + m[r * 3 + 2] * lin[2];
    }
    if (to.model_ == ColorSpaceModel::monochrome) {
        // xyz[1] is Y, the luminance, which is all a grey target keeps.
        out.push_back(clamp01(detail::encode(to.curve_, xyz[1])));
        return out;
    }
    // A colour outside the target's gamut comes out below 0 or above 1 here. encode accepts both,
    // and clamp01 then cuts them off unless the target is extended.
    const detail::Mat3 inv = detail::invert(detail::rgbToXYZ(to.primaries_));
    for (int r = 0; r < 3; ++r) {
        const double l = inv[r * 3] * xyz[0] + inv[r * 3 + 1] * xyz[1] + inv[r * 3 + 2] * xyz[2];
        out.push_back(clamp01(detail::encode(to.curve_, l)));
    }
    return out;
}

bool equal(const std::shared_ptr<const ColorSpace>& a, const std::shared_ptr<const ColorSpace>& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
}

namespace detail {

double decode(ColorSpace::Curve curve, double v) {
    // The curve runs on the magnitude and the sign is put back afterwards, because pow of a
    // negative base with a fractional exponent is NaN.
    const double s = v < 0 ? -1 : 1, a = std::fabs(v);
    switch (curve) {
    case ColorSpace::Curve::linear: return v;
    // Linear near black, a power curve above it: 0.5 decodes to (0.555 / 1.055)^2.4, about 0.214.
    case ColorSpace::Curve::srgb: return s * (a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4));
    case ColorSpace::Curve::gamma18: return s * std::pow(a, 1.8);
    case ColorSpace::Curve::gamma22: return s * std::pow(a, 2.2);
    }
    return v;
}

double encode(ColorSpace::Curve curve, double v) {
    const double s = v < 0 ? -1 : 1, a = std::fabs(v);
    switch (curve) {
    case ColorSpace::Curve::linear: return v;
    // The same joint as in decode, seen from the linear side: 0.0031308 * 12.92 is about 0.04045.
    // The two thresholds must change together.
    case ColorSpace::Curve::srgb: return s * (a <= 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 1 / 2.4) - 0.055);
    case ColorSpace::Curve::gamma18: return s * std::pow(a, 1 / 1.8);
    case ColorSpace::Curve::gamma22: return s * std::pow(a, 1 / 2.2);
    }
    return v;
}

namespace {
// Builds the row-major RGB-to-XYZ matrix from the chromaticities of the three primaries, scaled so
// that RGB (1, 1, 1) lands on the D65 white with Y = 1.
Mat3 fromPrimaries(double rx, double ry, double gx, double gy, double bx, double by) {
    const double wx = 0.3127, wy = 0.3290;  // D65
    // Each column is one primary as XYZ with Y set to 1: x / y, 1, (1 - x - y) / y.
    const Mat3 p = {rx / ry, gx / gy, bx / by, 1, 1, 1, (1 - rx - ry) / ry, (1 - gx - gy) / gy, (1 - bx - by) / by};
    const Mat3 pi = invert(p);
    const double W[3] = {wx / wy, 1, (1 - wx - wy) / wy};
    double S[3];
    // Solves p * S = W, giving the amount of each primary that adds up to white.
    for (int r = 0; r < 3; ++r) S[r] = pi[r * 3] * W[0] + pi[r * 3 + 1] * W[1] + pi[r * 3 + 2] * W[2];
    Mat3 m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r * 3 + c] = p[r * 3 + c] * S[c];
    return m;
}
} // namespace

// The matrices are built once, on first use. All share the D65 white, which is why no chromatic
// adaptation step is needed. Primaries::none gets the sRGB matrix.
Mat3 rgbToXYZ(ColorSpace::Primaries p) {
    static const Mat3 srgb = fromPrimaries(0.64, 0.33, 0.30, 0.60, 0.15, 0.06);
    static const Mat3 p3 = fromPrimaries(0.680, 0.320, 0.265, 0.690, 0.150, 0.060);
    static const Mat3 generic = fromPrimaries(0.630, 0.340, 0.295, 0.605, 0.155, 0.077);
    switch (p) {
    case ColorSpace::Primaries::displayP3: return p3;
    case ColorSpace::Primaries::genericRGB: return generic;
    default: return srgb;
    }
}

// Cofactors divided by the determinant. A singular matrix comes back unchanged, so the result is
// an inverse only when det is not 0.
Mat3 invert(const Mat3& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    if (det == 0) return m;
    return {A / det, -(b * i - c * h) / det, (b * f - c * e) / det,
            B / det, (a * i - c * g) / det, -(a * f - c * d) / det,
            C / det, -(a * h - b * g) / det, (a * e - b * d) / det};
}

// Row-major product. Applied to a column vector, y acts first and then x, so the order of
// arguments matters.
Mat3 multiply(const Mat3& x, const Mat3& y) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i * 3 + j] += x[i * 3 + k] * y[k * 3 + j];
    return r;
}

// One scalar conversion for the whole framework: the run converters' portable path.
float halfToFloat(std::uint16_t h) { return half::toFloat(h); }

std::uint16_t floatToHalf(float f) { return half::fromFloat(f); }

// Folds both primaries matrices into one, so each pixel costs a decode, one matrix product and an
// encode. CMYK and models without components do not fit a colour triple; they are treated like
// equal encodings, and apply leaves their pixels untouched.
Converter::Converter(const ColorSpace& from, const ColorSpace& to) {
    if (ColorSpace::sameEncoding(from, to) || from.numberOfComponents() == 0 || to.numberOfComponents() == 0 ||
        from.model() == ColorSpaceModel::cmyk || to.model() == ColorSpaceModel::cmyk) {
        identity_ = true;
        return;
    }
    identity_ = false;
    fromGray_ = from.model() == ColorSpaceModel::monochrome;
    toGray_ = to.model() == ColorSpaceModel::monochrome;
    clamp_ = !to.isExtended();
    fromCurve_ = from.curve();
    toCurve_ = to.curve();
    // Grey uses the sRGB matrix, as ColorSpace::convert does, so both paths agree on what neutral
    // is.
    const Mat3 src = fromGray_ ? rgbToXYZ(ColorSpace::Primaries::srgb) : rgbToXYZ(from.primaries());
    // For a grey target the identity leaves m_ producing XYZ, and apply reads only its Y row.
    const Mat3 dst = toGray_ ? Mat3{1, 0, 0, 0, 1, 0, 0, 0, 1} : invert(rgbToXYZ(to.primaries()));
    m_ = multiply(dst, src);
}

void Converter::apply(float rgb[3]) const {
    if (identity_) return;
    double lin[3];
    if (fromGray_) {
        // Filling all three slots lets the matrix code below serve grey sources as well.
        lin[0] = lin[1] = lin[2] = decode(fromCurve_, rgb[0]);
    } else {
        for (int i = 0; i < 3; ++i) lin[i] = decode(fromCurve_, rgb[i]);
    }
    if (toGray_) {
        // m_[3] to m_[5] are row 1, which yields luminance. For a grey source they add up to 1, so
        // y equals the decoded grey.
        const double y = m_[3] * lin[0] + m_[4] * lin[1] + m_[5] * lin[2];
        double g = encode(toCurve_, y);
        if (clamp_) g = std::clamp(g, 0.0, 1.0);
        rgb[0] = rgb[1] = rgb[2] = float(g);
        return;
    }
    for (int r = 0; r < 3; ++r) {
        // Reads from lin, not rgb, so overwriting rgb[r] cannot disturb the rows still to come.
        double v = encode(toCurve_, m_[r * 3] * lin[0] + m_[r * 3 + 1] * lin[1] + m_[r * 3 + 2] * lin[2]);
        if (clamp_) v = std::clamp(v, 0.0, 1.0);
        rgb[r] = float(v);
    }
}

} // namespace detail
} // namespace cg
