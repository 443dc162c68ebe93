/*
 * Decodes, measures, splits, compares and converts UTF-8 text. decodeOne is the core step: the
 * decoders, the validity check, the UTF-16 helpers and the trimming walk all advance by its
 * length, so they agree on where a broken sequence ends and count it as one character. Grapheme
 * splitting, collation, case mapping and character classes come from ICU. The break iterator and
 * the collator are cached per thread, and splitting and comparing have plain fallbacks for when
 * ICU reports a failure.
 */
#include "Strings.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <cstdlib>
#include <locale.h>
#include <memory>
#include <mutex>

namespace ns {

namespace {

// One UTF-8 decoding step: the code point at `i` and its byte length, or nullopt with the
// length of the maximal invalid subsequence (Unicode's "best practice" for U+FFFD).
struct Step {
    // Absent marks broken input, which keeps it distinct from a genuine U+FFFD in the text.
    std::optional<char32_t> cp;
    // At least 1 even for broken input, so a loop that adds it to its index always moves forward.
    std::size_t length;
};

// Requires i < s.size(), since the lead byte is read unchecked. A failing continuation byte is not
// consumed: E2 82 41 gives an invalid step of length 2, and the next step then decodes 41 as "A".
Step decodeOne(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b0 = byte(i);
    if (b0 < 0x80)
        return {b0, 1};
    std::size_t need;
    char32_t cp;
    // The allowed range for the next byte. Only the second byte of a sequence is ever narrowed: E0
    // and F0 raise the floor to shut out overlong forms, ED lowers the ceiling below the
    // surrogates, and F4 lowers it to stop at U+10FFFF.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        // 80 to C1 and F5 to FF cannot start a sequence; C0 and C1 could only begin overlong
        // forms.
        return {std::nullopt, 1};
    }
    std::size_t k = 1;
    for (; k <= need; ++k) {
        // The text ends inside the sequence; the k bytes that are left form one invalid step.
        if (i + k >= s.size())
            return {std::nullopt, k};
        const std::uint8_t b = byte(i + k);
        if (b < lo || b > hi)
            return {std::nullopt, k};
        // From the third byte on, the full continuation range applies again.
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, k};
}

// Calls f with the code point, its byte offset and its byte length. Broken sequences arrive as
// U+FFFD with the length of the original bytes, so offsets always refer to `s` itself.
template<class F>
void forEachCodePoint(std::string_view s, F&& f)
{
    for (std::size_t i = 0; i < s.size();) {
        const Step st = decodeOne(s, i);
        f(st.cp.value_or(U'\uFFFD'), i, st.length);
        i += st.length;
    }
}

struct UTextCloser {
    void operator()(UText* t) const { utext_close(t); }
};

// ICU objects are costly to make; each thread keeps its own clone of one template.
icu::BreakIterator* characterBreaks()
{
    // Built on the thread's first call. A failed creation leaves null, which stays for the life of
    // the thread, so callers must check for it.
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> b(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(b) : nullptr;
    }();
    return it.get();
}

// May return null, which is cached per thread like the break iterator. The thread keeps ownership.
icu::Collator* finderCollator()
{
    thread_local std::unique_ptr<icu::Collator> c = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> col(icu::Collator::createInstance(icu::Locale("en", "US"), status));
        if (U_FAILURE(status))
            return std::unique_ptr<icu::Collator>();
        // Secondary strength: accents count, case does not.
        col->setStrength(icu::Collator::SECONDARY);
        col->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return col;
    }();
    return c.get();
}

