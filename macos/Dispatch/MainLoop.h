#pragma once
// The main run loop: serves the main queue (blocks and timers) on the thread that calls it,
// which becomes the main thread. Programs call run(); tests call runUntilIdle() or runUntil().

#include <cstddef>
#include <functional>
#include <optional>

namespace dispatch {

class Queue;

class MainLoop final {
public:
    // Serves the main queue until stop() is called (from any thread, or from a block).
    void run();
    void stop();

    // Runs every block due now, including those the blocks post for now, until none is due.
    // Never moves the test clock.
    void runUntilIdle();

    // Serves the main queue until `predicate` holds or `realTimeoutSeconds` of real time pass;
    // returns whether the predicate held. For waiting on background work that lands on main.
    bool runUntil(const std::function<bool()>& predicate, double realTimeoutSeconds);

    // Waits (serving the main queue) until `queue` has run every block posted to it so far,
    // then runs what they posted to the main queue for now. Delayed blocks are not waited for.
    bool runUntilDrained(Queue& queue, double realTimeoutSeconds);

    // Blocks and timers waiting on the main queue, due or not.
    std::size_t pendingCount() const;
    // Deadline (process clock) of the earliest waiting block.
    std::optional<double> nextDeadline() const;
};

MainLoop& mainLoop();

// Whether the calling thread is the main thread: the one that serves the main loop, by default
// the process's initial thread.
bool isMainThread();
// Checks, in debug builds, that main-actor code runs on the main thread.
void assertMain();

} // namespace dispatch
