#pragma once
// Asks a display link for a screen's full frame rate (the menu-bar fade and other motions that
// must not run at a reduced rate).

#include "AppKit/Screen.h"
#include "QuartzCore/DisplayLink.h"

#include <memory>

namespace corvane {

// Minimum, maximum and preferred all at the screen's maximum frames per second; nothing when
// the screen is absent or reports no rate.
void prefersFullRate(ca::DisplayLink& link, const std::shared_ptr<ns::Screen>& screen);

} // namespace corvane
