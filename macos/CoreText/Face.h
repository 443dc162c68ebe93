#pragma once
// A font file loaded once per process: its HarfBuzz face and font (at font-unit scale, so
// shaping results are exact integers), its FreeType face for table metrics and outlines, and a
// Cairo face to draw with. Internal to CoreText.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

typedef struct hb_face_t hb_face_t;
typedef struct hb_font_t hb_font_t;
typedef struct FT_FaceRec_* FT_Face;
typedef struct _cairo_font_face cairo_font_face_t;

namespace ct {

struct Face {
    std::string path;
    int index = 0;
    std::string family;
    std::string postScriptName;
    unsigned unitsPerEm = 1000;
    int ascender = 0, descender = 0, lineGap = 0;  // hhea, descender negative
    int capHeight = 0, xHeight = 0;
    int underlinePosition = 0, underlineThickness = 0;
    int bbox[4] = {0, 0, 0, 0};  // xMin, yMin, xMax, yMax

    hb_face_t* hbFace = nullptr;
    hb_font_t* hbFont = nullptr;  // immutable, thread-safe
    FT_Face ft = nullptr;          // only under ftLock
    std::mutex ftLock;
    cairo_font_face_t* cairoFace = nullptr;  // Cairo locks its own FreeType face
    // The widest tabular figure, in font units: every digit of a monospaced-digit font takes
    // it (Inter's tabular four is two units narrower than the other figures).
    int tabularDigitAdvance() const;

    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face();

private:
    mutable std::once_flag digitOnce_;
    mutable int digitAdvance_ = 0;
};

// The face of a file, loaded once; null when the file cannot be read as a font.
std::shared_ptr<Face> loadFace(const std::string& path, int index = 0);
// Asks fontconfig for a family in a weight (fontconfig's scale) and slant; the file and index
// only when the match really is of that family.
std::optional<std::pair<std::string, int>> findFontFile(const std::string& family, int fcWeight, bool italic = false);

} // namespace ct
