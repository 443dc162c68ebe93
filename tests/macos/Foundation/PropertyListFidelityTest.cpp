// Values that must come back exactly as they went in, XML that must be refused rather than
// misread, and binary lists whose shared references must not blow up in memory.

#include "Foundation/Value.h"

#include "support/HostileFiles.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using ns::Value;
namespace plist = ns::plist;

namespace {

// Takes the length from the string itself, so embedded NUL bytes are kept and no terminator is
// added.
ns::Data bytesOf(const std::string& text) { return ns::Data(text.begin(), text.end()); }

// Puts the body in without escaping it, which lets the tests pass broken markup as well as good.
std::string xmlList(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// What a decoded value holds: 8 per value and key, plus the bytes of its strings, keys and data.
std::size_t decodedBytes(const Value& v)
{
    // A value is counted at each place it appears, even if its encoding was shared. {"a": true}
    // counts 8 for the dictionary, 8 + 1 for the key and 8 for the boolean, 25 in all. The
    // accessors give null for other kinds, so those branches add nothing.
    std::size_t n = 8;
    if (auto* s = v.stringValue())
        n += s->size();
    if (auto* d = v.dataValue())
        n += d->size();
    if (auto* a = v.arrayValue())
        for (auto& item : *a)
            n += decodedBytes(item);
    if (auto* d = v.dictionaryValue())
        for (auto& [key, item] : *d)
            n += 8 + key.size() + decodedBytes(item);
    return n;
}

// Appends the low n bytes of v, highest first: v = 0x0102 with n = 4 gives 00 00 01 02. n may be
// at most 8, as a shift by 64 or more is undefined.
void appendBE(ns::Data& b, std::uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A binary list built by hand from encoded objects (object 0 is the root), with one-byte
// references and four-byte offsets.
ns::Data binaryList(const std::vector<ns::Data>& objects)
{
    // The header takes 8 bytes, so object 0 starts at offset 8.
    ns::Data b = bytesOf("bplist00");
    std::vector<std::uint64_t> offsets;
    for (auto& o : objects) {
        // The offset has to be noted before the object's bytes are appended, as it must point to
        // the marker.
        offsets.push_back(b.size());
        b.insert(b.end(), o.begin(), o.end());
    }
    const std::uint64_t table = b.size();
    for (auto off : offsets)
        appendBE(b, off, 4);
    // The trailer has 32 bytes: six zeros, the offset size 4, the reference size 1, then the
    // object count, the root's index 0 and the start of the offset table, each in eight bytes.
    // One-byte references can name only objects 0 to 255.
    b.insert(b.end(), 6, 0);
    b.push_back(4);
    b.push_back(1);
    appendBE(b, objects.size(), 8);
    appendBE(b, 0, 8);
    appendBE(b, table, 8);
    return b;
}

// A marker with a four-byte count.
ns::Data marker(std::uint8_t type, std::uint32_t count)
{
    // The kind sits in the high four bits, and 0x0F in the low four says that the count follows as
    // an integer object. 0x12 introduces an integer of 2^2 = 4 bytes. An array of 6,000 thus
    // begins AF 12 00 00 17 70.
    ns::Data b{static_cast<std::uint8_t>((type << 4) | 0x0F), 0x12};
    appendBE(b, count, 4);
    return b;
}

// Writes the whole refs list count times, so references(0xA, 6000, {1}) is an array whose 6,000
// items are all object 1, at one byte each.
ns::Data references(std::uint8_t type, std::uint32_t count, const std::vector<std::uint8_t>& refs)
{
    ns::Data b = marker(type, count);
    for (std::uint32_t i = 0; i < count; ++i)
        b.insert(b.end(), refs.begin(), refs.end());
    return b;
}

// Kind 5 is an ASCII string, with one byte per character, so the count in the marker is also the
// number of bytes.
ns::Data asciiString(std::size_t length)
{
    ns::Data b = marker(0x5, static_cast<std::uint32_t>(length));
    b.insert(b.end(), length, 'x');
    return b;
}

} // namespace

TEST(PropertyListFidelity, ValuesOlderWritersLostReadBackUnchanged)
{
    struct Row {
        const char* name;
        Value value;
        bool xml;  // whether XML can hold it
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Dates count seconds from the start of 2001 in UTC, so negative ones lie before it. The XML
    // form has four-digit years, and XML 1.0 cannot hold NUL or most control characters, hence the
    // rows marked false. Carriage returns need care as well: an XML parser turns raw ones into
    // line feeds, so they survive only when written as character references.
    const std::vector<Row> rows{
        {"the distant future", Value(ns::Date{63113904000.0}), true},
        {"the distant past", Value(ns::Date{-63114076800.0}), true},
        {"just past 2069", Value(ns::Date{2147483648.0}), true},
        {"just before 1933", Value(ns::Date{-2147483649.0}), true},
        {"past 2069 with a fraction", Value(ns::Date{3.0e9 + 0.123}), true},
        {"before the reference date with a fraction", Value(ns::Date{-0.000001}), true},
        {"a tiny fraction", Value(ns::Date{1e-300}), true},
        {"a tiny fraction before the reference date", Value(ns::Date{-1e-300}), true},
        {"fractions near whole seconds", Value(Value::Array{Value(ns::Date{-86400.999999}), Value(ns::Date{59.9999999999}),
                                                             Value(ns::Date{-1234567.000001})}),
         true},
        {"the year 9999's last second", Value(ns::Date{252423993599.5}), true},
        {"beyond four-digit years", Value(ns::Date{1e300}), false},
        {"an infinite date", Value(ns::Date{-inf}), false},
        {"a string holding NUL", Value(std::string("before\0after", 12)), false},
        {"a string of NULs", Value(std::string(20, '\0')), false},
        {"a control character", Value("bell \x07"), false},
        {"a key holding NUL", Value(Value::Dictionary{{std::string("k\0", 2), Value(1)}, {"k", Value(2)}}), false},
        {"line breaks of every kind", Value("a\r\nb\rc\nd \t "), true},
        {"white space only", Value("   "), true},
        {"markup-like text", Value("<string>]]></string> &amp;"), true},
        {"large integers", Value(Value::Array{Value(4294967295LL), Value(4294967296LL), Value(-4294967296LL),
                                              Value(static_cast<long long>(std::numeric_limits<std::int64_t>::max())),
                                              Value(static_cast<long long>(std::numeric_limits<std::int64_t>::min()))}),
         true},
        {"reals at the edges", Value(Value::Array{Value(-0.0), Value(inf), Value(-inf), Value(2.2250738585072014e-308),
                                                   Value(0.1 + 0.2)}),
         true},
        {"a long string and data", Value(Value::Array{Value(std::string(70000, 'y')), Value(ns::Data(70000, 0xAB))}), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto binary = plist::write(row.value);
        // The binary form has to exist for each row, including those XML cannot hold.
        ASSERT_TRUE(binary);
        const auto back = plist::read(*binary);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, row.value) << back->description();

        const auto xml = plist::write(row.value, plist::Format::xml);
        // A value beyond XML must make the writer give nothing; a shortened or altered list would
        // be worse than none. Rows marked true must be written and then read back equal.
        EXPECT_EQ(xml.has_value(), row.xml);
        if (xml) {
            const auto fromXML = plist::read(*xml);
            ASSERT_TRUE(fromXML) << std::string(xml->begin(), xml->end());
            EXPECT_EQ(*fromXML, row.value) << fromXML->description();
        }
    }
}

TEST(PropertyListFidelity, XMLThatIsNotAPropertyListIsRefusedNotMisread)
{
    // An absent value means the reader has to refuse the text.
    struct Row {
        const char* name;
        std::string xml;
        std::optional<Value> value;
    };
    const auto min64 = static_cast<long long>(std::numeric_limits<std::int64_t>::min());
    const auto max64 = static_cast<long long>(std::numeric_limits<std::int64_t>::max());
    // Each entity repeats the one before ten times: a is 10 characters, b 100 and c 1,000. The row
    // after it declares an entity it never uses and is refused too, so the declaration alone is
    // enough, whatever it would expand to.
    const std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY a \"aaaaaaaaaa\">\n"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n]>\n"
                               "<plist><string>&c;</string></plist>";
    // Expected dates are seconds from the start of 2001: the leap day of 2000 lies 307 days
    // earlier, one for itself and 306 for March to December. In the data row AAEC decodes to 0, 1,
    // 2 and /w== to 0xFF, with the white space between them skipped.
    const std::vector<Row> rows{
        {"the largest integer", xmlList("<integer>9223372036854775807</integer>"), Value(max64)},
        {"the smallest integer", xmlList("<integer>-9223372036854775808</integer>"), Value(min64)},
        {"hexadecimal, padded", xmlList("<integer> 0x1F </integer>"), Value(31)},
        {"one past the largest", xmlList("<integer>9223372036854775808</integer>"), std::nullopt},
        {"one past the smallest", xmlList("<integer>-9223372036854775809</integer>"), std::nullopt},
        {"beyond 64 bits", xmlList("<integer>18446744073709551616</integer>"), std::nullopt},
        {"an integer with trailing text", xmlList("<integer>12abc</integer>"), std::nullopt},
        {"an empty integer", xmlList("<integer></integer>"), std::nullopt},
        {"a real that is not a number", xmlList("<real>abc</real>"), std::nullopt},
        {"the distant future", xmlList("<date>4001-01-01T00:00:00Z</date>"), Value(ns::Date{63113904000.0})},
        {"a second before the reference date", xmlList("<date>2000-12-31T23:59:59Z</date>"), Value(ns::Date{-1})},
        {"half a second", xmlList("<date>2001-01-01T00:00:00.5Z</date>"), Value(ns::Date{0.5})},
        {"a leap day", xmlList("<date>2000-02-29T00:00:00Z</date>"), Value(ns::Date{-307.0 * 86400})},
        {"no leap day in 2001", xmlList("<date>2001-02-29T00:00:00Z</date>"), std::nullopt},
        {"month 13", xmlList("<date>2001-13-01T00:00:00Z</date>"), std::nullopt},
        {"hour 24", xmlList("<date>2001-01-01T24:00:00Z</date>"), std::nullopt},
        {"no time zone", xmlList("<date>2001-01-01T00:00:00</date>"), std::nullopt},
        {"an empty fraction", xmlList("<date>2001-01-01T00:00:00.Z</date>"), std::nullopt},
        {"not a date", xmlList("<date>yesterday</date>"), std::nullopt},
        {"an empty date", xmlList("<date></date>"), std::nullopt},
        {"data across lines", xmlList("<data>\n\tAAEC\n\t/w==\n</data>"), Value(ns::Data{0, 1, 2, 0xFF})},
        {"data that is not Base64", xmlList("<data>!!!!</data>"), std::nullopt},
        {"character references", xmlList("<string>&lt;&#65;&#x1F600;</string>"), Value("<A\U0001F600")},
        {"a value without the plist element", "<string>bare</string>", Value("bare")},
        {"entity declarations", laughs, std::nullopt},
        {"an entity declared and never used",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY a \"x\">]>\n<plist><string>ok</string></plist>", std::nullopt},
        {"an undeclared entity",
         "<!DOCTYPE plist PUBLIC \"-//x//y//EN\" \"file:///nonexistent.dtd\"><plist><string>&x;</string></plist>",
         std::nullopt},
        {"text among array items", xmlList("<array>text<true/></array>"), std::nullopt},
        {"a key without a value", xmlList("<dict><key>a</key></dict>"), std::nullopt},
        {"a value without a key", xmlList("<dict><string>a</string><true/></dict>"), std::nullopt},
        {"an element inside a string", xmlList("<string>a<true/></string>"), std::nullopt},
        {"an unknown element", xmlList("<set/>"), std::nullopt},
        {"no value", xmlList(""), std::nullopt},
        {"two values", xmlList("<true/><false/>"), std::nullopt},
        {"text inside true", xmlList("<true>x</true>"), std::nullopt},
    };
    for (const auto& row : rows) {
        // Comparing the optionals covers both outcomes: two absent values are equal, while a value
        // where none is expected, or the reverse, fails and is printed.
        const auto value = plist::read(bytesOf(row.xml));
        EXPECT_EQ(value, row.value) << row.name << ": " << (value ? value->description() : "nothing");
    }
}

TEST(PropertyListFidelity, BinaryListsCarryTheStandardLayout)
{
    // {"a": true}: the dictionary, its key, its value, the offset table and the trailer.
    const ns::Data expected = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xD1, 0x01, 0x02, 0x51, 'a', 0x09,
                               0x08, 0x0B, 0x0D, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 3,
                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0E};
    // The objects start at 8, 0x0B and 0x0D. D1 is a dictionary of one pair with references 1 and
    // 2, 51 a one-character string and 09 true. Three one-byte offsets follow, then the trailer
    // with both sizes 1, three objects, root 0 and the table at 0x0E. Comparing bytes catches a
    // layout that only our own reader would accept.
    EXPECT_EQ(plist::write(Value(Value::Dictionary{{"a", Value(true)}})), expected);
}

TEST(PropertyListFidelity, SharedReferencesDecodeWithinASmallMultipleOfTheInput)
{
    struct Row {
        const char* name;
        ns::Data bytes;
    };
    // The string and data rows are arrays that name object 1 in each slot. Their encoded size
    // grows by one byte per slot, while copying the shared object would add its full length each
    // time.
    const std::vector<Row> rows{
        // One 40,000-byte string referred to 6,000 times: 240 MB if every reference copied it.
        {"a 46 KB list sharing one string", binaryList({references(0xA, 6000, {1}), asciiString(40000)})},
        {"a 125 KB list sharing one string", binaryList({references(0xA, 25000, {1}), asciiString(100000)})},
        {"a 125 KB list sharing one data object",
         binaryList({references(0xA, 25000, {1}), [] {
                         ns::Data d = marker(0x4, 100000);
                         d.insert(d.end(), 100000, 7);
                         return d;
                     }()})},
        // One dictionary with a 100,000-byte key, referred to 25,000 times.
        {"a 125 KB list sharing one long key",
         binaryList({references(0xA, 25000, {1}), {0xD1, 2, 3}, asciiString(100000), {0x09}})},
        // One dictionary whose 30,000 entries all name the same long key.
        {"one dictionary naming one long key again and again",
         binaryList({references(0xD, 30000, {}), asciiString(60000), {0x09}})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto value = plist::read(row.bytes);
        // Refusing such a list is as good as reading it; only a value that was actually returned
        // has to meet the bound.
        if (value) {
            // The first row has 46,060 bytes, so its limit is 32 * 46,060 + 2,097,152 = 3,571,072
            // bytes, far below the 240 MB that copies would count.
            EXPECT_LE(decodedBytes(*value), 32 * row.bytes.size() + (2u << 20));
        }
    }
}

// Bytes the heap holds for the program (small blocks and mapped ones, with their bookkeeping).
std::size_t heapInUse()
{
    // mallinfo2 reports in size_t, so large heaps do not wrap as they can in the int fields of
    // mallinfo. Large blocks are mapped separately and counted in hblkhd, so leaving that out
    // would miss the biggest arrays.
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Twenty million one-byte references to one integer: 20 MB of input that would hold over a
// gigabyte of decoded values. It is refused before any room is made for them.
TEST(PropertyListFidelity, MillionsOfReferencesToOneIntegerAreRefusedWithinASmallMultipleOfTheInput)
{
    // The second object, 10 05, is the integer 5 in one byte. The list is well formed, so its
    // sheer number of references is the only ground for refusing it.
    const ns::Data hostile = binaryList({references(0xA, 20'000'000, {1}), {0x10, 0x05}});
    ASSERT_GT(hostile.size(), 20'000'000u);
    // The read runs under limits and returns 0 when the list is refused, so the test needs both a
    // finished run and that exit code.
    const auto run = corvane::test::runBounded([&] { return plist::read(hostile) ? 1 : 0; }, 30, 128);
    EXPECT_TRUE(run.finished) << "peak " << run.peakKilobytes << " KB";
    EXPECT_EQ(run.exitCode, 0);
}

// What the reader counts is what the heap really holds: a list it takes never holds more than
// its budget, however its values share, and the writer always finds a form within it.
TEST(PropertyListFidelity, WhatAListDecodesToInMemoryStaysWithinItsBudget)
{
    struct Row {
        const char* name;
        ns::Data bytes;
    };
    // Four kinds of small item, since each costs far more on the heap than in the file: a
    // dictionary or an array of one needs an allocation for its contents, while its encoding takes
    // a few bytes.
    Value::Array dictionaries, singletons, integers, strings;
    for (int i = 0; i < 200'000; ++i) {
        dictionaries.push_back(Value(Value::Dictionary{{"a", Value(true)}}));
        singletons.push_back(Value(Value::Array{Value(false)}));
        integers.push_back(Value(7));
        strings.push_back(Value("a string of twenty-four"));
    }
    // This input is 24,056 bytes, which allows 16 * 24,056 + 1,048,576 = 1,433,472. At 56 bytes a
    // slot the array needs 1,344,000, so it just fits.
    std::vector<Row> rows{
        {"just under the budget by shared references", binaryList({references(0xA, 24'000, {1}), {0x10, 0x05}})},
    };
    for (const auto* v : {&dictionaries, &singletons, &integers, &strings}) {
        // The items are equal, so the writer could store one and refer to it 200,000 times. That
        // would make the file small and its budget with it, so the form chosen has to be large
        // enough for the reader to accept.
        const auto bytes = plist::write(Value(*v));
        ASSERT_TRUE(bytes);
        rows.push_back({"written by us", *bytes});
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Measured after the input exists and before the read, so the difference is what the
        // decoded value keeps. The value must still be alive at the second measurement.
        const std::size_t before = heapInUse();
        auto value = plist::read(row.bytes);
        const std::size_t held = heapInUse() - before;
        ASSERT_TRUE(value);
        EXPECT_LE(held, 16 * row.bytes.size() + (1u << 20)) << "input " << row.bytes.size();
    }
    // The same shape with more slots crosses the line: 40,000 * 56 = 2,240,000 bytes against 16 *
    // 40,056 + 1,048,576 = 1,689,472.
    const auto over = plist::read(binaryList({references(0xA, 40'000, {1}), {0x10, 0x05}}));
    EXPECT_FALSE(over) << "forty thousand slots of 56 bytes are more than 1 MiB and 16 per input byte";
}

TEST(PropertyListFidelity, ListsThatShareStringsHonestlyStillRead)
{
    // Repeated keys and values, as settings lists have them, and one string repeated so often
    // that sharing it would decode beyond the reader's bound: that list is written unshared.
    Value::Array rows;
    // i % 7 leaves only seven different positions, so the 2,000 dictionaries repeat their keys and
    // nearly all their values.
    for (int i = 0; i < 2000; ++i)
        rows.push_back(Value(Value::Dictionary{{"bundleIdentifier", Value("gg.velk.corvane.same.application")},
                                               {"position", Value(i % 7)}, {"hidden", Value(false)}}));
    // The second value holds 5,000 * 2,000 = 10 MB of text. Stored once, with a byte per
    // reference, it would be a file of about 7 KB, whose budget of 16 times that plus 1 MiB is far
    // too small for the copies.
    const std::vector<Value> values{
        Value(std::move(rows)),
        Value(Value::Array(5000, Value(std::string(2000, 'z')))),
    };
    for (const auto& v : values) {
        const auto bytes = plist::write(v);
        ASSERT_TRUE(bytes);
        const auto back = plist::read(*bytes);
        ASSERT_TRUE(back);
        // Sharing is a matter of encoding only, so the value read must equal the original
        // whichever form the writer picked.
        EXPECT_EQ(*back, v);
    }
}
