// XML property lists from other processes (a distributed notification's user information, a
// file another program wrote): attributes, which libxml2 checks against each other in time
// quadratic in their number, are refused before parsing, and the reader holds no document tree.

#include "Foundation/Value.h"

#include <libxml/parser.h>
#include <libxml/xmlmemory.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

using ns::Value;
namespace plist = ns::plist;

namespace {

ns::Data bytesOf(const std::string& text) { return ns::Data(text.begin(), text.end()); }

std::string xmlList(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

std::string manyAttributes(std::size_t count)
{
    std::string s;
    for (std::size_t i = 0; i < count; ++i)
        s += " a" + std::to_string(i) + "=\"\"";
    return s;
}

TEST(XMLPropertyListHostile, AttributesAreRefusedSaveThePlistVersion)
{
    struct Row {
        const char* name;
        std::string xml;
        std::optional<Value> value;
    };
    const std::vector<Row> rows{
        {"a string with many attributes", xmlList("<string" + manyAttributes(2000) + ">x</string>"), std::nullopt},
        {"one attribute on a string", xmlList("<string a=\"1\">x</string>"), std::nullopt},
        {"one attribute on an empty element", xmlList("<true a='1'/>"), std::nullopt},
        {"an attribute on a key", xmlList("<dict><key a=\"1\">k</key><true/></dict>"), std::nullopt},
        {"an attribute on the root value", "<array a=\"1\"/>", std::nullopt},
        {"a second attribute on plist", "<plist version=\"1.0\" a=\"b\"><true/></plist>", std::nullopt},
        {"the version twice", "<plist version=\"1.0\" version=\"1.0\"><true/></plist>", std::nullopt},
        {"a namespace", "<plist xmlns=\"http://example.com/\"><true/></plist>", std::nullopt},
        {"many attributes on plist", "<plist" + manyAttributes(2000) + "><true/></plist>", std::nullopt},
        // Defaults declared for an element are attributes the text never spells.
        {"attribute defaults declared in the document type",
         "<!DOCTYPE plist [<!ATTLIST string a CDATA \"1\" b CDATA \"2\">]><plist><string>x</string></plist>",
         std::nullopt},
        // Well-formed, but a parser reading the literal differently would find markup in it.
        {"markup inside the document type", "<!DOCTYPE plist SYSTEM \"a<b\"><plist><string>x</string></plist>",
         std::nullopt},
        // Read as UTF-8 whatever it declares: in UTF-7 this spells <plist><string>x</string></plist>.
        {"markup in a declared encoding",
         "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-plist+AD4APA-string+AD4-x+ADw-/string+AD4APA-/plist+AD4-",
         std::nullopt},
        {"the version in single quotes", "<plist version='1.0'><string>x</string></plist>", Value("x")},
        {"the version spaced out", "<plist  version = \"1.0\" ><string>x</string></plist>", Value("x")},
        {"no version", "<plist><string>x</string></plist>", Value("x")},
        {"the declaration in full, the document type and a byte-order mark",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!DOCTYPE plist PUBLIC "
         "\"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\"><string>x</string></plist>",
         Value("x")},
        {"attributes inside comments, processing instructions and CDATA",
         "<?xml-stylesheet href=\"a\" type=\"b\"?><plist version=\"1.0\"><array><!-- <string a=\"1\"> -->"
         "<string><![CDATA[<a b=\"c\">]]></string></array></plist>",
         Value(Value::Array{Value("<a b=\"c\">")})},
        {"an equals sign in text", xmlList("<dict><key>a=b</key><data>AA==</data></dict>"),
         Value(Value::Dictionary{{"a=b", Value(ns::Data{0})}})},
    };
    for (const auto& row : rows) {
        const auto value = plist::read(bytesOf(row.xml));
        EXPECT_EQ(value, row.value) << row.name << ": " << (value ? value->description() : "nothing");
    }
}

// The values are built as the parse goes, so the depth is counted there: keys and the plist
// element take no level, and the deepest list the writer would make (513 levels, the root
// at 0) still reads.
TEST(XMLPropertyListHostile, ValuesNestedPastTheDeepestLevelAreRefused)
{
    struct Row {
        std::string open, between, close;
        std::size_t deepestRead;  // levels of open; what lies between is one deeper
    };
    const std::vector<Row> rows{
        {"<array>", "", "</array>", 513},
        {"<dict><key>k</key>", "<true/>", "</dict>", 512},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.open);
        const auto nested = [&](std::size_t depth) {
            std::string body;
            for (std::size_t i = 0; i < depth; ++i)
                body += row.open;
            body += row.between;
            for (std::size_t i = 0; i < depth; ++i)
                body += row.close;
            return bytesOf(xmlList(body));
        };
        EXPECT_TRUE(plist::read(nested(row.deepestRead)));
        EXPECT_FALSE(plist::read(nested(row.deepestRead + 1)));
    }
}

// What libxml2 allocates, counted through its allocator hooks: the peak of the bytes it holds.
struct LibxmlAllocations {
    static inline std::size_t held = 0, peak = 0;
    static void* allocate(std::size_t n) { return counted(::malloc(n)); }
    static void* reallocate(void* p, std::size_t n)
    {
        held -= p ? ::malloc_usable_size(p) : 0;
        return counted(::realloc(p, n));
    }
    static void release(void* p)
    {
        held -= p ? ::malloc_usable_size(p) : 0;
        ::free(p);
    }
    static char* duplicate(const char* s)
    {
        const std::size_t n = std::char_traits<char>::length(s) + 1;
        auto* out = static_cast<char*>(allocate(n));
        if (out)
            std::char_traits<char>::copy(out, s, n);
        return out;
    }
    static void* counted(void* p)
    {
        held += p ? ::malloc_usable_size(p) : 0;
        peak = std::max(peak, held);
        return p;
    }
};

// Blocks allocated before the hooks went in are freed through them, so `held` can dip below
// where it started: the peak is measured from the lowest point, which only overstates it.
std::size_t libxmlPeakWhile(const std::function<void()>& work)
{
    xmlFreeFunc oldFree;
    xmlMallocFunc oldMalloc;
    xmlReallocFunc oldRealloc;
    xmlStrdupFunc oldStrdup;
    xmlMemGet(&oldFree, &oldMalloc, &oldRealloc, &oldStrdup);
    LibxmlAllocations::held = LibxmlAllocations::peak = std::size_t{1} << 40;
    xmlMemSetup(LibxmlAllocations::release, LibxmlAllocations::allocate, LibxmlAllocations::reallocate,
                LibxmlAllocations::duplicate);
    work();
    xmlMemSetup(oldFree, oldMalloc, oldRealloc, oldStrdup);
    return LibxmlAllocations::peak - (std::size_t{1} << 40);
}

// A list of a hundred and fifty thousand empty elements: libxml2's tree of them would take
// over a hundred bytes each, the values built as they come take one slot each.
TEST(XMLPropertyListHostile, AListOfManyEmptyElementsReadsWithoutADocumentTree)
{
    constexpr std::size_t count = 150'000;
    std::string body = "<array>";
    for (std::size_t i = 0; i < count; ++i)
        body += i % 2 ? "<true/>" : "<array/>";
    const ns::Data bytes = bytesOf(xmlList(body + "</array>"));

    std::optional<Value> value;
    const std::size_t peak = libxmlPeakWhile([&] { value = plist::read(bytes); });
    ASSERT_TRUE(value);
    const auto* items = value->arrayValue();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), count);
    EXPECT_EQ((*items)[0], Value(Value::Array{}));
    EXPECT_EQ((*items)[count - 1], Value(true));
    EXPECT_LE(peak, 4 * bytes.size()) << "libxml2 held " << peak << " bytes reading " << bytes.size();

    // The same number of elements a list cannot hold is refused at the first.
    std::string unknown = "<array>";
    for (std::size_t i = 0; i < count; ++i)
        unknown += "<a/>";
    const ns::Data unknownBytes = bytesOf(xmlList(unknown + "</array>"));
    const std::size_t unknownPeak = libxmlPeakWhile([&] { value = plist::read(unknownBytes); });
    EXPECT_FALSE(value);
    EXPECT_LE(unknownPeak, 4 * unknownBytes.size());
}

} // namespace
