/*
 * Makes images from pictures, files, drawing handlers or named symbols, and draws them or turns
 * them into pixels. Drawing runs from draw() through drawInContext() to drawContent(), which picks
 * the symbol, nine-part, handler or representation path. Asking for pixels goes through cgImage(),
 * which returns a stored representation if there is one and otherwise has render() run
 * drawContent() on a new bitmap. The two directions call each other, and drawingPieces_ keeps the
 * nine-part path from re-entering itself. BitmapImageRep wraps either a finished picture or a
 * bitmap context and can encode it as PNG.
 */
#include "AppKit/Image.h"

#include "AppKit/Color.h"
#include "AppKit/GraphicsContext.h"
#include "CoreGraphics/Context.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "AppKit/Screen.h"
#include "AppKitClasses.h"
#include "SymbolArt.h"

#include <algorithm>
#include <cmath>

namespace ns {

namespace {

std::shared_ptr<cg::Context> bitmap(std::size_t w, std::size_t h) {
    return cg::Context::make(nullptr, w, h, 8, 0, cg::ColorSpace::sRGB(), cg::bitmapinfo::premultipliedFirst32Little);
}

constexpr double defaultSymbolPointSize = 13;

} // namespace

Image::Image() : objc::Object(appkitClass("NSImage")) {}

// The list of representations is copied but the pictures in it are shared, so adding one to the
// copy leaves this image alone. A new field has to be added here as well. drawingPieces_ is left
// out because it marks a render in progress on this object.
std::shared_ptr<Image> Image::copy() const {
    auto i = std::make_shared<Image>();
    i->size_ = size_;
    i->flipped_ = flipped_;
    i->template_ = template_;
    i->capInsets_ = capInsets_;
    i->resizingMode_ = resizingMode_;
    i->accessibilityDescription_ = accessibilityDescription_;
    i->reps_ = reps_;
    i->handler_ = handler_;
    i->symbolName_ = symbolName_;
    i->configuration_ = configuration_;
    return i;
}

std::shared_ptr<Image> Image::make(cg::Size size) {
    auto i = std::make_shared<Image>();
    i->size_ = size;
    return i;
}

std::shared_ptr<Image> Image::make(cg::Size size, bool flipped, DrawingHandler handler) {
    auto i = make(size);
    i->flipped_ = flipped;
    i->handler_ = std::move(handler);
    return i;
}

std::shared_ptr<Image> Image::withCGImage(std::shared_ptr<cg::Image> image, cg::Size size) {
    if (!image) return nullptr;
    // The pixel size stands in only when both sides are 0: a 64 by 32 picture then becomes 64 by
    // 32 points. A size with a single zero side is kept.
    if (size.width == 0 && size.height == 0) size = {double(image->width()), double(image->height())};
    auto i = make(size);
    i->reps_.push_back(std::move(image));
    return i;
}

std::shared_ptr<Image> Image::contentsOfFile(const std::string& path) {
    auto source = cg::ImageSource::make(URL::fileURL(path, false));
    if (!source || source->count() == 0) return nullptr;
    auto i = std::make_shared<Image>();
    for (std::size_t n = 0; n < source->count(); ++n)
        if (auto img = source->createImageAtIndex(n)) i->reps_.push_back(img);
    // Pictures that fail to decode were skipped above, so the list can still be empty here, and
    // max_element needs at least one entry to point at.
    if (i->reps_.empty()) return nullptr;
    auto largest = *std::max_element(i->reps_.begin(), i->reps_.end(),
                                      [](auto& a, auto& b) { return a->width() < b->width(); });
    // An icon file's largest picture is the 2x of its point size.
    const double scale = source->type() == "com.apple.icns" && largest->width() >= 32 ? 2 : 1;
    // A 1024-pixel picture in an icns file gives 512 points, while one whose largest picture is 16
    // pixels stays at 16.
    i->size_ = {largest->width() / scale, largest->height() / scale};
    return i;
}

bool Image::isKnownSymbol(const std::string& name) { return symbolart::has(name); }
std::vector<std::string> Image::knownSymbolNames() { return symbolart::names(); }

std::shared_ptr<Image> Image::systemSymbol(const std::string& name, std::string description) {
    if (!symbolart::has(name)) return nullptr;
    auto i = std::make_shared<Image>();
    i->symbolName_ = name;
    i->accessibilityDescription_ = std::move(description);
    i->template_ = true;
    const double pt = defaultSymbolPointSize;
    // Symbols are a little taller than their point size, and as wide as their drawing.
    i->size_ = {std::round(pt * 1.2 * symbolart::aspect(name)), std::round(pt * 1.2)};
    return i;
}

std::shared_ptr<Image> Image::symbol(const std::string& name, double) { return systemSymbol(name); }

// Returns a changed copy and leaves this image as it was; null when it is not a symbol. The size
// is worked out again from the merged configuration, so a point size of 20 gives a height of 24.
std::shared_ptr<Image> Image::withSymbolConfiguration(const SymbolConfiguration& c) const {
    if (!isSymbol()) return nullptr;
    auto i = copy();
    i->configuration_ = configuration_.applying(c);
    const double pt = i->configuration_.pointSize.value_or(defaultSymbolPointSize);
    i->size_ = {std::round(pt * 1.2 * symbolart::aspect(symbolName_)), std::round(pt * 1.2)};
    return i;
}

cg::Rect Image::alignmentRect() const {
    if (!isSymbol()) return cg::Rect(0, 0, size_.width, size_.height);
    // The drawing's box sits inside a margin of a tenth of the height.
    const double m = std::round(size_.height * 0.1);
    // For a height of 16 the margin rounds from 1.6 to 2, leaving a rectangle from y 2 that is 12
    // high.
    return cg::Rect(0, m, size_.width, size_.height - 2 * m);
}

std::shared_ptr<Image> Image::genericDocumentIcon() {
    // Built on a handler rather than a stored picture, so it is drawn afresh for the size asked
    // for. All measures are fractions of the rectangle except the stroke width of 2.
    return make({128, 128}, false, [](const cg::Rect& r) {
        auto gc = GraphicsContext::current();
        if (!gc) return false;
        auto& cg = gc->cgContext();
        const double x = r.minX() + r.width() * 0.18, w = r.width() * 0.64;
        cg.setFillColor(cg::Color::srgb(0.96, 0.96, 0.97));
        cg.fill(cg::Rect(x, r.minY() + r.height() * 0.06, w, r.height() * 0.88));
        cg.setStrokeColor(cg::Color::srgb(0.6, 0.6, 0.62));
        cg.stroke(cg::Rect(x, r.minY() + r.height() * 0.06, w, r.height() * 0.88), 2);
        return true;
    });
}

void Image::addRepresentation(std::shared_ptr<cg::Image> image) {
    if (image) reps_.push_back(std::move(image));
}

std::shared_ptr<cg::Image> Image::render(cg::Size pixels) const {
    // Rounding up keeps a fractional edge inside the bitmap: 15.2 pixels become 16.
    const auto w = static_cast<std::size_t>(std::ceil(pixels.width));
    const auto h = static_cast<std::size_t>(std::ceil(pixels.height));
    if (w == 0 || h == 0) return nullptr;
    auto cg = bitmap(w, h);
    if (!cg) return nullptr;
    // The bitmap is wrapped as unflipped because drawContent() applies the image's own flip
    // itself.
    auto gc = GraphicsContext::make(cg, false);
    drawContent(*gc, cg::Rect(0, 0, double(w), double(h)));
    return cg->makeImage();
}

// Picks the pixels for a size in points. A positive scale argument wins, then the context's
// transform, then 1. Stored representations are returned at their own size without resampling, so
// the result may be larger or smaller than asked; the handler or symbol is rendered only when
// there are none.
std::shared_ptr<cg::Image> Image::cgImage(const cg::Rect* proposedRect, const GraphicsContext* context, double scale) const {
    cg::Size points = proposedRect && !proposedRect->isNull() ? proposedRect->size : size_;
    if (scale <= 0 && context) {
        const auto t = context->cgContext().ctm();
        // The root of the determinant's absolute value is the scale even under a flip: a = 2 and d
        // = -2 give |-4|, whose root is 2.
        scale = std::sqrt(std::abs(t.a * t.d - t.b * t.c));
    }
    if (scale <= 0) scale = 1;
    const cg::Size pixels{points.width * scale, points.height * scale};
    if (!reps_.empty()) {
        // The smallest representation that covers the pixels, else the largest.
        std::shared_ptr<cg::Image> best;
        for (auto& r : reps_)
            if (r->width() + 0.5 >= pixels.width && (!best || r->width() < best->width())) best = r;
        if (!best)
            best = *std::max_element(reps_.begin(), reps_.end(), [](auto& a, auto& b) { return a->width() < b->width(); });
        return best;
    }
    if (!handler_ && !isSymbol()) return nullptr;
    return render(pixels);
}

std::shared_ptr<cg::Image> Image::layerContents(double contentsScale) const {
    return cgImage(nullptr, nullptr, contentsScale > 0 ? contentsScale : 1);
}

// The order of the cases matters: a symbol ignores cap insets, and the nine-part case must come
// before the handler and the representations, since it uses them to make its source picture.
void Image::drawContent(GraphicsContext& gc, const cg::Rect& in) const {
    auto& cg = gc.cgContext();
    if (isSymbol()) {
        std::shared_ptr<const cg::Color> color;
        // Only the first palette colour is used, and the label colour stands in when there is
        // none.
        if (!configuration_.paletteColors.empty() && configuration_.paletteColors.front())
            color = configuration_.paletteColors.front()->cgColor();
        if (!color) color = Color::labelColor()->cgColor();
        // Rendered alone first: the drawing cuts holes into its own ink.
        const auto w = static_cast<std::size_t>(std::ceil(std::abs(in.width())));
        const auto h = static_cast<std::size_t>(std::ceil(std::abs(in.height())));
        // At least one pixel each way, so an empty rectangle still yields a valid bitmap size.
        auto layer = bitmap(std::max<std::size_t>(w, 1), std::max<std::size_t>(h, 1));
        if (!layer) return;
        const double m = h * 0.1;
        // Opaque ink, so overlapping strokes do not darken; the colour's alpha applies once.
        symbolart::draw(symbolName_, *layer, cg::Rect(0, m, double(w), double(h) - 2 * m), color->copyWithAlpha(1),
                        configuration_.weight.value_or(0));
        if (auto picture = layer->makeImage()) {
            cg.saveGState();
            cg.setAlpha(color->alpha());
            cg.draw(*picture, in);
            cg.restoreGState();
        }
        return;
    }
    const EdgeInsets c = capInsets_;
    const bool capped = c.top > 0 || c.left > 0 || c.bottom > 0 || c.right > 0;
    // At the image's own size nothing needs stretching. While drawNinePart() renders its source,
    // the target is often larger than size_, and without the drawingPieces_ test that render would
    // come straight back here.
    if (capped && size_.width > 0 && size_.height > 0 && !(in.size == size_) && !drawingPieces_) {
        drawNinePart(gc, in);
        return;
    }
    if (handler_) {
        cg.saveGState();
        cg.translateBy(in.minX(), in.minY());
        // The handler works in the image's own points whatever the target: a 20 by 10 image drawn
        // into 40 by 30 is scaled by 2 and 3. A zero side keeps a scale of 1 to avoid dividing by
        // zero.
        cg.scaleBy(size_.width > 0 ? in.width() / size_.width : 1, size_.height > 0 ? in.height() / size_.height : 1);
        if (flipped_) {
            // Together the two steps map y to height - y, so the handler's origin lands at the
            // top.
            cg.translateBy(0, size_.height);
            cg.scaleBy(1, -1);
        }
        // A second wrapper over the same cg context tells the handler whether its coordinates are
        // flipped; with() puts the previous current context back afterwards, even if the handler
        // throws.
        auto inner = std::make_shared<GraphicsContext>(gc.sharedCGContext(), flipped_);
        GraphicsContext::with(inner, [&] { handler_(cg::Rect(0, 0, size_.width, size_.height)); });
        cg.restoreGState();
        return;
    }
    // Only the size matters to cgImage(), which multiplies it by the context's scale: 16 points in
    // a doubled context look for 32 pixels.
    const cg::Rect points(0, 0, in.width(), in.height());
    if (auto img = cgImage(&points, &gc)) cg.draw(*img, in);
}

void Image::drawNinePart(GraphicsContext& gc, const cg::Rect& in) const {
    // The corners keep their size, the edges stretch along one axis and the middle along both.
    auto& cg = gc.cgContext();
    const auto t = cg.ctm();
    const double scale = std::max(1.0, std::sqrt(std::abs(t.a * t.d - t.b * t.c)));
    const cg::Rect own(0, 0, size_.width, size_.height);
    // Raised just around this call so that the source is drawn whole at its own proportions, then
    // cleared so later draws are cut into parts again.
    drawingPieces_ = true;
    auto picture = cgImage(&own, nullptr, scale);
    drawingPieces_ = false;
    if (!picture) return;
    // Pixels per point are measured from the picture received, because a stored representation
    // need not match the scale asked for. The caller has checked that both sides of size_ are
    // above 0.
    const double kx = double(picture->width()) / size_.width, ky = double(picture->height()) / size_.height;
    const EdgeInsets c = capInsets_;
    // Columns and rows in points, source (image) and destination; rows run bottom to top.
    const double sx[4] = {0, c.left, size_.width - c.right, size_.width};
    const double sy[4] = {0, c.bottom, size_.height - c.top, size_.height};
    // With a width of 30, side insets of 10 and a target from 0 to 100, the source cuts are 0, 10,
    // 20, 30 and the target cuts 0, 10, 90, 100, so the middle grows from 10 to 80.
    const double dx[4] = {in.minX(), in.minX() + c.left, in.maxX() - c.right, in.maxX()};
    const double dy[4] = {in.minY(), in.minY() + c.bottom, in.maxY() - c.top, in.maxY()};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const double sw = sx[col + 1] - sx[col], sh = sy[row + 1] - sy[row];
            const double dw = dx[col + 1] - dx[col], dh = dy[row + 1] - dy[row];
            // An inset of 0 leaves an empty column or row, and a target narrower than its two caps
            // makes the middle negative; both are skipped.
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
            // Crops count pixels from the top-left.
            const cg::Rect crop(std::round(sx[col] * kx), std::round((size_.height - sy[row + 1]) * ky),
                                std::round(sw * kx), std::round(sh * ky));
            if (auto piece = picture->cropping(crop)) cg.draw(*piece, cg::Rect(dx[col], dy[row], dw, dh));
        }
}

