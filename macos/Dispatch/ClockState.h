#pragma once
// Internal: the process clock's switch between real and virtual time.

#include <cstdint>

namespace dispatch::detail {

bool testClockInstalled();
// Moves virtual time to `nanoseconds` (never backwards) and wakes every loop.
void setVirtualNow(std::int64_t nanoseconds);

} // namespace dispatch::detail

namespace dispatch::detail {

// The calling thread becomes the main thread (it is about to serve the main loop).
void markMainThread();

} // namespace dispatch::detail

namespace dispatch::detail {

// Serves the main queue in turns (the due blocks, then the before-waiting phase), moving
// virtual time from deadline to deadline up to `target`, then to `target` itself.
void runTurnsUntil(std::int64_t target);

} // namespace dispatch::detail
