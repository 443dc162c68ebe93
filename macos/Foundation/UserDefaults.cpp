/*
 * Reads and writes typed preferences on top of per-domain stores. The typed readers go through
 * objectForKey, which returns the first layer's value for a key, and then either convert it
 * (Boolean, integer, double) or require the exact kind. Writes and observations go to the object's
 * own store alone, while registered defaults are process-wide and sit below it. The standard
 * instance is made on first use and kept in a mutex-guarded slot; a suite gets a new object on
 * each call.
 */
#include "UserDefaults.h"

#include "Bundle.h"
#include "DefaultsStore.h"
#include "ProcessInfo.h"
#include "Strings.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace ns {

// Wraps the store's own handle, so the public header needs no more than a forward declaration of
// the store.
class UserDefaults::Observation {
public:
    std::shared_ptr<detail::DefaultsStore::Observation> inner;
};

namespace {

constexpr const char* globalDomain = ".GlobalPreferences";

std::mutex& standardLock()
{
    static std::mutex m;
    return m;
}

// Hold standardLock() while touching the slot: standard() fills it and resetForTesting() empties
// it, possibly on different threads.
std::shared_ptr<UserDefaults>& standardSlot()
{
    static std::shared_ptr<UserDefaults> s;
    return s;
}

// The bundle identifier is used only if it passes the domain name check; otherwise control falls
// through to the process name, which must pass the same check.
std::string standardDomain()
{
    if (auto main = Bundle::main())
        if (auto id = main->bundleIdentifier(); id && detail::DefaultsStore::isValidDomainName(*id))
            return *id;
    // As the platform names a tool's domain: its process name. A process without a usable name
    // (no arguments at all) still gets a domain of its own.
    const std::string name = ProcessInfo::processInfo().processName();
    return detail::DefaultsStore::isValidDomainName(name) ? name : "UnnamedProcess";
}

} // namespace

