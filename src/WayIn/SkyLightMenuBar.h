#pragma once
// The three private window-server functions the menu-bar fade needs, found by name in the
// process: the main connection, the menu-bar alpha override of one Space (-1 removes it) and
// a display's current Space. Looked up once; without any one of them there is no instance and
// the fade is off.

#include <cstdint>
#include <optional>

namespace corvane {

struct SkyLightMenuBar {
    using SetAlpha = std::int32_t (*)(std::int32_t connection, std::uint64_t space, float alpha);
    using CurrentSpace = std::uint64_t (*)(std::int32_t connection, const char* displayUUID);

    std::int32_t connection = 0;
    SetAlpha setAlpha = nullptr;
    CurrentSpace currentSpace = nullptr;

    // Any thread.
    static std::optional<SkyLightMenuBar> shared();
    // Looks the names up again at the next use (tests hide names between runs).
    static void resetForTesting();
};

} // namespace corvane
