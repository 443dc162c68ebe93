#pragma once
// Pointer shapes that also show while the process is in the background: the window server
// honours a shape set by a background process only when its connection property
// "SetsCursorInBackground" is on. The private calls are looked up on every use; without them
// the shape is still set for the foreground.
//
// The remembered state (whether this process last turned the property on) is process-wide and
// belongs to the main thread.

#include "AppKit/Cursor.h"

#include <memory>
#include <optional>

namespace corvane::PointerShape {

// With a cursor: turns the property on (once) and sets the cursor. Without: sets the arrow and
// turns the property off.
void wear(const std::shared_ptr<ns::Cursor>& cursor);
void allowInBackground(bool allowed);
// What the window server holds, not what was remembered; absent when it cannot be read.
std::optional<bool> allowedInBackground();

} // namespace corvane::PointerShape