void Image::drawInContext(GraphicsContext& gc, const cg::Rect& in, double fraction, bool respectFlipped) const {
    auto& cg = gc.cgContext();
    // Saving the state confines the alpha and the flip to this one draw.
    cg.saveGState();
    if (fraction < 1) cg.setAlpha(fraction);
    if (respectFlipped && gc.isFlipped()) {
        // Draw upright: flip about the rectangle's middle.
        cg.translateBy(0, in.minY() + in.maxY());
        cg.scaleBy(1, -1);
    }
    drawContent(gc, in);
    cg.restoreGState();
}

void Image::draw(const cg::Rect& in, double fraction, bool respectFlipped) const {
    auto gc = GraphicsContext::current();
    // Without a current context on this thread there is nowhere to draw, so the call does nothing.
    if (!gc) return;
    drawInContext(*gc, in, fraction, respectFlipped);
}

// ---- BitmapImageRep

std::shared_ptr<BitmapImageRep> BitmapImageRep::make(std::shared_ptr<cg::Image> image) {
    if (!image) return nullptr;
    const cg::Size size{double(image->width()), double(image->height())};
    // Each make() sets either the picture or the context, and the accessors rely on one of them
    // being there.
    return std::make_shared<BitmapImageRep>(std::move(image), nullptr, size);
}

