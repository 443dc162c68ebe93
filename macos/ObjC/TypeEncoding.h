#pragma once
// Splitting a method's type encoding ("@@:@^@Q", offsets allowed: "@40@0:8@16^@24Q32") into one
// type per return value and argument, as the platform runtime reports them.

#include <string>
#include <string_view>
#include <vector>

namespace objc {

// The types in order: return type first, then the arguments (receiver "@" and selector ":"
// included). Frame offsets are dropped; qualifiers stay with their type.
std::vector<std::string> splitTypeEncoding(std::string_view encoding);

} // namespace objc
