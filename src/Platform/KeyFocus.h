#pragma once
// Gives the keyboard focus of the own process back to the window server (private call, looked
// up on every use; nothing happens when it is missing).

namespace corvane::KeyFocus {

void release();

} // namespace corvane::KeyFocus
