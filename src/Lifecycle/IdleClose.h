#pragma once
// When the launcher closes by itself after it has not been used for a while, and the cap that
// Low Power Mode puts on that time.

#include <cstdint>
#include <optional>

namespace corvane::IdleClose {

struct Verdict {
    enum class Kind : std::uint8_t { lookAgain, close };
    Kind kind = Kind::close;
    double after = 0;  // seconds until the next look; only for lookAgain

    static Verdict lookAgain(double seconds) { return {Kind::lookAgain, seconds}; }
    static Verdict close() { return {Kind::close, 0}; }

    friend bool operator==(const Verdict& a, const Verdict& b)
    {
        return a.kind == b.kind && (a.kind == Kind::close || a.after == b.after);
    }
};

// While Low Power Mode is on the launcher closes after 30 s without use at the latest.
inline constexpr double cap = 30;

// The shorter of the two elapsed times counts (a negative or not-a-number one as 0); closes
// once it has reached the limit, else says how long to wait. A not-a-number limit closes.
Verdict verdict(double first, double second, double limit);
// With the flag set, never (none) and anything above the cap become the cap.
std::optional<double> capped(std::optional<double> limit, bool when);

} // namespace corvane::IdleClose
