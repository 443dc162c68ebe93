#pragma once
// The icon hook on the private menu-flattening method of the application
// ("_flattenMenuItem:flatList:extraUpdateFlags:"), which turns menu items into the dictionaries
// the Dock shows: our items come back with their icon key. Installed at most once per process,
// and only over a method of the expected shape; without it the menu works, without icons.
// Main thread.

namespace corvane {

enum class FlatteningHookState { untried, refused, installed };

// Tries at the first call only; later calls answer what the first one found.
bool installFlatteningHook();
FlatteningHookState flatteningHookState();

} // namespace corvane
