/*
 * Finds the file behind a font family and loads it into one shared Face holding FreeType, HarfBuzz
 * and Cairo handles plus metrics in font units. findFontFile asks fontconfig for a path and index;
 * loadFace turns such a pair into a Face, or hands back the one already cached under it. Both hold
 * the same process-wide mutex for their whole run, so neither may call the other. A Face enters
 * the cache only once it is complete, after which just its digit width is still filled in, on
 * first use.
 */
#include "CoreText/Face.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace ct {
namespace {

// Not recursive. It guards the face cache, the shared FreeType library while faces are opened, and
// the fontconfig calls.
std::mutex& registryLock() {
    static std::mutex m;
    return m;
}

// Stays null when FreeType fails to start; loadFace tests for that before opening anything.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return lib;
}

// Folds byte by byte; the cast matters because tolower is undefined for negative char values.
std::string lower(std::string s) {
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// The null checks let loadFace drop a half-built Face on its early returns.
Face::~Face() {
    if (cairoFace)
        cairo_font_face_destroy(cairoFace);
    if (hbFont)
        hb_font_destroy(hbFont);
    if (hbFace)
        hb_face_destroy(hbFace);
    if (ft)
        FT_Done_Face(ft);
}

// Shapes the ten digits once and keeps the largest advance; call_once makes later and concurrent
// callers wait for that result and share it. Advances of 1300 and 1298 units give 1300.
int Face::tabularDigitAdvance() const {
    std::call_once(digitOnce_, [this] {
        hb_feature_t tnum{HB_TAG('t', 'n', 'u', 'm'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
        hb_buffer_t* buf = hb_buffer_create();
        hb_buffer_add_utf8(buf, "0123456789", -1, 0, -1);
        hb_buffer_guess_segment_properties(buf);
        hb_shape(hbFont, buf, &tnum, 1);
        unsigned count = 0;
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
        for (unsigned i = 0; i < count; ++i)
            digitAdvance_ = std::max(digitAdvance_, int(pos[i].x_advance));
        hb_buffer_destroy(buf);
    });
    return digitAdvance_;
}

// Failures return before the cache is written, so a later call for the same path and index tries
// again.
std::shared_ptr<Face> loadFace(const std::string& path, int index) {
    std::lock_guard guard(registryLock());
    // Faces live for the process: fonts made on worker threads keep pointing at them.
    static std::map<std::pair<std::string, int>, std::shared_ptr<Face>> cache;
    const auto key = std::make_pair(path, index);
    if (auto it = cache.find(key); it != cache.end())
        return it->second;

    auto face = std::make_shared<Face>();
    face->path = path;
    face->index = index;
    if (!library() || FT_New_Face(library(), path.c_str(), index, &face->ft) != 0 || !face->ft)
        return nullptr;
    FT_Face ft = face->ft;
    if (!FT_IS_SCALABLE(ft))
        return nullptr;
    face->family = ft->family_name ? ft->family_name : "";
    if (const char* ps = FT_Get_Postscript_Name(ft))
        face->postScriptName = ps;
    // Font::scale divides by this, so it must not be zero.
    face->unitsPerEm = ft->units_per_EM ? ft->units_per_EM : 1000;
    face->ascender = ft->ascender;
    face->descender = ft->descender;
    // FreeType's height spans ascender, descender and gap, and the descender is negative: 1200 -
    // 900 + (-250) leaves a gap of 50.
    face->lineGap = ft->height - ft->ascender + ft->descender;
    face->underlinePosition = ft->underline_position;
    face->underlineThickness = ft->underline_thickness;
    face->bbox[0] = int(ft->bbox.xMin);
    face->bbox[1] = int(ft->bbox.yMin);
    face->bbox[2] = int(ft->bbox.xMax);
    face->bbox[3] = int(ft->bbox.yMax);
    if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA))) {
        face->ascender = hhea->Ascender;
        face->descender = hhea->Descender;
        face->lineGap = hhea->Line_Gap;
    }
    // Measures the top of a glyph in font units, or gives 0 when the font lacks it. It needs no
    // ftLock, since no other thread can see this face yet.
    auto glyphHeight = [&](FT_ULong ch) {
        const FT_UInt g = FT_Get_Char_Index(ft, ch);
        if (g && FT_Load_Glyph(ft, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
            return int(ft->glyph->metrics.horiBearingY);
        return 0;
    };
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    // These two OS/2 fields exist only from table version 2 on; otherwise the heights of H and x
    // stand in.
    face->capHeight = (os2 && os2->version >= 2 && os2->sCapHeight > 0) ? os2->sCapHeight : glyphHeight('H');
    face->xHeight = (os2 && os2->version >= 2 && os2->sxHeight > 0) ? os2->sxHeight : glyphHeight('x');

    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
    if (!blob)
        return nullptr;
    face->hbFace = hb_face_create(blob, unsigned(index));
    // The HarfBuzz face holds its own reference to the blob.
    hb_blob_destroy(blob);
    face->hbFont = hb_font_create(face->hbFace);
    // With the scale equal to the em, HarfBuzz positions come out in font units; Font::scale
    // relies on this.
    hb_font_set_scale(face->hbFont, int(face->unitsPerEm), int(face->unitsPerEm));
    hb_ot_font_set_funcs(face->hbFont);
    // Must follow the setters, as HarfBuzz ignores changes to an immutable font.
    hb_font_make_immutable(face->hbFont);

    // Unhinted outlines everywhere, so drawn ink matches the measured ink on every machine.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(path.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, index);
    FcPatternAddBool(pattern, FC_HINTING, FcFalse);
    FcPatternAddBool(pattern, FC_ANTIALIAS, FcTrue);
    FcPatternAddInteger(pattern, FC_HINT_STYLE, FC_HINT_NONE);
    FcPatternAddBool(pattern, FC_EMBEDDED_BITMAP, FcFalse);
    face->cairoFace = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);

    cache.emplace(key, face);
    return face;
}

// Fontconfig offers its closest font even when the family is missing, so the match counts only if
// its family or PostScript name equals the request, ignoring case.
std::optional<std::pair<std::string, int>> findFontFile(const std::string& family, int fcWeight, bool italic) {
    std::lock_guard guard(registryLock());
    static bool ready = FcInit();
    if (!ready)
        return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // A negative weight leaves the choice of weight to fontconfig; Font::make uses this.
    if (fcWeight >= 0)
        FcPatternAddInteger(pattern, FC_WEIGHT, fcWeight);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions to have been applied to the pattern first.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return std::nullopt;
    std::optional<std::pair<std::string, int>> found;
    FcChar8* file = nullptr;
    int index = 0;
    bool sameFamily = false;
    const std::string wanted = lower(family);
    FcChar8* name = nullptr;
    // A font may carry several family names, for instance one per language, and a hit on one is
    // enough.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (lower(reinterpret_cast<const char*>(name)) == wanted)
            sameFamily = true;
    if (!sameFamily && FcPatternGetString(match, FC_POSTSCRIPT_NAME, 0, &name) == FcResultMatch &&
        lower(reinterpret_cast<const char*>(name)) == wanted)
        sameFamily = true;
    if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // The file string belongs to the match, so it is copied before the match is destroyed.
        found = std::make_pair(std::string(reinterpret_cast<const char*>(file)), index);
    }
    FcPatternDestroy(match);
    return found;
}

} // namespace ct
