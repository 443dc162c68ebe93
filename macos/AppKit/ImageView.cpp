/*
 * Places an image inside a view's bounds and draws it there, tinted when a tint applies. The
 * setters store a value and ask for a redisplay; drawing then works out the image's rectangle
 * afresh, so no geometry is cached. A change of image also invalidates the intrinsic size, because
 * that size is the image's own.
 */
#include "AppKit/ImageView.h"

#include "AppKit/Image.h"

#include <algorithm>

namespace ns {

std::shared_ptr<ImageView> ImageView::make(std::shared_ptr<Image> image) {
    const cg::Size s = image ? image->size() : cg::Size{};
    auto v = std::make_shared<ImageView>(cg::Rect(0, 0, s.width, s.height));
    v->setImage(std::move(image));
    return v;
}

ImageView::ImageView(cg::Rect frame) : View(frame, "NSImageView") {}

void ImageView::setImage(std::shared_ptr<Image> i) {
    image_ = std::move(i);
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

void ImageView::setContentTintColor(std::shared_ptr<Color> c) {
    tint_ = std::move(c);
    setNeedsDisplay(true);
}

void ImageView::setImageScaling(ImageScaling s) {
    scaling_ = s;
    setNeedsDisplay(true);
}

void ImageView::setImageAlignment(ImageAlignment a) {
    alignment_ = a;
    setNeedsDisplay(true);
}

cg::Size ImageView::intrinsicContentSize() const {
    return image_ ? image_->size() : cg::Size{viewNoIntrinsicMetric, viewNoIntrinsicMetric};
}

cg::Rect ImageView::imageRect() const {
    const cg::Rect b = bounds();
    if (!image_) return cg::Rect::null();
    cg::Size s = image_->size();
    switch (scaling_) {
    case ImageScaling::axesIndependently: return b;
    case ImageScaling::none: break;
    case ImageScaling::proportionallyDown:
    case ImageScaling::proportionallyUpOrDown: {
        // An image without area has no proportions to keep, and its size would be a zero divisor
        // below.
        if (s.width <= 0 || s.height <= 0) break;
        // The smaller ratio fits both axes: 200 × 100 in bounds of 100 × 100 gives k = min(0.5, 1)
        // = 0.5, so 100 × 50, centred at y = 25.
        double k = std::min(b.width() / s.width, b.height() / s.height);
        if (scaling_ == ImageScaling::proportionallyDown) k = std::min(k, 1.0);
        s = {s.width * k, s.height * k};
        break;
    }
    }
    double x = b.minX() + (b.width() - s.width) / 2, y = b.minY() + (b.height() - s.height) / 2;
    // Both coordinates start centred, and each switch replaces only its own axis. The view is not
    // flipped, so top means maxY.
    switch (alignment_) {
    case ImageAlignment::left: case ImageAlignment::topLeft: case ImageAlignment::bottomLeft: x = b.minX(); break;
    case ImageAlignment::right: case ImageAlignment::topRight: case ImageAlignment::bottomRight: x = b.maxX() - s.width; break;
    default: break;
    }
    switch (alignment_) {
    case ImageAlignment::top: case ImageAlignment::topLeft: case ImageAlignment::topRight: y = b.maxY() - s.height; break;
    case ImageAlignment::bottom: case ImageAlignment::bottomLeft: case ImageAlignment::bottomRight: y = b.minY(); break;
    default: break;
    }
    return cg::Rect(x, y, s.width, s.height);
}

void ImageView::draw(const cg::Rect&) {
    if (!image_) return;
    // Tinting draws a recoloured copy, leaving the stored image unchanged; when no copy comes
    // back, the plain image is drawn.
    if (tint_ && image_->isSymbol() && image_->symbolConfiguration().paletteColors.empty())
        if (auto tinted = image_->withSymbolConfiguration(SymbolConfiguration::palette({tint_}))) {
            tinted->draw(imageRect(), 1, true);
            return;
        }
    image_->draw(imageRect(), 1, true);
}

} // namespace ns
