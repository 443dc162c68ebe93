/*
 * Checks how an update's description, in HTML or Markdown, becomes a list of sections, each a
 * heading with its notes. The constructor picks a reader from the format and the text: the HTML
 * reader collects headings, items and paragraphs and falls back to the whole text when it finds
 * none, while the Markdown reader goes line by line. Entity decoding and tag stripping are also
 * tested directly as static functions. The table tests run through expectAll, which compares whole
 * section lists, and the last test feeds megabytes of repeated text through the same constructor.
 */
#include "Updates/UpdateReleaseNotes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using Section = UpdateReleaseNotes::Section;
using Sections = std::vector<Section>;

// Writes the sections on one line for failure messages, with brackets round headings and braces
// round notes, so an empty heading shows as [] and blanks at the ends of a note stay visible.
std::string describe(const Sections& sections)
{
    std::string out;
    for (const auto& s : sections) {
        out += "[" + s.heading + "]";
        for (const auto& n : s.notes)
            out += " {" + n + "}";
        out += "; ";
    }
    return out;
}

// One row of a table. The name is printed when the row fails, and a format of nullopt stands for a
// description that came without one.
struct Case {
    const char* name;
    std::string description;
    std::optional<std::string> format;
    Sections expected;
};

// Uses EXPECT and not ASSERT, so one failing row does not hide the rows after it.
void expectAll(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        const UpdateReleaseNotes notes(c.description, c.format);
        EXPECT_EQ(notes.sections, c.expected) << c.name << "\n got: " << describe(notes.sections)
                                              << "\n want: " << describe(c.expected);
    }
}

TEST(UpdateReleaseNotes, FormatPicksTheReader)
{
    // Markdown is chosen by the format alone, ignoring letter case but not spaces: " markdown" is
    // no match, and its text, having a tag, is read as HTML. With another format or none the text
    // decides, so "plain-text" without a tag still ends up as Markdown.
    expectAll({
        {"markdown format in any case reads markdown even with tags", "<li>One</li>", "MarkDown", {{"", {"<li>One</li>"}}}},
        {"markdown format lower case", "# Fixes\n- one", "markdown", {{"Fixes", {"one"}}}},
        {"another format with a tag reads HTML", "<li>One</li>", "html", {{"", {"One"}}}},
        {"no format with a tag reads HTML", "<p>One</p>", std::nullopt, {{"", {"One"}}}},
        {"no format without a tag reads markdown", "# New\n* one", std::nullopt, {{"New", {"one"}}}},
        {"plain text format without a tag reads markdown", "just words", "plain-text", {{"", {"just words"}}}},
        {"empty description", "", std::nullopt, {}},
        {"empty description as HTML format", "", "html", {}},
        {"markdown with a surrounding space is not markdown", "<p>One</p>", " markdown", {{"", {"One"}}}},
        // A "<" carrying a combining mark is not the character "<".
        {"combined less-than sign is not a tag", "a <\u0301b", std::nullopt, {{"", {"a <\u0301b"}}}},
    });
}

