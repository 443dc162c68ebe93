#pragma once
// The platform's NSValue of raw bytes: a block of memory with the runtime type encoding that
// describes it ("{CAColorMatrix=ffffffffffffffffffff}", 80 bytes). Filters take some inputs in
// this form and check the encoding before they read the bytes.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace objc {

struct EncodedValue {
    std::string objCType;
    std::vector<std::uint8_t> bytes;

    template <class T> static EncodedValue of(const T& value, std::string objCType)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        EncodedValue v{std::move(objCType), std::vector<std::uint8_t>(sizeof(T))};
        std::memcpy(v.bytes.data(), &value, sizeof(T));
        return v;
    }

    // The bytes as a T, when the encoding is `objCType` and the sizes agree.
    template <class T> std::optional<T> get(const std::string& expectedType) const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (objCType != expectedType || bytes.size() != sizeof(T))
            return std::nullopt;
        T value;
        std::memcpy(&value, bytes.data(), sizeof(T));
        return value;
    }

    friend bool operator==(const EncodedValue&, const EncodedValue&) = default;
};

} // namespace objc
