/*
 * Pairs a shared Face with a point size and answers metric, glyph and outline queries by scaling
 * font units to points. The factories choose a face through faceFor, which remembers what
 * findFontFile and loadFace gave, and return null when there is none, so the accessors can rely on
 * a face being set. Measuring reads the immutable HarfBuzz font without a lock, while path() goes
 * through the FreeType face and must hold its ftLock.
 */
#include "CoreText/Font.h"

#include "CoreText/Face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb.h>

#include <array>
#include <cmath>
#include <map>
#include <mutex>

namespace ct {
namespace {

// Ties a weight on the platform's scale to the matching one on fontconfig's.
struct WeightFace {
    double weight;
    int fcWeight;
};

// The named weights and the Inter face each one takes.
constexpr std::array<WeightFace, 9> weights = {{
    {fontweight::ultraLight, FC_WEIGHT_EXTRALIGHT},
    {fontweight::thin, FC_WEIGHT_THIN},
    {fontweight::light, FC_WEIGHT_LIGHT},
    {fontweight::regular, FC_WEIGHT_REGULAR},
    {fontweight::medium, FC_WEIGHT_MEDIUM},
    {fontweight::semibold, FC_WEIGHT_DEMIBOLD},
    {fontweight::bold, FC_WEIGHT_BOLD},
    {fontweight::heavy, FC_WEIGHT_EXTRABOLD},
    {fontweight::black, FC_WEIGHT_BLACK},
}};

// Keeps the smallest distance: 0.27 is 0.04 from medium and 0.03 from semibold, so semibold wins.
// On a tie the earlier entry stays, so -0.2 gives light, and NaN, which fails each comparison,
// gives the first entry.
const WeightFace& nearest(double weight) {
    const WeightFace* best = &weights[0];
    for (const auto& w : weights)
        if (std::abs(w.weight - weight) < std::abs(best->weight - weight))
            best = &w;
    return *best;
}

// Labels ask for the system font all the time; fontconfig is asked once per family and weight.
std::shared_ptr<Face> faceFor(const std::string& family, int fcWeight) {
    static std::mutex lock;
    static std::map<std::pair<std::string, int>, std::shared_ptr<Face>> known;
    const auto key = std::make_pair(family, fcWeight);
    {
        // Held only for the look-up, so a slow fontconfig query does not block callers whose face
        // is already known.
        std::lock_guard guard(lock);
        if (auto it = known.find(key); it != known.end())
            return it->second;
    }
    auto file = findFontFile(family, fcWeight);
    auto face = file ? loadFace(file->first, file->second) : nullptr;
    std::lock_guard guard(lock);
    // A null face is stored too, so a missing family is not searched for again. If two threads
    // looked up the same key, the first entry stays; loadFace gives both the same Face anyway.
    known.emplace(key, face);
    return face;
}

// Zero, negative, infinite and NaN sizes all become 12 points.
double sane(double size) { return std::isfinite(size) && size > 0 ? size : 12.0; }

// The platform's system font changes to its tighter display design from 20 points up; Inter
// does the same with its Display faces, which bring the widths close to the platform's there
// (Inter's text design runs about 7% wider at display sizes).
constexpr double displaySize = 20;

// Size 20 asks for the display design and 19.9 for the text one; an unusable size counts as 12.
// Without the display family, the text design serves larger sizes as well.
std::shared_ptr<Face> systemFace(double size, int fcWeight) {
    if (sane(size) >= displaySize)
        if (auto face = faceFor("Inter Display", fcWeight))
            return face;
    return faceFor("Inter", fcWeight);
}

} // namespace

Font::Font(std::shared_ptr<Face> face, double size, double weight, bool tabular)
    : face_(std::move(face)), size_(size), weight_(weight), tabular_(tabular) {}

std::shared_ptr<const Font> Font::systemFont(double size, double weight) {
    const WeightFace& w = nearest(weight);
    auto face = systemFace(size, w.fcWeight);
    if (!face)
        return nullptr;
    // Stores the weight of the named entry chosen, not the one asked for: 0.27 is recorded as 0.3.
    return std::make_shared<const Font>(std::move(face), sane(size), w.weight, false);
}

std::shared_ptr<const Font> Font::monospacedDigitSystemFont(double size, double weight) {
    const WeightFace& w = nearest(weight);
    auto face = systemFace(size, w.fcWeight);
    if (!face)
        return nullptr;
    return std::make_shared<const Font>(std::move(face), sane(size), w.weight, true);
}

std::shared_ptr<const Font> Font::monospacedSystemFont(double size, double weight) {
    // Only two faces are used here, so medium (0.23) still takes the regular one and semibold
    // (0.3) the bold one.
    const bool bold = weight >= fontweight::semibold;
    auto face = faceFor("DejaVu Sans Mono", bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    if (!face)
        return nullptr;
    return std::make_shared<const Font>(std::move(face), sane(size), bold ? fontweight::bold : fontweight::regular,
                                        false);
}

std::shared_ptr<const Font> Font::make(std::string_view name, double size) {
    // The -1 keeps a weight out of the query, and the font is recorded as regular whatever face is
    // found.
    auto face = faceFor(std::string(name), -1);
    if (!face)
        return nullptr;
    return std::make_shared<const Font>(std::move(face), sane(size), fontweight::regular, false);
}

// Keeps the face as it is: a 13-point system font enlarged to 30 stays in the text design, whereas
// systemFont(30) would ask for the display one.
std::shared_ptr<const Font> Font::copyWithSize(double size) const {
    return std::make_shared<const Font>(face_, sane(size), weight_, tabular_);
}

std::string Font::familyName() const { return face_->family; }
std::string Font::postScriptName() const { return face_->postScriptName; }
unsigned Font::unitsPerEm() const { return face_->unitsPerEm; }
// At 12 points with 1000 units per em, one unit is 0.012 points. loadFace ensures the divisor is
// not zero.
double Font::scale() const { return size_ / double(face_->unitsPerEm); }
double Font::ascent() const { return face_->ascender * scale(); }
double Font::descent() const { return -face_->descender * scale(); }
// A negative line gap counts as none, so leading never pulls lines together.
double Font::leading() const { return std::max(0, face_->lineGap) * scale(); }
double Font::capHeight() const { return face_->capHeight * scale(); }
double Font::xHeight() const { return face_->xHeight * scale(); }
double Font::underlinePosition() const { return face_->underlinePosition * scale(); }
double Font::underlineThickness() const { return face_->underlineThickness * scale(); }

// Turns the stored corners (xMin, yMin, xMax, yMax) into an origin and a size.
cg::Rect Font::boundingBox() const {
    const double s = scale();
    return {face_->bbox[0] * s, face_->bbox[1] * s, (face_->bbox[2] - face_->bbox[0]) * s,
            (face_->bbox[3] - face_->bbox[1]) * s};
}

Glyph Font::glyph(char32_t codePoint) const {
    hb_codepoint_t g = 0;
    if (!hb_font_get_nominal_glyph(face_->hbFont, codePoint, &g))
        return 0;
    return Glyph(g);
}

double Font::advance(Glyph g) const { return hb_font_get_glyph_h_advance(face_->hbFont, g) * scale(); }

cg::Rect Font::boundingRect(Glyph g) const {
    hb_glyph_extents_t e{};
    if (!hb_font_get_glyph_extents(face_->hbFont, g, &e) || e.width == 0 || e.height == 0)
        return cg::Rect::null();
    const double s = scale();
    // HarfBuzz measures down from the top bearing: height is negative.
    return {e.x_bearing * s, (e.y_bearing + e.height) * s, e.width * s, -e.height * s};
}

namespace {

// State handed through FreeType's void pointer to the four callbacks below. Points are scaled by s
// first, then the path calls receive t; open says that a contour has begun and still needs
// closing.
struct Outline {
    cg::Path path;
    double s;
    const cg::AffineTransform* t;
    bool open = false;
    cg::Point p(const FT_Vector* v) const { return {v->x * s, v->y * s}; }
};

// FreeType reports where a contour starts but not where it ends, so the previous one is closed
// here and path() closes the last. Returning 0 lets the walk go on; another value would stop it.
int moveTo(const FT_Vector* to, void* user) {
    auto* o = static_cast<Outline*>(user);
    if (o->open)
        o->path.closeSubpath();
    o->path.move(o->p(to), o->t);
    o->open = true;
    return 0;
}
int lineTo(const FT_Vector* to, void* user) {
    auto* o = static_cast<Outline*>(user);
    o->path.addLine(o->p(to), o->t);
    return 0;
}
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* o = static_cast<Outline*>(user);
    // FreeType passes control points before the end point, while the path calls take the end point
    // first; cubicTo reorders likewise.
    o->path.addQuadCurve(o->p(to), o->p(control), o->t);
    return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* o = static_cast<Outline*>(user);
    o->path.addCurve(o->p(to), o->p(c1), o->p(c2), o->t);
    return 0;
}

} // namespace

std::optional<cg::Path> Font::path(Glyph g, const cg::AffineTransform* t) const {
    // Loading a glyph overwrites the face's single glyph slot, so the lock must last until the
    // outline has been walked.
    std::lock_guard guard(face_->ftLock);
    FT_Face ft = face_->ft;
    if (!ft || g >= ft->num_glyphs)
        return std::nullopt;
    // Unscaled loading leaves coordinates in font units, which Outline then multiplies by scale().
    // Glyphs that are not outlines give no path.
    if (FT_Load_Glyph(ft, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return std::nullopt;
    Outline o{cg::Path(), scale(), t};
    // The two zeros are FreeType's shift and delta, leaving coordinates unchanged.
    FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    if (FT_Outline_Decompose(&ft->glyph->outline, &funcs, &o) != 0)
        return std::nullopt;
    // A glyph without contours, such as a space, never sets open and yields an empty path rather
    // than nullopt.
    if (o.open)
        o.path.closeSubpath();
    return o.path;
}

// Comparing face pointers is enough because loadFace keeps one Face per path and index. The
// recorded weight is left out, so fonts differing only in that are equal.
bool operator==(const Font& a, const Font& b) {
    return a.face() == b.face() && a.pointSize() == b.pointSize() && a.hasTabularDigits() == b.hasTabularDigits();
}

} // namespace ct