// A block runs from its opening tag to the first closing tag of the same name, whatever openings
// lie between. An li with A around a nested li with B therefore ends at the inner closing and
// becomes the single note AB, and the outer closing is left over and ignored.
TEST(UpdateReleaseNotes, HTMLHeadingsListItemsAndParagraphs)
{
    // Once a heading, item or paragraph has matched, text outside such blocks is dropped: an h7
    // with No before a p with x gives only x. The whole text is used only when nothing matched.
    // Headings alone count as a match, so they give an empty result instead of the fallback.
    expectAll({
        {"heading and items",
         "<h2>What\u2019s New</h2><ul><li>Faster</li><li>Smaller</li></ul>", std::nullopt,
         {{"What\u2019s New", {"Faster", "Smaller"}}}},
        {"all six heading levels",
         "<h1>A</h1><p>a</p><h2>B</h2><p>b</p><h3>C</h3><p>c</p><h4>D</h4><p>d</p><h5>E</h5><p>e</p><h6>F</h6><p>f</p>",
         std::nullopt,
         {{"A", {"a"}}, {"B", {"b"}}, {"C", {"c"}}, {"D", {"d"}}, {"E", {"e"}}, {"F", {"f"}}}},
        {"h7 is not a heading", "<h7>No</h7><p>x</p>", std::nullopt, {{"", {"x"}}}},
        {"notes before any heading", "<p>Intro</p><h3>Fixes</h3><li>One</li>", std::nullopt,
         {{"", {"Intro"}}, {"Fixes", {"One"}}}},
        {"mixed case tags and closing", "<LI>One</li><Li>Two</LI><P>Three</p><H2>Four</h2><p>x</P>", std::nullopt,
         {{"", {"One", "Two", "Three"}}, {"Four", {"x"}}}},
        {"attributes and spaced closing tags", "<li class=\"a\">One</li  ><p\nid=x>Two</p\n>", std::nullopt,
         {{"", {"One", "Two"}}}},
        {"an li holding a p is one note", "<li><p>Outer</p> text</li>", std::nullopt, {{"", {"Outer text"}}}},
        {"nested lists end at the first closing", "<li>A<ul><li>B</li></ul></li><li>C</li>", std::nullopt,
         {{"", {"AB", "C"}}}},
        {"an unclosed item runs to the next closing", "<li>Open<li>Closed</li>", std::nullopt, {{"", {"OpenClosed"}}}},
        {"an unclosed paragraph runs to the next closing", "<p>one<p>two</p>", std::nullopt, {{"", {"onetwo"}}}},
        {"closing of another name does not end a block", "<li>A</p>B</li>", std::nullopt, {{"", {"AB"}}}},
        {"word boundary: pre and link are not blocks", "<pre>x</pre><link>y</link><lib>z</lib><p>ok</p>", std::nullopt,
         {{"", {"ok"}}}},
        {"word boundary: h2x is not a heading", "<h2x>T</h2x><p>ok</p>", std::nullopt, {{"", {"ok"}}}},
        {"empty and blank items are skipped (a no-break space is white space)", "<li></li><li>  </li><li>&nbsp;</li><li><b></b></li><li>x</li>", std::nullopt,
         {{"", {"x"}}}},
        {"white space collapses", "<li>  one\n\ttwo \u2028 three  </li>", std::nullopt, {{"", {"one two three"}}}},
        {"inner tags removed", "<li>Use <b>bold</b> and <a href=\"x\">links</a></li>", std::nullopt,
         {{"", {"Use bold and links"}}}},
        {"heading with only headings after it disappears", "<h1>A</h1><h2>B</h2><li>x</li><h3>C</h3>", std::nullopt,
         {{"B", {"x"}}}},
        {"headings alone give nothing and no fallback", "<h1>A</h1><h2>B</h2>", std::nullopt, {}},
        {"empty heading is skipped so notes join the one before", "<h2>A</h2><li>a</li><h2> </h2><li>b</li>",
         std::nullopt, {{"A", {"a", "b"}}}},
        {"no block falls back to the whole text", "Fixed <b>crash</b> &amp; leak\n  on start", std::nullopt,
         {{"", {"Fixed crash & leak on start"}}}},
        {"less-than without an element falls back", "1 < 2 &lt; 3", std::nullopt, {{"", {"1 < 2 < 3"}}}},
        {"fallback of nothing but tags is empty", "<br><hr/>", std::nullopt, {}},
        {"decimal quote in heading, entity ampersand in item, blank item skipped",
         "<h2>What&#8217;s New</h2><ul><li>Tom &amp; Jerry</li><li> </li></ul>", std::nullopt,
         {{"What\u2019s New", {"Tom & Jerry"}}}},
        {"markup decoded from entities stays text", "<li>&lt;b&gt;bold&lt;/b&gt;</li>", std::nullopt,
         {{"", {"<b>bold</b>"}}}},
    });
}

