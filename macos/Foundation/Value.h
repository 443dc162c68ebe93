#pragma once
// A property-list value: the one data model of defaults, plists, notification user
// information and the settings link. Booleans, integers and reals are distinct kinds end to
// end, because the settings decoders tell `true` from 1 and 1 from 1.0.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ns {

// Seconds since the platform's reference date, 2001-01-01 00:00:00 UTC.
struct Date {
    double secondsSinceReferenceDate = 0;
    static constexpr double unixEpochOffset = 978307200.0;
    static Date fromUnix(double seconds) { return {seconds - unixEpochOffset}; }
    double unixSeconds() const { return secondsSinceReferenceDate + unixEpochOffset; }
    friend bool operator==(const Date&, const Date&) = default;
};

using Data = std::vector<std::uint8_t>;

// GCC 12 warns, where a Value made in place is moved (into a vector, an initializer list),
// that the variant's move may read alternatives the value does not hold (uninitialised, or
// past the end of the one held). It cannot: the move visits only the one held. GCC 12 is
// wrong here, so those two warnings are off for this class.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
class Value final {
public:
    enum class Kind { null, boolean, integer, real, string, data, date, array, dictionary };
    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value, std::less<>>;

    Value() = default;                       // null
    Value(std::nullptr_t) {}
    Value(bool b) : storage_(b) {}
    Value(int i) : storage_(std::int64_t{i}) {}
    Value(long i) : storage_(std::int64_t{i}) {}
    Value(long long i) : storage_(std::int64_t{i}) {}
    Value(unsigned i) : storage_(std::int64_t{i}) {}
    Value(double d) : storage_(d) {}
    Value(const char* s) : storage_(std::string(s)) {}
    Value(std::string s) : storage_(std::move(s)) {}
    Value(std::string_view s) : storage_(std::string(s)) {}
    Value(Data d) : storage_(std::move(d)) {}
    Value(Date d) : storage_(d) {}
    Value(Array a) : storage_(std::move(a)) {}
    Value(Dictionary d) : storage_(std::move(d)) {}

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isNull() const { return kind() == Kind::null; }
    bool isBool() const { return kind() == Kind::boolean; }
    bool isInteger() const { return kind() == Kind::integer; }
    bool isReal() const { return kind() == Kind::real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return kind() == Kind::string; }
    bool isData() const { return kind() == Kind::data; }
    bool isDate() const { return kind() == Kind::date; }
    bool isArray() const { return kind() == Kind::array; }
    bool isDictionary() const { return kind() == Kind::dictionary; }

    // Exact-kind accessors: absent when the value is of another kind.
    std::optional<bool> boolValue() const;
    std::optional<std::int64_t> integerValue() const;
    std::optional<double> realValue() const;
    const std::string* stringValue() const;
    const Data* dataValue() const;
    std::optional<Date> dateValue() const;
    const Array* arrayValue() const;
    const Dictionary* dictionaryValue() const;
    Array* arrayValue();
    Dictionary* dictionaryValue();

    // NSNumber-style reading: a Boolean reads as 0 or 1, an integer as a double; absent for
    // anything that is not a number.
    std::optional<double> numberAsDouble() const;

    // Dictionary lookup; null when this is not a dictionary or the key is missing.
    const Value& operator[](std::string_view key) const;
    const Value* find(std::string_view key) const;

    friend bool operator==(const Value& a, const Value& b) { return a.storage_ == b.storage_; }

    // A short human-readable rendering for logs and test failures (not a plist format).
    std::string description() const;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary> storage_;
};
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic pop
#endif

// Property-list files and bytes, binary and XML. Reading accepts both; a malformed input is an
// absent result, never a crash, and no input decodes to more than a small multiple of its size.
// Every value read can be written back unchanged in binary; XML cannot hold a NUL or other
// control characters, nor dates outside the years 0000 to 9999, so writing those as XML fails.
namespace plist {
enum class Format { binary, xml };
std::optional<Value> read(const Data& bytes);
std::optional<Value> readFile(const std::string& path);
// Why a file gave no value: it does not exist; it exists but cannot be read (permissions, not a
// regular file, too large); or its bytes are not a property list.
enum class ReadFailure { noSuchFile, unreadable, malformed };
std::optional<Value> readFile(const std::string& path, ReadFailure& failure);
// Null values have no property-list form: writing one (at any depth) fails, as does a string
// that is not valid UTF-8 or nesting deeper than a reader takes.
std::optional<Data> write(const Value& value, Format format = Format::binary);
// Atomic: written to a temporary file in the same folder, then renamed over the path.
bool writeFile(const Value& value, const std::string& path, Format format = Format::binary);
} // namespace plist

} // namespace ns
