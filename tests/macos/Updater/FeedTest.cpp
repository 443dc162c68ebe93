/*
 * Feeds the update feed parser with documents put together from strings and checks the items and
 * the error text it returns. Small helpers supply the RSS shell, a complete item and long
 * attribute lists, so a case spells out only what is special about it. A refused document is
 * recognised by words in its error, while an unusable item is dropped from the result without
 * spoiling its neighbours. Version comparison is tested on its own, and choosing an update is
 * tested on parsed items, since it depends on both.
 */
#include <gtest/gtest.h>

#include "Updater/Feed.h"

namespace {

// The prolog goes between the XML declaration and the root element, the only place where a
// document type may stand. The cv prefix is bound to the parser's own namespace constant, so the
// tests follow it if it changes.
std::string feed(const std::string& items, const std::string& prolog = "")
{
    return "<?xml version=\"1.0\"?>" + prolog + "<rss version=\"2.0\" xmlns:cv=\"" + std::string(upd::Feed::namespaceURI) +
           "\"><channel>" + items + "</channel></rss>";
}

// 64 hex digits, the length of a SHA-256 digest written out; a shorter one makes the parser drop
// the item.
const std::string hash(64, 'a');

// A downloadable item; `more` is put in ahead of the enclosure, so a case can add elements without
// repeating the rest.
std::string item(const std::string& build, const std::string& more = "")
{
    return "<item><cv:version>" + build + "</cv:version>" + more + "<enclosure url=\"https://example.com/u.tgz\" length=\"10\" cv:sha256=\"" +
           hash + "\" cv:edSignature=\"c2ln\"/></item>";
}

TEST(UpdateFeed, ReadsEveryFieldOfAnItem)
{
    // Some values are written differently from what is expected back: the URL has blanks around it
    // that are trimmed, the hash is in capitals and comes back in small letters, and the date is
    // at +0100, so 10:00 becomes 09:00 UTC. The CDATA section keeps the <b> tags as plain text in
    // the description.
    const auto parsed = upd::Feed::parse(feed(
        "<item><title>Corvane 2</title><pubDate>Tue, 01 Dec 2026 10:00:00 +0100</pubDate><cv:version>200</cv:version>"
        "<cv:shortVersionString>2.0</cv:shortVersionString><cv:minimumSystemVersion>14.0</cv:minimumSystemVersion>"
        "<description cv:format=\"markdown\"><![CDATA[# New <b>bold</b>]]></description>"
        "<enclosure url=\" https://example.com/u.tgz \" length=\"1234\" cv:sha256=\"" + std::string(64, 'F') +
        "\" cv:edSignature=\"c2ln\"/></item>"));
    ASSERT_EQ(parsed.error, "");
    // Has to stop the test on failure, because the next line takes the first item by reference.
    ASSERT_EQ(parsed.items.size(), 1u);
    const auto& i = parsed.items[0];
    EXPECT_EQ(i.title, "Corvane 2");
    EXPECT_EQ(i.versionString, "200");
    EXPECT_EQ(i.displayVersionString, "2.0");
    EXPECT_EQ(i.minimumSystemVersion, "14.0");
    EXPECT_EQ(i.itemDescription, "# New <b>bold</b>");
    EXPECT_EQ(i.itemDescriptionFormat, "markdown");
    EXPECT_EQ(i.fileURL, "https://example.com/u.tgz");
    EXPECT_EQ(i.contentLength, 1234u);
    EXPECT_EQ(i.sha256, std::string(64, 'f'));
    EXPECT_EQ(i.edSignature, "c2ln");
    ASSERT_TRUE(i.date);
    EXPECT_DOUBLE_EQ(i.date->unixSeconds(), 1796115600.0);  // 2026-12-01 09:00 UTC
    EXPECT_FALSE(i.informationOnly);
}

TEST(UpdateFeed, RefusesDocumentTypesOversizeAndForeignDocuments)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    // Entity b stands for eight times the ten characters of a. The case expects the document type
    // itself to be refused, however little it would expand to.
    const std::string bomb = "<!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>";
    // The second document type is written in small letters, which must not get it past the check.
    // The oversize feed is well-formed and holds 2,097,152 blanks, so only its size can be the
    // reason for refusing it.
    const std::vector<Case> cases = {
        {"entity expansion", feed("<item><title>&b;</title></item>", bomb), "document type"},
        {"external entity", feed("<item><title>&x;</title></item>", "<!doctype rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"), "document type"},
        {"too large", feed(std::string(2 << 20, ' ')), "larger than"},
        {"not XML", "<rss><channel>", "not well-formed"},
        {"not RSS", "<feed><entry/></feed>", "not an RSS channel"},
    };
    for (const auto& c : cases) {
        const auto parsed = upd::Feed::parse(c.bytes);
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << c.name << ": " << parsed.error;
        EXPECT_TRUE(parsed.items.empty()) << c.name;
    }
}

