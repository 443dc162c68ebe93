#pragma once
// One update cycle as a user goes through it, for `./dev run`: the About pane, its "Check for
// Updates…" button pressed, the update window offering the feed's release, its "Update Now"
// and then "Restart Now" pressed, each step drawn as PNG into a folder with one printed line;
// then, read from the disk and the process list, the product's new build and the launcher
// running again under a new process. Every wait has a cap, the whole run one too; a step that
// does not come ends the run with a line that names it.

#include "Corvane_Settings/KitHost.h"

#include <memory>
#include <string>

namespace corvane::UpdateRun {

// The kit the run's settings application uses: this product's, with HTTPS also trusting the
// authority in `caFile` (the loopback feed's).
std::shared_ptr<KitHost> makeKit(const std::string& caFile);

// Launches the settings application over `kit`, drives the cycle and returns the exit status.
int run(const std::shared_ptr<KitHost>& kit, const std::string& program, const std::string& folder);

} // namespace corvane::UpdateRun
