#pragma once
// The two property-list encodings behind ns::plist, each a reader and a writer. Internal to
// Foundation (and the fuzzer, which compiles these sources in).

#include "Value.h"

#include <cstddef>
#include <optional>

namespace ns::plist::detail {

// The deepest nesting read or written (the root is depth 0). A writer refuses what a reader
// would refuse, so nothing is written that cannot be read back.
inline constexpr int maxDepth = 512;

// What a decoded value may cost, counted as `valueCost` per value or dictionary key plus the
// UTF-8 bytes of every string and key and the bytes of every data object. Shared references
// could otherwise make a small binary list decode to gigabytes.
inline constexpr std::size_t valueCost = 8;
inline std::size_t decodedBudget(std::size_t inputBytes) { return 16 * inputBytes + (std::size_t{1} << 20); }

std::optional<Value> readBinary(const Data& bytes);
std::optional<Data> writeBinary(const Value& value);

std::optional<Value> readXML(const Data& bytes);
// Absent also for what XML 1.0 cannot hold: strings with control characters other than tab,
// line feed and carriage return (NUL among them), dates outside the years 0000 to 9999 or not
// finite.
std::optional<Data> writeXML(const Value& value);

} // namespace ns::plist::detail