TEST(UpdateFeed, LeavesOutItemsThatCannotBeDownloadedButKeepsUnsignedOnesToRefuseLater)
{
    const auto parsed = upd::Feed::parse(feed(
        "<item><cv:version>1</cv:version></item>"                                                                      // no enclosure
        "<item><cv:version>2</cv:version><enclosure url=\"https://e/u\" length=\"10\" cv:sha256=\"12\"/></item>"       // short hash
        "<item><cv:version>3</cv:version><enclosure url=\"https://e/u\" length=\"0\" cv:sha256=\"" + hash + "\"/></item>"  // no length
        "<item><cv:version>4</cv:version><enclosure url=\"https://e/u\" length=\"10\" cv:sha256=\"" + hash + "\"/></item>"  // unsigned
        "<item><cv:version>5</cv:version><cv:informationalUpdate/></item>"
        "<item><title>no build</title></item>"));
    // Builds 4 and 5 remain, in feed order. Build 5 has no enclosure either, but it is marked
    // informational and so has nothing to download; build 4 stays with an empty signature.
    ASSERT_EQ(parsed.items.size(), 2u);
    EXPECT_EQ(parsed.items[0].versionString, "4");
    EXPECT_EQ(parsed.items[0].edSignature, "");
    EXPECT_EQ(parsed.items[1].versionString, "5");
    EXPECT_TRUE(parsed.items[1].informationOnly);
}

TEST(UpdateFeed, ComparesBuildsPartByPart)
{
    struct Case {
        const char *a, *b;
        int expected;
    };
    // Parts compare as numbers, so 1.10 is above 1.9 and 2 below 10. Missing parts count as zero:
    // 1.0 equals 1, an empty version equals 0, and 1.0.1 is above 1. Letters compare in
    // alphabetical order. The last number is 2 to the power 64, one more than 64 bits hold;
    // wrapped around it would be 0 and rank below 1.
    for (const Case& c : std::vector<Case>{{"100", "99", 1}, {"1.10", "1.9", 1}, {"1.0", "1", 0}, {"1.0.1", "1", 1},
                                           {"2", "10", -1}, {"1.b", "1.a", 1}, {"", "0", 0}, {"18446744073709551616", "1", 1}})
        EXPECT_EQ(upd::Feed::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(UpdateFeed, PicksTheNewestItemTheSystemCanRun)
{
    // The builds are out of order on purpose of the check: neither the first nor the last item is
    // the answer, so position in the feed cannot produce it.
    const auto parsed = upd::Feed::parse(feed(item("150") + item("300", "<cv:minimumSystemVersion>27.0</cv:minimumSystemVersion>") +
                                              item("250", "<cv:minimumSystemVersion>26.1</cv:minimumSystemVersion>") + item("90")));
    const ns::OperatingSystemVersion system{26, 1, 0};
    // 300 is the highest build but needs system 27.0. 250 needs exactly 26.1, which the system
    // has, so the minimum is inclusive.
    EXPECT_EQ(upd::Feed::best(parsed.items, "100", system)->versionString, "250");
    // With 250 installed, only 300 is newer and the system cannot run it, so there is no update at
    // all.
    EXPECT_FALSE(upd::Feed::best(parsed.items, "250", system).has_value());
    // System 26.0.9 is still below 26.1, whatever its patch number, so 250 drops out and 150 is
    // next.
    EXPECT_EQ(upd::Feed::best(parsed.items, "100", {26, 0, 9})->versionString, "150");
}

} // namespace

namespace {

// The running number keeps the names apart, since XML forbids repeating an attribute in one
// element: two of them give a0="v" a1="v", each after a blank.
std::string attributes(std::size_t n, const std::string& prefix = "a")
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += " " + prefix + std::to_string(i) + "=\"v\"";
    return out;
}

// libxml2 takes quadratic time over one element's attributes (half a megabyte of them took
// half a minute), so the count is checked before it parses anything.
TEST(UpdateFeed, RefusesAnElementWithMoreAttributesThanAnyFeedHasBeforeParsing)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool refused;
    };
    // Taken from the parser, so the cases on either side of the limit move with it.
    const std::size_t most = upd::Feed::maxAttributes;
    const std::string many = attributes(20000);  // about half a megabyte
    // Accepted cases hold hundreds of equals signs, or whole attribute lists, in places where they
    // are not attributes: quoted values, text, comments and CDATA. Counting must therefore follow
    // the markup. In the single-quote case the > inside the value must not be taken for the end of
    // the tag, or the attributes after it would go uncounted. Namespace declarations count like
    // other attributes.
    const std::vector<Case> cases = {
        {"as many as allowed", feed(item("2", "<title" + attributes(most) + ">t</title>")), false},
        {"one more", feed(item("2", "<title" + attributes(most + 1) + ">t</title>")), true},
        {"half a megabyte of them", feed(item("2", "<title" + many + "/>")), true},
        {"on the root as namespace declarations",
         "<rss version=\"2.0\"" + attributes(most + 1, "xmlns:n") + "><channel></channel></rss>", true},
        {"in single quotes with a \">\" inside", feed(item("2", "<title" + attributes(most + 1, "b='>' c") + "/>")), true},
        {"equals signs inside values", feed(item("2", "<title a=\"" + std::string(500, '=') + "\" b='" + std::string(500, '=') + "'>t</title>")), false},
        {"equals signs in text, comments and CDATA",
         feed(item("2", "<title>" + std::string(500, '=') + "</title><!--" + many + "--><description><![CDATA[<x" + many + ">]]></description>")), false},
    };
    for (const auto& c : cases) {
        const auto parsed = upd::Feed::parse(c.bytes);
        EXPECT_EQ(parsed.error.find("attributes") != std::string::npos, c.refused) << c.name << ": " << parsed.error;
        if (!c.refused) {
            // An accepted case must parse without any error, not merely without one about
            // attributes.
            EXPECT_EQ(parsed.error, "") << c.name;
        }
    }
}

} // namespace
