/*
 * Checks the text forms of bytes, UUIDs, numbers and dates against known values. Malformed input
 * must give an empty result, not a best effort. The date test installs a test clock for its own
 * scope, so the present moves only when the test advances it.
 */
#include "Foundation/DataEncoding.h"
#include "Foundation/DateHelpers.h"
#include "Foundation/Strings.h"

#include "Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

TEST(DataEncoding, Base64DecodesOnlyStrictText)
{
    const std::string text = "hello, world";
    const ns::Data bytes(text.begin(), text.end());
    EXPECT_EQ(ns::base64Encode(bytes), "aGVsbG8sIHdvcmxk");
    EXPECT_EQ(ns::base64Decode("aGVsbG8sIHdvcmxk"), bytes);
    EXPECT_EQ(ns::base64Decode("YQ=="), (ns::Data{'a'}));
    EXPECT_EQ(ns::base64Decode("YWI="), (ns::Data{'a', 'b'}));
    EXPECT_EQ(ns::base64Decode(""), ns::Data{});
    // Covers missing, short and excess padding, text after the padding, white space, and a
    // character outside the alphabet.
    for (const char* bad : {"YQ", "YQ=", "Y===", "YQ==YQ==", "aGVs bG8s", "aGVs\nbG8s", "aGV$"})
        EXPECT_FALSE(ns::base64Decode(bad)) << bad;
    // Lengths 0 to 7 reach each remainder modulo 3, and so each padding form. The bytes have their
    // high bit set, which would expose sign extension.
    for (std::size_t n = 0; n < 8; ++n) {
        ns::Data d;
        for (std::size_t i = 0; i < n; ++i)
            d.push_back(static_cast<std::uint8_t>(0xF0 + i));
        EXPECT_EQ(ns::base64Decode(ns::base64Encode(d)), d);
    }
}

TEST(DataEncoding, UUIDsUseTheUpperCaseCanonicalForm)
{
    const ns::UUIDBytes b = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    EXPECT_EQ(ns::uuidString(b), "12345678-9ABC-DEF0-0123-456789ABCDEF");
    EXPECT_EQ(ns::parseUUID("12345678-9abc-def0-0123-456789abcdef"), b);
    EXPECT_FALSE(ns::parseUUID("12345678-9abc-def0-0123-456789abcde"));
    EXPECT_FALSE(ns::parseUUID("12345678x9abc-def0-0123-456789abcdef"));
    const std::string random = ns::makeUUIDString();
    ASSERT_TRUE(ns::parseUUID(random));
    // Index 14 is the first digit of the third group, which holds the version; random UUIDs are
    // version 4.
    EXPECT_EQ(random[14], '4');
    EXPECT_NE(random, ns::makeUUIDString());
}

TEST(Strings, CLocaleNumberParsingTakesOnlyWholeStrings)
{
    struct Row {
        std::string text;
        std::optional<double> value;
    };
    // The explicit length keeps the NUL inside the string, where a C string parser would stop and
    // accept "4". The literal "\0" "4" is split because "\04" would be a single octal escape.
    const std::vector<Row> rows = {
        {"4", 4.0},       {"0.25", 0.25},    {"1e3", 1000.0},  {"0x10", 16.0},  {"-2.5", -2.5},
        {"", std::nullopt}, {" 4", std::nullopt}, {"4 ", std::nullopt}, {"\t4", std::nullopt},
        {"4x", std::nullopt}, {"1,5", std::nullopt}, {std::string("4\0", 2), std::nullopt},
        {std::string("\0" "4", 2), std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ns::parseCDouble(r.text), r.value) << r.text;
    // NaN never equals itself, so it cannot be a table row.
    EXPECT_TRUE(std::isnan(*ns::parseCDouble("nan")));
    EXPECT_TRUE(std::isinf(*ns::parseCDouble("inf")));
}

TEST(Date, NowFollowsTheTestClock)
{
    // 1767225600 is the first second of 2026 in UTC.
    dispatch::TestClock clock(1000.0, 1767225600.0);
    const ns::Date start = ns::dateNow();
    EXPECT_EQ(start, ns::Date::fromUnix(1767225600.0));
    EXPECT_EQ(ns::gregorianComponents(start).year, 2026);
    clock.advance(60);
    EXPECT_DOUBLE_EQ(ns::dateNow().secondsSinceReferenceDate - start.secondsSinceReferenceDate, 60);
}
