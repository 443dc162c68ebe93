#include "Updates/UpdateReleaseNotes.h"

#include <array>
#include <cstdint>
#include <utility>

#include "Foundation/Strings.h"
#include "Updates/ReleaseNotesPatterns.h"

namespace corvane {

namespace {

using Section = UpdateReleaseNotes::Section;
using ReleaseNotesPatterns::codePointAt;

// Feed text arrives as bytes; read it as the platform would a string, with broken sequences
// replaced, so every scanner sees valid UTF-8.
std::string repaired(std::string_view text)
{
    return ns::isValidUTF8(text) ? std::string(text) : ns::decodeUTF8Lossy(text);
}

void appendNote(std::vector<Section>& sections, std::string note)
{
    if (sections.empty())
        sections.push_back({});
    sections.back().notes.push_back(std::move(note));
}

void dropEmptySections(std::vector<Section>& sections)
{
    std::erase_if(sections, [](const Section& s) { return s.notes.empty(); });
}

// The first character (extended grapheme cluster) of the text. Cluster boundaries depend only
// on nearby characters, so a window that holds more than one cluster gives the first one
// exactly; the window grows only for a cluster longer than itself.
std::string_view firstCharacter(std::string_view text)
{
    for (std::size_t window = 32;; window *= 2) {
        if (window >= text.size()) {
            const auto clusters = ns::graphemeClusters(text);
            return clusters.empty() ? std::string_view() : clusters.front();
        }
        std::size_t cut = window;
        while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            ++cut;
        const auto clusters = ns::graphemeClusters(text.substr(0, cut));
        if (clusters.size() > 1)
            return clusters.front();
    }
}

// Whether some character of the text is "<" itself (not "<" with a combining mark on it).
// Whether a "<" stands alone depends only on its neighbours, so each is judged in a small
// window: the code point before it, itself, and what follows up to the next boundary.
bool containsLessThanCharacter(std::string_view text)
{
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        std::size_t from = at;
        while (from > 0 && at - from < 4) {
            --from;
            if ((static_cast<unsigned char>(text[from]) & 0xC0) != 0x80)
                break;
        }
        const auto rest = firstCharacter(text.substr(at));
        if (rest != "<")
            continue;
        // The character before may still claim the "<" (a prepended mark does).
        const auto window = text.substr(from, at + 1 - from);
        const auto clusters = ns::graphemeClusters(window);
        if (from == at || (!clusters.empty() && clusters.back() == "<"))
            return true;
    }
    return false;
}

bool isNewline(char32_t c)
{
    return ns::isWhitespaceOrNewline(c) && !ns::isWhitespace(c);
}

std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto cp = codePointAt(text, i);
        if (isNewline(cp.value)) {
            out.push_back(text.substr(start, i - start));
            start = i + cp.length;
        }
        i += cp.length;
    }
    out.push_back(text.substr(start));
    return out;
}

// Pieces between runs of white space and newlines, joined by single spaces.
std::string collapsingWhiteSpace(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto cp = codePointAt(text, i);
        if (ns::isWhitespaceOrNewline(cp.value)) {
            pendingSpace = !out.empty();
        } else {
            if (pendingSpace)
                out.push_back(' ');
            pendingSpace = false;
            out.append(text.substr(i, cp.length));
        }
        i += cp.length;
    }
    return out;
}

