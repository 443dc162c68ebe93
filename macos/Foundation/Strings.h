#pragma once
// The string semantics the system shares: characters as extended grapheme clusters, Finder's
// name order, lossless-or-replaced UTF-8 decoding, UTF-16 offsets (text-layout indices),
// case mapping and the platform's white-space sets. Strings are UTF-8 throughout.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

// Extended grapheme clusters (what a user sees as one character), as views into `utf8`.
// Broken UTF-8 still splits: each bad byte sequence is a character of its own.
std::vector<std::string_view> graphemeClusters(std::string_view utf8);
std::size_t graphemeCount(std::string_view utf8);

// Finder's order for names: locale-aware (en_US), case-insensitive, runs of digits compared by
// value ("File 9" < "File 10"). Returns -1, 0 or 1; 0 means "the same name" (a stable sort
// keeps such elements in input order).
int localizedStandardCompare(std::string_view a, std::string_view b);

// Decodes bytes as UTF-8, replacing each maximal invalid subsequence with U+FFFD.
std::string decodeUTF8Lossy(std::string_view bytes);
std::string decodeUTF8Lossy(const std::vector<std::uint8_t>& bytes);
bool isValidUTF8(std::string_view bytes);
void appendUTF8(std::string& out, char32_t codePoint);

// UTF-16 conversions; unpaired surrogates become U+FFFD.
std::u16string utf8ToUTF16(std::string_view utf8);
std::string utf16ToUTF8(std::u16string_view utf16);

// Length of the string in UTF-16 code units (the platform's NSString length).
std::size_t utf16Length(std::string_view utf8);
// UTF-16 offset of a byte offset (clamped to the string; a byte inside a sequence counts up
// to the start of that sequence).
std::size_t utf16Offset(std::string_view utf8, std::size_t byteOffset);
// Byte offset of a UTF-16 offset; absent when it lies past the end or inside a surrogate pair.
std::optional<std::size_t> byteOffset(std::string_view utf8, std::size_t utf16Offset);

// Unicode case mapping, locale-independent (no Turkish dotless i).
std::string lowercased(std::string_view utf8);
std::string uppercased(std::string_view utf8);

// The platform's `whitespaces` set: tab and the space separators (Zs).
bool isWhitespace(char32_t c);
// `whitespacesAndNewlines`: the above plus U+000A-U+000D, U+0085, U+2028 and U+2029.
bool isWhitespaceOrNewline(char32_t c);
std::string trimmingWhitespace(std::string_view utf8);
std::string trimmingWhitespaceAndNewlines(std::string_view utf8);
// Splits at every white-space or newline character; like the platform, adjacent separators
// give empty pieces.
std::vector<std::string> componentsSeparatedByWhitespaceAndNewlines(std::string_view utf8);

// The whole string as a floating-point number by the C locale's reader (decimal or hexadecimal,
// exponents allowed). Absent when empty, when it starts with NUL, tab, LF, VT, FF, CR or space,
// or when the reader stops before the end (trailing text, an embedded NUL).
std::optional<double> parseCDouble(std::string_view text);

// "%02x" per byte.
std::string hexString(const std::vector<std::uint8_t>& bytes);
// The value of one hexadecimal digit (either case), or -1.
int hexDigitValue(char c);

} // namespace ns
