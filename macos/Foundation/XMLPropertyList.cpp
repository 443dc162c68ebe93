// XML property lists through libxml2. The reader takes the platform's elements and nothing
// else: no attributes but the plist element's version, no internal document type subset (so
// no entity is declared and nothing can expand), no text where a value belongs, no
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

// The elements a list is made of. A key is no value of its own: it names the next one.
enum class Element { plist, array, dict, key, string, integer, real, date, data, true_, false_ };

std::optional<Element> elementNamed(std::string_view name)
{
    static constexpr std::pair<std::string_view, Element> names[] = {
        {"plist", Element::plist},     {"array", Element::array}, {"dict", Element::dict},
        {"key", Element::key},         {"string", Element::string}, {"integer", Element::integer},
        {"real", Element::real},       {"date", Element::date},   {"data", Element::data},
        {"true", Element::true_},      {"false", Element::false_},
    };
    for (const auto& [n, e] : names)
        if (n == name)
            return e;
    return std::nullopt;
}

bool holdsText(Element e)
{
    return e == Element::key || e == Element::string || e == Element::integer || e == Element::real ||
           e == Element::date || e == Element::data;
}

// Builds the value from libxml2's parse events as they come, so no document tree is ever held:
// a list of millions of empty elements costs its values and nothing more. What the values take
// is charged, as the binary reader does, against the budget its size allows. The first
// element, text or reference a list cannot hold stops the parser.
class ValueBuilder final {
public:
    ValueBuilder(xmlParserCtxt* parser, std::size_t budget) : parser_(parser), budget_(budget) {}

    bool refused() const { return refused_; }
    std::optional<Value> take() { return refused_ ? std::nullopt : std::move(result_); }

    void start(const xmlChar* localName, const xmlChar* prefix)
    {
        if (refused_)
            return;
        const auto e = prefix ? std::nullopt : elementNamed(reinterpret_cast<const char*>(localName));
        if (!e)
            return refuse();
        if (!frames_.empty()) {
            Frame& parent = frames_.back();
            const bool wantsKey = parent.element == Element::dict && !parent.key;
            if (parent.element != Element::plist && parent.element != Element::array &&
                parent.element != Element::dict)
                return refuse();  // no element inside a string, a number or a boolean
            if (parent.element == Element::plist && parent.value)
                return refuse();  // a list holds one value
            if ((*e == Element::key) != wantsKey || *e == Element::plist)
                return refuse();
        } else if (*e == Element::key) {
            return refuse();
        }
        if (*e != Element::key && *e != Element::plist) {
            // The root is depth 0, whether or not a plist element holds it.
            if (valueDepth_ > maxDepth || !spend(cost::slot))
                return refuse();
            ++valueDepth_;
        }
        frames_.emplace_back().element = *e;
    }

    void end()
    {
        if (refused_ || frames_.empty())
            return;
        Frame f = std::move(frames_.back());
        frames_.pop_back();
        if (f.element != Element::key && f.element != Element::plist)
            --valueDepth_;
        std::optional<Value> v = finish(f);
        if (refused_)
            return;
        if (frames_.empty()) {
            result_ = std::move(v);
            return;
        }
        Frame& parent = frames_.back();
        if (f.element == Element::key) {
            parent.key = std::move(f.text);
        } else if (parent.element == Element::plist) {
            parent.value = std::move(v);
        } else if (parent.element == Element::array) {
            parent.items.push_back(std::move(*v));
        } else {
            if (!spend(cost::entry))
                return refuse();
            parent.entries.insert_or_assign(std::move(*parent.key), std::move(*v));
            parent.key.reset();
        }
    }

    // Text belongs in strings, keys, numbers, dates and data; between other elements only
    // white space may stand.
    void characters(const xmlChar* chars, int length)
    {
        if (refused_ || frames_.empty())
            return;
        const std::string_view s(reinterpret_cast<const char*>(chars), static_cast<std::size_t>(length));
        Frame& f = frames_.back();
        if (holdsText(f.element))
            f.text += s;
        else if (!trimmed(s).empty())
            refuse();
    }

    // A reference libxml2 did not expand: only a declared entity makes one, and a list declares none.
    void reference() { refuse(); }

private:
    struct Frame {
        Element element = Element::plist;
        std::string text;                 // of a key, string, number, date or data
        Value::Array items;               // of an array
        Value::Dictionary entries;        // of a dictionary
        std::optional<std::string> key;   // of a dictionary: the key awaiting its value
        std::optional<Value> value;       // of a plist element
    };