bool isBullet(std::string_view character)
{
    return character == "-" || character == "*" || character == "+" || character == "\u2022";
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 21> namedEntities{{
    {"amp", "&"},           {"lt", "<"},            {"gt", ">"},           {"quot", "\""},
    {"apos", "'"},          {"nbsp", "\u00A0"},     {"hellip", "\u2026"},  {"lsquo", "\u2018"},
    {"rsquo", "\u2019"},    {"ldquo", "\u201C"},    {"rdquo", "\u201D"},   {"laquo", "\u00AB"},
    {"raquo", "\u00BB"},    {"mdash", "\u2014"},    {"middot", "\u00B7"},  {"times", "\u00D7"},
    {"minus", "\u2212"},    {"copy", "\u00A9"},     {"reg", "\u00AE"},     {"trade", "\u2122"},
    {"ndash", "\u2013"},
}};

std::optional<std::uint32_t> parseUnsigned32(std::string_view digits, unsigned base)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * base + d;
        if (value > 0xFFFFFFFFull)  // checked per digit, so a long run cannot wrap
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

namespace {

// The readers proper, over text already known to be valid UTF-8; the public functions
// repair their input once and call these.

std::string decodeEntitiesOf(std::string_view text)
{
    return ReleaseNotesPatterns::replacingEntities(
        text, [](std::string_view e) { return UpdateReleaseNotes::decodeEntity(e); });
}

std::string plainTextOf(std::string_view text)
{
    return collapsingWhiteSpace(decodeEntitiesOf(ReleaseNotesPatterns::removingTags(text)));
}

std::vector<Section> markdownOf(std::string_view text)
{
    std::vector<Section> sections;
    for (const auto rawLine : lines(text)) {
        const std::string line = ns::trimmingWhitespace(rawLine);
        if (line.empty())
            continue;
        const std::string_view first = firstCharacter(line);
        if (first == "#") {
            // Every "#" of the leading run is a character of its own except perhaps the last,
            // which a following mark can join.
            std::size_t hashes = line.find_first_not_of('#');
            if (hashes == std::string::npos)
                hashes = line.size();
            if (firstCharacter(std::string_view(line).substr(hashes - 1)) != "#")
                --hashes;
            sections.push_back({ns::trimmingWhitespace(std::string_view(line).substr(hashes)), {}});
        } else if (isBullet(first)) {
            std::string item = ns::trimmingWhitespace(std::string_view(line).substr(first.size()));
            if (!item.empty())
                appendNote(sections, std::move(item));
        } else {
            appendNote(sections, line);
        }
    }
    dropEmptySections(sections);
    return sections;
}

std::vector<Section> htmlOf(std::string_view text)
{
    std::vector<Section> sections;
    for (const auto& match : ReleaseNotesPatterns::blocks(text)) {
        std::string content = plainTextOf(match.content);
        if (content.empty())
            continue;
        const char tag = match.tag.front();
        if (tag == 'h' || tag == 'H')
            sections.push_back({std::move(content), {}});
        else
            appendNote(sections, std::move(content));
    }
    if (sections.empty()) {
        if (std::string whole = plainTextOf(text); !whole.empty())
            return {{"", {std::move(whole)}}};
        return {};
    }
    dropEmptySections(sections);
    return sections;
}

} // namespace

UpdateReleaseNotes::UpdateReleaseNotes(std::string_view description, const std::optional<std::string>& format)
{
    const std::string text = repaired(description);
    if (format && ns::lowercased(*format) == "markdown")
        sections = markdownOf(text);
    else if (containsLessThanCharacter(text))
        sections = htmlOf(text);
    else
        sections = markdownOf(text);
}

std::vector<Section> UpdateReleaseNotes::readMarkdown(std::string_view text)
{
    return markdownOf(repaired(text));
}

std::vector<Section> UpdateReleaseNotes::readHTML(std::string_view text)
{
    return htmlOf(repaired(text));
}

std::string UpdateReleaseNotes::plainText(std::string_view fragment)
{
    return plainTextOf(repaired(fragment));
}

std::string UpdateReleaseNotes::decodeEntities(std::string_view text)
{
    return decodeEntitiesOf(repaired(text));
}

std::optional<std::string> UpdateReleaseNotes::decodeEntity(std::string_view entity)
{
    if (entity.starts_with('#')) {
        const auto rest = entity.substr(1);
        const bool hex = rest.starts_with('x') || rest.starts_with('X');
        const auto number = hex ? parseUnsigned32(rest.substr(1), 16) : parseUnsigned32(rest, 10);
        if (!number || *number > 0x10FFFF || (*number >= 0xD800 && *number <= 0xDFFF))
            return std::nullopt;
        std::string character;
        ns::appendUTF8(character, static_cast<char32_t>(*number));
        return character;
    }
    for (const auto& [name, text] : namedEntities)
        if (name == entity)
            return std::string(text);
    return std::nullopt;
}

} // namespace corvane
