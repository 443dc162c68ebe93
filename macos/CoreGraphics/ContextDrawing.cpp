// One drawing operation through Cairo: the matrices, the scratch copy loaded and stored around
// it, the source it paints with and the coverage it makes; and images and gradients, which are
// such operations.

#include "CoreGraphics/Context.h"
#include "CoreGraphics/ContextInternal.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace cg {

using namespace detail;

namespace {

// One flag for the whole process, shared by all contexts; atomic so that a test may set it while
// another thread draws.
std::atomic<bool> toneMappedDrawingFails{false};

cairo_operator_t cairoOperator(BlendMode m) {
    switch (m) {
    case BlendMode::normal: return CAIRO_OPERATOR_OVER;
    case BlendMode::multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::colorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::colorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::softLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::hardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::hue: return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::color: return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case BlendMode::clear: return CAIRO_OPERATOR_CLEAR;
    case BlendMode::copy: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::sourceIn: return CAIRO_OPERATOR_IN;
    case BlendMode::sourceOut: return CAIRO_OPERATOR_OUT;
    case BlendMode::sourceAtop: return CAIRO_OPERATOR_ATOP;
    case BlendMode::destinationOver: return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::destinationIn: return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::destinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::destinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
    case BlendMode::xor_: return CAIRO_OPERATOR_XOR;
    case BlendMode::plusDarker: return CAIRO_OPERATOR_MULTIPLY;  // no Cairo equivalent; the nearest darkening
    case BlendMode::plusLighter: return CAIRO_OPERATOR_ADD;
    }
    // The switch names each enumerator, so only a value cast from outside the enumeration gets
    // here, and it draws as normal.
    return CAIRO_OPERATOR_OVER;
}

// Cairo lets these change pixels outside the shape (inside the clip); we keep them bounded.
bool unbounded(cairo_operator_t o) {
    // With IN, for instance, a pixel outside the shape meets a source of zero alpha and would be
    // erased. The draw operation therefore runs these four on a copy and brings the result back
    // through a coverage mask. CLEAR and SOURCE are missing from the list because Cairo itself
    // bounds them by the shape.
    return o == CAIRO_OPERATOR_IN || o == CAIRO_OPERATOR_OUT || o == CAIRO_OPERATOR_DEST_IN ||
           o == CAIRO_OPERATOR_DEST_ATOP;
}

cairo_filter_t cairoFilter(InterpolationQuality q, bool interpolate) {
    // An image that asks not to be interpolated wins over whatever quality the context has set.
    if (!interpolate) return CAIRO_FILTER_NEAREST;
    switch (q) {
    case InterpolationQuality::none: return CAIRO_FILTER_NEAREST;
    case InterpolationQuality::low: return CAIRO_FILTER_BILINEAR;
    case InterpolationQuality::high: return CAIRO_FILTER_BEST;
    // Covers both defaultQuality and medium.
    default: return CAIRO_FILTER_GOOD;
    }
}

} // namespace

// Turns the CTM, whose y grows upwards, into Cairo's matrix, whose y grows downwards: the y row is
// negated and measured from the height. In a bitmap 100 high, a CTM scaling by 2 puts user point
// (10, 30) at device (20, 60), and Cairo gets (20, 100 - 60) = (20, 40). It has to run after every
// change of st.ctm.
void Context::Impl::applyMatrix() {
    const AffineTransform& t = st.ctm;
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, -t.b, t.c, -t.d, t.tx, double(height) - t.ty);
    cairo_set_matrix(cr, &m);
}

// Only the y flip, without the CTM, for geometry that was already transformed when it was added to
// a path.
void Context::Impl::deviceMatrix(cairo_t* c) const {
    cairo_matrix_t m;
    cairo_matrix_init(&m, 1, 0, 0, -1, 0, double(height));
    cairo_set_matrix(c, &m);
}
// Same matrix as applyMatrix but set on any Cairo context, such as the recording one in opBox.
void Context::Impl::userMatrix(cairo_t* c) const {
    const AffineTransform& t = st.ctm;
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, -t.b, t.c, -t.d, t.tx, double(height) - t.ty);
    cairo_set_matrix(c, &m);
}

