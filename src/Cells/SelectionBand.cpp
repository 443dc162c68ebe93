/*
 * Decides how a selection band is coloured, then makes and colours its layer. The choice is a
 * plain value from look, which layer uses to pick the kind of layer and apply uses to colour it. A
 * stand-off look works through a filter on a backdrop layer and a solid one through the background
 * colour, so a layer should only be given looks of the kind it was made for. Within one kind, new
 * colours or numbers need only another apply.
 */
#include "Cells/SelectionBand.h"

#include "Cells/LaunchpadCell.h"
#include "Platform/Tuning.h"

namespace corvane {

double SelectionBand::base()
{
    static const Tuning::Kept value("selectionBandBase", 1.15, {0.25, 2});
    return value.get();
}

double SelectionBand::gain()
{
    static const Tuning::Kept value("selectionBandGain", 0.9, {-2, 2});
    return value.get();
}

bool SelectionBand::matrixAvailable()
{
    static const bool available = PrivateCA::makeLayer(PrivateCA::backdropLayerClass) != nullptr &&
                                  PrivateCA::makeFilter("colorMatrix") != nullptr;
    return available;
}

SelectionBand::Look SelectionBand::look(const std::shared_ptr<const cg::Color>& accent,
                                        const std::shared_ptr<const cg::Color>& selected,
                                        const std::shared_ptr<const cg::ColorSpace>& space, bool reduceTransparency,
                                        bool increaseContrast, bool matrixAvailable)
{
    // Tested first, so with both display options on, the selected colour wins over the accent.
    if (increaseContrast)
        return Solid{selected};
    if (reduceTransparency || !matrixAvailable)
        return Solid{accent};
    std::shared_ptr<const cg::Color> inSpace;
    if (space && accent)
        inSpace = accent->converted(space);
    if (!inSpace)
        inSpace = accent;
    std::vector<double> c;
    // Only the first three components are kept, which drops alpha. A grey colour with alpha has
    // two and fails the test.
    if (inSpace && inSpace->numberOfComponents() >= 3)
        c.assign(inSpace->components().begin(), inSpace->components().begin() + 3);
    // Reached when the converted colour has too few components, as in a grey space: the
    // unconverted accent is tried next, then the fixed fallback.
    if (c.size() != 3) {
        if (accent && accent->numberOfComponents() >= 3)
            c.assign(accent->components().begin(), accent->components().begin() + 3);
        else
            c = fallbackAccent();
    }
    return StandOff{c, base(), gain()};
}

// With base 1.15 and gain 0.9, an accent channel of 0.48 gives 0.48 x 1.15 = 0.552 over black and
// 0.48 x 0.25 = 0.12 over white, so the band darkens as the backdrop brightens. Channels missing
// from a short accent count as 0.
PrivateCA::ColorMatrix SelectionBand::matrix(const std::vector<double>& accent, double base, double gain)
{
    PrivateCA::ColorMatrix m;
    const double r = accent.size() > 0 ? accent[0] : 0, g = accent.size() > 1 ? accent[1] : 0,
                 b = accent.size() > 2 ? accent[2] : 0;
    const auto row = [&](double c, float& y1, float& y2, float& y3, float& y4, float& offset) {
        // The three luminance weights add up to 1, so a white backdrop has luminance 1 and takes
        // off exactly gain x c.
        y1 = float(-gain * c * 0.2126);
        y2 = float(-gain * c * 0.7152);
        y3 = float(-gain * c * 0.0722);
        y4 = 0;
        offset = float(base * c);
    };
    row(r, m.m11, m.m12, m.m13, m.m14, m.m15);
    row(g, m.m21, m.m22, m.m23, m.m24, m.m25);
    row(b, m.m31, m.m32, m.m33, m.m34, m.m35);
    m.m41 = m.m42 = m.m43 = m.m44 = 0;
    // The alpha row ignores its input and adds 1, which makes the result opaque whatever the
    // backdrop's alpha.
    m.m45 = 1;
    return m;
}

std::shared_ptr<ca::Layer> SelectionBand::layer(const Look& look)
{
    std::shared_ptr<ca::Layer> band;
    const bool standOff = std::holds_alternative<StandOff>(look);
    if (standOff)
        band = PrivateCA::makeLayer(PrivateCA::backdropLayerClass);
    // Serves solid looks, and also a stand-off whose backdrop layer couldn't be made.
    if (!band)
        band = ca::Layer::make();
    band->setActions(LaunchpadCell::noActions());
    band->setCornerRadius(4);
    band->setCornerCurve("continuous");
    if (standOff) {
        band->setMasksToBounds(true);
        PrivateCA::set(*band, "windowServerAware", ns::Any(true));
        PrivateCA::set(*band, "allowsInPlaceFiltering", ns::Any(false));
    }
    return band;
}

void SelectionBand::apply(const Look& look, ca::Layer& layer)
{
    if (const auto* solid = std::get_if<Solid>(&look)) {
        layer.setBackgroundColor(solid->color);
        return;
    }
    const auto& standOff = std::get<StandOff>(look);
    auto filter = PrivateCA::makeFilter("colorMatrix");
    // Without the filter the layer keeps whatever it showed before.
    if (!filter)
        return;
    PrivateCA::setFilterInput(filter, "inputColorMatrix",
                              ns::Any::of(matrix(standOff.accent, standOff.base, standOff.gain).value()));
    // Replaces the whole list, so applying again doesn't stack matrices.
    layer.setFilters({filter});
}

} // namespace corvane
