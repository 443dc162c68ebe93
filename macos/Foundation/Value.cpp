/*
 * Gives typed access to the variant inside a property-list value and renders it as text. The
 * accessors test for the exact alternative and convert nothing; numberAsDouble() is the one that
 * bridges the number kinds. Lookups by key build on the dictionary accessor, and description()
 * walks nested values recursively through describe(), appending to a single string.
 */
#include "Value.h"

#include <cinttypes>
#include <cstdio>

namespace ns {

std::optional<bool> Value::boolValue() const
{
    if (auto* b = std::get_if<bool>(&storage_))
        return *b;
    return std::nullopt;
}

std::optional<std::int64_t> Value::integerValue() const
{
    if (auto* i = std::get_if<std::int64_t>(&storage_))
        return *i;
    return std::nullopt;
}

std::optional<double> Value::realValue() const
{
    if (auto* d = std::get_if<double>(&storage_))
        return *d;
    return std::nullopt;
}

// The pointers returned here and below refer into this value: they are null for another kind and
// dangle once the value is destroyed or assigned another kind.
const std::string* Value::stringValue() const { return std::get_if<std::string>(&storage_); }
const Data* Value::dataValue() const { return std::get_if<Data>(&storage_); }

std::optional<Date> Value::dateValue() const
{
    if (auto* d = std::get_if<Date>(&storage_))
        return *d;
    return std::nullopt;
}

const Value::Array* Value::arrayValue() const { return std::get_if<Array>(&storage_); }
const Value::Dictionary* Value::dictionaryValue() const { return std::get_if<Dictionary>(&storage_); }
Value::Array* Value::arrayValue() { return std::get_if<Array>(&storage_); }
Value::Dictionary* Value::dictionaryValue() { return std::get_if<Dictionary>(&storage_); }

std::optional<double> Value::numberAsDouble() const
{
    switch (kind()) {
    case Kind::boolean: return *boolValue() ? 1.0 : 0.0;
    // Integers beyond 2^53 in magnitude may round: 9007199254740993 becomes 9007199254740992.
    case Kind::integer: return static_cast<double>(*integerValue());
    case Kind::real: return *realValue();
    default: return std::nullopt;
    }
}

const Value* Value::find(std::string_view key) const
{
    auto* dict = dictionaryValue();
    if (!dict)
        return nullptr;
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

// A miss returns a shared null that outlives the call, so lookups can be chained: in v["a"]["b"] a
// missing "a" yields null, whose own lookup yields null again.
const Value& Value::operator[](std::string_view key) const
{
    static const Value null;
    auto* v = find(key);
    return v ? *v : null;
}

namespace {

// Escapes just quotes and backslashes, so a"b becomes "a\"b"; line breaks and other control
// characters pass through as they are.
void quote(std::string& out, const std::string& s)
{
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

// Appends to out and calls itself for nested items, so stack use grows with nesting depth.
void describe(std::string& out, const Value& v)
{
    char buf[64];
    switch (v.kind()) {
    case Value::Kind::null: out += "null"; break;
    case Value::Kind::boolean: out += *v.boolValue() ? "true" : "false"; break;
    case Value::Kind::integer:
        std::snprintf(buf, sizeof buf, "%" PRId64, *v.integerValue());
        out += buf;
        break;
    case Value::Kind::real:
        // Seventeen significant digits tell any two different doubles apart, at the price of
        // output such as 0.10000000000000001 for 0.1.
        std::snprintf(buf, sizeof buf, "%.17g", *v.realValue());
        out += buf;
        // Keep reals recognisable next to integers in test failures.
        if (std::string_view(buf).find_first_of(".eEn") == std::string_view::npos)
            out += ".0";
        break;
    case Value::Kind::string: quote(out, *v.stringValue()); break;
    case Value::Kind::data: {
        out += '<';
        for (auto byte : *v.dataValue()) {
            std::snprintf(buf, sizeof buf, "%02x", byte);
            out += buf;
        }
        out += '>';
        break;
    }
    case Value::Kind::date:
        std::snprintf(buf, sizeof buf, "date(%.17g)", v.dateValue()->secondsSinceReferenceDate);
        out += buf;
        break;
    case Value::Kind::array: {
        out += '(';
        bool first = true;
        for (auto& item : *v.arrayValue()) {
            if (!first)
                out += ", ";
            first = false;
            describe(out, item);
        }
        out += ')';
        break;
    }
    case Value::Kind::dictionary: {
        out += '{';
        bool first = true;
        // The map iterates in key order, so equal dictionaries render identically however they
        // were filled.
        for (auto& [key, item] : *v.dictionaryValue()) {
            if (!first)
                out += "; ";
            first = false;
            quote(out, key);
            out += " = ";
            describe(out, item);
        }
        out += '}';
        break;
    }
    }
}

} // namespace

std::string Value::description() const
{
    std::string out;
    describe(out, *this);
    return out;
}

} // namespace ns
