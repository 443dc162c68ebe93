// XML property lists through libxml2. The reader takes the platform's elements and nothing
// else: no entity declarations (so nothing can expand), no text where a value belongs, no
// integer outside 64 bits and no malformed date; each is an absent result. The writer gives
// every value the reader can take back unchanged, dates to the bit and strings whole.

#include "PropertyListFormats.h"

#include "DataEncoding.h"
#include "Strings.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ns::plist::detail {

namespace {

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct ContextFree {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

void initialiseLibxml()
{
    // libxml2 wants its globals set up once before threads use it.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// ---- dates -------------------------------------------------------------------------------

struct CivilDate {
    std::int64_t year;
    unsigned month, day;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr CivilDate civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

constexpr std::int64_t referenceDay = daysFromCivil(2001, 1, 1);
// The four-digit years XML dates can spell, as seconds since the reference date.
constexpr std::int64_t firstSecond = (daysFromCivil(0, 1, 1) - referenceDay) * 86400;
constexpr std::int64_t lastSecond = (daysFromCivil(9999, 12, 31) - referenceDay) * 86400 + 86399;

bool isLeapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(std::int64_t y, unsigned m)
{
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// 10^n - f for the n-digit decimal fraction f (not all zeros): the fraction that, added to
// f, makes a whole second.
std::string complement(std::string f)
{
    std::size_t last = f.find_last_not_of('0');
    for (std::size_t i = 0; i < last; ++i)
        f[i] = static_cast<char>('9' - (f[i] - '0'));
    f[last] = static_cast<char>('0' + 10 - (f[last] - '0'));
    return f;
}

// "YYYY-MM-DDTHH:MM:SSZ", with the fraction of a second after the seconds when there is one.
// The seconds are written as their shortest exact decimal, split at the second (a date before
// the reference date counts its fraction forwards from the second before it), so the reader,
// joining the two again as one decimal, gets back the same bits.
std::optional<std::string> formatDate(double t)
{
    if (!std::isfinite(t) || t < static_cast<double>(firstSecond) || t >= static_cast<double>(lastSecond + 1))
        return std::nullopt;
    char decimal[400];
    auto [end, ec] = std::to_chars(decimal, decimal + sizeof decimal, t, std::chars_format::fixed);
    if (ec != std::errc())
        return std::nullopt;
    std::string_view d(decimal, static_cast<std::size_t>(end - decimal));
    const bool negative = !d.empty() && d.front() == '-';
    if (negative)
        d.remove_prefix(1);
    const std::size_t point = d.find('.');
    std::int64_t seconds = 0;
    std::from_chars(d.data(), d.data() + std::min(point, d.size()), seconds);
    std::string fraction = point == std::string_view::npos ? "" : std::string(d.substr(point + 1));
    if (fraction.find_first_not_of('0') == std::string::npos)
        fraction.clear();
    if (negative) {
        seconds = -seconds;
        if (!fraction.empty()) {
            seconds -= 1;
            fraction = complement(fraction);
        }
    }
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const std::int64_t ofDay = seconds - days * 86400;
    const CivilDate c = civilFromDays(days + referenceDay);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", static_cast<long long>(c.year), c.month,
                  c.day, static_cast<long long>(ofDay / 3600), static_cast<long long>(ofDay / 60 % 60),
                  static_cast<long long>(ofDay % 60));
    return std::string(buf) + (fraction.empty() ? "" : "." + fraction) + "Z";
}

std::optional<unsigned> digits(std::string_view s, std::size_t at, std::size_t n)
{
    unsigned v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9')
            return std::nullopt;
        v = v * 10 + static_cast<unsigned>(s[i] - '0');
    }
    return v;
}

std::optional<double> parseDate(std::string_view s)
{
    if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s.back() != 'Z')
        return std::nullopt;
    const auto y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2);
    const auto h = digits(s, 11, 2), mi = digits(s, 14, 2), sec = digits(s, 17, 2);
    if (!y || !mo || !d || !h || !mi || !sec || *mo < 1 || *mo > 12 || *d < 1 || *d > daysInMonth(*y, *mo) || *h > 23 ||
        *mi > 59 || *sec > 59)
        return std::nullopt;
    std::string fraction;
    if (s.size() > 20) {
        // ".<digits>" between the seconds and the "Z".
        const std::string_view rest = s.substr(19, s.size() - 20);
        if (rest.size() < 2 || rest[0] != '.' || !digits(rest, 1, rest.size() - 1))
            return std::nullopt;
        fraction = rest.substr(1);
    }
    const std::int64_t days = daysFromCivil(*y, *mo, *d) - referenceDay;
    const std::int64_t seconds = days * 86400 + *h * 3600 + *mi * 60 + *sec;
    if (fraction.find_first_not_of('0') == std::string::npos)
        return static_cast<double>(seconds);
    // The seconds and their fraction as one decimal, rounded once.
    const std::string decimal = seconds >= 0 ? std::to_string(seconds) + "." + fraction
                                             : "-" + std::to_string(-seconds - 1) + "." + complement(fraction);
    return parseCDouble(decimal);
}

// ---- numbers -----------------------------------------------------------------------------

bool isXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isXMLSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isXMLSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Decimal or "0x" hexadecimal, with an optional sign; absent beyond 64 signed bits.
std::optional<std::int64_t> parseInteger(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    constexpr auto limit = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > limit + 1)
            return std::nullopt;
        return magnitude == limit + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > limit)
        return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::string formatReal(double d)
{
    if (std::isnan(d))
        return "nan";
    if (std::isinf(d))
        return d > 0 ? "+infinity" : "-infinity";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, end);
}

