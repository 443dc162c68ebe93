#pragma once
// Keeps windows on the Space being shown on a screen's display, and off every other Space,
// through the window server's private Space calls. The five calls are looked up once per
// process; when any one is missing all of OneSpace answers 0 or nothing, quietly.

#include "AppKit/Screen.h"
#include "AppKit/Window.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace corvane::OneSpace {

// Move to the active Space, stationary, ignored by window cycling, full-screen auxiliary: the
// collection behaviour of the launcher's panels.
inline constexpr std::uint64_t behaviour = 338;

// Puts the windows on the current Space of the screen's display and takes them off the others;
// how many windows had to change (0 also when nothing could be done).
int hold(const std::vector<std::shared_ptr<ns::Window>>& windows, const ns::Screen& screen);
// The same by window number; numbers of 0 or less (windows not on screen yet) are skipped.
int hold(const std::vector<std::int64_t>& windowNumbers, const ns::Screen& screen);

// Whether the window is on the current Space of the screen's display; absent when that cannot
// be told.
std::optional<bool> isShown(const ns::Window& window, const ns::Screen& screen);
std::optional<bool> isShown(std::int64_t windowNumber, const ns::Screen& screen);

// The current Space of the screen's display.
std::optional<std::uint64_t> shown(const ns::Screen& screen);

} // namespace corvane::OneSpace
