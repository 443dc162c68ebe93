#pragma once
// What `./dev run` shows of the settings application: once the settings window is up with the
// launcher's values, each pane (a pane that scrolls once more, scrolled to its end, as
// settings-<pane>-end.png) and then the update window over a sample release, drawn as PNG into
// a folder, one printed line per picture; then the application quits.
//
// The lines say when each thing was first on screen, apart from when its picture was written:
// "window: settings" once the window is up with the launcher's values, "shown: <picture name>"
// once that pane (or the update window) was first drawn, "settled: settings" once the values'
// animations have ended and the panes are drawn in turn, "asked: <picture name>" as the
// showcase selects a further pane, scrolls one or opens the update window, "picture: <path>"
// once a PNG is written (off the main thread, while the next pane draws).

#include "AppKit/Window.h"
#include "Corvane_Settings/SettingsAppDelegate.h"

#include <memory>
#include <string>

namespace corvane::Showcase {

// Queues the whole showcase on the main loop; `run()` then draws it and quits.
void arm(const std::shared_ptr<SettingsAppDelegate>& delegate, const std::string& folder);

// Whether the main loop has gone idle: nothing to run and no timer due within the settling
// time (the end of the switches' and fields' animations).
bool settled();
// Whether the settings window is up and the launcher's values have arrived.
bool windowReady(const SettingsAppDelegate& delegate);
// Writes the window as PNG and prints "picture: <path>" (or "picture failed: <path>").
bool write(ns::Window& window, const std::string& path);

} // namespace corvane::Showcase
