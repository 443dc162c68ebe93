#pragma once
// The one clock of the process: monotonic time for timers and media time, and wall-clock time
// for dates. Both follow the test clock while one is installed.
//
// Inside, every reading, deadline and interval is a whole count of nanoseconds, so that steps
// of a fixed length add up exactly (ten 0.1 s steps are one second, not a hair less); seconds
// as doubles appear only at the edges of the interface.

#include <cstdint>

namespace dispatch {

// Monotonic seconds (CLOCK_MONOTONIC, or the installed TestClock's virtual time).
double now();
// The same reading in nanoseconds.
std::int64_t nowNanoseconds();

// Seconds since the Unix epoch; under a TestClock it moves in step with now().
double wallNow();

// Monotonic uptime in nanoseconds, for statistics that are logged, never asserted.
std::uint64_t uptimeNanoseconds();

// Seconds to whole nanoseconds, cut toward zero as the platform does, saturating at the ends
// of the range (an infinite or centuries-away time stays the farthest time there is); NaN is
// the farthest time too ("never").
std::int64_t nanoseconds(double seconds);
double seconds(std::int64_t nanoseconds);
// a + b without wrapping past either end of the range.
std::int64_t addSaturating(std::int64_t a, std::int64_t b);

} // namespace dispatch