namespace detail {

namespace {

std::string_view afterWhitespace(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    return s;
}

// The leading decimal number of a string, as the platform's string readers scan it: white
// space, a sign, digits, and for reals a fraction and an exponent; trailing text is ignored.
std::string_view numberPrefix(std::string_view s, bool real)
{
    s = afterWhitespace(s);
    std::size_t i = 0;
    // Advances i past a run of digits and returns its length, so callers can tell "no digits" from
    // "some digits".
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i - from;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t mantissa = digits();
    if (real && i < s.size() && s[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // Digits on either side of the point will do: ".5" and "5." both pass, while "-" and "." give
    // an empty result, which callers take as no number.
    if (mantissa == 0)
        return {};
    if (real && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // Remembers where the exponent starts, so that one without digits is given back: "2e+"
        // yields "2", and "2e+3" is kept whole.
        const std::size_t mark = i++;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (digits() == 0)
            i = mark;
    }
    return s.substr(0, i);
}

// Converts with saturation, since casting a double outside the 64-bit range is undefined.
// INT64_MAX has no exact double, so the upper literal rounds to 2^63 and ">=" catches that value
// too. NaN fails both comparisons and would reach the cast, so callers must filter it out first.
std::int64_t clampToInteger(double d)
{
    if (d >= 9223372036854775807.0)
        return INT64_MAX;
    if (d <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<std::int64_t>(d);  // truncates toward zero
}

} // namespace

std::optional<bool> boolFromValue(const Value& v)
{
    if (v.isNumber()) {
        const double d = *v.numberAsDouble();
        return d != 0;  // NaN included, as the platform has it
    }
    if (!v.isString())
        return std::nullopt;
    // "YES", "true", "1"... read as true and "NO", "false", "0" as false: the first character
    // after white space, a sign and leading zeros decides. A string that starts otherwise has
    // no Boolean reading.
    std::string_view s = afterWhitespace(*v.stringValue());
    if (!s.empty() && (s.front() == '+' || s.front() == '-'))
        s.remove_prefix(1);
    // Remembers that a zero was removed, which separates "0" or "000" (false) from an empty string
    // (no reading). "007" is true through its 7, but "0.5" is false because the point after the
    // zero decides nothing, although the number 0.5 reads as true.
    bool zeros = false;
    while (!s.empty() && s.front() == '0') {
        s.remove_prefix(1);
        zeros = true;
    }
    const char c = s.empty() ? '\0' : s.front();
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9'))
        return true;
    if (zeros || c == 'N' || c == 'n' || c == 'F' || c == 'f')
        return false;
    return std::nullopt;
}

// Tries the exact kinds first, so a stored integer is returned without a detour through double,
// which would lose digits above 2^53. Reals truncate and saturate, with NaN giving no value;
// strings use their leading integer, so "12.9 kg" reads as 12.
std::optional<std::int64_t> integerFromValue(const Value& v)
{
    if (auto i = v.integerValue())
        return i;
    if (auto b = v.boolValue())
        return *b ? 1 : 0;
    if (auto d = v.realValue())
        return std::isnan(*d) ? std::nullopt : std::optional(clampToInteger(*d));
    if (!v.isString())
        return std::nullopt;
    const std::string_view number = numberPrefix(*v.stringValue(), false);
    if (number.empty())
        return std::nullopt;
    std::int64_t out = 0;
    // from_chars accepts a minus sign but not a plus, so a leading plus is stepped over.
    const char* first = number.data() + (number.front() == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, number.data() + number.size(), out);
    // On overflow from_chars leaves its output untouched, so the limit is chosen by the sign: a
    // string of thirty nines gives INT64_MAX, and the same with a minus gives INT64_MIN.
    if (ec == std::errc::result_out_of_range)
        return number.front() == '-' ? INT64_MIN : INT64_MAX;
    return out;
}

std::optional<double> doubleFromValue(const Value& v)
{
    if (v.isNumber())
        return v.numberAsDouble();
    if (!v.isString())
        return std::nullopt;
    const std::string_view number = numberPrefix(*v.stringValue(), true);
    if (number.empty())
        return std::nullopt;
    return parseCDouble(number);
}

} // namespace detail

UserDefaults::UserDefaults(std::shared_ptr<detail::DefaultsStore> store) : store_(std::move(store)) {}

// The lock covers both the check and the creation, so concurrent first calls share one object.
std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    std::lock_guard guard(standardLock());
    auto& slot = standardSlot();
    if (!slot)
        slot = std::make_shared<UserDefaults>(detail::DefaultsStore::forDomain(standardDomain()));
    return slot;
}

std::shared_ptr<UserDefaults> UserDefaults::suite(const std::optional<std::string>& suiteName)
{
    if (!suiteName || *suiteName == "NSGlobalDomain" || !detail::DefaultsStore::isValidDomainName(*suiteName))
        return nullptr;
    // An absent main bundle identifier compares unequal to any name, so such a process has no name
    // refused here.
    if (auto main = Bundle::main(); main && main->bundleIdentifier() == *suiteName)
        return nullptr;
    return std::make_shared<UserDefaults>(detail::DefaultsStore::forDomain(*suiteName));
}

// Objects handed out earlier stay alive through their shared pointers and keep their old store;
// only later calls to standard() build a new one.
void UserDefaults::resetForTesting()
{
    {
        std::lock_guard guard(standardLock());
        standardSlot().reset();
    }
    detail::resetDefaultsForTesting();
}

const std::string& UserDefaults::domain() const { return store_->domain(); }

// The search order here must match the layering in dictionaryRepresentation().
std::optional<Value> UserDefaults::objectForKey(std::string_view key) const
{
    if (auto v = store_->value(key))
        return v;
    // Skipped when this object is itself the global domain, whose store was just searched.
    if (store_->domain() != globalDomain)
        if (auto v = detail::DefaultsStore::forDomain(globalDomain)->value(key))
            return v;
    return detail::registeredValue(key);
}

std::optional<bool> UserDefaults::boolForKey(std::string_view key) const
{
    auto v = objectForKey(key);
    return v ? detail::boolFromValue(*v) : std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integerForKey(std::string_view key) const
{
    auto v = objectForKey(key);
    return v ? detail::integerFromValue(*v) : std::nullopt;
}

std::optional<double> UserDefaults::doubleForKey(std::string_view key) const
{
    auto v = objectForKey(key);
    return v ? detail::doubleFromValue(*v) : std::nullopt;
}

// No conversion here: a stored number gives no string. The data, array and dictionary readers
// below are equally strict and return copies.
std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const
{
    auto v = objectForKey(key);
    if (!v || !v->isString())
        return std::nullopt;
    return *v->stringValue();
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const
{
    auto v = objectForKey(key);
    if (!v || !v->isData())
        return std::nullopt;
    return *v->dataValue();
}

std::optional<Value::Array> UserDefaults::arrayForKey(std::string_view key) const
{
    auto v = objectForKey(key);
    if (!v || !v->isArray())
        return std::nullopt;
    return *v->arrayValue();
}

std::optional<Value::Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const
{
    auto v = objectForKey(key);
    if (!v || !v->isDictionary())
        return std::nullopt;
    return *v->dictionaryValue();
}

// Null is turned into a removal here, because a null has no property-list form to store.
bool UserDefaults::set(const std::string& key, Value value)
{
    if (value.isNull())
        return store_->set(key, std::nullopt);
    return store_->set(key, std::move(value));
}

void UserDefaults::removeObject(const std::string& key) { store_->set(key, std::nullopt); }

void UserDefaults::registerDefaults(const Value::Dictionary& values) { detail::registerValues(values); }

bool UserDefaults::synchronize() { return store_->synchronize(); }

// Builds the merged view from the lowest layer up, each layer overwriting the one before, so the
// result agrees with objectForKey(). A key registered as 1, global as 2 and stored as 3 comes out
// as 3.
Value::Dictionary UserDefaults::dictionaryRepresentation() const
{
    Value::Dictionary out = detail::registeredValues();
    if (store_->domain() != globalDomain)
        for (auto& [k, v] : detail::DefaultsStore::forDomain(globalDomain)->values())
            out.insert_or_assign(k, v);
    for (auto& [k, v] : store_->values())
        out.insert_or_assign(k, v);
    return out;
}

std::shared_ptr<UserDefaults::Observation> UserDefaults::observe(std::string key, Observer callback)
{
    auto o = std::make_shared<Observation>();
    o->inner = store_->observe(std::move(key), std::move(callback));
    return o;
}

// Pass the handle to the same defaults object, or one sharing its store, as observe() was called
// on; null is ignored.
void UserDefaults::removeObservation(const std::shared_ptr<Observation>& observation)
{
    if (observation)
        store_->removeObservation(observation->inner);
}

} // namespace ns
