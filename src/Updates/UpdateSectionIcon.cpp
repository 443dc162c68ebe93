/*
 * Builds the icon from stacked layers: the gradient tile, the rim over it and the symbol on top.
 * The constructor makes the layers and the white image, setUp then arranges them, and drawSymbol
 * fills the symbol layer for a given scale. A later change of scale runs drawSymbol again and
 * leaves the frames as they are.
 */
#include "Updates/UpdateSectionIcon.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/Screen.h"
#include "AppKit/Window.h"
#include "QuartzCore/Transaction.h"
#include "Updates/UpdateKit.h"

namespace corvane {

std::shared_ptr<UpdateSectionIcon> UpdateSectionIcon::make(const std::string& symbolName, const UpdateSectionStyle::Colors& colors,
                                                           double side) {
    auto icon = std::make_shared<UpdateSectionIcon>(symbolName, colors, side);
    icon->setUp(colors);
    return icon;
}

UpdateSectionIcon::UpdateSectionIcon(const std::string& symbolName, const UpdateSectionStyle::Colors&, double side)
    : ns::View(cg::Rect(0, 0, side, side)), square(ca::GradientLayer::make()), edge(ca::GradientLayer::make()),
      edgeMask(ca::ShapeLayer::make()), symbol(ca::Layer::make()), size(side) {
    // When no symbol has this name, image stays null and the tile is shown without one. The point
    // size follows the side: 20 gives 10.4.
    if (auto s = ns::Image::systemSymbol(symbolName))
        image = s->withSymbolConfiguration(ns::SymbolConfiguration::make(0.52 * side, ct::fontweight::semibold)
                                               .applying(ns::SymbolConfiguration::palette({ns::Color::whiteColor()})));
}

void UpdateSectionIcon::setUp(const UpdateSectionStyle::Colors& colors) {
    const double s = size;
    setWantsLayer(true);
    // Layers added by hand animate changes to their properties by default, so actions are off
    // while they are set up.
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    square->setFrame({0, 0, s, s});
    square->setColors({colors.top, colors.bottom});
    square->setCornerRadius(0.3 * s);
    square->setCornerCurve("continuous");
    square->setShadowColor(colors.bottom);
    square->setShadowOpacity(0.35f);
    square->setShadowRadius(1.5);
    square->setShadowOffset({0, 0.75});
    square->setShadowPath(cg::Path::roundedRect({0, 0, s, s}, 0.3 * s, 0.3 * s));
    edge->setFrame({0, 0, s, s});
    edge->setColors({kitColor(1, 1, 1, 0.4), kitColor(1, 1, 1, 0.08)});
    edgeMask->setFrame({0, 0, s, s});
    // The path lies 0.25 inside the tile and its corner shrinks by as much, so the 0.5 stroke ends
    // exactly at the tile's edge. For a side of 20 the tile's radius is 6 and the path's 5.75.
    const double corner = 0.3 * s - 0.25;
    edgeMask->setPath(cg::Path::roundedRect(cg::Rect(0, 0, s, s).insetBy(0.25, 0.25), corner, corner));
    edgeMask->setFillColor(nullptr);
    edgeMask->setStrokeColor(kitColor(1, 1, 1, 1));
    edgeMask->setLineWidth(0.5);
    edge->setMask(edgeMask);
    layer()->addSublayer(square);
    layer()->addSublayer(edge);
    layer()->addSublayer(symbol);
    if (image) {
        // The main screen's scale, or 2 without a screen, is only a first value;
        // viewDidChangeBackingProperties redraws if the window's scale differs.
        auto screen = ns::Screen::main();
        drawSymbol(screen ? screen->backingScaleFactor() : 2);
        const cg::Size is = image->size();
        symbol->setFrame({(s - is.width) / 2, (s - is.height) / 2, is.width, is.height});
    }
    symbol->setShadowColor(kitColor(0, 0, 0, 1));
    symbol->setShadowOpacity(0.18f);
    symbol->setShadowRadius(0.5);
    symbol->setShadowOffset({0, 0.5});
    ca::Transaction::commit();
    setAccessibilityElement(false);
}

void UpdateSectionIcon::drawSymbol(double scale) {
    if (!image) return;
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    symbol->setContents(ns::Any::of(image->layerContents(scale)));
    symbol->setContentsScale(scale);
    ca::Transaction::commit();
}

void UpdateSectionIcon::viewDidChangeBackingProperties() {
    ns::View::viewDidChangeBackingProperties();
    auto w = window();
    // Without a window the last drawing stays; an equal scale needs no new one.
    if (w && w->backingScaleFactor() != symbol->contentsScale()) drawSymbol(w->backingScaleFactor());
}

} // namespace corvane
