#pragma once
// The public display functions over the configured screens (CGMainDisplayID, CGDisplayBounds,
// CGDisplayIsBuiltin, CGDisplayCreateUUIDFromDisplayID, CFUUIDCreateString) and the window
// level constants of CGWindowLevelForKey. CoreGraphics display bounds are y-down from the
// top-left of the main display, unlike screen frames.

#include "CoreGraphics/Rect.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cf {
struct UUID {
    std::array<std::uint8_t, 16> bytes{};
    friend bool operator==(const UUID&, const UUID&) = default;
};
// Upper-case 8-4-4-4-12 form.
std::string UUIDCreateString(const UUID& uuid);
} // namespace cf

namespace cg {

using DirectDisplayID = std::uint32_t;

DirectDisplayID mainDisplayID();            // 0 when no display is attached
std::vector<DirectDisplayID> activeDisplayList();
Rect displayBounds(DirectDisplayID display);  // zero rect for an unknown display
bool displayIsBuiltin(DirectDisplayID display);
// A stable identifier per display number; null for an unknown display.
std::shared_ptr<const cf::UUID> displayCreateUUIDFromDisplayID(DirectDisplayID display);

enum class WindowLevelKey : std::int32_t {
    base = 0, minimum, desktop, backstopMenu, normal, floating, tornOffMenu, dock, mainMenu, status,
    modalPanel, popUpMenu, dragging, screenSaver, maximum, overlay, help, utility, desktopIcon, cursor,
    assistiveTechHigh,
};
using WindowLevel = std::int32_t;
WindowLevel windowLevelForKey(WindowLevelKey key);

} // namespace cg