    std::optional<Value> finish(Frame& f)
    {
        switch (f.element) {
        case Element::plist:
            if (!f.value)
                refuse();
            return std::move(f.value);
        case Element::array: return Value(std::move(f.items));
        case Element::dict:
            if (f.key)
                refuse();  // a key without its value
            return Value(std::move(f.entries));
        case Element::true_:
        case Element::false_: return Value(f.element == Element::true_);
        case Element::key:
            // The key's text stays in the frame for the dictionary to take.
            if (!spend(cost::text(f.text.size())))
                refuse();
            return std::nullopt;
        case Element::string:
            if (!spend(cost::text(f.text.size())))
                break;
            return Value(std::move(f.text));
        case Element::integer:
            if (auto i = parseInteger(trimmed(f.text)))
                return Value(static_cast<long long>(*i));
            break;
        case Element::real:
            if (auto d = parseCDouble(trimmed(f.text)))
                return Value(*d);
            break;
        case Element::date:
            if (auto d = parseDate(trimmed(f.text)))
                return Value(Date{*d});
            break;
        case Element::data: {
            std::string packed;
            for (char c : f.text)
                if (!isXMLSpace(c))
                    packed += c;
            auto d = base64Decode(packed);
            if (d && spend(cost::data(d->size())))
                return Value(std::move(*d));
            break;
        }
        }
        refuse();
        return std::nullopt;
    }

    bool spend(std::size_t cost)
    {
        if (cost > budget_)
            return false;
        budget_ -= cost;
        return true;
    }

    void refuse()
    {
        if (!refused_)
            xmlStopParser(parser_);
        refused_ = true;
    }

    xmlParserCtxt* parser_;
    std::size_t budget_;
    std::vector<Frame> frames_;
    int valueDepth_ = 0;
    std::optional<Value> result_;
    bool refused_ = false;
};

ValueBuilder& builderOf(void* context)
{
    return *static_cast<ValueBuilder*>(static_cast<xmlParserCtxt*>(context)->_private);
}

void startElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int, const xmlChar**,
                  int, int, const xmlChar**)
{
    builderOf(context).start(localName, prefix);
}

void endElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) { builderOf(context).end(); }

void characters(void* context, const xmlChar* chars, int length) { builderOf(context).characters(chars, length); }

