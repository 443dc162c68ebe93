/*
 * Paints a folder's plate and its mini icons through one shared routine, draw, for two outputs.
 * The image route runs it whenever the image is drawn, with the text colour then in force; the
 * bitmap route runs it once, in a fixed grey, and gives up early when there are no minis.
 */
#include "Folders/FolderMenuIcon.h"

#include "AppKit/Color.h"
#include "AppKit/GraphicsContext.h"
#include "CoreGraphics/BitmapInfo.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Path.h"
#include "Folders/FolderFacePlacement.h"

#include <cmath>

namespace corvane {

void FolderMenuIcon::draw(const cg::Rect& rect, const std::shared_ptr<const cg::Color>& color, cg::Context& context) const
{
    const double radius = rect.width() * FolderFacePlacement::cornerShare;
    // The saved state keeps the fill colour and interpolation quality set here from leaking into
    // the caller's later drawing.
    context.saveGState();
    context.setFillColor(color);
    context.beginPath();
    context.addPath(cg::Path::roundedRect(rect, radius, radius));
    context.fillPath(cg::PathFillRule::winding);
    if (showsMinis()) {
        // A share of 0.75 on a 16-point plate gives minis 12 points wide, starting 2 points in
        // from its edge.
        const double s = share * rect.width();
        context.setInterpolationQuality(cg::InterpolationQuality::high);
        context.draw(*minis, cg::Rect(rect.midX() - s / 2, rect.midY() - s / 2, s, s));
    }
    context.restoreGState();
}

std::shared_ptr<ns::Image> FolderMenuIcon::image() const
{
    // The handler keeps its own copy of the icon, so the image outlives this value.
    const FolderMenuIcon icon = *this;
    return ns::Image::make(cg::Size{side, side}, false, [icon](const cg::Rect& destination) {
        const auto current = ns::GraphicsContext::current();
        if (!current)
            return false;
        // Resolved now, so a menu drawn in dark mode gets a light plate and the other way round.
        const auto color = ns::Color::textColor()->withAlphaComponent(0.2)->cgColor();
        if (!color)
            return false;
        icon.draw(destination, color, current->cgContext());
        return true;
    });
}

std::shared_ptr<cg::Image> FolderMenuIcon::cgImage(long pixels) const
{
    // The lower bound also keeps a negative count from becoming a huge unsigned size below.
    if (!showsMinis() || pixels < 1)
        return nullptr;
    const auto space = cg::ColorSpace::sRGB();
    const auto color = cg::Color::srgb(0.5, 0.5, 0.5, 0.45);
    if (!space || !color)
        return nullptr;
    const auto n = std::size_t(pixels);
    const auto context = cg::Context::make(nullptr, n, n, 8, 0, space, cg::bitmapinfo::premultipliedLast);
    if (!context)
        return nullptr;
    // 32 pixels give an inset of 2 and a 28-pixel plate; below 8 pixels the inset rounds to 0.
    const double inset = std::round(double(pixels) / 16);
    draw(cg::Rect(0, 0, double(pixels), double(pixels)).insetBy(inset, inset), color, *context);
    return context->makeImage();
}

} // namespace corvane