// Goes through UTF-16 because ICU maps case on its own strings. The length may change, as when
// upper-casing turns "ß" into "SS", so byte offsets into the input do not carry over to the
// result.
std::string caseMapped(std::string_view utf8, bool lower)
{
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    if (lower)
        u.toLower(icu::Locale::getRoot());
    else
        u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Notes the first and last code points that fail `pred` in one forward pass and keeps what lies
// between. For "  a b " begin becomes 2 and end 5, giving "a b". Broken bytes reach `pred` as
// U+FFFD, and the final decoding writes them out that way.
template<class Pred>
std::string trimming(std::string_view s, Pred pred)
{
    // begin == s.size() means nothing has been kept yet; if that still holds at the end, begin >=
    // end and the result is empty.
    std::size_t begin = s.size(), end = 0;
    forEachCodePoint(s, [&](char32_t c, std::size_t i, std::size_t n) {
        if (!pred(c)) {
            if (begin == s.size())
                begin = i;
            end = i + n;
        }
    });
    if (begin >= end)
        return {};
    return decodeUTF8Lossy(s.substr(begin, end - begin));
}

} // namespace

std::vector<std::string_view> graphemeClusters(std::string_view utf8)
{
    std::vector<std::string_view> out;
    if (utf8.empty())
        return out;
    // ICU walks broken UTF-8 one bad byte at a time; clean text keeps offsets exact.
    icu::BreakIterator* breaks = characterBreaks();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> text(
        utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status));
    // Without ICU each code point becomes its own piece, so a base letter and its combining accent
    // come apart, but the pieces still cover the whole input in order.
    if (!breaks || U_FAILURE(status)) {
        forEachCodePoint(utf8, [&](char32_t, std::size_t i, std::size_t n) { out.push_back(utf8.substr(i, n)); });
        return out;
    }
    breaks->setText(text.get(), status);
    std::size_t start = 0;
    // Boundaries are byte offsets, because the text was opened as UTF-8. For "e" with a combining
    // acute (65 CC 81) followed by "x" they are 3 and 4, giving pieces of three bytes and one.
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next()) {
        const auto e = static_cast<std::size_t>(end);
        if (e > start && e <= utf8.size())
            out.push_back(utf8.substr(start, e - start));
        start = e;
    }
    // Leave no reference to the caller's bytes behind in the cached iterator.
    breaks->setText(icu::UnicodeString());
    return out;
}

// Performs the full split and counts the pieces, so a caller that needs both should split once and
// take the size.
std::size_t graphemeCount(std::string_view utf8) { return graphemeClusters(utf8).size(); }

// Asks the collator first and reduces either comparison to -1, 0 or 1.
int localizedStandardCompare(std::string_view a, std::string_view b)
{
    icu::Collator* col = finderCollator();
    UErrorCode status = U_ZERO_ERROR;
    if (col) {
        const auto r = col->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                        icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_SUCCESS(status))
            return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    // The fallback compares lower-cased bytes and knows nothing of numbers: here "File 10" sorts
    // before "File 9", because '1' is less than '9'.
    const int c = lowercased(a).compare(lowercased(b));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Valid sequences are copied byte for byte. A replacement takes three bytes, so the result can
// outgrow the reserved size: a lone FF between two letters turns three bytes into five.
std::string decodeUTF8Lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Step st = decodeOne(bytes, i);
        if (st.cp)
            out.append(bytes.substr(i, st.length));
        else
            out += "\xEF\xBF\xBD";
        i += st.length;
    }
    return out;
}

std::string decodeUTF8Lossy(const std::vector<std::uint8_t>& bytes)
{
    return decodeUTF8Lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool isValidUTF8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const Step st = decodeOne(bytes, i);
        // Tests for absence, not for U+FFFD, so text that properly contains that character is
        // still valid. Empty input is valid too.
        if (!st.cp)
            return false;
        i += st.length;
    }
    return true;
}