// Unlike in the HTML reader, an empty heading opens a new section here: a, then ### and then b
// give two sections with empty headings, not one. A section without notes is dropped, which is why
// ### with nothing after it leaves no trace.
TEST(UpdateReleaseNotes, MarkdownLines)
{
    // A character is compared together with its combining marks, so # with a keycap mark is not a
    // heading sign. In ## with the keycap on the second sign, the first makes the heading and the
    // second stays in its text. Only the leading run of signs is removed, so C# keeps its own.
    expectAll({
        {"heading, empty bullet, bullet", "## Fixes\n- \n* Crash on launch", "markdown", {{"Fixes", {"Crash on launch"}}}},
        {"every bullet character", "- a\n* b\n+ c\n\u2022 d", "markdown", {{"", {"a", "b", "c", "d"}}}},
        {"bullet without space", "-a\n*b", "markdown", {{"", {"a", "b"}}}},
        {"numbered items keep their numbers", "1. one\n2) two", "markdown", {{"", {"1. one", "2) two"}}}},
        {"paragraph lines are notes", "Hello there\n\n  Trimmed  \t", "markdown", {{"", {"Hello there", "Trimmed"}}}},
        {"number signs alone make an empty heading that is dropped", "- a\n###\n", "markdown", {{"", {"a"}}}},
        {"empty heading kept when notes follow", "- a\n###\n- b", "markdown", {{"", {"a"}}, {"", {"b"}}}},
        {"heading without notes disappears", "# One\n# Two\n- x\n# Three", "markdown", {{"Two", {"x"}}}},
        {"many number signs", "###### Deep   \n- x", "markdown", {{"Deep", {"x"}}}},
        {"number sign inside a heading stays", "# C# support\n- x", "markdown", {{"C# support", {"x"}}}},
        {"CRLF and other line breaks", "# A\r\n- a\r- b\u2028- c\u0085- d\u000B- e\u000C- f\u2029- g", "markdown",
         {{"A", {"a", "b", "c", "d", "e", "f", "g"}}}},
        {"only spaces and tabs are trimmed", "\t- a \t", "markdown", {{"", {"a"}}}},
        {"no-break space is trimmed too", "\u00A0- a\u00A0", "markdown", {{"", {"a"}}}},
        {"keycap number sign is not a heading", "#\u20E3 not a heading", "markdown", {{"", {"#\u20E3 not a heading"}}}},
        {"keycap after the number signs stays in the heading", "##\u20E3 Title\n- x", "markdown", {{"#\u20E3 Title", {"x"}}}},
        {"combined bullet is not a bullet", "-\u0301 x", "markdown", {{"", {"-\u0301 x"}}}},
        {"entities are not decoded in markdown", "- Tom &amp; Jerry", "markdown", {{"", {"Tom &amp; Jerry"}}}},
    });
}

TEST(UpdateReleaseNotes, NamedEntities)
{
    const std::vector<std::pair<const char*, const char*>> table{
        {"amp", "&"},           {"lt", "<"},           {"gt", ">"},           {"quot", "\""},
        {"apos", "'"},          {"nbsp", "\u00A0"},    {"hellip", "\u2026"},  {"lsquo", "\u2018"},
        {"rsquo", "\u2019"},    {"ldquo", "\u201C"},   {"rdquo", "\u201D"},   {"laquo", "\u00AB"},
        {"raquo", "\u00BB"},    {"mdash", "\u2014"},   {"middot", "\u00B7"},  {"times", "\u00D7"},
        {"minus", "\u2212"},    {"copy", "\u00A9"},    {"reg", "\u00AE"},     {"trade", "\u2122"},
        {"ndash", "\u2013"},
    };
    // Guards the table itself: a row lost in an edit would otherwise only test less, without
    // failing anything.
    ASSERT_EQ(table.size(), 21u);
    for (const auto& [name, text] : table) {
        EXPECT_EQ(UpdateReleaseNotes::decodeEntity(name), std::optional<std::string>(text)) << name;
        // The letters on both sides show that just the span from & to ; is replaced.
        EXPECT_EQ(UpdateReleaseNotes::decodeEntities(std::string("x&") + name + ";y"), std::string("x") + text + "y") << name;
        std::string capital = name;
        // Makes the first letter a capital by its distance from 'a', which works because each name
        // in the table starts with a lower case ASCII letter.
        capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
        EXPECT_EQ(UpdateReleaseNotes::decodeEntity(capital), std::nullopt) << capital;
        // An unknown name stays in the text as written, with its & and ;, instead of vanishing.
        EXPECT_EQ(UpdateReleaseNotes::decodeEntities("&" + capital + ";"), "&" + capital + ";") << capital;
    }
    // The whole name has to match: ampx is not read as amp with something after it, and the empty
    // name finds nothing.
    for (const char* unknown : {"euro", "AMP", "ampx", "", "bull"})
        EXPECT_EQ(UpdateReleaseNotes::decodeEntity(unknown), std::nullopt) << unknown;
}

