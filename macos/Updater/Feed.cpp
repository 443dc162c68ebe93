/*
 * Turns the bytes of a feed into `FeedItem` values and picks the one to offer. `parse` runs its
 * cheap checks on the raw bytes first, and after them libxml2 builds the tree from which
 * `readItem` makes one item per element or drops it. `best` then filters the items by build and
 * system version, leaning on `compareVersions`, which walks two versions in step, part by part and
 * run by run. No state is kept between calls, so a result depends on the arguments alone.
 */
#include "Updater/Feed.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace upd::Feed {

namespace {

using Doc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// A null `ns` asks for an element in no namespace at all, not for one in whatever namespace. A
// `title` that some extension defines under its own namespace is therefore not taken for the RSS
// one.
bool named(const xmlNode* node, const char* name, const char* ns)
{
    if (node->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char*>(node->name), name) != 0)
        return false;
    const char* href = node->ns ? reinterpret_cast<const char*>(node->ns->href) : nullptr;
    return ns ? (href && std::strcmp(href, ns) == 0) : href == nullptr;
}

// Looks at direct children and returns the first match, so when a feed repeats an element the
// later copies are ignored.
const xmlNode* child(const xmlNode* parent, const char* name, const char* ns = nullptr)
{
    for (const xmlNode* c = parent->children; c; c = c->next)
        if (named(c, name, ns))
            return c;
    return nullptr;
}

