/*
 * Turns Value trees into binary and XML property lists, reads them back and compares, then hands
 * the reader cut, corrupted, cyclic and exploding input and expects a failed result instead of a
 * crash. Bytes go through plist::write and plist::read, files through writeFile and readFile.
 * Tests that touch the disk make their own TempDir, so none depends on another having run. The
 * round-trip test runs once per format; the others choose a format themselves or take the default.
 * The last test leaves serialization aside and checks the Value accessors.
 */
#include "Foundation/Value.h"

#include "support/HostileFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <random>

using ns::Value;
namespace plist = ns::plist;

namespace {

struct Case {
    // Shown through SCOPED_TRACE, so a failure inside the loop tells which row it belongs to.
    const char* name;
    Value value;
};

std::vector<Case> cases()
{
    // Puts containers inside containers, empty ones among them, and a key outside ASCII, so
    // nesting and key encoding are tested together.
    Value::Dictionary nested{
        {"flags", Value(Value::Array{Value(true), Value(false)})},
        {"inner", Value(Value::Dictionary{{"deeper", Value(Value::Array{Value(Value::Dictionary{{"x", Value(1)}})})}})},
        {"empty array", Value(Value::Array{})},
        {"empty dict", Value(Value::Dictionary{})},
        {"\u00e9t\u00e9 \U0001F469\u200D\U0001F467", Value("key with unicode")},
    };
    // Integers sit where a wider encoding is needed: 255 still fits one byte, 65536 is one past 16
    // bits, 4294967296 is one past 32. Among the reals, 5e-324 is the smallest positive double and
    // 1.7976931348623157e308 the largest finite one; 0.40625 is 13/32 and survives as a float,
    // while 0.1 does not. A whole real such as 1.0 must not come back as an integer.
    return {
        {"true", Value(true)},
        {"false", Value(false)},
        {"zero", Value(0)},
        {"one", Value(1)},
        {"minus one", Value(-1)},
        {"byte edge", Value(255)},
        {"int16 edge", Value(65536)},
        {"negative 32-bit", Value(-2147483648LL)},
        {"above 32 bits", Value(4294967296LL)},
        {"int64 max", Value(static_cast<long long>(std::numeric_limits<std::int64_t>::max()))},
        {"int64 min", Value(static_cast<long long>(std::numeric_limits<std::int64_t>::min()))},
        {"real", Value(0.1)},
        {"real whole", Value(1.0)},
        {"real negative", Value(-123456.789)},
        {"real tiny", Value(5e-324)},
        {"real huge", Value(1.7976931348623157e308)},
        {"real float-exact", Value(0.40625)},
        {"string empty", Value("")},
        {"string ascii", Value("plain <text> & \"quotes\"")},
        {"string unicode", Value("\u65e5\u672c\u8a9e \u00e9\u00e8 \U0001F600 \U0001F469\u200D\U0001F469\u200D\U0001F467")},
        {"data empty", Value(ns::Data{})},
        {"data bytes", Value(ns::Data{0x00, 0xff, 0x10, 0x80, 0x7f})},
        {"date reference", Value(ns::Date{0})},
        {"date recent", Value(ns::Date{789012345})},
        {"date before reference", Value(ns::Date{-86400 * 365})},
        {"array mixed", Value(Value::Array{Value(1), Value(1.0), Value(true), Value("1"), Value(ns::Date{60})})},
        {"array empty", Value(Value::Array{})},
        {"dict empty", Value(Value::Dictionary{})},
        {"dict nested", Value(nested)},
    };
}

// Carries no state; the parameter is the format used for both the bytes and the file.
class PropertyListRoundTrip : public ::testing::TestWithParam<plist::Format> {};

} // namespace

TEST_P(PropertyListRoundTrip, EveryKindSurvivesBytesAndFilesExactly)
{
    // One folder serves all rows under the same file name, so from the second row on writeFile has
    // to replace an existing file, and stale content would fail the comparison.
    corvane::test::TempDir dir;
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        auto bytes = plist::write(c.value, GetParam());
        ASSERT_TRUE(bytes);
        auto back = plist::read(*bytes);
        ASSERT_TRUE(back);
        // Checked apart from equality, so a real 1.0 read back as the integer 1 fails here
        // whatever operator== makes of the pair.
        EXPECT_EQ(back->kind(), c.value.kind());
        EXPECT_EQ(*back, c.value) << back->description() << " vs " << c.value.description();
        // Writing what was read gives the same bytes again.
        EXPECT_EQ(plist::write(*back, GetParam()), bytes);

        const std::string path = dir.file("case.plist");
        ASSERT_TRUE(plist::writeFile(c.value, path, GetParam()));
        auto fromFile = plist::readFile(path);
        ASSERT_TRUE(fromFile);
        EXPECT_EQ(*fromFile, c.value);
    }
}

