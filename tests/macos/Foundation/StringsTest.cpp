/*
 * Checks the text helpers on UTF-8 strings: splitting into user-perceived characters, Finder-like
 * ordering, lossy decoding, UTF-16 offsets, case mapping and trimming. Most tests walk a table of
 * inputs with expected results, and the helpers share no state here. Broken UTF-8 is an expected
 * input, not a precondition violation.
 */
#include "Foundation/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct ClusterCase {
    const char* name;
    std::string text;
    // Joined in order, these give text again.
    std::vector<std::string> clusters;
};

} // namespace

TEST(Strings, GraphemeClustersFollowTheExtendedRules)
{
    // Regional indicators pair up from the left, so five of them make two flags and a single
    // leftover. CR LF stays together only in that order.
    const std::vector<ClusterCase> cases = {
        {"empty", "", {}},
        {"ascii", "abc", {"a", "b", "c"}},
        {"combining marks", "e\u0301a\u0308\u0323", {"e\u0301", "a\u0308\u0323"}},
        {"CR LF is one", "a\r\nb", {"a", "\r\n", "b"}},
        {"LF CR is two", "\n\r", {"\n", "\r"}},
        {"ZWJ family", "\U0001F469\u200D\U0001F469\u200D\U0001F467!", {"\U0001F469\u200D\U0001F469\u200D\U0001F467", "!"}},
        {"skin tone", "\U0001F44D\U0001F3FD", {"\U0001F44D\U0001F3FD"}},
        {"variation selector", "\u2764\uFE0F\u263A\uFE0E", {"\u2764\uFE0F", "\u263A\uFE0E"}},
        {"regional indicator pairs", "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EF",
         {"\U0001F1EB\U0001F1F7", "\U0001F1E9\U0001F1EA", "\U0001F1EF"}},
        {"Hangul jamo syllable", "\u1100\u1161\u11A8\uAC00", {"\u1100\u1161\u11A8", "\uAC00"}},
        {"Hangul LV + T", "\uAC00\u11A8", {"\uAC00\u11A8"}},
        {"spacing mark", "\u0915\u093F", {"\u0915\u093F"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = ns::graphemeClusters(c.text);
        std::vector<std::string> strings(got.begin(), got.end());
        EXPECT_EQ(strings, c.clusters);
        // The count must agree with the split, zero for the empty string included.
        EXPECT_EQ(ns::graphemeCount(c.text), c.clusters.size());
    }
}

TEST(Strings, BrokenUTF8StillSplitsWithoutLosingBytes)
{
    // The literal is split because b is a hex digit and would be taken into the escape before it.
    const std::string text = "a\xff\xc3" "b";
    auto got = ns::graphemeClusters(text);
    std::string joined;
    for (auto g : got)
        joined += g;
    EXPECT_EQ(joined, text);
    // Leaves open whether the two bad bytes form one cluster or two; "a" and "b" must stay
    // separate from them.
    EXPECT_GE(got.size(), 3u);
}

TEST(Strings, LocalizedStandardCompareOrdersLikeFinder)
{
    struct Row {
        const char* a;
        const char* b;
        // Compared exactly, so the function has to return -1, 0 or 1 and not just the right sign.
        int expected;
    };
    // Runs of digits compare as whole numbers: 9 comes before 10, and 007 equals 7. In "Item 1.5"
    // and "Item 1.10" the dot ends a run, so 5 is compared with 10 and comes first.
    const std::vector<Row> rows = {
        {"File 9", "File 10", -1},
        {"File 10", "File 9", 1},
        {"file 2", "File 10", -1},
        {"apple", "Apple", 0},
        {"APPLE", "banana", -1},
        {"Zebra", "apple", 1},
        {"a2b", "a10b", -1},
        {"a007", "a7", 0},
        {"a100", "a99", 1},
        {"", "a", -1},
        {"same", "same", 0},
        {"\u00e9cole", "ecole", 1},
        {"Item 1.5", "Item 1.10", -1},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ns::localizedStandardCompare(r.a, r.b), r.expected) << r.a << " vs " << r.b;
    }
    std::vector<std::string> names = {"Doc 10", "doc 2", "Alpha", "Doc 1", "alpha"};
    // "Alpha" and "alpha" compare equal, so only a stable sort guarantees that they keep their
    // input order.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& x, const std::string& y) { return ns::localizedStandardCompare(x, y) < 0; });
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "Doc 1", "doc 2", "Doc 10"}));
}

