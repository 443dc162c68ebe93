#pragma once
// Remembers which application was in front and, once the launcher has opened an app with a
// hiding action, hides what the modified-click rules chose. Workspace reads and hides run one
// at a time on a serial queue of its own; the remembered application is shared with callers
// under a lock that is never held across a workspace call.

#include "Launch/ModifiedClick.h"

#include "Dispatch/Queue.h"

#include <functional>
#include <optional>

namespace corvane::LaunchHide {

// Starts reading the front application into `front`; a later read or `forget` voids it.
void readFront();
// The remembered front application.
std::optional<ModifiedClick::Front> front();
// Drops the remembered application and voids a read in progress.
void forget();
// Reads the front application and hands it, unremembered, to `then` on the main thread.
void readFront(std::function<void(std::optional<ModifiedClick::Front>)> then);
// Hides what `hide` names after the app with process `opened` (none: the open gave no
// process) was opened.
void perform(const ModifiedClick::Hide& hide, std::optional<std::int32_t> opened);

// The serial work queue ("gg.velk.corvane.launch-hide"): work queued here after a call above
// runs after that call's reads and hides.
dispatch::Queue& queue();

} // namespace corvane::LaunchHide