// ---- reading -----------------------------------------------------------------------------

bool named(const xmlNode* n, const char* name) { return xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0; }

std::string_view content(const xmlNode* n)
{
    return n->content ? std::string_view(reinterpret_cast<const char*>(n->content)) : std::string_view();
}

// The element children of a container; absent when it holds text or anything but elements,
// comments and processing instructions.
std::optional<std::vector<const xmlNode*>> elements(const xmlNode* parent)
{
    std::vector<const xmlNode*> out;
    for (const xmlNode* c = parent->children; c; c = c->next) {
        switch (c->type) {
        case XML_ELEMENT_NODE: out.push_back(c); break;
        case XML_COMMENT_NODE:
        case XML_PI_NODE: break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (!trimmed(content(c)).empty())
                return std::nullopt;
            break;
        default: return std::nullopt;  // entity references among them
        }
    }
    return out;
}

// The text of a leaf element; absent when it holds elements or entity references.
std::optional<std::string> text(const xmlNode* element)
{
    std::string out;
    for (const xmlNode* c = element->children; c; c = c->next) {
        switch (c->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: out += content(c); break;
        case XML_COMMENT_NODE:
        case XML_PI_NODE: break;
        default: return std::nullopt;
        }
    }
    return out;
}

std::optional<Value> valueOf(const xmlNode* e, int depth)
{
    if (depth > maxDepth)
        return std::nullopt;
    if (named(e, "true") || named(e, "false")) {
        auto kids = elements(e);
        if (!kids || !kids->empty())
            return std::nullopt;
        return Value(named(e, "true"));
    }
    if (named(e, "array")) {
        auto kids = elements(e);
        if (!kids)
            return std::nullopt;
        Value::Array items;
        items.reserve(kids->size());
        for (const xmlNode* k : *kids) {
            auto item = valueOf(k, depth + 1);
            if (!item)
                return std::nullopt;
            items.push_back(std::move(*item));
        }
        return Value(std::move(items));
    }
    if (named(e, "dict")) {
        auto kids = elements(e);
        if (!kids || kids->size() % 2 != 0)
            return std::nullopt;
        Value::Dictionary dict;
        for (std::size_t i = 0; i < kids->size(); i += 2) {
            if (!named((*kids)[i], "key"))
                return std::nullopt;
            auto key = text((*kids)[i]);
            auto item = key ? valueOf((*kids)[i + 1], depth + 1) : std::nullopt;
            if (!item)
                return std::nullopt;
            dict.insert_or_assign(std::move(*key), std::move(*item));
        }
        return Value(std::move(dict));
    }
    auto t = text(e);
    if (!t)
        return std::nullopt;
    if (named(e, "string"))
        return Value(std::move(*t));
    if (named(e, "integer")) {
        if (auto i = parseInteger(trimmed(*t)))
            return Value(static_cast<long long>(*i));
        return std::nullopt;
    }
    if (named(e, "real")) {
        if (auto d = parseCDouble(trimmed(*t)))
            return Value(*d);
        return std::nullopt;
    }
    if (named(e, "date")) {
        if (auto d = parseDate(trimmed(*t)))
            return Value(Date{*d});
        return std::nullopt;
    }
    if (named(e, "data")) {
        std::string packed;
        for (char c : *t)
            if (!isXMLSpace(c))
                packed += c;
        if (auto d = base64Decode(packed))
            return Value(std::move(*d));
        return std::nullopt;
    }
    return std::nullopt;
}

// A property list declares no entities: refusing the declarations means no reference can
// expand, however the document nests them.
void refuseEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxt*>(context);
    *static_cast<bool*>(parser->_private) = true;
    xmlStopParser(parser);
}

void refuseUnparsedEntity(void* context, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*)
{
    refuseEntityDeclaration(context, nullptr, 0, nullptr, nullptr, nullptr);
}

// ---- writing -----------------------------------------------------------------------------

// Whether XML 1.0 can carry the (valid UTF-8) text: no control characters but tab, line feed
// and carriage return, and neither U+FFFE nor U+FFFF.
bool xmlCanHold(std::string_view s)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
        if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(s[i + 2]) == 0xBE || static_cast<unsigned char>(s[i + 2]) == 0xBF))
            return false;
    }
    return true;
}