// Joins the node's own text and CDATA pieces, which libxml2 may hand over as several nodes. Text
// inside nested elements is left out: "a<b>c</b>d" gives "ad".
std::string text(const xmlNode* node)
{
    std::string out;
    for (const xmlNode* c = node->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            out += reinterpret_cast<const char*>(c->content);
    return out;
}

std::optional<std::string> attribute(const xmlNode* node, const char* name, const char* ns = nullptr)
{
    // `xmlGetNoNsProp` rather than `xmlGetProp`, which would also accept an attribute of that name
    // from some namespace. Either call returns a copy that has to be freed, hence the move into a
    // string first.
    xmlChar* v = ns ? xmlGetNsProp(node, BAD_CAST name, BAD_CAST ns) : xmlGetNoNsProp(node, BAD_CAST name);
    if (!v)
        return std::nullopt;
    std::string out(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return out;
}

std::string trimmed(std::string s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // The last search cannot fail once `first` is found. For "  7 " both positions are 2, so the
    // length is 2 - 2 + 1 = 1.
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// An element that is absent and one that holds blanks alone give the same answer, none, so callers
// need a single test for "not stated".
std::optional<std::string> childText(const xmlNode* item, const char* name, const char* ns)
{
    const xmlNode* c = child(item, name, ns);
    if (!c)
        return std::nullopt;
    auto t = trimmed(text(c));
    return t.empty() ? std::nullopt : std::optional(t);
}

// RFC 822 dates as RSS writes them: "Mon, 01 Dec 2026 10:00:00 +0000" (weekday optional,
// seconds optional, zone as +hhmm or GMT/UT/Z).
std::optional<ns::Date> parseDate(const std::string& text)
{
    std::istringstream in(text);
    std::string word;
    std::vector<std::string> parts;
    while (in >> word)
        parts.push_back(word);
    // Words read with `>>` are never empty, so `back()` is defined. With the weekday gone, the
    // parts are day, month, year, time and an optional zone; a weekday without its comma stays and
    // fails as a day number.
    if (!parts.empty() && parts[0].back() == ',')
        parts.erase(parts.begin());
    if (parts.size() < 4)
        return std::nullopt;
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    int day = 0, year = 0, h = 0, m = 0, s = 0;
    if (std::sscanf(parts[0].c_str(), "%d", &day) != 1 || std::sscanf(parts[2].c_str(), "%d", &year) != 1)
        return std::nullopt;
    // Compares three letters without regard to case, so "dec" and "December" both find index 11,
    // which is also what `tm_mon` counts from 0.
    const auto month = std::find_if(std::begin(months), std::end(months),
                                    [&](const char* name) { return strncasecmp(name, parts[1].c_str(), 3) == 0; });
    if (month == std::end(months) || parts[1].size() < 3)
        return std::nullopt;
    // Two fields are enough: for "10:00" `s` keeps its 0.
    if (std::sscanf(parts[3].c_str(), "%d:%d:%d", &h, &m, &s) < 2)
        return std::nullopt;
    // A two-digit year falls to the lower bound. Second 60 is let through for leap seconds, and
    // `timegm` carries it into the next minute.
    if (day < 1 || day > 31 || h > 23 || m > 59 || s > 60 || year < 1900 || year > 9999)
        return std::nullopt;
    long offset = 0;
    if (parts.size() > 4) {
        const std::string& zone = parts[4];
        if ((zone[0] == '+' || zone[0] == '-') && zone.size() == 5) {
            int hhmm = 0;
            if (std::sscanf(zone.c_str() + 1, "%4d", &hhmm) != 1)
                return std::nullopt;
            // "+0530" is read as 530: 5 * 3600 + 30 * 60 = 19800 seconds. The sign is applied
            // last, since `hhmm` holds the digits alone. Without a zone the offset stays 0, which
            // means UTC.
            offset = (hhmm / 100 * 3600 + hhmm % 100 * 60) * (zone[0] == '-' ? -1 : 1);
        } else if (zone != "GMT" && zone != "UT" && zone != "UTC" && zone != "Z") {
            return std::nullopt;
        }
    }
    tm.tm_year = year - 1900;
    tm.tm_mon = static_cast<int>(month - std::begin(months));
    tm.tm_mday = day;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    // `timegm` takes the fields as UTC, where `mktime` would mix in this machine's zone. A zone
    // ahead of UTC is subtracted: 10:00 at +0200 becomes 08:00.
    return ns::Date::fromUnix(static_cast<double>(timegm(&tm) - offset));
}

// The cast matters: `std::isxdigit` is undefined for negative values, which a plain `char` from
// non-ASCII text can hold.
bool isHex(const std::string& s, std::size_t length)
{
    return s.size() == length && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// None means the item is dropped, and `parse` goes on with the next one; a broken item doesn't
// fail the feed. The version is the one field required of both kinds of item.
std::optional<FeedItem> readItem(const xmlNode* node)
{
    FeedItem item;
    if (auto t = childText(node, "title", nullptr))
        item.title = *t;
    auto version = childText(node, "version", namespaceURI);
    if (!version)
        return std::nullopt;
    item.versionString = *version;
    item.displayVersionString = childText(node, "shortVersionString", namespaceURI).value_or(*version);
    // A date that cannot be read leaves the field empty and keeps the item.
    if (auto d = childText(node, "pubDate", nullptr))
        item.date = parseDate(*d);
    if (const xmlNode* d = child(node, "description")) {
        item.itemDescription = text(d);
        item.itemDescriptionFormat = attribute(d, "format", namespaceURI);
    }
    item.minimumSystemVersion = childText(node, "minimumSystemVersion", namespaceURI);
    item.informationOnly = child(node, "informationalUpdate", namespaceURI) != nullptr;
    // Returns before the enclosure is looked at, so the URL, length, hash and signature keep their
    // empty defaults even if the feed gives them.
    if (item.informationOnly)
        return item;
    const xmlNode* enclosure = child(node, "enclosure");
    if (!enclosure)
        return std::nullopt;
    item.fileURL = trimmed(attribute(enclosure, "url").value_or(""));
    const std::string length = trimmed(attribute(enclosure, "length").value_or(""));
    const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), item.contentLength);
    // The number must fill the whole string: "12kB" stops at "k" and fails the `end` test. Empty
    // text, a sign and a value beyond 64 bits are refused through `ec` or `end`, and zero by its
    // own test.
    if (item.fileURL.empty() || ec != std::errc() || end != length.data() + length.size() || item.contentLength == 0)
        return std::nullopt;
    item.sha256 = trimmed(attribute(enclosure, "sha256", namespaceURI).value_or(""));
    // Brings the hash to the form `sha256File` writes, so that two equal digests are also equal
    // strings.
    std::transform(item.sha256.begin(), item.sha256.end(), item.sha256.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!isHex(item.sha256, 64))
        return std::nullopt;
    // An item without a signature is kept, so the download can refuse it by name.
    item.edSignature = trimmed(attribute(enclosure, "edSignature", namespaceURI).value_or(""));
    return item;
}

// The most attributes any start tag in `bytes` carries, counted in one pass before the XML
// parser sees them: an "=" outside quotes inside a tag. Comments, CDATA sections, processing
// instructions and declarations are skipped whole.
std::size_t mostAttributes(std::string_view bytes)
{
    std::size_t most = 0;
    std::size_t at = 0;
    // An unterminated construct moves `at` to the end, which makes the next `find` fail and ends
    // the scan.
    auto skipPast = [&](std::string_view end) {
        const auto found = bytes.find(end, at);
        at = found == std::string_view::npos ? bytes.size() : found + end.size();
    };
    while ((at = bytes.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = bytes.substr(at);
        if (rest.starts_with("<!--")) {
            skipPast("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skipPast("]]>");
        } else if (rest.starts_with("<?")) {
            skipPast("?>");
        } else if (rest.starts_with("<!") || rest.starts_with("</")) {
            skipPast(">");
        } else {
            std::size_t count = 0;
            char quote = 0;
            // Quotes are tracked because a value may hold both "=" and ">": `a="x > y = z"` counts
            // as one attribute and doesn't end the tag early.
            for (++at; at < bytes.size(); ++at) {
                const char c = bytes[at];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    // Past the cap the exact number no longer matters, so the scan stops at once
                    // with `maxAttributes` + 1, enough for the caller's test.
                    if (++count > maxAttributes)
                        return count;
                } else if (c == '>') {
                    break;
                }
            }
            most = std::max(most, count);
        }
    }
    return most;
}

} // namespace

