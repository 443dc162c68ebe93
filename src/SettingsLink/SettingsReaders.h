#pragma once
// The strict typed readers of one dictionary entry that every settings-link decoder uses.
// The kinds never blur: a Boolean is never a number, a real is never an integer, and every
// range is closed. A missing entry is the null value and reads as nothing.

#include <cstdint>
#include <optional>

#include "Foundation/Value.h"

namespace corvane {

// A non-Boolean number (integer or real) whose value is finite and within lower...upper.
std::optional<double> readSeconds(const ns::Value& entry, double lower, double upper);
// An integer number (neither Boolean nor real) within lower...upper.
std::optional<std::int64_t> readInteger(const ns::Value& entry, std::int64_t lower, std::int64_t upper);
// A Boolean; the integers 0 and 1 are not flags.
std::optional<bool> readFlag(const ns::Value& entry);

// The entry under `key`, or the null value when it is missing.
const ns::Value& entry(const ns::Value::Dictionary& dictionary, std::string_view key);

} // namespace corvane
