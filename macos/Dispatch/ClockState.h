#pragma once
// Internal: the process clock's switch between real and virtual time.

namespace dispatch::detail {

bool testClockInstalled();
// Moves virtual time to `seconds` (never backwards) and wakes every loop.
void setVirtualNow(double seconds);

} // namespace dispatch::detail

namespace dispatch::detail {

// The calling thread becomes the main thread (it is about to serve the main loop).
void markMainThread();

} // namespace dispatch::detail