Parsed parse(std::string_view bytes, std::size_t maxBytes)
{
    // Comes first because the later checks scan all the bytes. It also bounds the cast to `int`
    // below, so a caller's `maxBytes` has to stay within `int`; the default is 1 MiB.
    if (bytes.size() > maxBytes)
        return {{}, "the feed is larger than " + std::to_string(maxBytes) + " bytes"};
    // Refused before parsing, so no DTD (and no entity in it) is ever read.
    static constexpr std::string_view doctype = "<!DOCTYPE";
    // Searches everywhere and in either case, so the same characters inside a comment or CDATA
    // section refuse the feed too. `b` comes from the upper-case pattern, so `a` alone needs
    // converting.
    if (std::search(bytes.begin(), bytes.end(), doctype.begin(), doctype.end(),
                    [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }) != bytes.end())
        return {{}, "the feed declares a document type"};
    if (mostAttributes(bytes) > maxAttributes)
        return {{}, "an element of the feed has more than " + std::to_string(maxAttributes) + " attributes"};
    // Entity substitution and recovery stay off by not being asked for: malformed input gives a
    // null document instead of a partly repaired tree. The other two options keep libxml2 from
    // printing to stderr.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    Doc doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "feed.xml", nullptr, options), xmlFreeDoc);
    if (!doc)
        return {{}, "the feed is not well-formed XML"};
    // Asks the tree instead of the bytes, so a declaration written in an encoding the byte search
    // can't match, such as UTF-16, is refused as well.
    if (doc->intSubset || doc->extSubset)
        return {{}, "the feed declares a document type"};
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    const xmlNode* channel = root && named(root, "rss", nullptr) ? child(root, "channel") : nullptr;
    if (!channel)
        return {{}, "the feed is not an RSS channel"};
    Parsed out;
    // Items keep the order of the document, which decides ties in `best`. A channel without a
    // usable item is still a success: `items` and `error` are both empty.
    for (const xmlNode* c = channel->children; c; c = c->next)
        if (named(c, "item", nullptr))
            if (auto item = readItem(c))
                out.items.push_back(std::move(*item));
    return out;
}

