#pragma once
// The two property-list encodings behind ns::plist, each a reader and a writer. Internal to
// Foundation (and the fuzzer, which compiles these sources in).

#include "Value.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace ns::plist::detail {

// The deepest nesting read or written (the root is depth 0). A writer refuses what a reader
// would refuse, so nothing is written that cannot be read back.
inline constexpr int maxDepth = 512;

// What a decoded value costs in memory, counted the way the reader allocates it: a value's
// slot in its container's storage (or the root's), a tree node for every dictionary entry, and
// the heap blocks of strings, keys and data too long to live in place. Shared references could
// otherwise make a small binary list decode to gigabytes: twenty million one-byte references
// to one integer hold over a gigabyte of slots.
namespace cost {
inline constexpr std::size_t slot = sizeof(Value);
// A heap block as the allocator takes it: a word of bookkeeping, rounded up to 16 bytes.
inline constexpr std::size_t block(std::size_t bytes)
{
    return bytes == 0 ? 0 : (bytes + sizeof(std::size_t) + 15) / 16 * 16;
}
// A map node: colour and three links, then the key and the value.
inline constexpr std::size_t entry = block(4 * sizeof(void*) + sizeof(std::pair<const std::string, Value>));
inline constexpr std::size_t array(std::size_t count) { return block(count * slot); }
inline constexpr std::size_t data(std::size_t bytes) { return block(bytes); }
inline std::size_t text(std::size_t bytes)
{
    static const std::size_t inPlace = std::string().capacity();
    return bytes <= inPlace ? 0 : block(bytes + 1);
}
} // namespace cost

// Every decoded list fits in this much: a list written without shared references does, for
// any value, so the writer can always fall back to that.
inline std::size_t decodedBudget(std::size_t inputBytes) { return 16 * inputBytes + (std::size_t{1} << 20); }

std::optional<Value> readBinary(const Data& bytes);
std::optional<Data> writeBinary(const Value& value);

std::optional<Value> readXML(const Data& bytes);
// Absent also for what XML 1.0 cannot hold: strings with control characters other than tab,
// line feed and carriage return (NUL among them), dates outside the years 0000 to 9999 or not
// finite.
std::optional<Data> writeXML(const Value& value);

} // namespace ns::plist::detail
