/*
 * Makes the dot as a plain container around a filtered circle. The filter is created before the
 * layers, so a failure leaves nothing to undo, and each dot gets a filter of its own while the
 * matrix and the white colour are made once and shared.
 */
#include "Names/NewAppDot.h"

#include "CoreGraphics/ColorSpace.h"
#include "Names/NameLayers.h"

namespace corvane::NewAppDot {

const PrivateCA::ColorMatrix& colorMatrix()
{
    static const PrivateCA::ColorMatrix m = PrivateCA::ColorMatrix::fromFloats({
        -0.0571837f, -0.112264f, -0.0218025f, 0, 0.448697f, //
        -0.0597066f, -0.117217f, -0.0227644f, 0, 0.885456f, //
        -0.067275f, -0.132075f, -0.02565f, 0, 1.27157f,     //
        -0.0897f, -0.1761f, -0.0342f, 1, 0.28f,             //
    });
    return m;
}

std::shared_ptr<ca::Layer> layer(const cg::Rect& frame)
{
    auto vibrant = PrivateCA::makeFilter(PrivateCA::vibrantColorMatrixFilter);
    if (!vibrant)
        return nullptr;
    PrivateCA::setFilterInput(vibrant, "inputColorMatrix", ns::Any::of(colorMatrix().value()));

    static const auto white = cg::Color::make(cg::ColorSpace::sRGB(), {1, 1, 1, 1});
    auto container = ca::Layer::make();
    container->setActions(NameLayers::noActions());
    PrivateCA::set(*container, "allowsGroupBlending", ns::Any(false));
    container->setFrame(frame);

    auto circle = ca::Layer::make();
    circle->setActions(NameLayers::noActions());
    // The circle's frame is in the container's coordinates, so it starts at (0, 0) rather than at
    // the frame's origin.
    circle->setFrame({0, 0, frame.width(), frame.height()});
    circle->setBackgroundColor(white);
    // Half the width gives a true circle only for a square frame, which `NamePlacement::dotFrame`
    // supplies.
    circle->setCornerRadius(frame.width() / 2);
    circle->setCornerCurve("circular");
    circle->setFilters({vibrant});
    container->addSublayer(circle);
    return container;
}

} // namespace corvane::NewAppDot