std::shared_ptr<BitmapImageRep> BitmapImageRep::make(std::size_t w, std::size_t h, cg::Size size) {
    auto cg = bitmap(w, h);
    if (!cg) return nullptr;
    // The size in points is independent of the pixel counts, so 64 pixels can stand for 32 points.
    return std::make_shared<BitmapImageRep>(nullptr, std::move(cg), size);
}

std::size_t BitmapImageRep::pixelsWide() const { return image_ ? image_->width() : context_->width(); }
std::size_t BitmapImageRep::pixelsHigh() const { return image_ ? image_->height() : context_->height(); }

std::shared_ptr<cg::Image> BitmapImageRep::cgImage() const {
    // A context-backed representation makes its picture at the time of the call, so later drawing
    // shows up in the next call.
    return image_ ? image_ : context_->makeImage();
}

std::optional<std::vector<std::uint8_t>> BitmapImageRep::pngRepresentation() const {
    auto img = cgImage();
    if (!img) return std::nullopt;
    auto data = std::make_shared<ns::Data>();
    auto dest = cg::ImageDestination::make(data, "public.png");
    if (!dest) return std::nullopt;
    dest->addImage(img);
    // The destination shares the data buffer, which is read only after finalize() succeeds; a
    // failure at any step gives no value.
    if (!dest->finalize()) return std::nullopt;
    return *data;
}

} // namespace ns