TEST(Strings, LossyDecodingReplacesEachBadSequence)
{
    struct Row {
        std::string in, out;
    };
    // The cut sequence is a valid beginning and becomes one replacement. In the surrogate,
    // overlong and beyond-U+10FFFF rows the second byte is already impossible after the first, so
    // each byte is replaced by itself.
    const std::vector<Row> rows = {
        {"plain", "plain"},
        {"\xc3\xa9", "\u00e9"},
        {"a\xff" "b", "a\uFFFDb"},
        {"\xe2\x82", "\uFFFD"},                // truncated sequence: one replacement
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xc0\xaf", "\uFFFD\uFFFD"},          // overlong
        {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xf0\x9f\x98\x80", "\U0001F600"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ns::decodeUTF8Lossy(r.in), r.out);
        // Works as the expected validity because decoding leaves valid text unchanged and alters
        // each broken row.
        EXPECT_EQ(ns::isValidUTF8(r.in), r.in == r.out);
    }
}

TEST(Strings, UTF16LengthsAndOffsetsCountSurrogatePairs)
{
    // Characters start at bytes 0, 1, 3 and 7, and at UTF-16 units 0, 1, 2 and 4, as the emoji
    // takes two units.
    const std::string s = "a\u00e9\U0001F600b";  // bytes: 1 + 2 + 4 + 1
    EXPECT_EQ(ns::utf16Length(s), 5u);
    EXPECT_EQ(ns::utf16Offset(s, 0), 0u);
    EXPECT_EQ(ns::utf16Offset(s, 3), 2u);
    EXPECT_EQ(ns::utf16Offset(s, 7), 4u);
    // An offset past the end is clamped to the full length, whereas byteOffset below accepts the
    // end, 5, and gives nothing for 6.
    EXPECT_EQ(ns::utf16Offset(s, 100), 5u);
    EXPECT_EQ(ns::byteOffset(s, 2), 3u);
    EXPECT_EQ(ns::byteOffset(s, 3), std::nullopt);  // inside the pair
    EXPECT_EQ(ns::byteOffset(s, 4), 7u);
    EXPECT_EQ(ns::byteOffset(s, 5), 8u);
    EXPECT_EQ(ns::byteOffset(s, 6), std::nullopt);
    EXPECT_EQ(ns::utf16ToUTF8(ns::utf8ToUTF16(s)), s);
    // A lone surrogate has no UTF-8 form and becomes U+FFFD.
    EXPECT_EQ(ns::utf16ToUTF8(std::u16string(1, char16_t(0xD800))), "\uFFFD");
}

TEST(Strings, CaseMappingIsUnicodeAndLocaleIndependent)
{
    EXPECT_EQ(ns::lowercased("HeLLo \u00C9T\u00C9 \u0130"), "hello \u00e9t\u00e9 i\u0307");
    EXPECT_EQ(ns::uppercased("stra\u00dfe"), "STRASSE");
    // Turkish rules would give a dotless i here.
    EXPECT_EQ(ns::lowercased("I"), "i");
}

TEST(Strings, TrimmingUsesThePlatformSets)
{
    EXPECT_EQ(ns::trimmingWhitespace(" \t\u00a0\u3000 name \t"), "name");
    // Newlines are not white space for plain trimming.
    EXPECT_EQ(ns::trimmingWhitespace("\n name \n"), "\n name \n");
    // U+2028, the line separator, counts as a newline.
    EXPECT_EQ(ns::trimmingWhitespaceAndNewlines("\r\n name\u2028 "), "name");
    EXPECT_EQ(ns::trimmingWhitespaceAndNewlines(" \n\t "), "");
    // The no-break space and the newline are separate separators, so an empty piece stands between
    // them.
    EXPECT_EQ(ns::componentsSeparatedByWhitespaceAndNewlines("a b\u00a0\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(ns::hexString({0x00, 0xab, 0x10}), "00ab10");
}
