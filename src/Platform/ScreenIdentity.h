#pragma once
// Who a screen is: its display number, its display's UUID and whether it is built in. The
// display number comes from the screen's device description; every other display query goes
// through that number, as on the platform.
//
// Header-only, so the Platform library itself needs no AppKit; modules that ask link AppKit.

#include "AppKit/Displays.h"
#include "AppKit/Screen.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// "NSScreenNumber" of the device description as an unsigned 32-bit number; the main display's
// number when the entry is missing or not a number.
inline std::uint32_t displayID(const ns::Screen& screen) {
    const auto description = screen.deviceDescription();
    if (auto it = description.find("NSScreenNumber"); it != description.end()) {
        // As NSNumber's unsignedIntValue: integers keep their low 32 bits, reals are truncated.
        if (auto i = it->second.integerValue()) return static_cast<std::uint32_t>(*i);
        if (auto d = it->second.numberAsDouble(); d && *d >= 0 && *d < 4294967296.0)
            return static_cast<std::uint32_t>(*d);
    }
    return cg::mainDisplayID();
}

// The canonical upper-case 8-4-4-4-12 text; none when the display has no UUID.
inline std::optional<std::string> displayUUID(const ns::Screen& screen) {
    auto uuid = cg::displayCreateUUIDFromDisplayID(displayID(screen));
    if (!uuid) return std::nullopt;
    return cf::UUIDCreateString(*uuid);
}

inline bool isBuiltIn(const ns::Screen& screen) { return cg::displayIsBuiltin(displayID(screen)); }

} // namespace corvane
