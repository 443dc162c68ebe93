#pragma once
// The main run loop: serves the main queue (blocks and timers) on the thread that calls it,
// which becomes the main thread. Programs call run(); tests call runUntilIdle() or runUntil().
//
// The loop goes in turns. A turn runs the blocks that are due when it starts (a block they
// post for now waits for the next turn, as on the platform), then its "before waiting" phase: the observers registered below, in ascending order. AppKit
// runs the windows' update pass there (layout, then display) and QuartzCore then commits the
// implicit transaction and ends the animations whose time is up, so what a turn changes is
// laid out, drawn and committed before the loop sleeps.

#include <cstddef>
#include <cstdint>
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

    // Adds a before-waiting observer (main thread). Lower orders run first; equal orders in
    // the order added. The phase is not re-entered: a loop served from inside an observer
    // runs blocks only.
    std::uint64_t addBeforeWaitingObserver(int order, std::function<void()> observer);
    void removeBeforeWaitingObserver(std::uint64_t token);
};

// Orders of the system's own before-waiting observers.
namespace beforewaiting {
constexpr int viewUpdates = 1000;   // the windows' layout and display
constexpr int layerCommit = 2000;   // the implicit layer transaction, then animation ends
} // namespace beforewaiting

MainLoop& mainLoop();

// Whether the calling thread is the main thread: the one that serves the main loop, by default
// the process's initial thread.
bool isMainThread();
// Checks, in debug builds, that main-actor code runs on the main thread.
void assertMain();

} // namespace dispatch