void appendUTF8(std::string& out, char32_t c)
{
    // Surrogates and values past U+10FFFF have no UTF-8 form; replacing them first keeps the
    // output valid.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u16string utf8ToUTF16(std::string_view utf8)
{
    std::u16string out;
    // An upper bound: no sequence, valid or broken, yields more UTF-16 units than it has bytes.
    out.reserve(utf8.size());
    forEachCodePoint(utf8, [&](char32_t c, std::size_t, std::size_t) {
        if (c >= 0x10000) {
            // The 20 bits left after the subtraction are split in half. U+1F600 leaves F600,
            // giving D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    });
    return out;
}

std::string utf16ToUTF8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // Joins a high surrogate only with a low one directly after it, and the extra ++i skips
        // that second unit.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        appendUTF8(out, c);  // a lone surrogate becomes U+FFFD
    }
    return out;
}

// Counts just as utf8ToUTF16 writes, one unit for a broken sequence included, so the two agree.
std::size_t utf16Length(std::string_view utf8)
{
    std::size_t n = 0;
    forEachCodePoint(utf8, [&](char32_t c, std::size_t, std::size_t) { n += c >= 0x10000 ? 2 : 1; });
    return n;
}

std::size_t utf16Offset(std::string_view utf8, std::size_t byteOffset)
{
    // A code point counts once its last byte lies at or before the offset. In "a😀b", offset 3
    // falls inside the emoji and gives 1, while offset 5 gives 3.
    std::size_t n = 0;
    forEachCodePoint(utf8, [&](char32_t c, std::size_t i, std::size_t len) {
        if (i + len <= byteOffset)
            n += c >= 0x10000 ? 2 : 1;
    });
    return n;
}

// In "a😀b" the offsets 1, 3 and 4 map to bytes 1, 5 and 6. Offset 2 is absent, because the count
// jumps from 1 to 3 across the emoji.
std::optional<std::size_t> byteOffset(std::string_view utf8, std::size_t utf16Offset)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        if (units == utf16Offset)
            return i;
        if (units > utf16Offset)
            return std::nullopt;
        const Step st = decodeOne(utf8, i);
        units += st.cp && *st.cp >= 0x10000 ? 2 : 1;
        i += st.length;
    }
    // The end of the string is a valid position, and for an empty string offset 0 is found here.
    if (units == utf16Offset)
        return utf8.size();
    return std::nullopt;
}

std::string lowercased(std::string_view utf8) { return caseMapped(utf8, true); }
std::string uppercased(std::string_view utf8) { return caseMapped(utf8, false); }

bool isWhitespace(char32_t c)
{
    // The no-break space U+00A0 is a space separator and so counts as white space.
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isWhitespaceOrNewline(char32_t c)
{
    return isWhitespace(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string trimmingWhitespace(std::string_view utf8) { return trimming(utf8, isWhitespace); }
std::string trimmingWhitespaceAndNewlines(std::string_view utf8) { return trimming(utf8, isWhitespaceOrNewline); }

std::vector<std::string> componentsSeparatedByWhitespaceAndNewlines(std::string_view utf8)
{
    // Starts with one open piece, so n separators give n + 1 pieces and empty input gives one
    // empty string. "\r\n" is two separators: "a\r\nb" gives "a", "" and "b".
    std::vector<std::string> out(1);
    forEachCodePoint(utf8, [&](char32_t c, std::size_t, std::size_t) {
        if (isWhitespaceOrNewline(c))
            out.emplace_back();
        else
            appendUTF8(out.back(), c);
    });
    return out;
}

std::optional<double> parseCDouble(std::string_view text)
{
    // strtod would skip leading white space, so it is refused here. The explicit length 7 is
    // needed because the set begins with NUL, which would otherwise end it at once.
    if (text.empty() || std::string_view("\0\t\n\v\f\r ", 7).find(text.front()) != std::string_view::npos)
        return std::nullopt;
    // The process locale may use a decimal comma; the reader must not.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // strtod needs a terminating NUL, which a view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    const double d = ::strtod_l(copy.c_str(), &end, cLocale);
    // When no number is found, end stays at the start, so this test catches that as well as
    // trailing text. Range errors are not checked: "1e999" comes back as infinity.
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    return d;
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string hexString(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

} // namespace ns
