#pragma once
// Renders a window's whole layer tree off screen through Metal, at twice the window's size on a
// flat opaque background, and writes it as a PNG in light or dark appearance: how people look at
// the settings windows and panes without a screen.

#include <memory>
#include <optional>
#include <string>

namespace ns { class Window; }

namespace corvane::SettingsSnapshot {

// Nothing on success, else why not: "the window has no layer", "no Metal device", "no texture",
// "no command buffer", "no image", or "not written: " and the file system's description. The
// window's appearance stays as set; its layer tree is back in place on every path.
std::optional<std::string> render(ns::Window& window, bool dark, const std::string& path);

} // namespace corvane::SettingsSnapshot
