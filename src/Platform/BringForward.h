#pragma once
// Brings a process to the front through the window server's private calls, for the moments
// the public activation is not enough (the settings application after activating itself).
// The calls are looked up on every use; a missing one makes the call do nothing.

#include <sys/types.h>

namespace corvane::BringForward {

// The own process, window number 0, options 0x200; the outcome is not reported.
void now();
// Whether the process came to the front; false for ids of 0 or less.
bool process(pid_t pid);

} // namespace corvane::BringForward
