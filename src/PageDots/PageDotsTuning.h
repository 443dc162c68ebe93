#pragma once
// The page dots' tunable numbers, read once per process on first use (user defaults
// "corvane.pageDots..."), each inside its bounds or the built-in value.

namespace corvane::PageDotsTuning {

// Size factor of the grip band.
double grip();
// Seconds a press must last before it scrubs.
double hold();
// Pointer travel, in pitches, before a held press steps (the default 16/14).
double travel();
// Pointer travel in points per page while scrubbing.
double step();
// Release speed in pitches per second that counts as a flick (the default 800/14).
double flick();

} // namespace corvane::PageDotsTuning
