#pragma once
// Asks the system allocator to give freed memory back (the platform's
// malloc_zone_pressure_relief over all zones with a goal of 0 bytes; here glibc's malloc_trim).
// The picture caches call it once everything they show is current. Counted so tests can see it.

#include <cstddef>

namespace corvane::PressureRelief {

// Gives back as much as the allocator can. Any thread.
void relieve();

// Calls of relieve() since the process started.
std::size_t count();

} // namespace corvane::PressureRelief
