#pragma once
// Byte encodings the system reads and writes: Base64 (strict, as the platform decodes without
// options) and UUIDs in CFUUIDCreateString's upper-case 8-4-4-4-12 form.

#include "Value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

std::string base64Encode(const Data& bytes);
// Absent unless the text is whole groups of four alphabet characters with at most two "="
// at the very end; white space and line breaks are refused too.
std::optional<Data> base64Decode(std::string_view text);

using UUIDBytes = std::array<std::uint8_t, 16>;
std::string uuidString(const UUIDBytes& bytes);
std::optional<UUIDBytes> parseUUID(std::string_view text);  // either case
// A random (version 4) UUID's text.
std::string makeUUIDString();

} // namespace ns
