#pragma once
// Shaping of a stretch of an attributed string into glyph runs. Internal to CoreText.

#include "CoreText/AttributedString.h"
#include "CoreText/Run.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ct::typesetter {

// Runs for the characters of the range, split where attributes or the font change (characters
// the font lacks go to the fallback font). Positions start at x = 0.
std::vector<std::shared_ptr<const Run>> shape(const AttributedString& string, Range range);

// UTF-16 units shaped so far in this process, context left out: tests bound the work a layout
// does with it.
std::uint64_t shapedUnits();

bool isHardBreak(char16_t c);
// Decodes the code point at i (a surrogate pair counts once); `units` gets 1 or 2.
char32_t codePointAt(const std::u16string& s, std::size_t i, int* units = nullptr);

} // namespace ct::typesetter
