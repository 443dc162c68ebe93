#pragma once
// The demo home's desktop picture, drawn by our own code at build time: a dusk sky over layered
// hills, soft enough that the launcher's blurred backdrop shows it as a real wallpaper would.

#include <string>

namespace corvane::LauncherPictures {

// Writes the picture as a PNG of `width` x `height` pixels; false when it cannot be drawn or
// written.
bool writeDesktopPicture(const std::string& path, int width, int height);

} // namespace corvane::LauncherPictures
