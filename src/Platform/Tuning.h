#pragma once
// Tunable numbers: read from the process's standard user defaults under "corvane." + key, as
// a number or a numeric string, kept inside the key's bounds; the built-in value otherwise.
// Nothing in the system writes them. Read on every call, from any thread. A string must be a
// whole C-locale number (ns::parseCDouble): no leading white space, nothing left unread.

#include <string_view>

namespace corvane::Tuning {

struct Bounds {
    double lower;
    double upper;
};

// The stored number when it is finite and inside `bounds` (both ends included), else
// `builtIn`, which is returned unchecked.
double value(std::string_view key, double builtIn, Bounds bounds);

} // namespace corvane::Tuning
