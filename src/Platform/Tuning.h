#pragma once
// Tunable numbers: read from the process's standard user defaults under "corvane." + key, as
// a number or a numeric string, kept inside the key's bounds; the built-in value otherwise.
// Nothing in the system writes them. Read on every call, from any thread. A string must be a
// whole C-locale number (ns::parseCDouble): no leading white space, nothing left unread.

#include <atomic>
#include <cstdint>
#include <string_view>

namespace corvane::Tuning {

struct Bounds {
    double lower;
    double upper;
};

// The stored number when it is finite and inside `bounds` (both ends included), else
// `builtIn`, which is returned unchecked.
double value(std::string_view key, double builtIn, Bounds bounds);

// A tunable read on first use and kept for the life of the process, so a changed user default
// takes effect in a new process. Safe from any thread; a function-local static in its module.
class Kept final {
public:
    constexpr Kept(std::string_view key, double builtIn, Bounds bounds) : key_(key), builtIn_(builtIn), bounds_(bounds) {}
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;

    double get() const;

private:
    const std::string_view key_;
    const double builtIn_;
    const Bounds bounds_;
    mutable std::atomic<double> value_{0};
    mutable std::atomic<std::uint64_t> readIn_{0}; // the reading generation it was read in; 0: never
};

// Tests: every kept tunable reads its user default again on next use.
void forgetKeptForTesting();

} // namespace corvane::Tuning
