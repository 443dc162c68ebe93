#pragma once
// A type-erased value for key-value coding and animation values: nothing, NSNull, a Boolean,
// integer or real number, a string, an object (by identity), or any C++ value type (points,
// rects, transforms, colours, images). Header-only so every stand-in can carry values without
// linking Foundation.

#include <any>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace objc {
class Object;
}

namespace ns {

// The platform's NSNull: an explicit "no value" that is itself a value (an action slot set to
// NSNull means "no animation", unlike an absent one).
struct Null {
    friend bool operator==(const Null&, const Null&) = default;
};

class Any final {
public:
    enum class Kind { empty, null, boolean, integer, real, string, object, other };

    Any() = default;
    static Any null() { return Any(Kind::null, std::any(Null{}), &equal<Null>); }

    Any(bool b) : Any(Kind::boolean, std::any(b), &equal<bool>) {}
    Any(std::int64_t i) : Any(Kind::integer, std::any(i), &equal<std::int64_t>) {}
    Any(int i) : Any(std::int64_t{i}) {}
    // std::int64_t is `long` here; the other integer types convert to it.
    static_assert(std::is_same_v<std::int64_t, long>);
    Any(long long i) : Any(static_cast<std::int64_t>(i)) {}
    Any(unsigned long i) : Any(static_cast<std::int64_t>(i)) {}
    Any(unsigned i) : Any(std::int64_t{i}) {}
    Any(double d) : Any(Kind::real, std::any(d), &equal<double>) {}
    Any(float f) : Any(static_cast<double>(f)) {}
    Any(std::string s) : Any(Kind::string, std::any(std::move(s)), &equal<std::string>) {}
    Any(const char* s) : Any(std::string(s ? s : "")) {}
    Any(std::string_view s) : Any(std::string(s)) {}

    // Any value. Numbers and strings land in their own kinds (so Any::of(1.0) == Any(1.0));
    // a shared_ptr to an objc::Object subclass is kept as an object, compared by identity.
    template <class T> static Any of(T value)
    {
        using V = std::decay_t<T>;
        if constexpr (std::is_same_v<V, Any>) {
            return value;
        } else if constexpr (std::is_same_v<V, bool> || std::is_integral_v<V> || std::is_floating_point_v<V> ||
                             std::is_convertible_v<V, std::string_view>) {
            if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>)
                return Any(static_cast<std::int64_t>(value));
            else if constexpr (std::is_convertible_v<V, std::string_view>)
                return Any(std::string(std::string_view(value)));
            else
                return Any(value);
        } else if constexpr (std::is_same_v<V, Null>) {
            return null();
        } else if constexpr (isObjectPointer<V>) {
            std::shared_ptr<objc::Object> object = std::move(value);
            if (!object)
                return Any();
            return Any(Kind::object, std::any(std::move(object)), &equal<std::shared_ptr<objc::Object>>);
        } else {
            if constexpr (std::equality_comparable<V>)
                return Any(Kind::other, std::any(std::move(value)), &equal<V>);
            else
                return Any(Kind::other, std::any(std::move(value)), nullptr);
        }
    }

    // An object value (null pointer gives an empty Any).
    static Any object(std::shared_ptr<objc::Object> object) { return of(std::move(object)); }

    Kind kind() const { return kind_; }
    bool isEmpty() const { return kind_ == Kind::empty; }
    bool isNull() const { return kind_ == Kind::null; }
    bool isBool() const { return kind_ == Kind::boolean; }
    bool isInteger() const { return kind_ == Kind::integer; }
    bool isReal() const { return kind_ == Kind::real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return kind_ == Kind::string; }
    bool isObject() const { return kind_ == Kind::object; }
    const std::type_info& type() const { return value_.type(); }

    // The held value when it is exactly a T (objects: as<std::shared_ptr<objc::Object>>()).
    template <class T> const T* as() const { return std::any_cast<T>(&value_); }
    template <class T> bool is() const { return as<T>() != nullptr; }

    // NSNumber-style reading: a Boolean reads as 0 or 1; absent for anything not a number.
    std::optional<double> number() const
    {
        switch (kind_) {
        case Kind::boolean: return *as<bool>() ? 1.0 : 0.0;
        case Kind::integer: return static_cast<double>(*as<std::int64_t>());
        case Kind::real: return *as<double>();
        default: return std::nullopt;
        }
    }
    std::optional<std::int64_t> integer() const
    {
        switch (kind_) {
        case Kind::boolean: return *as<bool>() ? 1 : 0;
        case Kind::integer: return *as<std::int64_t>();
        case Kind::real: return static_cast<std::int64_t>(*as<double>());
        default: return std::nullopt;
        }
    }
    // A Boolean, or a number read as "non-zero".
    std::optional<bool> boolean() const
    {
        if (auto n = number())
            return *n != 0;
        return std::nullopt;
    }
    const std::string* string() const { return as<std::string>(); }

    // The held object, cast down to U; null when this holds no object or another class.
    template <class U> std::shared_ptr<U> object() const
    {
        if (auto o = as<std::shared_ptr<objc::Object>>())
            return std::dynamic_pointer_cast<U>(*o);
        if (auto p = as<std::shared_ptr<U>>())
            return *p;
        return nullptr;
    }

    // Same kind and type, and equal values (objects by identity). Values of a type without
    // operator== are equal only to the very same Any's copies of nothing: never.
    friend bool operator==(const Any& a, const Any& b)
    {
        if (a.kind_ != b.kind_ || a.value_.type() != b.value_.type())
            return false;
        if (a.kind_ == Kind::empty)
            return true;
        return a.equal_ && a.equal_(a.value_, b.value_);
    }

    // A short rendering for logs and test failures.
    std::string description() const
    {
        switch (kind_) {
        case Kind::empty: return "nil";
        case Kind::null: return "<null>";
        case Kind::boolean: return *as<bool>() ? "true" : "false";
        case Kind::integer: return std::to_string(*as<std::int64_t>());
        case Kind::real: return std::to_string(*as<double>());
        case Kind::string: return "\"" + *string() + "\"";
        case Kind::object: return "<object>";
        case Kind::other: return std::string("<") + value_.type().name() + ">";
        }
        return {};
    }

private:
    using Equal = bool (*)(const std::any&, const std::any&);

    template <class V>
    static constexpr bool isObjectPointer = [] {
        if constexpr (requires { typename V::element_type; }) {
            return std::is_same_v<V, std::shared_ptr<typename V::element_type>> &&
                   std::is_convertible_v<typename V::element_type*, objc::Object*>;
        } else {
            return false;
        }
    }();

    template <class T> static bool equal(const std::any& a, const std::any& b)
    {
        return *std::any_cast<T>(&a) == *std::any_cast<T>(&b);
    }

    Any(Kind kind, std::any value, Equal eq) : kind_(kind), value_(std::move(value)), equal_(eq) {}

    Kind kind_ = Kind::empty;
    std::any value_;
    Equal equal_ = nullptr;
};

} // namespace ns
