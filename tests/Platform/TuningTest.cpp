/*
 * Checks numbers that can be tuned through stored defaults under a "corvane." key, with a built-in
 * value for when the stored one can't be used. Tuning::value reads the store at every call, while
 * a Kept tunable holds its first reading until forgetKeptForTesting. Tests must therefore store a
 * value first, then forget, then read. The text rule for numbers is also tested by itself.
 */
#include "Platform/Tuning.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "Foundation/Strings.h"
#include "Foundation/UserDefaults.h"
#include "support/TempHome.h"

using namespace corvane;

TEST(Tuning, StoredValuesAreUsedOnlyWhenUsable)
{
    test::TempHome home;
    auto defaults = ns::UserDefaults::standard();
    using namespace std::string_literals;
    struct Row {
        const char* name;
        std::optional<ns::Value> stored;
        double expected;
    };
    // The built-in value is 3 and the bounds 1 to 5, both included. A value outside is not pulled
    // to the nearest bound: 5.0001 gives 3, not 5. Text must be a number from its first character
    // to its last, so "0x1p1" gives 1 * 2 = 2 but " 4" is refused. Booleans count as 1 and 0, and
    // 0 is below the lower bound.
    const std::vector<Row> rows = {
        {"nothing", std::nullopt, 3},
        {"upperBoundIncluded", ns::Value(5), 5},
        {"lowerBoundIncluded", ns::Value(1.0), 1},
        {"justAbove", ns::Value(5.0001), 3},
        {"numericString", ns::Value("4"s), 4},
        {"leadingSpace", ns::Value(" 4"s), 3},
        {"trailingSpace", ns::Value("4 "s), 3},
        {"leadingTab", ns::Value("\t4"s), 3},
        {"leadingNewline", ns::Value("\n4"s), 3},
        {"trailingLetters", ns::Value("4px"s), 3},
        {"empty", ns::Value(""s), 3},
        {"exponent", ns::Value("0.2e1"s), 2},
        {"hex", ns::Value("0x1p1"s), 2},
        {"hexInteger", ns::Value("0x4"s), 4},
        {"nan", ns::Value("nan"s), 3},
        {"inf", ns::Value("inf"s), 3},
        {"realNaN", ns::Value(std::nan("")), 3},
        {"booleanTrue", ns::Value(true), 1},
        {"booleanFalseOutOfBounds", ns::Value(false), 3},
        {"date", ns::Value(ns::Date{100}), 3},
        {"data", ns::Value(ns::Data{1, 2}), 3},
        {"array", ns::Value(ns::Value::Array{ns::Value(4)}), 3},
        {"dictionary", ns::Value(ns::Value::Dictionary{{"a", ns::Value(4)}}), 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A row with nothing stored removes the key, so no earlier value can answer for it.
        if (r.stored)
            ASSERT_TRUE(defaults->set("corvane.x", *r.stored));
        else
            defaults->removeObject("corvane.x");
        EXPECT_EQ(Tuning::value("x", 3, {1, 5}), r.expected);
    }
    // The built-in value is returned unchecked, even outside its own bounds.
    defaults->removeObject("corvane.x");
    EXPECT_EQ(Tuning::value("x", 9, {1, 5}), 9);
    // Read on every call: a change is seen by the next read.
    defaults->set("corvane.x", 2);
    EXPECT_EQ(Tuning::value("x", 3, {1, 5}), 2);
}

TEST(Tuning, NumericStringsMustBeReadToTheirRealEnd)
{
    // Strings with NULs have no property-list form, so the string rule is asked directly.
    EXPECT_FALSE(ns::parseCDouble(std::string_view("4\0" "5", 3)));
    // The length is passed because a view made from the literal alone would end at the NUL. The
    // literal is split so that \0 and 4 are not read as one octal escape.
    EXPECT_FALSE(ns::parseCDouble(std::string_view("\0" "4", 2)));
    // C's own number parsing skips leading white space, so these would be accepted unless refused
    // separately.
    for (const char* spaced : {"\v4", "\f4", "\r4"})
        EXPECT_FALSE(ns::parseCDouble(spaced));
    EXPECT_EQ(ns::parseCDouble("-1e3"), -1000);
    EXPECT_EQ(ns::parseCDouble("0x10"), 16);
}

TEST(Tuning, AKeptTunableKeepsItsFirstReadingUntilTestsForgetIt)
{
    test::TempHome home;
    auto defaults = ns::UserDefaults::standard();
    // Static, so a reading would last into a repeated run of this test; the forget below clears
    // it.
    static const Tuning::Kept kept("keptForTest", 3, {1, 5});
    static const Tuning::Kept other("otherKeptForTest", 2, {1, 5});
    Tuning::forgetKeptForTesting();
    defaults->set("corvane.keptForTest", 4);
    EXPECT_EQ(kept.get(), 4);
    defaults->set("corvane.keptForTest", 5);
    defaults->set("corvane.otherKeptForTest", 9); // out of bounds
    EXPECT_EQ(kept.get(), 4) << "a running process keeps what it read";
    // First read here, when 9 is stored; that is outside 1 to 5, so the built-in 2 is used and
    // kept.
    EXPECT_EQ(other.get(), 2);

    // Forgetting reaches every kept tunable; each reads its default again on next use.
    defaults->set("corvane.otherKeptForTest", 1);
    Tuning::forgetKeptForTesting();
    EXPECT_EQ(kept.get(), 5);
    EXPECT_EQ(other.get(), 1);
    defaults->removeObject("corvane.keptForTest");
    // Without this the kept 5 would still be returned, although its key is gone.
    Tuning::forgetKeptForTesting();
    EXPECT_EQ(kept.get(), 3);

    // Read from many threads at once, every reader sees the stored number.
    defaults->set("corvane.keptForTest", 2);
    // Forgotten before the threads start, so they compete for the first reading. The built-in
    // value is 3, so a 2 can only come from the store.
    Tuning::forgetKeptForTesting();
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int i = 0; i < 8; ++i)
        readers.emplace_back([&] {
            for (int n = 0; n < 1000; ++n)
                if (kept.get() != 2)
                    ++wrong;
        });
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
    // Leaves no reading from this test's store behind for later ones.
    Tuning::forgetKeptForTesting();
}