// Converts a colour to four floats in the context's space. A null colour gives opaque black, and a
// failed conversion gives black with the colour's own alpha. Grey results have two components,
// grey and alpha, and the grey is repeated in red, green and blue so that later code handles a
// single form.
Solid Context::Impl::solidFor(const std::shared_ptr<const Color>& c) const {
    Solid s{{0, 0, 0, float(c ? c->alpha() : 1)}};
    if (!c || !space) return s;  // alpha-only: only the alpha matters
    auto conv = c->converted(space);
    if (!conv) return s;
    const auto& k = conv->components();
    if (k.size() == 2) s = {{float(k[0]), float(k[0]), float(k[0]), float(k[1])}};
    else if (k.size() == 4) s = {{float(k[0]), float(k[1]), float(k[2]), float(k[3])}};
    return s;
}

// The path's points are already in device space, so the CTM must not be applied again. The device
// matrix stays in force on return; a caller that needs user space has to set it afterwards.
void Context::Impl::emitDevicePath(cairo_t* c, const Path& p) const {
    deviceMatrix(c);
    appendPath(c, p);
}

// ---- scratch load/store -------------------------------------------------------------
// Only the operation's box is copied: the rest of the scratch copy is never read.
void Context::Impl::load(const Box& box) {
    if (mode != Mode::scratch) return;
    // Direct access to a surface's pixels has to sit between a flush and the mark_dirty at the
    // end, or Cairo may work from stale contents.
    cairo_surface_flush(target.get());
    unsigned char* s = cairo_image_surface_get_data(target.get());
    const int stride = cairo_image_surface_get_stride(target.get());
    const auto& l = layout;
    const std::size_t bx0 = std::size_t(box.x0), bx1 = std::size_t(box.x1);
    for (std::size_t y = std::size_t(box.y0); y < std::size_t(box.y1); ++y) {
        const std::uint8_t* p = data + y * bpr + bx0 * l.bytesPerPixel();
        if (l.colorComponents == 0) {
            for (std::size_t x = bx0; x < bx1; ++x) s[std::ptrdiff_t(y) * stride + std::ptrdiff_t(x)] = data[y * bpr + x * l.bytesPerPixel() + std::size_t(l.offA)];
            continue;
        }
        auto* out = reinterpret_cast<std::uint32_t*>(s + std::ptrdiff_t(y) * stride);
        for (std::size_t x = bx0; x < bx1; ++x, p += l.bytesPerPixel()) {
            // Without an alpha channel the pixel counts as opaque, and the skipped byte is not
            // read.
            const std::uint32_t a = l.offA < 0 ? 255 : p[l.offA];
            std::uint32_t r, g, b;
            if (l.colorComponents == 1) r = g = b = p[l.offG];
            else { r = p[l.offR]; g = p[l.offG]; b = p[l.offB]; }
            // Cairo's pixel is a native 32-bit word, so it is built with shifts and not byte by
            // byte. With offsets R 0, G 1, B 2, A 3, the bytes 0x10 0x20 0x30 0x40 become
            // 0x40102030.
            out[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(target.get());
}

// Counterpart of load, run at the end of an operation with the same box. A wider box would copy
// stale scratch pixels over the caller's memory. In direct mode the pixels are already in place
// and only the unused byte may need writing.
void Context::Impl::store(const Box& box) {
    cairo_surface_flush(target.get());
    const std::size_t bx0 = std::size_t(box.x0), bx1 = std::size_t(box.x1);
    if (mode == Mode::direct) {
        if (skipByte)
            for (std::size_t y = std::size_t(box.y0); y < std::size_t(box.y1); ++y)
                for (std::size_t x = bx0; x < bx1; ++x) data[y * bpr + x * 4 + 3] = 0xFF;
        return;
    }
    if (mode != Mode::scratch) return;
    const unsigned char* s = cairo_image_surface_get_data(target.get());
    const int stride = cairo_image_surface_get_stride(target.get());
    const auto& l = layout;
    // The four byte offsets 0, 1, 2 and 3 add up to 6, so taking away the three colour offsets
    // leaves the unused one: with R, G, B at 1, 2, 3 it is 6 - 6 = 0. -1 means there is no such
    // byte.
    const int skip = (l.alpha == ImageAlphaInfo::noneSkipFirst || l.alpha == ImageAlphaInfo::noneSkipLast)
                         ? 6 - l.offR - l.offG - l.offB : -1;
    for (std::size_t y = std::size_t(box.y0); y < std::size_t(box.y1); ++y) {
        std::uint8_t* p = data + y * bpr + bx0 * l.bytesPerPixel();
        if (l.colorComponents == 0) {
            for (std::size_t x = bx0; x < bx1; ++x) data[y * bpr + x * l.bytesPerPixel() + std::size_t(l.offA)] = s[std::ptrdiff_t(y) * stride + std::ptrdiff_t(x)];
            continue;
        }
        const auto* in = reinterpret_cast<const std::uint32_t*>(s + std::ptrdiff_t(y) * stride);
        for (std::size_t x = bx0; x < bx1; ++x, p += l.bytesPerPixel()) {
            const std::uint32_t v = in[x];
            if (l.offA >= 0) p[l.offA] = std::uint8_t(v >> 24);
            if (l.colorComponents == 1) {
                // Grey was loaded into all three channels and solid colours are equal in all
                // three, so one channel is enough; green is the one taken.
                p[l.offG] = std::uint8_t(v >> 8);
            } else {
                p[l.offR] = std::uint8_t(v >> 16);
                p[l.offG] = std::uint8_t(v >> 8);
                p[l.offB] = std::uint8_t(v);
            }
            if (skip >= 0) p[skip] = 0xFF;
        }
    }
}

// ---- sources -----------------------------------------------------------------------
// Sets the source on a Cairo context whose matrix is the user matrix. Solid colours get
// `alphaScale` folded in.
void Context::Impl::setSource(cairo_t* c, const Source& src, double alphaScale) const {
    if (const auto* s = std::get_if<Solid>(&src)) {
        cairo_set_source_rgba(c, s->rgba[0], s->rgba[1], s->rgba[2], s->rgba[3] * alphaScale);
    } else if (const auto* im = std::get_if<ImageSource>(&src)) {
        const Image& image = *im->image;
        cairo_surface_t* surf = image.createCairoSurface(space && space->numberOfComponents() > 0 ? space.get() : nullptr);
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(surf);
        // The pattern holds its own reference to the surface, so ours can go at once; the same
        // holds for the pattern once it is the source.
        cairo_surface_destroy(surf);
        const Rect r = im->rect.standardized();
        // User point -> image pixel: x from minX, y down from maxY.
        cairo_matrix_t m;
        // A pattern matrix maps user space to the pattern, not the other way round. For a 100 x 50
        // image in the rectangle (10, 20, 200, 100), x maps to 0.5x - 5 and y to 60 - 0.5y, so the
        // top left corner (10, 120) lands on pixel (0, 0) and (210, 20) on (100, 50).
        cairo_matrix_init(&m, double(image.width()) / r.width(), 0, 0, -double(image.height()) / r.height(),
                          -r.minX() * double(image.width()) / r.width(), r.maxY() * double(image.height()) / r.height());
        cairo_pattern_set_matrix(pat, &m);
        cairo_pattern_set_filter(pat, cairoFilter(st.interpolation, image.shouldInterpolate()));
        // PAD repeats the edge pixels for samples just outside the image, so a smoothed image does
        // not fade to transparent along its border.
        cairo_pattern_set_extend(pat, im->tiled ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
        cairo_set_source(c, pat);
        cairo_pattern_destroy(pat);
    } else if (const auto* g = std::get_if<GradientSource>(&src)) {
        cairo_pattern_t* pat = g->radial ? cairo_pattern_create_radial(g->p0.x, g->p0.y, g->r0, g->p1.x, g->p1.y, g->r1)
                                         : cairo_pattern_create_linear(g->p0.x, g->p0.y, g->p1.x, g->p1.y);
        for (const auto& stop : g->gradient->stops()) {
            // Stops go through the same conversion as solid colours, so Cairo interpolates between
            // them in the context's space.
            const Solid s = solidFor(stop.color);
            cairo_pattern_add_color_stop_rgba(pat, stop.location, s.rgba[0], s.rgba[1], s.rgba[2], s.rgba[3]);
        }
        cairo_pattern_set_extend(pat, g->options ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
        cairo_set_source(c, pat);
        cairo_pattern_destroy(pat);
    }
}

// ---- one drawing operation ----------------------------------------------------------

// The device box an operation can touch: the shape's ink (recorded, not rasterised) within
// the clip, grown by a pixel, plus where its shadow falls.
Box Context::Impl::opBox(const Shape& shape, bool withShadow, Outline* outline) {
    Box box{0, 0, W(), H()};
    double cx0, cy0, cx1, cy1;
    cairo_save(cr);
    // Clip extents are reported in user space; with the identity matrix they come out in device
    // pixels.
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_restore(cr);
    // Bounded so that a paint has extents: the bitmap, grown by what a shadow could bring in.
    const double reach = withShadow ? std::ceil(st.shadowBlur / 2 * 3) + 2 +
                                          std::fabs(st.shadowOffset.width) + std::fabs(st.shadowOffset.height)
                                    : 1;
    const cairo_rectangle_t area{-reach, -reach, W() + 2 * reach, H() + 2 * reach};
    cairo_surface_t* rec = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, &area);
    cairo_t* c = cairo_create(rec);
    userMatrix(c);
    cairo_set_source_rgba(c, 0, 0, 0, 1);
    shape(c);
    cairo_destroy(c);
    double ix, iy, iw, ih;
    cairo_recording_surface_ink_extents(rec, &ix, &iy, &iw, &ih);
    if (outline) *outline = {own(rec), ix, iy, iw, ih};
    else cairo_surface_destroy(rec);
    if (iw <= 0 || ih <= 0) return Box{};
    // Rounds outwards and adds a pixel: ink from 10.2 to 15.2 becomes 9 to 17.
    Box ink{int(std::floor(ix)) - 1, int(std::floor(iy)) - 1, int(std::ceil(ix + iw)) + 1, int(std::ceil(iy + ih)) + 1};
    if (withShadow) {
        const int pad = int(std::ceil(st.shadowBlur / 2 * 3)) + 2;
        // The offset's y points up while the box's y points down, hence the minus. With a blur of
        // 4 and an offset of (5, -3), pad is 8, dx 5 and dy 3, so ink covering 10 to 20 both ways
        // grows to 7 to 33 across and 5 to 31 down.
        const int dx = int(std::lround(st.shadowOffset.width)), dy = int(std::lround(-st.shadowOffset.height));
        ink = {std::min(ink.x0, ink.x0 + dx - pad), std::min(ink.y0, ink.y0 + dy - pad),
               std::max(ink.x1, ink.x1 + dx + pad), std::max(ink.y1, ink.y1 + dy + pad)};
    } else {
        // The shadow never reaches outside the clip; the shape itself does not either.
        ink = {std::max(ink.x0, int(std::floor(cx0)) - 1), std::max(ink.y0, int(std::floor(cy0)) - 1),
               std::min(ink.x1, int(std::ceil(cx1)) + 1), std::min(ink.y1, int(std::ceil(cy1)) + 1)};
    }
    // Cuts the box to the bitmap, on which the pixel loops in load and store rely.
    box = {std::max(box.x0, ink.x0), std::max(box.y0, ink.y0), std::min(box.x1, ink.x1), std::min(box.y1, ink.y1)};
    return box;
}

// The common route for shapes, images, gradients and text: measure, load, shadow, paint, store. A
// forced blend mode also sets aside the context's alpha and shadow. Note that mode_ is the blend
// mode, while mode is the way to the memory.
void Context::Impl::draw(const Shape& shape, const Source& src, std::optional<BlendMode> forced) {
    const BlendMode mode_ = forced.value_or(st.blend);
    const double alpha = forced ? 1.0 : st.alpha;
    const bool shadow = !forced && st.shadowColor && st.shadowColor->alpha() > 0;
    Outline outline;
    const Box box = opBox(shape, shadow, shadow && mode != Mode::floats ? &outline : nullptr);
    if (box.empty()) return;
    // Float memory leaves here, before load: its A8 target holds coverage and not colours, and
    // drawFloat composites them itself.
    if (mode == Mode::floats) return drawFloat(shape, src, mode_, alpha, !forced, box);
    load(box);
    cairo_set_antialias(cr, st.antialias && st.allowsAntialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // Comes after load, which would overwrite it, and before the shape, which has to lie on top of
    // it.
    if (shadow) drawShadow(shape, src, alpha, outline);
    const cairo_operator_t op = cairoOperator(mode_);
    const bool solid = std::holds_alternative<Solid>(src);
    // The short way paints straight onto the target under Cairo's own clip. It is closed to
    // unbounded operators, to a mask clip, which Cairo's clip does not include, and to images or
    // gradients with alpha below 1, since setSource scales only solid colours.
    if (!unbounded(op) && !st.clipMask && (solid || alpha >= 1)) {
        cairo_save(cr);
        cairo_set_operator(cr, op);
        userMatrix(cr);
        setSource(cr, src, alpha);
        shape(cr);
        cairo_restore(cr);
    } else {
        cairo_pattern_t* coverage = makeCoverage(shape, alpha);
        cairo_save(cr);
        // The coverage already contains the clip. Clipping again would count soft edges twice,
        // turning a half-covered pixel into 0.5 * 0.5 = 0.25.
        cairo_reset_clip(cr);
        cairo_identity_matrix(cr);
        if (!unbounded(op)) {
            cairo_set_operator(cr, op);
            userMatrix(cr);
            // Alpha is 1.0 here because makeCoverage has already put the context's alpha into the
            // mask.
            setSource(cr, src, 1.0);
            // The source keeps the user matrix it was set with; the mask is in device pixels and
            // needs the identity.
            cairo_identity_matrix(cr);
            cairo_mask(cr, coverage);
        } else {
            // The group starts as a copy of the target, and the operator then runs over all of it.
            // Masking the group back with SOURCE mixes by coverage: at 0.25, a pixel keeps three
            // quarters of its old value and takes one quarter of the blended one, and where
            // coverage is 0 it does not change.
            cairo_push_group(cr);
            cairo_identity_matrix(cr);
            cairo_set_source_surface(cr, target.get(), 0, 0);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            userMatrix(cr);
            cairo_set_operator(cr, op);
            setSource(cr, src, 1.0);
            cairo_paint(cr);
            cairo_pop_group_to_source(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_identity_matrix(cr);
            cairo_mask(cr, coverage);
        }
        cairo_restore(cr);
        cairo_pattern_destroy(coverage);
    }
    applyMatrix();
    store(box);
}

// Coverage of the shape under the clip, times the mask clip and the alpha.
cairo_pattern_t* Context::Impl::makeCoverage(const Shape& shape, double alpha) {
    cairo_save(cr);
    // Groups come back with the matrix in force at the push; identity keeps them in device space.
    cairo_identity_matrix(cr);
    cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    userMatrix(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    shape(cr);
    cairo_identity_matrix(cr);
    if (st.clipMask) {
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
        cairo_set_source_surface(cr, st.clipMask.get(), 0, 0);
        cairo_paint(cr);
    }
    if (alpha < 1) {
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
        cairo_set_source_rgba(cr, 0, 0, 0, alpha);
        cairo_paint(cr);
    }
    cairo_pattern_t* p = cairo_pop_group(cr);
    cairo_restore(cr);
    return p;
}

void Context::draw(const Image& image, const Rect& in, bool byTiling) {
    // An empty rectangle would also make setSource divide by a zero width or height.
    if (in.isNull() || in.isEmpty()) return;
    Impl& m = *impl_;
    Path p;
    // Transformed by the CTM as it is added, which is why the callback below emits it with the
    // device matrix.
    p.addRect(in, &m.st.ctm);
    const Source src = ImageSource{&image, in, byTiling};
    // Tiling paints the whole clip; the rectangle only gives the size and position of one tile.
    if (byTiling) {
        m.draw([](cairo_t* c) { cairo_paint(c); }, src);
        return;
    }
    m.draw([&m, &p](cairo_t* c) {
        m.emitDevicePath(c, p);
        m.userMatrix(c);  // the pattern was set in user space; filling keeps it
        cairo_fill(c);
    }, src);
}

bool Context::draw(const Image& image, const Rect& in, ToneMapping) {
    // Tested before any drawing, so a refusal leaves the memory as it was.
    if (toneMappedDrawingFails.load()) return false;
    draw(image, in);
    return true;
}

void Context::setToneMappedDrawingFailsForTesting(bool fails) { toneMappedDrawingFails.store(fails); }

void Context::drawLinearGradient(const Gradient& g, Point start, Point end, unsigned options) {
    // A gradient has no outline of its own, so its shape is a plain paint and only the clip limits
    // it. The Gradient is held by pointer, which is enough because draw finishes before this
    // returns.
    impl_->draw([](cairo_t* c) { cairo_paint(c); }, GradientSource{&g, false, start, end, 0, 0, options});
}

void Context::drawRadialGradient(const Gradient& g, Point c0, Float r0, Point c1, Float r1, unsigned options) {
    impl_->draw([](cairo_t* c) { cairo_paint(c); }, GradientSource{&g, true, c0, c1, r0, r1, options});
}

// The callback runs more than once for one call, first for opBox's recording and then for the
// painting, on different Cairo contexts. It therefore has to repeat the same drawing and must not
// keep the cairo_t it is given.
void Context::drawWithCairo(const std::function<void(cairo_t*)>& paint) {
    Impl& m = *impl_;
    m.draw([&m, &paint](cairo_t* c) {
        m.userMatrix(c);
        // The path is not part of what cairo_save and cairo_restore cover, so it is cleared
        // separately; the pair around the callback undoes its changes to matrix, source or clip.
        cairo_new_path(c);
        cairo_save(c);
        paint(c);
        cairo_restore(c);
    }, m.st.fillSolid);
}

} // namespace cg
