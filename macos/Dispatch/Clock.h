#pragma once
// The one clock of the process: monotonic seconds for timers and media time, and wall-clock
// seconds for dates. Both follow the test clock while one is installed.

#include <cstdint>

namespace dispatch {

// Monotonic seconds (CLOCK_MONOTONIC, or the installed TestClock's virtual time).
double now();

// Seconds since the Unix epoch; under a TestClock it moves in step with now().
double wallNow();

// Monotonic uptime in nanoseconds, for statistics that are logged, never asserted.
std::uint64_t uptimeNanoseconds();

} // namespace dispatch
