#pragma once
// What the host asks of the application and workspace objects: a windowless process, its
// appearance, and the system's icon-appearance refresh. Main thread only.

#include <string>

namespace corvane::HostApp {

// The shared application with the prohibited activation policy (no Dock icon, no menu bar,
// never active) and automatic window tabbing off.
void prepare();
// Dark Aqua or Aqua for the whole application.
void setDarkAppearance(bool dark);
// Whether the shared workspace answers "_iconAppearanceConfigurationDidChange:".
bool workspaceAnswersRefresh();
// Sends it that message with a nil argument, when it answers it.
void refreshIconAppearance();
// Registers the host's own defaults (the clock tile without its second hand).
void registerDefaults();
// The display name through the private LaunchServices calls; nothing when one is missing.
void setDisplayName(const std::string& name);

} // namespace corvane::HostApp
