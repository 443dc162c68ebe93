/*
 * Cuts a method's type encoding into single types by measuring one type, copying it and skipping
 * the frame offset behind it. The measuring function returns a type's length with its qualifiers,
 * or 0 for malformed text, and one 0 empties the whole result. "@40@0:8" yields "@", "@" and ":".
 */
#include "TypeEncoding.h"

#include <cctype>

namespace objc {

namespace {

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Length of the one type starting at `pos`; 0 when the text there is not a type.
std::size_t typeLength(std::string_view s, std::size_t pos)
{
    std::size_t i = pos;
    // Method qualifiers: const, in, inout, out, bycopy, byref, oneway.
    while (i < s.size() && std::string_view("rnNoORV").find(s[i]) != std::string_view::npos)
        ++i;
    // Qualifiers with nothing after them are not a type.
    if (i >= s.size())
        return 0;
    const char c = s[i];
    if (c == '^') {
        const std::size_t inner = typeLength(s, i + 1);
        // The length counts from `pos`, so qualifiers are included: for "r^@" the inner length is
        // 1 and the result is 1 + 1 + 1 = 3.
        return inner == 0 ? 0 : (i + 1 + inner) - pos;
    }
    if (c == '{' || c == '(' || c == '[') {
        const char close = c == '{' ? '}' : c == '(' ? ')' : ']';
        // One depth serves all three bracket kinds, and the type ends where it returns to 0:
        // "{a=[4i]}" closes at index 7 and has length 8.
        int depth = 0;
        for (std::size_t j = i; j < s.size(); ++j) {
            if (s[j] == '{' || s[j] == '(' || s[j] == '[')
                ++depth;
            else if (s[j] == '}' || s[j] == ')' || s[j] == ']') {
                if (--depth == 0)
                    return s[j] == close ? j + 1 - pos : 0;
            } else if (s[j] == '"') {
                // Quoted names are jumped over, so a bracket inside one does not change the depth.
                const auto end = s.find('"', j + 1);
                if (end == std::string_view::npos)
                    return 0;
                j = end;
            }
        }
        return 0;
    }
    if (c == '@') {
        // "@?" is a block, and a quoted class name after "@" belongs to the type.
        if (i + 1 < s.size() && s[i + 1] == '?')
            return i + 2 - pos;
        if (i + 1 < s.size() && s[i + 1] == '"') {
            const auto end = s.find('"', i + 2);
            return end == std::string_view::npos ? 0 : end + 1 - pos;
        }
        return i + 1 - pos;
    }
    if (c == 'b') {
        // These digits are the bit-field's width, not a frame offset, so they stay with the type.
        std::size_t j = i + 1;
        while (j < s.size() && isDigit(s[j]))
            ++j;
        return j - pos;
    }
    if (isDigit(c))
        return 0;
    return i + 1 - pos;
}

} // namespace

std::vector<std::string> splitTypeEncoding(std::string_view encoding)
{
    std::vector<std::string> types;
    std::size_t pos = 0;
    while (pos < encoding.size()) {
        const std::size_t length = typeLength(encoding, pos);
        if (length == 0)
            return {}; // malformed: report no types rather than a wrong count
        types.emplace_back(encoding.substr(pos, length));
        pos += length;
        // Offsets may be negative, hence the minus sign.
        while (pos < encoding.size() && (isDigit(encoding[pos]) || encoding[pos] == '-'))
            ++pos;
    }
    return types;
}

} // namespace objc
