#pragma once
// Internal: the float drawing path has fast ways for common cases (solid fills written as a
// byte pattern, half floats converted a run at a time). Tests turn them off to draw the same
// scene through the plain per-pixel loop and compare the bytes. Not part of the framework's
// interface.

namespace cg::detail {

// On by default; process-wide.
void setFastPathsForTesting(bool on);

} // namespace cg::detail
