/*
 * Lays a live glass layer over a plain picture and keeps it matched to the window's backing scale
 * and the view's width. The move, backing, layout and resize hooks call the base class first and
 * then funnel into one refresh, which returns early when neither value has changed. The last scale
 * and width are the state that decides this, so the hooks may fire often and in no fixed order.
 */
#include "Icons/AppIconView.h"

#include "AppKit/Window.h"
#include "CoreGraphics/ColorSpace.h"
#include "Dispatch/Dispatch.h"

namespace corvane {

AppIconView::AppIconView(ns::URL url, const cg::Rect& frame) : ns::View(frame), url_(std::move(url)) {}

std::shared_ptr<AppIconView> AppIconView::make(ns::URL url, std::shared_ptr<ns::Image> image, const cg::Rect& frame)
{
    dispatch::assertMain();
    auto view = std::make_shared<AppIconView>(std::move(url), frame);
    view->setWantsLayer(true);
    auto picture = std::make_shared<ns::ImageView>(view->bounds());
    picture->setAutoresizingMask(ns::autoresizing::widthSizable | ns::autoresizing::heightSizable);
    picture->setImage(std::move(image));
    picture->setImageScaling(ns::ImageScaling::proportionallyUpOrDown);
    view->picture_ = picture;
    view->addSubview(picture);
    view->setAccessibilityElement(false);
    return view;
}

void AppIconView::viewDidMoveToWindow()
{
    ns::View::viewDidMoveToWindow();
    refreshGlass();
}

void AppIconView::viewDidChangeBackingProperties()
{
    ns::View::viewDidChangeBackingProperties();
    refreshGlass();
}

void AppIconView::layout()
{
    ns::View::layout();
    refreshGlass();
}

void AppIconView::setFrameSize(cg::Size size)
{
    ns::View::setFrameSize(size);
    refreshGlass();
}

void AppIconView::refreshGlass()
{
    dispatch::assertMain();
    const auto win = window();
    const auto own = layer();
    // Still being made: the picture is not there yet.
    if (!win || !own || !picture_ || !(bounds().width() > 0))
        return;
    const double scale = win->backingScaleFactor();
    const double side = bounds().width();
    if (scale == madeFor_.scale && side == madeFor_.side)
        return;
    // Noted before the attempt, so a null glass is remembered as well and is not tried again until
    // the scale or width changes.
    madeFor_ = {scale, side};
    if (glass_)
        glass_->layer()->removeFromSuperlayer();
    auto space = win->colorSpace();
    if (!space)
        space = cg::ColorSpace::sRGB();
    glass_ = IconGlass::icon(url_, side, scale, std::move(space));
    // With no glass the picture shows again.
    picture_->setHidden(glass_ != nullptr);
    if (glass_)
        own->addSublayer(glass_->layer());
}

} // namespace corvane
