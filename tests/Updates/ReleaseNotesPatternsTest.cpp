// The reader's scanners against the regular-expression engine the patterns were written for
// (ICU's, with the same options), on many small random texts: same matches, same captures.

#include "Updates/ReleaseNotesPatterns.h"

#include <gtest/gtest.h>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace corvane {
namespace {

namespace P = ReleaseNotesPatterns;

std::string utf8(const icu::UnicodeString& s)
{
    std::string out;
    s.toUTF8String(out);
    return out;
}

class Oracle {
public:
    Oracle(const char* pattern, uint32_t flags)
    {
        UErrorCode status = U_ZERO_ERROR;
        compiled.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, status));
        EXPECT_TRUE(U_SUCCESS(status)) << pattern;
    }

    // Every match, left to right, as its groups (0 = the whole match).
    std::vector<std::vector<std::string>> matches(const std::string& text) const
    {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
        std::unique_ptr<icu::RegexMatcher> m(compiled->matcher(input, status));
        std::vector<std::vector<std::string>> out;
        while (m->find(status) && U_SUCCESS(status)) {
            std::vector<std::string> groups;
            for (int32_t g = 0; g <= m->groupCount(); ++g)
                groups.push_back(utf8(m->group(g, status)));
            out.push_back(std::move(groups));
        }
        return out;
    }

private:
    std::unique_ptr<icu::RegexPattern> compiled;
};

const Oracle& blockOracle()
{
    static const Oracle o("<(h[1-6]|li|p)\\b[^>]*>(.*?)</\\1\\s*>", UREGEX_CASE_INSENSITIVE | UREGEX_DOTALL);
    return o;
}
const Oracle& tagOracle()
{
    static const Oracle o("<[^>]+>", 0);
    return o;
}
const Oracle& entityOracle()
{
    static const Oracle o("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);", 0);
    return o;
}

std::vector<std::vector<std::string>> scannedBlocks(const std::string& text)
{
    std::vector<std::vector<std::string>> out;
    for (const auto& m : P::blocks(text))
        out.push_back({std::string(m.tag), std::string(m.content)});
    return out;
}

std::vector<std::vector<std::string>> oracleBlocks(const std::string& text)
{
    std::vector<std::vector<std::string>> out;
    for (const auto& m : blockOracle().matches(text))
        out.push_back({m[1], m[2]});
    return out;
}

std::string oracleRemovingTags(const std::string& text)
{
    std::string out = text;
    // Rebuild from the matches rather than trusting a replace helper's escaping.
    std::string rebuilt;
    std::size_t from = 0;
    const auto matches = tagOracle().matches(text);
    for (const auto& m : matches) {
        const std::size_t at = text.find(m[0], from);
        rebuilt += text.substr(from, at - from);
        from = at + m[0].size();
    }
    rebuilt += text.substr(from);
    return rebuilt;
}

std::string bracketed(const std::string& text)
{
    return P::replacingEntities(text, [](std::string_view e) {
        std::string out = "[";
        out.append(e).push_back(']');
        return out;
    });
}

std::string oracleBracketed(const std::string& text)
{
    std::string rebuilt;
    std::size_t from = 0;
    for (const auto& m : entityOracle().matches(text)) {
        const std::size_t at = text.find(m[0], from);
        rebuilt += text.substr(from, at - from) + "[" + m[1] + "]";
        from = at + m[0].size();
    }
    rebuilt += text.substr(from);
    return rebuilt;
}

// Pieces chosen to reach every branch of the patterns: tag names in both cases, digits
// inside and outside 1-6, word and non-word neighbours (letters, digits, marks, format
// characters, connector punctuation, non-ASCII letters and digits), white space of several
// kinds, and entity material.
const std::vector<std::string>& pieces()
{
    static const std::vector<std::string> p{
        "<", "<", "<", ">", ">", "/", "</", "h", "H", "1", "6", "7", "0", "l", "L", "i", "I", "p", "P",
        " ", "\n", "\t", "\v", "\u00A0", "\u2028", "\u0085", "\u3000", "a", "x", "_", "\u00E9", "\u0301",
        "\u200D", "\u200C", "\u00AD", "\u0663", "\u203F", "\u0130", "\u212A", "-", "&", ";", "#", "amp", "X",
        "F", "9", "<li>", "</li>", "<p>", "</p >", "<h2>", "</H2>", "<LI", "</lI\n>", "&#", "&#x", "\U0001F600",
    };
    return p;
}

std::string randomText(std::mt19937& rng)
{
    std::uniform_int_distribution<std::size_t> length(0, 24);
    std::uniform_int_distribution<std::size_t> pick(0, pieces().size() - 1);
    std::string out;
    for (std::size_t n = length(rng); n > 0; --n)
        out += pieces()[pick(rng)];
    return out;
}

TEST(ReleaseNotesPatterns, BlockScannerMatchesTheEngineOnRandomTexts)
{
    std::mt19937 rng(20261226);
    for (int i = 0; i < 30000; ++i) {
        const std::string text = randomText(rng);
        ASSERT_EQ(scannedBlocks(text), oracleBlocks(text)) << "text: " << text;
    }
}

TEST(ReleaseNotesPatterns, TagScannerMatchesTheEngineOnRandomTexts)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 30000; ++i) {
        const std::string text = randomText(rng);
        ASSERT_EQ(P::removingTags(text), oracleRemovingTags(text)) << "text: " << text;
    }
}

TEST(ReleaseNotesPatterns, EntityScannerMatchesTheEngineOnRandomTexts)
{
    std::mt19937 rng(11);
    for (int i = 0; i < 30000; ++i) {
        const std::string text = randomText(rng);
        ASSERT_EQ(bracketed(text), oracleBracketed(text)) << "text: " << text;
    }
}

TEST(ReleaseNotesPatterns, WordBoundaryAfterTheTagName)
{
    // Written out for the cases the random texts reach only by chance.
    const std::vector<std::pair<std::string, bool>> cases{
        {"<p>x</p>", true},
        {"<p x>x</p>", true},
        {"<p\u00A0>x</p>", true},      // white space is no word character
        {"<p->x</p>", true},
        {"<p\u00E9>x</p>", false},     // a letter beyond ASCII is
        {"<p\u0663>x</p>", false},     // so is any decimal digit
        {"<p\u203F>x</p>", false},     // and connector punctuation
        {"<p_>x</p>", false},
        {"<p\u0301>x</p>", false},     // a combining mark is never a boundary
        {"<p\u00AD>x</p>", false},     // nor is a format character
        {"<p\u200D>x</p>", false},
        {"<p\U0001F600>x</p>", true},  // a pictograph is no word character
    };
    for (const auto& [text, matches] : cases) {
        EXPECT_EQ(!P::blocks(text).empty(), matches) << text;
        EXPECT_EQ(oracleBlocks(text).empty(), !matches) << text;
    }
}

TEST(ReleaseNotesPatterns, WhiteSpaceBeforeTheClosingBracket)
{
    // \s of the closing tag, judged for every kind of space the engine might or might not count.
    for (const char* space : {"\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00A0", "\u1680", "\u2000", "\u200A",
                              "\u200B", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000", "\uFEFF", "\u180E"}) {
        const std::string text = std::string("<li>x</li") + space + space + ">";
        EXPECT_EQ(scannedBlocks(text), oracleBlocks(text)) << "space U+" << std::hex << (int)(unsigned char)space[0];
    }
}

} // namespace
} // namespace corvane
