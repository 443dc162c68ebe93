// malloc_zone_pressure_relief(NULL, 0) on this system: trim every arena to the bone.

#include "Icons/PressureRelief.h"

#include <atomic>
#include <malloc.h>

namespace corvane::PressureRelief {

namespace {
std::atomic<std::size_t> calls{0};
}

void relieve()
{
    calls.fetch_add(1, std::memory_order_relaxed);
    ::malloc_trim(0);
}

std::size_t count() { return calls.load(std::memory_order_relaxed); }

} // namespace corvane::PressureRelief
