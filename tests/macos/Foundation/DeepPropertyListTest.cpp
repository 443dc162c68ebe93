/*
 * Feeds the property list reader XML of varying nesting depth and checks which documents it
 * accepts. nestedXML builds the text from repeated tags, bytesOf turns it into data, and the table
 * pairs each document with whether it must read. A last shallow list checks the value that comes
 * out, not just that there is one.
 */
#include "Foundation/Value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ns::Value;

namespace {

ns::Data bytesOf(const std::string& text) { return ns::Data(text.begin(), text.end()); }

// Puts `between` at the innermost level: depth 2 gives open, open, between, close, close. An empty
// `close` leaves the nesting unterminated.
std::string nestedXML(std::size_t depth, const std::string& open, const std::string& close,
                      const std::string& between = "")
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    for (std::size_t i = 0; i < depth; ++i)
        s += open;
    s += between;
    for (std::size_t i = 0; i < depth; ++i)
        s += close;
    return s + "</plist>\n";
}

// Nesting deep enough to exhaust the stack while the XML tree is freed must be a failure
// result, and nesting a real list uses still reads.
TEST(DeepPropertyLists, XMLNestedBeyondTheLimitIsAFailureNotACrash)
{
    struct Row {
        const char* name;
        std::string xml;
        bool reads;
    };
    std::string comment = "<!--", cdata;
    // 3000 tags is six times the depth the table requires to read, here placed where they are only
    // text.
    for (int i = 0; i < 3000; ++i) {
        comment += "<array>";
        cdata += "<array>";
    }
    comment += "-->";
    // The dictionary row that must read passes <true/>, since the innermost key would otherwise
    // have no value.
    const std::vector<Row> rows{
        {"a million nested arrays", nestedXML(1000000, "<array>", "</array>"), false},
        {"a million nested dictionaries", nestedXML(1000000, "<dict><key>k</key>", "</dict>"), false},
        {"unclosed nesting", nestedXML(1000000, "<array>", ""), false},
        {"arrays five hundred deep", nestedXML(500, "<array>", "</array>"), true},
        {"dictionaries five hundred deep", nestedXML(500, "<dict><key>k</key>", "</dict>", "<true/>"), true},
        // Markup that holds no elements does not count towards the depth.
        {"tags inside comments, CDATA and attributes",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist>\n<plist version=\"1.0\"><array>" + comment +
             "<string><![CDATA[" + cdata + "]]></string><string>x</string></array></plist>",
         true},
    };
    for (const auto& row : rows) {
        const auto value = ns::plist::read(bytesOf(row.xml));
        EXPECT_EQ(value.has_value(), row.reads) << row.name;
    }

    // Three levels around a 7 must come back as exactly three arrays.
    const auto shallow = ns::plist::read(bytesOf(nestedXML(3, "<array>", "</array>", "<integer>7</integer>")));
    ASSERT_TRUE(shallow);
    EXPECT_EQ(*shallow, Value(Value::Array{Value(Value::Array{Value(Value::Array{Value(7)})})}));
}

} // namespace
