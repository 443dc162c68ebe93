#pragma once
// Shaping of a stretch of an attributed string into glyph runs. Internal to CoreText.

#include "CoreText/AttributedString.h"
#include "CoreText/Run.h"

#include <memory>
#include <vector>

namespace ct::typesetter {

// Runs for the characters of the range, split where attributes or the font change (characters
// the font lacks go to the fallback font). Positions start at x = 0.
std::vector<std::shared_ptr<const Run>> shape(const AttributedString& string, Range range);

bool isHardBreak(char16_t c);
// Decodes the code point at i (a surrogate pair counts once); `units` gets 1 or 2.
char32_t codePointAt(const std::u16string& s, std::size_t i, int* units = nullptr);

} // namespace ct::typesetter
