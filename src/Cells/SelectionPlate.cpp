// The selection plate and band on one cell.

#include "Cells/LaunchpadCell.h"
#include "Cells/RelayoutMove.h"

#include "Platform/DisplayOptions.h"
#include "Platform/PrivateCA.h"

namespace corvane {

namespace {
constexpr const char* plateGroup = "Selection";
}

bool LaunchpadCell::backdropAvailable()
{
    // Asked once per process; showSelection relies on the answer to know which kind of plate to
    // expect.
    static const bool available = PrivateCA::makeLayer(PrivateCA::backdropLayerClass) != nullptr;
    return available;
}

const std::shared_ptr<const cg::Color>& LaunchpadCell::plainPlateColor()
{
    static const auto color = cg::Color::make(cg::ColorSpace::sRGB(), {70.0 / 255, 70.0 / 255, 70.0 / 255, 1});
    return color;
}

// The glass plate carries a name and the plain one must stay unnamed, because showSelection tells
// by the name whether a plate still fits.
std::shared_ptr<ca::Layer> LaunchpadCell::makeSelectionPlate()
{
    if (auto glass = RelayoutMove::glassLayer(GlassTone::folderLight(), DisplayOptions::currentReduceTransparency(),
                                              plateGroup)) {
        // glassLayer hands the layer over disabled.
        PrivateCA::set(*glass, "enabled", ns::Any(true));
        return glass;
    }
    auto plate = ca::Layer::make();
    plate->setActions(noActions());
    plate->setBackgroundColor(plainPlateColor());
    // Adds the plate's light to what lies behind: grey 70/255 over a backdrop of 0.5 gives about
    // 0.77.
    plate->setCompositingFilter(ns::Any("plusL"));
    plate->setCornerCurve("continuous");
    return plate;
}

// Brings plate and band in line with the arguments, reusing existing layers where they fit.
// Without a plate rectangle both go, even if a band rectangle is given, since the band is placed
// relative to the plate.
void LaunchpadCell::showSelection(std::optional<cg::Rect> plateRect, std::optional<cg::Rect> bandRect,
                                  std::optional<SelectionBand::Look> look, double corner)
{
    if (!plateRect) {
        if (plate)
            plate->removeFromSuperlayer();
        plate.reset();
        removeBand();
        return;
    }
    // A plate made under other display options is made again.
    if (plate) {
        // If reduce transparency was switched on since, the wanted name ends in ".flat", the old
        // one doesn't, and the plate is replaced.
        const bool fits = backdropAvailable()
                              ? plate->name() == RelayoutMove::glassName(GlassTone::folderLight(),
                                                                         DisplayOptions::currentReduceTransparency(),
                                                                         plateGroup)
                              : plate->name().empty();
        if (!fits) {
            plate->removeFromSuperlayer();
            plate.reset();
        }
    }
    const bool newPlate = !plate;
    if (newPlate)
        plate = makeSelectionPlate();
    plate->setFrame(*plateRect);
    plate->setCornerRadius(corner);
    // Index 0 puts the plate beneath the root's other sublayers.
    if (newPlate)
        root->insertSublayer(plate, 0);

    if (!bandRect || !look) {
        removeBand();
        return;
    }
    // The variant index is the kind of look. A change of kind needs another layer, while a new
    // colour of the same kind keeps this one.
    if (band && (!bandLook || bandLook->index() != look->index())) {
        band->removeFromSuperlayer();
        band.reset();
        bandLook.reset();
    }
    const bool newBand = !band;
    if (newBand)
        band = SelectionBand::layer(*look);
    band->setFrame(*bandRect);
    // An equal look is skipped, so a band that only moves doesn't get a new filter.
    if (newBand || bandLook != look)
        SelectionBand::apply(*look, *band);
    bandLook = look;
    // Directly above the plate, and so still below the rest of the cell's content.
    if (newBand)
        root->insertSublayerAbove(band, plate);
}

} // namespace corvane