// The lambda supplies the last part of the test name, which must be unique within the suite and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Formats, PropertyListRoundTrip, ::testing::Values(plist::Format::binary, plist::Format::xml),
                         [](const auto& info) { return info.param == plist::Format::binary ? "Binary" : "XML"; });

TEST(PropertyList, BooleansIntegersAndRealsStayDistinctKinds)
{
    // All three are numerically one, so only the stored kind can tell them apart.
    const Value v(Value::Array{Value(true), Value(1), Value(1.0)});
    for (auto format : {plist::Format::binary, plist::Format::xml}) {
        auto back = plist::read(*plist::write(v, format));
        ASSERT_TRUE(back);
        // Refers into the value held by back, which must outlive it.
        auto& items = *back->arrayValue();
        EXPECT_TRUE(items[0].isBool());
        EXPECT_TRUE(items[1].isInteger());
        EXPECT_TRUE(items[2].isReal());
        // A bool does answer as a number, but the integer 1 below must not answer as a bool: the
        // conversion goes one way.
        EXPECT_EQ(items[0].numberAsDouble(), 1.0);
        EXPECT_EQ(items[1].integerValue(), 1);
        EXPECT_FALSE(items[1].boolValue());
    }
}

TEST(PropertyList, BinaryDatesKeepFractionsOnBothSidesOfTheReferenceDate)
{
    // The fractions are sums of powers of two, so exact comparison is fair. Negative times matter
    // because cutting off the fraction moves them up and flooring moves them down: -4.5 would turn
    // into -4 or -5.
    for (double t : {0.5, -0.75, -4.5, 789012345.25, -1e6 - 0.125}) {
        // Names no format, so this test rests on the default of plist::write.
        auto back = plist::read(*plist::write(Value(ns::Date{t})));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->dateValue(), ns::Date{t}) << t;
    }
}

TEST(PropertyList, ValuesWithoutAPropertyListFormFailToWrite)
{
    // Null is refused both as the root and inside an array, so one bad element fails the whole
    // write.
    EXPECT_FALSE(plist::write(Value()));
    EXPECT_FALSE(plist::write(Value(Value::Array{Value(1), Value()})));
    // The bytes 0xFF and 0xFE cannot occur in UTF-8, and 0xC3 must be followed by a continuation
    // byte, which "(" is not. Broken text fails as a string and as a key rather than being written
    // with replacements.
    EXPECT_FALSE(plist::write(Value("\xff\xfe broken")));
    EXPECT_FALSE(plist::write(Value(Value::Dictionary{{"\xc3(", Value(1)}})));
    // Deeper than a reader takes.
    Value deep(Value::Array{});
    // Each pass wraps the list once more, giving 601 nested arrays with the innermost one counted.
    for (int i = 0; i < 600; ++i)
        deep = Value(Value::Array{deep});
    EXPECT_FALSE(plist::write(deep));
    EXPECT_FALSE(plist::write(deep, plist::Format::xml));
    corvane::test::TempDir dir;
    EXPECT_FALSE(plist::writeFile(Value(), dir.file("null.plist")));
    // A failed write must not leave even an empty file at the target path.
    EXPECT_FALSE(std::filesystem::exists(dir.file("null.plist")));
}