const xmlChar* x(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

bool textChild(xmlNode* parent, const char* name, const std::string& s)
{
    if (!isValidUTF8(s) || !xmlCanHold(s))
        return false;
    return xmlNewTextChild(parent, nullptr, x(name), x(s.c_str())) != nullptr;
}

bool build(xmlNode* parent, const Value& v, int depth)
{
    if (depth > maxDepth)
        return false;
    switch (v.kind()) {
    case Value::Kind::null: return false;
    case Value::Kind::boolean: return xmlNewChild(parent, nullptr, x(*v.boolValue() ? "true" : "false"), nullptr);
    case Value::Kind::integer: return textChild(parent, "integer", std::to_string(*v.integerValue()));
    case Value::Kind::real: return textChild(parent, "real", formatReal(*v.realValue()));
    case Value::Kind::string: return textChild(parent, "string", *v.stringValue());
    case Value::Kind::data: return textChild(parent, "data", base64Encode(*v.dataValue()));
    case Value::Kind::date: {
        auto text = formatDate(v.dateValue()->secondsSinceReferenceDate);
        return text && textChild(parent, "date", *text);
    }
    case Value::Kind::array: {
        xmlNode* node = xmlNewChild(parent, nullptr, x("array"), nullptr);
        if (!node)
            return false;
        for (const auto& item : *v.arrayValue())
            if (!build(node, item, depth + 1))
                return false;
        return true;
    }
    case Value::Kind::dictionary: {
        xmlNode* node = xmlNewChild(parent, nullptr, x("dict"), nullptr);
        if (!node)
            return false;
        for (const auto& [key, item] : *v.dictionaryValue())
            if (!textChild(node, "key", key) || !build(node, item, depth + 1))
                return false;
        return true;
    }
    }
    return false;
}

// The deepest element nesting we hand to libxml2. With XML_PARSE_HUGE its parser takes any
// depth, and a tree millions of levels deep is slow to build and free. Values deeper than
// maxDepth are refused anyway; this leaves room for the plist element.
constexpr std::size_t maxXMLNesting = 1024;

// Whether the XML's elements nest no deeper than maxXMLNesting. Comments, CDATA sections,
// processing instructions and declarations hold no elements; quoted attribute values may
// hold ">". An unterminated construct ends the scan: the parser refuses such text anyway.
bool xmlNestingWithinLimit(const Data& bytes, std::size_t from)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto skipPast = [&](std::size_t at, std::string_view end) {
        const std::size_t found = text.find(end, at);
        return found == std::string_view::npos ? text.size() : found + end.size();
    };
    std::size_t depth = 0;
    for (std::size_t i = text.find('<', from); i < text.size(); i = text.find('<', i)) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = skipPast(i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            i = skipPast(i + 2, ">");
        } else if (rest.starts_with("</")) {
            if (depth > 0)
                --depth;
            i = skipPast(i + 2, ">");
        } else {
            // An opening tag: find its end outside quoted attribute values.
            std::size_t k = i + 1;
            char quote = 0;
            for (; k < text.size(); ++k) {
                const char c = text[k];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (k >= text.size())
                return true;
            if (text[k - 1] != '/' && ++depth > maxXMLNesting)
                return false;
            i = k + 1;
        }
    }
    return true;
}

} // namespace

std::optional<Value> readXML(const Data& bytes)
{
    if (bytes.size() > static_cast<std::size_t>(INT_MAX) || !xmlNestingWithinLimit(bytes, 0))
        return std::nullopt;
    initialiseLibxml();
    std::unique_ptr<xmlParserCtxt, ContextFree> parser(xmlNewParserCtxt());
    if (!parser)
        return std::nullopt;
    bool declaredEntity = false;
    parser->_private = &declaredEntity;
    parser->sax->entityDecl = refuseEntityDeclaration;
    parser->sax->unparsedEntityDecl = refuseUnparsedEntity;
    // Deep enough for the nesting we read (libxml2 stops at 256 levels otherwise); no network,
    // no messages on standard error.
    const int options = XML_PARSE_HUGE | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, DocFree> doc(xmlCtxtReadMemory(parser.get(), reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<int>(bytes.size()), nullptr, nullptr, options));
    if (!doc || declaredEntity || !parser->wellFormed)
        return std::nullopt;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root)
        return std::nullopt;
    if (!named(root, "plist"))
        return valueOf(root, 0);
    auto kids = elements(root);
    if (!kids || kids->size() != 1)
        return std::nullopt;
    return valueOf(kids->front(), 0);
}

std::optional<Data> writeXML(const Value& value)
{
    initialiseLibxml();
    std::unique_ptr<xmlDoc, DocFree> doc(xmlNewDoc(x("1.0")));
    if (!doc)
        return std::nullopt;
    xmlCreateIntSubset(doc.get(), x("plist"), x("-//Apple//DTD PLIST 1.0//EN"),
                       x("http://www.apple.com/DTDs/PropertyList-1.0.dtd"));
    xmlNode* root = xmlNewNode(nullptr, x("plist"));
    if (!root)
        return std::nullopt;
    xmlDocSetRootElement(doc.get(), root);
    xmlNewProp(root, x("version"), x("1.0"));
    if (!build(root, value, 0))
        return std::nullopt;
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &out, &size, "UTF-8", 1);
    if (!out)
        return std::nullopt;
    Data bytes(out, out + size);
    xmlFree(out);
    return bytes;
}

} // namespace ns::plist::detail
