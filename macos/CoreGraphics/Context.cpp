// Bitmap contexts drawn with Cairo.
//
// Three ways to the memory, chosen at creation:
//  - direct: Cairo draws on the caller's memory (BGRA premultiplied or BGRX, 32-bit little-endian,
//    and 8-bit alpha, when rows and address suit Cairo);
//  - scratch: Cairo draws on an ARGB32 (or A8) copy that is loaded from the memory before and
//    stored back after every operation (the other 8-bit layouts);
//  - float: Cairo only rasterises coverage into an A8 surface, and the colours are composited
//    here in float straight on the memory (half and single floats), so values outside 0...1 of
//    an extended space survive.
// Blend modes change only what lies under the shape (lerp between the destination and the
// blended result by coverage), which is how the platform bounds them.

#include "CoreGraphics/Context.h"
#include "CoreGraphics/ColorMath.h"
#include "CoreGraphics/ContextInternal.h"
#include "CoreGraphics/PixelLayout.h"

#include <cairo.h>

#include <algorithm>

namespace cg {

using namespace detail;

// Takes over an Impl that make has already validated and filled; nothing is checked here.
Context::Context(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here and not in the header because destroying the unique_ptr needs the complete Impl
// type, which Context.h only declares.
Context::~Context() = default;

// Works in stages: the format is checked first and gives the component count and bits per pixel,
// these give the smallest row and the layout, and only then is an Impl built and one of the three
// drawing modes picked. Each refusal returns null, and no pixel of the caller's memory is touched
// before that point.
std::shared_ptr<Context> Context::make(void* data, std::size_t width, std::size_t height, std::size_t bpc,
                                       std::size_t bytesPerRow, std::shared_ptr<const ColorSpace> space,
                                       BitmapInfo info, std::shared_ptr<void> keepAlive) {
    // 32767 is the largest side Cairo accepts for an image surface. The limit also keeps the later
    // int casts and the width * bpp product well within range.
    if (width == 0 || height == 0 || width > 32767 || height > 32767) return nullptr;
    const ImageAlphaInfo alpha = bitmapinfo::alphaInfo(info);
    const ImageByteOrderInfo order = bitmapinfo::byteOrder(info);
    const bool floats = bitmapinfo::isFloat(info);
    // A bit outside the three known fields is refused rather than ignored, so the info kept by the
    // context describes its memory completely.
    if (info & ~(bitmapinfo::alphaInfoMask | bitmapinfo::floatComponents | bitmapinfo::byteOrderMask)) return nullptr;
    // Contexts never hold unpremultiplied alpha.
    if (alpha == ImageAlphaInfo::first || alpha == ImageAlphaInfo::last) return nullptr;
    std::size_t components;
    if (alpha == ImageAlphaInfo::alphaOnly) {
        // A grey space is accepted for alpha-only memory but then dropped. From here on a null
        // space and zero components mark this format: solidFor returns after taking the alpha, and
        // load and store copy one byte per pixel.
        if (space && space->model() != ColorSpaceModel::monochrome) return nullptr;
        space = nullptr;
        components = 0;
    } else {
        if (!space) return nullptr;
        components = space->numberOfComponents();
        if (space->model() != ColorSpaceModel::rgb && space->model() != ColorSpaceModel::monochrome) return nullptr;
    }
    std::size_t bpp = 0;
    if (bpc == 8 && !floats) {
        if (components == 3) {
            if (alpha == ImageAlphaInfo::none) return nullptr;  // 24-bit RGB is refused, as on the platform
            if (order != ImageByteOrderInfo::orderDefault && order != ImageByteOrderInfo::order32Little &&
                order != ImageByteOrderInfo::order32Big)
                return nullptr;
            bpp = 32;
        } else if (components == 1) {
            // Grey without alpha takes one byte per pixel, grey with premultiplied alpha two;
            // other alpha settings are refused.
            if (alpha == ImageAlphaInfo::none) bpp = 8;
            else if (alpha == ImageAlphaInfo::premultipliedLast || alpha == ImageAlphaInfo::premultipliedFirst) bpp = 16;
            else return nullptr;
            if (order == ImageByteOrderInfo::order32Little || order == ImageByteOrderInfo::order32Big) return nullptr;
        } else {
            bpp = 8;
            if (order != ImageByteOrderInfo::orderDefault) return nullptr;
        }
    } else if (floats && (bpc == 16 || bpc == 32) && components == 3) {
        if (alpha != ImageAlphaInfo::premultipliedLast && alpha != ImageAlphaInfo::noneSkipLast) return nullptr;
        if (bpc == 16 && order != ImageByteOrderInfo::order16Little) return nullptr;
        if (bpc == 32 && order != ImageByteOrderInfo::order32Little) return nullptr;
        // Four channels are counted even for noneSkipLast, whose fourth channel is present but
        // unused: 16 * 4 = 64 bits, 32 * 4 = 128 bits.
        bpp = bpc * 4;
    } else {
        return nullptr;
    }
    // Bytes the pixels of one row need without padding: 10 pixels at 32 bits give 40.
    const std::size_t minRow = width * bpp / 8;
    // Chosen rows: padded to 64 bytes in our own memory, tight over the caller's (which may hold
    // no more than the pixels).
    if (bytesPerRow == 0) bytesPerRow = data ? minRow : (minRow + 63) / 64 * 64;
    if (bytesPerRow < minRow) return nullptr;
    const auto layout = detail::PixelLayout::make(bpc, bpp, components, info);
    if (!layout) return nullptr;

    auto impl = std::make_unique<Impl>();
    impl->width = width;
    impl->height = height;
    impl->bpc = bpc;
    impl->bpp = bpp;
    impl->bpr = bytesPerRow;
    // The parameter is empty after this move, so later code has to use impl->space.
    impl->space = std::move(space);
    impl->info = info;
    impl->keepAlive = std::move(keepAlive);
    impl->layout = *layout;
    if (data) {
        impl->data = static_cast<std::uint8_t*>(data);
    } else {
        // Zero bytes make the new bitmap transparent, or black where there is no alpha. The vector
        // must not be resized afterwards, because impl->data and, in direct mode, the Cairo
        // surface point into it.
        impl->owned.assign(bytesPerRow * height, 0);
        impl->data = impl->owned.data();
    }
    // Cairo refuses a stride that is not a multiple of 4. Alpha-only caller memory 10 pixels wide
    // with chosen rows has a stride of 10, so it goes through the scratch copy.
    const bool aligned = reinterpret_cast<std::uintptr_t>(impl->data) % 4 == 0 && bytesPerRow % 4 == 0;
    // With the alpha or skipped byte first in a little-endian 32-bit word, the bytes lie as B, G,
    // R, A, which is Cairo's own pixel on a little-endian machine, so no conversion is needed.
    const bool bgra = bpc == 8 && bpp == 32 && order == ImageByteOrderInfo::order32Little &&
                      (alpha == ImageAlphaInfo::premultipliedFirst || alpha == ImageAlphaInfo::noneSkipFirst);
    if (floats) {
        impl->mode = Mode::floats;
        impl->target = own(cairo_image_surface_create(CAIRO_FORMAT_A8, int(width), int(height)));
    } else if (bgra && aligned) {
        impl->mode = Mode::direct;
        // Cairo leaves the unused byte of RGB24 undefined; this flag makes store write 0xFF there
        // after each operation.
        impl->skipByte = alpha == ImageAlphaInfo::noneSkipFirst;
        impl->target = own(cairo_image_surface_create_for_data(
            impl->data, alpha == ImageAlphaInfo::noneSkipFirst ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, int(width),
            int(height), int(bytesPerRow)));
    } else if (components == 0 && aligned) {
        impl->mode = Mode::direct;
        impl->target = own(cairo_image_surface_create_for_data(impl->data, CAIRO_FORMAT_A8, int(width), int(height), int(bytesPerRow)));
    } else {
        impl->mode = Mode::scratch;
        // This surface has a stride chosen by Cairo, which may differ from bytesPerRow; load and
        // store therefore step through the two memories separately.
        impl->target = own(cairo_image_surface_create(components == 0 ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32, int(width), int(height)));
    }
    // Cairo returns an error surface and not a null pointer on failure, so the status has to be
    // asked for.
    if (cairo_surface_status(impl->target.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    impl->cr = cairo_create(impl->target.get());
    if (cairo_status(impl->cr) != CAIRO_STATUS_SUCCESS) return nullptr;
    // The initial colours are converted once here and cached. This needs impl->space to be set
    // already, just as applyMatrix below needs cr and the height.
    impl->st.fillSolid = impl->solidFor(impl->st.fill);
    impl->st.strokeSolid = impl->solidFor(impl->st.stroke);
    impl->st.pixelClip = Box{0, 0, int(width), int(height)};
    impl->applyMatrix();
    return std::make_shared<Context>(std::move(impl));
}

void* Context::data() const { return impl_->data; }
std::size_t Context::width() const { return impl_->width; }
std::size_t Context::height() const { return impl_->height; }
std::size_t Context::bitsPerComponent() const { return impl_->bpc; }
std::size_t Context::bitsPerPixel() const { return impl_->bpp; }
std::size_t Context::bytesPerRow() const { return impl_->bpr; }
BitmapInfo Context::bitmapInfo() const { return impl_->info; }
ImageAlphaInfo Context::alphaInfo() const { return bitmapinfo::alphaInfo(impl_->info); }
const std::shared_ptr<const ColorSpace>& Context::colorSpace() const { return impl_->space; }

// The state is kept on two stacks that must move together: st on ours, and Cairo's own state,
// which holds its clip, inside cr. The text position lives outside st, so saving and restoring
// leave it alone.
void Context::saveGState() {
    impl_->stack.push_back(impl_->st);
    cairo_save(impl_->cr);
}

void Context::restoreGState() {
    // An unmatched cairo_restore would also put cr into a lasting error state, after which it
    // draws nothing.
    if (impl_->stack.empty()) return;  // unbalanced restore: ignored, as the platform does
    impl_->st = impl_->stack.back();
    impl_->stack.pop_back();
    cairo_restore(impl_->cr);
    // The matrix in cr is always derived from st.ctm, so it is set again once st has come back.
    impl_->applyMatrix();
}

void Context::concatenate(const AffineTransform& t) {
    // The new transform applies to points before the old CTM. After scaleBy(2, 2), translateBy(10,
    // 0) sends the user origin to x = 20, not 10.
    impl_->st.ctm = t.concatenating(impl_->st.ctm);
    impl_->applyMatrix();
}
void Context::translateBy(Float x, Float y) { concatenate(AffineTransform::makeTranslation(x, y)); }
void Context::scaleBy(Float sx, Float sy) { concatenate(AffineTransform::makeScale(sx, sy)); }
void Context::rotate(Float radians) { concatenate(AffineTransform::makeRotation(radians)); }
AffineTransform Context::ctm() const { return impl_->st.ctm; }
Point Context::convertToDeviceSpace(Point p) const { return p.applying(impl_->st.ctm); }
Point Context::convertToUserSpace(Point p) const { return p.applying(impl_->st.ctm.inverted()); }

void Context::setFillColor(std::shared_ptr<const Color> color) {
    // A null colour keeps the current one, so st.fill and its cached solid stay a matching pair.
    if (!color) return;
    impl_->st.fill = std::move(color);
    impl_->st.fillSolid = impl_->solidFor(impl_->st.fill);
}
void Context::setFillColor(double r, double g, double b, double a) {
    // A grey or alpha-only context takes the numbers as sRGB, and solidFor then converts the
    // colour to what the context stores.
    auto space = impl_->space && impl_->space->isRGB() ? impl_->space : ColorSpace::sRGB();
    setFillColor(Color::make(space, {r, g, b, a}));
}
void Context::setGrayFillColor(double gray, double alpha) { setFillColor(Color::gray(gray, alpha)); }
void Context::setStrokeColor(std::shared_ptr<const Color> color) {
    if (!color) return;
    impl_->st.stroke = std::move(color);
    impl_->st.strokeSolid = impl_->solidFor(impl_->st.stroke);
}
std::shared_ptr<const Color> Context::fillColor() const { return impl_->st.fill; }
std::shared_ptr<const Color> Context::strokeColor() const { return impl_->st.stroke; }
void Context::setLineWidth(Float w) { impl_->st.lineWidth = w; }
void Context::setLineCap(LineCap cap) { impl_->st.cap = cap; }
void Context::setLineJoin(LineJoin join) { impl_->st.join = join; }
void Context::setMiterLimit(Float limit) { impl_->st.miterLimit = limit; }
void Context::setLineDash(Float phase, const std::vector<Float>& lengths) {
    impl_->st.dashPhase = phase;
    impl_->st.dashes = lengths;
}
// The upper bound matters to draw, which treats an alpha of 1 as needing no extra coverage step.
void Context::setAlpha(double alpha) { impl_->st.alpha = std::clamp(alpha, 0.0, 1.0); }
void Context::setBlendMode(BlendMode mode) { impl_->st.blend = mode; }
BlendMode Context::blendMode() const { return impl_->st.blend; }
// This switch and the one below are independent; draw antialiases only when both are on.
void Context::setShouldAntialias(bool on) { impl_->st.antialias = on; }
void Context::setAllowsAntialiasing(bool on) { impl_->st.allowsAntialias = on; }
void Context::setInterpolationQuality(InterpolationQuality q) { impl_->st.interpolation = q; }
InterpolationQuality Context::interpolationQuality() const { return impl_->st.interpolation; }
void Context::setShadow(Size offset, Float blur, std::shared_ptr<const Color> color) {
    impl_->st.shadowOffset = offset;
    // A negative blur counts as 0, a sharp shadow. A null colour is stored as it is, and draw then
    // leaves the shadow out.
    impl_->st.shadowBlur = std::max<Float>(0, blur);
    impl_->st.shadowColor = std::move(color);
}
void Context::setShadow(Size offset, Float blur) { setShadow(offset, blur, Color::gray(0, 1.0 / 3.0)); }
void Context::setAllowsFontSmoothing(bool on) { impl_->st.allowsFontSmoothing = on; }
void Context::setShouldSmoothFonts(bool on) { impl_->st.shouldSmoothFonts = on; }
bool Context::allowsFontSmoothing() const { return impl_->st.allowsFontSmoothing; }
bool Context::shouldSmoothFonts() const { return impl_->st.shouldSmoothFonts; }
void Context::setTextMatrix(const AffineTransform& t) { impl_->st.textMatrix = t; }
AffineTransform Context::textMatrix() const { return impl_->st.textMatrix; }
void Context::setTextPosition(Float x, Float y) { impl_->textPosition = {x, y}; }
Point Context::textPosition() const { return impl_->textPosition; }

void Context::flush() { cairo_surface_flush(impl_->target.get()); }

std::shared_ptr<Image> Context::makeImage() const {
    cairo_surface_flush(impl_->target.get());
    // Copies whole rows, padding included, so the image can reuse this context's row size, format
    // and space without converting a pixel. The flush before it lets Cairo finish its writes to
    // the memory in direct mode.
    ns::Data bytes(impl_->data, impl_->data + impl_->bpr * impl_->height);
    auto provider = DataProvider::make(std::move(bytes));
    return Image::make(impl_->width, impl_->height, impl_->bpc, impl_->bpp, impl_->bpr, impl_->space, impl_->info,
                       std::move(provider));
}

} // namespace cg
