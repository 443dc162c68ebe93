#pragma once
// Puts the product's tile into the Dock's list, or takes it out, and restarts the Dock: read,
// let the Dock's data settle, write, restart, check again, at most three times.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Foundation/Value.h"
#include "Lifecycle/DockHost.h"

namespace corvane::DockKeeper {

struct Outcome {
    // Whether the app's tile was in the list when last read; none when the list could not be
    // read or the caller gave up.
    std::optional<bool> kept;
    std::int64_t writes = 0;
    std::int64_t restarts = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Data that changed more recently than this has not settled.
inline constexpr double settleTime = 1.1;
inline constexpr double settleStep = 0.05;
inline constexpr int maxAttempts = 3;

// `want`: whether the tile should be in the Dock. `limit`: the restart flag is true when the
// Dock's data is younger than this at the time of the write. `giveUp` is asked before each
// wait. Blocks for up to about 1.1 s per attempt plus the restarts.
Outcome keep(bool want, const ns::Value& tile, const std::string& bundleID, DockHost& dock, double limit,
             const std::function<bool()>& giveUp);

} // namespace corvane::DockKeeper
