/*
 * Brings the Dock's list to the wanted state through DockHost, looping until a read confirms it or
 * the attempts run out. Each pass reads, waits for settled data, reads again, writes and restarts;
 * the next pass's first read checks the result.
 */
#include "Lifecycle/DockKeeper.h"

#include "Lifecycle/DockEntries.h"

namespace corvane::DockKeeper {

namespace {
// Counted, not summed, so rounding of 0.05 steps cannot add or lose a wait.
constexpr int maxWaits = static_cast<int>(settleTime / settleStep + 0.5);
} // namespace

Outcome keep(bool want, const ns::Value& tile, const std::string& bundleID, DockHost& dock, double limit,
             const std::function<bool()>& giveUp)
{
    const std::set<std::string, std::less<>> ids{bundleID};
    Outcome outcome;

    const auto finalRead = [&] {
        const auto entries = dock.entries();
        outcome.kept = entries ? std::optional<bool>(DockEntries::contains(*entries, ids)) : std::nullopt;
        return outcome;
    };

    for (;;) {
        const auto entries = dock.entries();
        if (!entries)
            return outcome;
        if (const bool present = DockEntries::contains(*entries, ids); present == want) {
            outcome.kept = present;
            return outcome;
        }

        // At most 22 waits of 0.05 s; an unknown age ends the waiting at once.
        for (int waits = 0; waits < maxWaits; ++waits) {
            const auto age = dock.age();
            if (!age || *age >= settleTime)
                break;
            if (giveUp && giveUp())
                return outcome;
            dock.wait(settleStep);
        }

        // The list may have changed during the waits, so the edit starts from this read to avoid
        // overwriting newer entries with the first one.
        const auto fresh = dock.entries();
        if (!fresh)
            return outcome;
        if (const bool present = DockEntries::contains(*fresh, ids); present == want) {
            outcome.kept = present;
            return outcome;
        }

        const auto updated = want ? DockEntries::placing(tile, *fresh, ids) : DockEntries::removing(ids, *fresh);
        // Taken before the write, which would itself make the data look new.
        const auto age = dock.age();
        const bool flag = age && *age < limit;

        ++outcome.writes;
        if (!dock.write(updated))
            return finalRead();

        ++outcome.restarts;
        // A failed restart is retried once with the flag forced to true, and both tries are
        // counted.
        if (!dock.restart(flag)) {
            ++outcome.restarts;
            if (!dock.restart(true))
                return finalRead();
        }
        if (outcome.writes == maxAttempts)
            return finalRead();
    }
}

} // namespace corvane::DockKeeper