TEST(UpdateReleaseNotes, NumericEntitiesAtTheirEdges)
{
    // A text of nullopt marks an entity that must be refused. That differs from #0, which decodes
    // to a string holding one null character.
    struct NumCase {
        const char* entity;
        std::optional<std::string> text;
    };
    // The limits are those of a Unicode scalar value: up to hex 10FFFF, decimal 1114111, without
    // the surrogates D800 to DFFF, so 55296 fails just as D800 does. 4294967296 is 2 to the power
    // of 32 and would wrap to 0 in 32 bits, a value accepted here, so overflow has to be noticed
    // while reading the digits. Leading zeros do no harm, and one stray character, as in #6a,
    // rejects the whole entity.
    const std::vector<NumCase> cases{
        {"#65", "A"},
        {"#x41", "A"},
        {"#X41", "A"},
        {"#x1F600", "\U0001F600"},
        {"#128512", "\U0001F600"},
        {"#8217", "\u2019"},
        {"#0", std::string(1, '\0')},
        {"#x0", std::string(1, '\0')},
        {"#0000065", "A"},
        {"#x10FFFF", "\U0010FFFF"},
        {"#1114111", "\U0010FFFF"},
        {"#x110000", std::nullopt},
        {"#1114112", std::nullopt},
        {"#xD7FF", "\uD7FF"},
        {"#xD800", std::nullopt},
        {"#55296", std::nullopt},
        {"#xDFFF", std::nullopt},
        {"#xE000", "\uE000"},
        {"#4294967295", std::nullopt},
        {"#4294967296", std::nullopt},
        {"#xFFFFFFFF", std::nullopt},
        {"#x100000000", std::nullopt},
        {"#99999999999999999999999999999999", std::nullopt},
        {"#", std::nullopt},
        {"#x", std::nullopt},
        {"#-5", std::nullopt},
        {"#6a", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateReleaseNotes::decodeEntity(c.entity), c.text) << c.entity;

    // Through the text: only what the entity pattern matches is looked at.
    const std::vector<std::pair<std::string, std::string>> texts{
        {"&#x1F600;", "\U0001F600"},
        {"&#xD800;", "&#xD800;"},
        {"&#4294967296;", "&#4294967296;"},
        {"&#65", "&#65"},
        {"&#65a;", "&#65a;"},
        {"&#x;", "&#x;"},
        {"&amp&amp;", "&amp&"},
        {"&&amp;;", "&&;"},
        {"& amp;", "& amp;"},
        {"&#38;amp;", "&amp;"},  // decoded once, not again
        {"a&#0;b", std::string("a\0b", 3)},
    };
    // What cannot be decoded is copied unchanged and reading goes on after it: of two amp entities
    // in a row, the first without its semicolon, only the second is replaced.
    for (const auto& [in, out] : texts)
        EXPECT_EQ(UpdateReleaseNotes::decodeEntities(in), out) << in;
}

TEST(UpdateReleaseNotes, ANullCharacterStaysInTheNote)
{
    const UpdateReleaseNotes notes("<li>before&#0;after</li>", std::nullopt);
    ASSERT_EQ(notes.sections.size(), 1u);
    ASSERT_EQ(notes.sections[0].notes.size(), 1u);
    // The length is given because a string built from the literal alone would end at the null
    // character; 6 + 1 + 5 is 12.
    EXPECT_EQ(notes.sections[0].notes[0], std::string("before\0after", 12));
    EXPECT_EQ(notes.sections[0].notes[0].size(), 12u);
}

TEST(UpdateReleaseNotes, PlainTextOfAFragment)
{
    // A removed tag leaves nothing behind, not even a space, so x and y around a br become xy.
    // Runs of white space, including the wide U+3000 and the line separator, shrink to one space
    // and vanish at the ends.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"<b>a</b>  <i>b</i>", "a b"},
        {"a<>b", "a<>b"},          // "<>" is no tag
        {"a<b", "a<b"},            // no ">" after it
        {"a<<b>c", "ac"},          // the tag runs from the first "<"
        {"x<br/>y", "xy"},
        {"&lt;i&gt;", "<i>"},      // tags go before entities are decoded
        {"\u3000wide\u3000space\u3000", "wide space"},
        {"line\u2028break", "line break"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(UpdateReleaseNotes::plainText(in), out) << in;
}

TEST(UpdateReleaseNotes, BrokenUTF8IsRepairedNotTrusted)
{
    // FF and FE cannot occur in UTF-8, and each becomes one replacement character. C3 opens a
    // two-byte sequence that the less-than sign after it does not continue; that sign must not be
    // swallowed, or the closing tag and with it the second note would be lost.
    const UpdateReleaseNotes notes(std::string("<li>ok\xff\xfe</li><li>\xc3</li>"), std::nullopt);
    EXPECT_EQ(notes.sections, (Sections{{"", {"ok\uFFFD\uFFFD", "\uFFFD"}}}));
}

TEST(UpdateReleaseNotes, EqualityComparesSectionsInOrder)
{
    const UpdateReleaseNotes a("<h2>A</h2><li>1</li><li>2</li>", std::nullopt);
    // The same sections by way of the other reader: equality looks at the result and not at the
    // format it came from.
    const UpdateReleaseNotes b("## A\n- 1\n- 2", "markdown");
    const UpdateReleaseNotes c("## A\n- 2\n- 1", "markdown");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, UpdateReleaseNotes());
}

// Reserves the full length up front, as the repeated pieces add up to megabytes.
std::string repeat(std::string_view piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The inputs have forms that could cost a rescan per opening or a stack frame per repeat. With 2
// to the power of 20 openings, searching from each one to the end of 4 MiB would touch about 2 to
// the power of 41 bytes. The checks look only at results, so such a slowdown shows as a test that
// hardly ends, not as a failed comparison.
TEST(UpdateReleaseNotes, HostileDescriptionsAreReadInOnePass)
{
    // Megabytes of unclosed items: no block matches, the fallback strips the tags.
    const std::string unclosed = repeat("<li>", 1 << 20);
    EXPECT_EQ(UpdateReleaseNotes(unclosed, std::nullopt).sections, Sections{});
    // With a letter after each opening the fallback has something to keep. Stripped tags leave no
    // space, so the 524288 letters join into one word.
    const std::string unclosedText = repeat("<li>x", 1 << 19);
    const UpdateReleaseNotes text(unclosedText, std::nullopt);
    ASSERT_EQ(text.sections.size(), 1u);
    EXPECT_EQ(text.sections[0].notes[0], repeat("x", 1 << 19));

    // Deep nesting: the outermost item ends at the first closing tag, the rest are stray.
    const std::size_t depth = 200000;
    const std::string nested = repeat("<li>", depth) + "deep" + repeat("</li>", depth);
    // One item did match, so the fallback does not run. The inner openings are stripped from its
    // content, and the 199999 closings left over add nothing.
    EXPECT_EQ(UpdateReleaseNotes(nested, std::nullopt).sections, (Sections{{"", {"deep"}}}));

    // One enormous item: the lazy content spans it all without recursion.
    const std::string huge = "<p>" + repeat("word ", 1 << 19) + "</p>";
    const UpdateReleaseNotes one(huge, std::nullopt);
    ASSERT_EQ(one.sections.size(), 1u);
    // Each repeat is five bytes and the space after the last word is trimmed: 5 * 524288 - 1 =
    // 2621439.
    EXPECT_EQ(one.sections[0].notes[0].size(), 5u * (1 << 19) - 1);

    // Long entity runs, decodable and not.
    const std::string entities = "<li>" + repeat("&amp;", 1 << 18) + repeat("&bogus;", 1 << 16) + "&" +
                                 repeat("a", 1 << 20) + "</li>";
    const UpdateReleaseNotes decoded(entities, std::nullopt);
    ASSERT_EQ(decoded.sections.size(), 1u);
    // The 262144 known entities are decoded and the 65536 unknown ones stay as written. The last &
    // is followed by a long run of letters without a semicolon, so it is no entity and stays too.
    EXPECT_EQ(decoded.sections[0].notes[0], repeat("&", 1 << 18) + repeat("&bogus;", 1 << 16) + "&" + repeat("a", 1 << 20));

    // Openings that never find their ">", and closings without openings.
    EXPECT_EQ(UpdateReleaseNotes(repeat("<p", 1 << 20), std::nullopt).sections,
              (Sections{{"", {repeat("<p", 1 << 20)}}}));
    // Closings without an opening match no block, and the fallback then strips them as tags, so
    // nothing is left.
    EXPECT_EQ(UpdateReleaseNotes(repeat("</li >", 1 << 18), std::nullopt).sections, Sections{});
    // The closing tag lacks its final sign and is followed by a long run of spaces, so the item
    // never closes. The fallback strips the opening, keeps the unfinished closing as text and
    // trims the spaces.
    const std::string spaces = "<li>a</li" + repeat(" ", 1 << 20);
    EXPECT_EQ(UpdateReleaseNotes(spaces, std::nullopt).sections, (Sections{{"", {"a</li"}}}));

    // Markdown of one huge heading line and a huge run of number signs.
    const std::string markdown = repeat("#", 1 << 20) + " T\n- " + repeat("x", 1 << 20);
    // The whole run of signs is one heading marker whatever its length, so only T is left as the
    // heading.
    EXPECT_EQ(UpdateReleaseNotes(markdown, "markdown").sections, (Sections{{"T", {repeat("x", 1 << 20)}}}));
}

} // namespace
} // namespace corvane
