#pragma once
// For `./dev run`: with CORVANE_SETTINGS_PICTURES naming a folder, once the settings window is
// up the application draws each of its panes (a pane that scrolls once more, scrolled to its
// end, as settings-<pane>-end.png) and then the update window (over a sample release) into
// that folder as PNG, prints one line per picture, and quits.

#include "Corvane_Settings/SettingsAppDelegate.h"

#include <memory>

namespace corvane::Showcase {

void armFromEnvironment(const std::shared_ptr<SettingsAppDelegate>& delegate);

} // namespace corvane::Showcase