TEST(PropertyList, EveryTruncationOfAValidFileIsAFailureNotACrash)
{
    // Mixes text outside ASCII, a real, a date and a blob, so the cuts fall inside differently
    // encoded objects. The parentheses in Data(40, 7) make 40 bytes of value 7; braces would make
    // two bytes.
    const Value v(Value::Dictionary{{"name", Value("\u00e9t\u00e9")}, {"list", Value(Value::Array{Value(1), Value(2.5)})},
                                    {"when", Value(ns::Date{100})}, {"blob", Value(ns::Data(40, 7))}});
    for (auto format : {plist::Format::binary, plist::Format::xml}) {
        const ns::Data bytes = *plist::write(v, format);
        // Starts with empty input and stops one byte short of the whole file, which would be
        // valid.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            // The prefix is copied into its own buffer, so reading beyond it leaves the allocation
            // instead of quietly finding the rest of the valid list.
            ns::Data cut(bytes.begin(), bytes.begin() + n);
            auto r = plist::read(cut);
            // An XML prefix may still be well-formed up to the root's end; a binary one never is.
            if (format == plist::Format::binary) {
                EXPECT_FALSE(r) << n;
            } else if (r) {
                // An accepted prefix may have lost nothing but what follows the root, so it has to
                // give the full value, not a partial one.
                EXPECT_EQ(*r, v) << n;
            }
        }
    }
}

TEST(PropertyList, GarbageAndCorruptedBinaryAreFailures)
{
    // Begins with no bytes at all, then a header with nothing after it, then blocks of one
    // repeated byte.
    std::vector<ns::Data> inputs = {
        {},
        ns::Data{'b', 'p', 'l', 'i', 's', 't', '0', '0'},
        ns::Data(100, 0),
        ns::Data(100, 0xff),
    };
    const std::string text = "not a property list";
    inputs.emplace_back(text.begin(), text.end());
    // The dict is left unclosed and its key has no value.
    const std::string xml = "<?xml version=\"1.0\"?><plist><dict><key>a</key></plist>";
    inputs.emplace_back(xml.begin(), xml.end());
    for (auto& in : inputs)
        EXPECT_FALSE(plist::read(in));

    // Overwrite bytes of valid lists at every position: whatever comes out, nothing crashes
    // (the sanitizer build watches the reads).
    const Value v(Value::Dictionary{{"a", Value(Value::Array{Value("x\u00e9"), Value(-3), Value(2.5), Value(ns::Data{1, 2}),
                                                            Value(ns::Date{1}), Value(true)})}});
    // The fixed seed makes each run try the same bytes, so a crash can be reproduced.
    std::mt19937 rng(42);
    for (auto format : {plist::Format::binary, plist::Format::xml}) {
        const ns::Data good = *plist::write(v, format);
        for (std::size_t i = 0; i < good.size(); ++i) {
            for (int k = 0; k < 8; ++k) {
                // Starting from the good bytes each time keeps the damage to one position. Only
                // the absence of a crash is tested, because a changed byte can still form a valid
                // list, or even equal the old one.
                ns::Data bad = good;
                bad[i] = static_cast<std::uint8_t>(rng());
                (void)plist::read(bad);
            }
        }
    }

    // A binary list whose array refers to itself.
    ns::Data cyclic = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xA1, 0x00, 0x08};
    const ns::Data trailer = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10};
    // The trailer has to come last, since a binary list is read starting from its end.
    cyclic.insert(cyclic.end(), trailer.begin(), trailer.end());
    // Simply following the reference would recurse until the stack ran out.
    EXPECT_FALSE(plist::read(cyclic));
}

TEST(PropertyList, SharedReferencesCannotExpandWithoutBound)
{
    // 60 arrays, each holding the next one twice: 2^60 leaves if expanded naively.
    constexpr int levels = 60;
    ns::Data b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint8_t> offsets;
    // Object i takes three bytes at offset 8 + 3i, so the arrays start at 8, 11 and so on up to
    // 185. Its offset has to be noted before its bytes are appended.
    for (int i = 0; i < levels; ++i) {
        offsets.push_back(static_cast<std::uint8_t>(b.size()));
        b.insert(b.end(), {0xA2, static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 1)});
    }
    // The shared leaf is object 60, at offset 188; the last array refers to it twice.
    offsets.push_back(static_cast<std::uint8_t>(b.size()));
    b.push_back(0x09);
    // Taken after the leaf and before the table is appended: 8 + 180 + 1 = 189.
    const auto tableOffset = static_cast<std::uint8_t>(b.size());
    // Offsets are stored in single bytes, so a larger list would be truncated by the casts and
    // test something else. Here the sum is 189 + 61 = 250.
    ASSERT_LT(b.size() + offsets.size(), 256u);
    b.insert(b.end(), offsets.begin(), offsets.end());
    // The object count is levels + 1, because the leaf counts too.
    const ns::Data trailer = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(levels + 1),
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, tableOffset};
    b.insert(b.end(), trailer.begin(), trailer.end());
    // No object contains itself, so a check for cycles alone would let this through; the growth
    // itself has to be limited.
    EXPECT_FALSE(plist::read(b));
}