void reference(void* context, const xmlChar*) { builderOf(context).reference(); }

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
// depth, and a stack millions of levels deep is slow to build. Values deeper than maxDepth are
// refused anyway; this leaves room for the plist element.
constexpr std::size_t maxXMLNesting = 1024;

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// One linear pass over the text before libxml2 sees it, refusing what the parser would spend
// more than linear time on or what could lead it astray:
//  - attributes: libxml2 checks each one of a start tag against all before it, so a tag with
//    a hundred thousand of them takes seconds. A list's elements carry none but the plist
//    element's version.
//  - nesting deeper than maxXMLNesting.
//  - anything the pass could read differently from the parser. After an error libxml2 reads
//    on, from wherever the error left it: an invalid character inside a comment, a processing
//    instruction without a target or a declaration where an element belongs would make it read
//    what this pass skipped as elements. So the whole text must be characters XML allows, in
//    UTF-8 (the parser is told to read it as such, whatever it declares), and every construct
//    the pass skips must be one the parser skips the same way.
bool screened(std::string_view text)
{
    if (!isValidUTF8(text) || !xmlCanHold(text))
        return false;
    const auto isSpace = [&](std::size_t at) { return at < text.size() && isXMLSpace(text[at]); };
    const auto skipSpace = [&](std::size_t at) {
        while (isSpace(at))
            ++at;
        return at;
    };
    const auto at = [&](std::size_t i, std::string_view s) { return text.substr(std::min(i, text.size())).starts_with(s); };
    // A quoted value without '<' in it: the position past its closing quote, or npos.
    const auto quoted = [&](std::size_t i, auto&& allowed) {
        if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
            return std::string_view::npos;
        const std::size_t close = text.find(text[i], i + 1);
        if (close == std::string_view::npos)
            return close;
        for (std::size_t k = i + 1; k < close; ++k)
            if (!allowed(text[k]))
                return std::string_view::npos;
        return close + 1;
    };
    const auto notMarkup = [](char c) { return c != '<'; };
    // ` name = "value"` at i, the value's characters passing `allowed`: the position past it.
    const auto pseudoAttribute = [&](std::size_t i, std::string_view name, auto&& allowed) {
        if (!isSpace(i))
            return std::string_view::npos;
        i = skipSpace(i);
        if (!at(i, name))
            return std::string_view::npos;
        i = skipSpace(i + name.size());
        if (!at(i, "="))
            return std::string_view::npos;
        return quoted(skipSpace(i + 1), allowed);
    };

    std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    // The XML declaration, which libxml2 reads to its first '>' when it does not end as it
    // should: only the plain form.
    if (at(i, "<?xml") && isSpace(i + 5)) {
        std::size_t k = pseudoAttribute(i + 5, "version", isNameChar);
        for (const std::string_view name : {"encoding", "standalone"}) {
            const std::size_t next = k == std::string_view::npos ? k : pseudoAttribute(k, name, isNameChar);
            if (next != std::string_view::npos)
                k = next;
        }
        if (k == std::string_view::npos || !at(skipSpace(k), "?>"))
            return false;
        i = skipSpace(k) + 2;
    }
    std::size_t depth = 0;
    bool seenElement = false, seenDocumentType = false;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        // Each branch leaves i past its construct; one that runs to the end of the text leaves
        // nothing after it for the parser to read.
        if (at(i, "<!--")) {
            const std::size_t close = text.find("-->", i + 4);
            i = close == std::string_view::npos ? text.size() : close + 3;
        } else if (at(i, "<![CDATA[")) {
            const std::size_t close = text.find("]]>", i + 9);
            i = close == std::string_view::npos ? text.size() : close + 3;
        } else if (at(i, "<?")) {
            std::size_t k = i + 2;
            if (k >= text.size() || !isNameStart(text[k]))
                return false;
            while (k < text.size() && isNameChar(text[k]))
                ++k;
            if (!isSpace(k) && !at(k, "?>"))
                return false;
            const std::size_t close = text.find("?>", k);
            i = close == std::string_view::npos ? text.size() : close + 2;
        } else if (at(i, "<!DOCTYPE") && !seenElement && !seenDocumentType) {
            // No internal subset (nothing a list needs could be declared there) and no markup
            // inside: a parser that ends the declaration elsewhere finds no element in it.
            seenDocumentType = true;
            char quote = 0;
            std::size_t k = i + 9;
            for (; k < text.size() && (quote || text[k] != '>'); ++k) {
                if (text[k] == '<' || text[k] == '[')
                    return false;
                if (text[k] == '"' || text[k] == '\'')
                    quote = quote == 0 ? text[k] : quote == text[k] ? 0 : quote;
            }
            i = k + 1;
        } else if (at(i, "<!")) {
            return false;
        } else if (at(i, "</")) {
            const std::size_t close = text.find_first_of("<>", i + 2);
            if (close != std::string_view::npos && text[close] == '<')
                return false;
            if (depth > 0)
                --depth;
            i = close == std::string_view::npos ? text.size() : close + 1;
        } else {
            // A start tag: a name, then nothing but white space, save the plist element's version.
            std::size_t k = i + 1;
            while (k < text.size() && !isXMLSpace(text[k]) && text[k] != '/' && text[k] != '>' && text[k] != '<')
                ++k;
            const std::string_view name = text.substr(i + 1, k - i - 1);
            if (name == "plist" && pseudoAttribute(k, "version", notMarkup) != std::string_view::npos)
                k = pseudoAttribute(k, "version", notMarkup);
            k = skipSpace(k);
            seenElement = true;
            if (at(k, "/>")) {
                i = k + 2;
            } else if (at(k, ">")) {
                if (++depth > maxXMLNesting)
                    return false;
                i = k + 1;
            } else {
                return k >= text.size();
            }
        }
    }
    return true;
}

} // namespace

std::optional<Value> readXML(const Data& bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (bytes.size() > static_cast<std::size_t>(INT_MAX) || !screened(text))
        return std::nullopt;
    initialiseLibxml();
    std::unique_ptr<xmlParserCtxt, ContextFree> parser(xmlNewParserCtxt());
    if (!parser)
        return std::nullopt;
    ValueBuilder builder(parser.get(), decodedBudget(bytes.size()));
    parser->_private = &builder;
    xmlSAXHandler& sax = *parser->sax;
    // The values are built from the events; libxml2 builds no tree of its own.
    sax.startElement = nullptr;
    sax.endElement = nullptr;
    sax.startElementNs = startElement;
    sax.endElementNs = endElement;
    sax.characters = characters;
    sax.ignorableWhitespace = characters;
    sax.cdataBlock = characters;
    sax.reference = reference;
    sax.comment = nullptr;
    sax.processingInstruction = nullptr;
    // Deep enough for the nesting we read (libxml2 stops at 256 levels otherwise); read as
    // UTF-8, as the screening did, whatever encoding the text declares; no network, no
    // messages on standard error.
    const int options = XML_PARSE_HUGE | XML_PARSE_IGNORE_ENC | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlCtxtReadMemory(parser.get(), text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", options));
    if (!doc || builder.refused() || !parser->wellFormed)
        return std::nullopt;
    return builder.take();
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
