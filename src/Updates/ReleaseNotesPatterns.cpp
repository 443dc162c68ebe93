#include "Updates/ReleaseNotesPatterns.h"

#include <algorithm>
#include <array>

#include <unicode/uchar.h>

namespace corvane::ReleaseNotesPatterns {

CodePoint codePointAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (at + length > text.size())  // not valid UTF-8; the reader repairs input before this
        return {0xFFFD, 1};
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (byte(at + i) & 0x3F);
    return {value, length};
}

namespace {

constexpr char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The block pattern's tag names, in the order of its alternation.
enum Name { h1, h2, h3, h4, h5, h6, li, p, nameCount };

// Matches a tag name at `at` case-insensitively; gives the name and its length in bytes.
// The three alternatives start with different letters, so at most one can match. Case
// folding adds nothing beyond ASCII here: no other character folds to exactly one of
// h, l, i or p, and one whose folding only starts with one of them does not match.
std::optional<std::pair<Name, std::size_t>> nameAt(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return std::nullopt;
    const char c = lower(text[at]);
    if (c == 'h') {
        if (at + 1 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '6')
            return std::pair{static_cast<Name>(text[at + 1] - '1'), std::size_t{2}};
        return std::nullopt;
    }
    if (c == 'l') {
        if (at + 1 < text.size() && lower(text[at + 1]) == 'i')
            return std::pair{li, std::size_t{2}};
        return std::nullopt;
    }
    if (c == 'p')
        return std::pair{p, std::size_t{1}};
    return std::nullopt;
}

// \s: the White_Space property.
bool isPatternSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// \b right after a tag name, whose last character is a word character. As the engine does,
// a combining or format character there is never a boundary; otherwise there is one when
// the next character is not a word character ([\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\u200c\u200d]).
// At the end of the text there is one too, but then the rest of the pattern cannot match.
bool boundaryAfterName(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return false;
    const char32_t c = codePointAt(text, at).value;
    if (c < 0x80)
        return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_');
    const auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_GRAPHEME_EXTEND) || u_charType(u) == U_FORMAT_CHAR)
        return false;
    const bool word = u_hasBinaryProperty(u, UCHAR_ALPHABETIC) ||
                      (U_GET_GC_MASK(u) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0 ||
                      c == 0x200C || c == 0x200D;
    return !word;
}

struct Closing {
    std::size_t start;  // the "<" of "</name"
    std::size_t end;    // just after its ">"
};

// Every place where "</" + name + \s* + ">" matches, per name, in text order. Such places
// never overlap (each starts at its own "<" and holds no other), and the white-space runs
// they scan are disjoint, so this is one pass.
std::array<std::vector<Closing>, nameCount> closings(std::string_view text)
{
    std::array<std::vector<Closing>, nameCount> found;
    for (std::size_t j = text.find("</"); j != std::string_view::npos; j = text.find("</", j + 1)) {
        const auto name = nameAt(text, j + 2);
        if (!name)
            continue;
        std::size_t k = j + 2 + name->second;
        while (k < text.size()) {
            const auto cp = codePointAt(text, k);
            if (!isPatternSpace(cp.value))
                break;
            k += cp.length;
        }
        if (k < text.size() && text[k] == '>')
            found[name->first].push_back({j, k + 1});
    }
    return found;
}

} // namespace

std::vector<BlockMatch> blocks(std::string_view text)
{
    std::vector<BlockMatch> matches;
    const auto ends = closings(text);

    std::size_t i = 0;
    // The first ">" at or after the last tag name looked at; tag names only move forward, so
    // it is searched for again only once the scan has passed it.
    std::optional<std::size_t> nextGreater;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        const auto name = nameAt(text, i + 1);
        const std::size_t afterName = i + 1 + (name ? name->second : 0);
        if (!name || !boundaryAfterName(text, afterName)) {
            ++i;
            continue;
        }
        // [^>]*> takes everything up to the first ">"; no shorter choice can be followed by ">".
        if (!nextGreater || *nextGreater < afterName)
            nextGreater = text.find('>', afterName);
        if (*nextGreater == std::string_view::npos)
            break;  // no later opening tag can find its ">" either
        const std::size_t contentStart = *nextGreater + 1;

        // (.*?) stops at the first closing of the same name at or after the content's start.
        const auto& candidates = ends[name->first];
        const auto closing = std::lower_bound(candidates.begin(), candidates.end(), contentStart,
                                              [](const Closing& c, std::size_t at) { return c.start < at; });
        if (closing == candidates.end()) {
            ++i;
            continue;
        }
        matches.push_back({text.substr(i + 1, name->second), text.substr(contentStart, closing->start - contentStart)});
        i = closing->end;
    }
    return matches;
}

std::string removingTags(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        // [^>]+> needs at least one character before the first ">" after the "<".
        const std::size_t greater = text.find('>', i + 1);
        if (greater == std::string_view::npos)
            break;  // no later "<" has a ">" after it either
        if (greater == i + 1) {
            ++i;
            continue;
        }
        out.append(text.substr(copied, i - copied));
        copied = i = greater + 1;
    }
    out.append(text.substr(copied));
    return out;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of the entity pattern's match at the "&" at `at`, or 0 for none. The three
// alternatives are tried in order; each run is a fixed class followed by ";", so greedy
// matching either ends at ";" or fails, with nothing to backtrack into.
std::size_t entityAt(std::string_view text, std::size_t at)
{
    const auto run = [&](std::size_t from, bool (*in)(char)) {
        std::size_t k = from;
        while (k < text.size() && in(text[k]))
            ++k;
        return k;
    };
    const auto endsHere = [&](std::size_t from, std::size_t to) {
        return to > from && to < text.size() && text[to] == ';' ? to + 1 - at : std::size_t{0};
    };
    const std::size_t next = at + 1;
    if (next < text.size() && text[next] == '#') {
        if (const std::size_t n = endsHere(next + 1, run(next + 1, isDigit)))
            return n;
        if (next + 1 < text.size() && (text[next + 1] == 'x' || text[next + 1] == 'X'))
            if (const std::size_t n = endsHere(next + 2, run(next + 2, isHexDigit)))
                return n;
        return 0;
    }
    return endsHere(next, run(next, isLetter));
}

} // namespace

std::string replacingEntities(std::string_view text,
                              const std::function<std::optional<std::string>(std::string_view)>& decode)
{
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    std::size_t i = 0;
    while ((i = text.find('&', i)) != std::string_view::npos) {
        const std::size_t length = entityAt(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        out.append(text.substr(copied, i - copied));
        const auto match = text.substr(i, length);
        if (auto decoded = decode(match.substr(1, length - 2)))
            out.append(*decoded);
        else
            out.append(match);
        copied = i = i + length;
    }
    out.append(text.substr(copied));
    return out;
}

} // namespace corvane::ReleaseNotesPatterns