namespace {

// `compare` promises no more than the sign of its result; this brings it to -1, 0 or 1.
int sign(int c) { return (c > 0) - (c < 0); }

// One run of a version part: all digits, or no digit at all.
struct Run {
    // A view into the version being compared, valid as long as that text is.
    std::string_view text;
    bool number;
};

// The runs of `part` from `at`, one at a time.
std::optional<Run> nextRun(std::string_view part, std::size_t& at)
{
    // `at` is the caller's place in the part and moves past the run returned. "10a2" yields "10",
    // "a", "2", then none.
    if (at >= part.size())
        return std::nullopt;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const bool number = isDigit(part[at]);
    const std::size_t start = at;
    while (at < part.size() && isDigit(part[at]) == number)
        ++at;
    return Run{part.substr(start, at - start), number};
}

// Numbers by value however long, text by its bytes, and a number before any text (as a digit's
// character comes before a letter's).
int compareRuns(const Run& x, const Run& y)
{
    if (x.number != y.number)
        return x.number ? -1 : 1;
    if (!x.number)
        return sign(x.text.compare(y.text));
    // Drops leading zeros, so "007" equals "7". A run of zeros becomes empty and so sorts below
    // other numbers.
    const auto significant = [](std::string_view digits) {
        const std::size_t first = digits.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : digits.substr(first);
    };
    const std::string_view dx = significant(x.text), dy = significant(y.text);
    // Without leading zeros the longer number is the larger, and at equal length byte order is
    // numeric order. Nothing is converted to an integer, so a long run can't overflow.
    if (dx.size() != dy.size())
        return dx.size() < dy.size() ? -1 : 1;
    return sign(dx.compare(dy));
}

// Run by run; a part that is the start of another comes first ("1" before "1a").
int compareParts(std::string_view x, std::string_view y)
{
    std::size_t ax = 0, ay = 0;
    while (true) {
        const auto rx = nextRun(x, ax), ry = nextRun(y, ay);
        // Reached when all earlier runs were equal. For "10a" against "10" the second side runs
        // out first, and the answer is 1.
        if (!rx || !ry)
            return rx ? 1 : ry ? -1 : 0;
        if (const int c = compareRuns(*rx, *ry); c != 0)
            return c;
    }
}

} // namespace

// Each part is a sequence of runs ordered as above, a version a sequence of parts padded with
// "0" without end: both orders are lexicographic over a total order, so versions are totally
// preordered (what a sort and "newest of the feed" need), whatever text the parts hold.
int compareVersions(std::string_view a, std::string_view b)
{
    std::size_t at = 0, bt = 0;
    const auto nextPart = [](std::string_view s, std::size_t& from) -> std::string_view {
        // A position past the end means the parts are used up. A position equal to the size still
        // stands for one empty part, as after the dot in "1.".
        if (from > s.size())
            return "0";
        const std::size_t dot = std::min(s.find('.', from), s.size());
        const std::string_view part = s.substr(from, dot - from);
        from = dot + 1;
        return part.empty() ? "0" : part;
    };
    while (at <= a.size() || bt <= b.size()) {
        const std::string_view x = nextPart(a, at), y = nextPart(b, bt);
        if (const int c = compareParts(x, y); c != 0)
            return c;
    }
    return 0;
}

std::optional<FeedItem> best(const std::vector<FeedItem>& items, std::string_view installedBuild,
                             const ns::OperatingSystemVersion& system)
{
    std::optional<FeedItem> found;
    for (const FeedItem& item : items) {
        // Equal builds are skipped too, so the installed version is not offered again, even when
        // spelled "2.0" for "2".
        if (compareVersions(item.versionString, installedBuild) <= 0)
            continue;
        if (item.minimumSystemVersion) {
            const std::string current = std::to_string(system.majorVersion) + "." + std::to_string(system.minorVersion) +
                                        "." + std::to_string(system.patchVersion);
            // The current version has three parts, but padding makes a minimum of "14.5" equal to
            // "14.5.0", which passes.
            if (compareVersions(*item.minimumSystemVersion, current) > 0)
                continue;
        }
        // Strictly greater, so of two equal builds the earlier in the feed stays. Information-only
        // items compete on the same terms.
        if (!found || compareVersions(item.versionString, found->versionString) > 0)
            found = item;
    }
    return found;
}

} // namespace upd::Feed