TEST(PropertyList, MissingTruncatedAndGarbageFilesAreFailures)
{
    corvane::test::TempDir dir;
    EXPECT_FALSE(plist::readFile(dir.file("absent.plist")));
    EXPECT_FALSE(plist::readFile(dir.path()));  // a folder

    const Value v(Value::Dictionary{{"k", Value("v")}});
    const ns::Data bytes = *plist::write(v);
    {
        // The inner block closes the stream, so the bytes are on disk before readFile opens the
        // path.
        std::ofstream out(dir.file("cut.plist"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size() - 5));
    }
    EXPECT_FALSE(plist::readFile(dir.file("cut.plist")));
    {
        std::ofstream out(dir.file("garbage.plist"), std::ios::binary);
        out << "\x01\x02garbage\xff";
    }
    EXPECT_FALSE(plist::readFile(dir.file("garbage.plist")));
}

// A defaults or property-list file replaced by a FIFO, a folder, a link to /dev/zero or a huge
// sparse file is unreadable at once; an empty one is malformed. None may block the reader.
TEST(PropertyList, AFileThatIsNoRegularFileOfSensibleSizeIsUnreadableWithoutBlocking)
{
    corvane::test::TempDir dir;
    for (const auto& hostile : corvane::test::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        const std::string path = dir.file(std::string(hostile.name) + ".plist");
        ASSERT_TRUE(hostile.make(path));
        // An empty file can be opened and read but holds no list, hence the different reason.
        const auto expected = std::string(hostile.name) == "empty file" ? plist::ReadFailure::malformed
                                                                        : plist::ReadFailure::unreadable;
        // The verdict leaves the lambda as its return value and is compared as the exit code,
        // while finished separates a hang from a wrong answer.
        const auto run = corvane::test::runBounded([&] {
            // Starts as a reason no row expects, so a readFile that failed without setting it
            // would not pass.
            plist::ReadFailure failure = plist::ReadFailure::noSuchFile;
            return !plist::readFile(path, failure) && failure == expected ? 0 : 1;
        });
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
    }
}

TEST(PropertyList, WriteFileReplacesAtomicallyAndLeavesNoTemporaryFiles)
{
    corvane::test::TempDir dir;
    const std::string path = dir.file("prefs.plist");
    ASSERT_TRUE(plist::writeFile(Value(1), path));
    // Changes both value and format, so leftovers of the first write would show in the read.
    ASSERT_TRUE(plist::writeFile(Value("second"), path, plist::Format::xml));
    EXPECT_EQ(plist::readFile(path), Value("second"));
    // Counts whatever lies in the folder, so a temporary file left beside the target makes it two.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
    // Missing parent folders are not created; the write fails instead.
    EXPECT_FALSE(plist::writeFile(Value(1), dir.file("no/such/folder/x.plist")));
}

TEST(Value, AccessorsAnswerOnlyForTheirOwnKind)
{
    const Value b(true), i(7), r(2.5), s("s");
    EXPECT_EQ(b.boolValue(), true);
    EXPECT_FALSE(b.integerValue());
    EXPECT_EQ(i.integerValue(), 7);
    EXPECT_FALSE(i.realValue());
    EXPECT_EQ(r.numberAsDouble(), 2.5);
    // A char pointer converts implicitly to bool, and a Value built that way would answer 1.0
    // here.
    EXPECT_FALSE(s.numberAsDouble());
    EXPECT_EQ(b.numberAsDouble(), 1.0);
    const Value d(Value::Dictionary{{"a", Value(1)}});
    EXPECT_EQ(d["a"], Value(1));
    // Looking up an absent key, or a key on something other than a dictionary, gives null, so
    // lookups can be chained without checks.
    EXPECT_TRUE(d["b"].isNull());
    EXPECT_TRUE(s["a"].isNull());
    // The real keeps its decimal point, which tells it from the integer 1 in failure messages.
    EXPECT_EQ(Value(Value::Array{Value(true), Value(1.0)}).description(), "(true, 1.0)");
}
