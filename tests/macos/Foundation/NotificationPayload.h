#pragma once
// The user information the poster process sends: every kind, so the test sees them survive.

#include "Foundation/Value.h"

#include <cstdint>
#include <limits>

namespace corvane::test {

inline ns::Value::Dictionary notificationPayload()
{
    using ns::Value;
    return {
        {"flag", Value(true)},
        {"keyCode", Value(1)},
        {"closesAfter", Value(1.0)},
        {"big", Value(static_cast<long long>(std::numeric_limits<std::int64_t>::min()))},
        {"pane", Value("Dock \u00e9\U0001F600")},
        {"when", Value(ns::Date{789012345.5})},
        {"bytes", Value(ns::Data{0, 1, 255})},
        {"nested", Value(Value::Array{Value(Value::Dictionary{}), Value(Value::Array{})})},
    };
}

} // namespace corvane::test
