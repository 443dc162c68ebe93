#pragma once
// Internal: the block store behind every queue. Blocks wait in deadline-then-FIFO order and
// are served either by the loop's own threads (serial and global queues) or by whoever serves
// the main loop. Not part of the public interface.

#include "QoS.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace dispatch::detail {

class Loop final : public std::enable_shared_from_this<Loop> {
public:
    // workers: 0 for the main loop (served from outside), 1 for a serial queue, more for a
    // concurrent one.
    static std::shared_ptr<Loop> make(std::string label, QoS qos, int workers);
    Loop(std::string label, QoS qos, int workers);

    const std::string& label() const { return label_; }
    QoS qos() const { return qos_; }

    // Deadlines are process-clock nanoseconds.
    void post(std::int64_t deadline, std::function<void()> block);

    // Pops and runs one block that is due now; false when none is due.
    bool runOneDue();
    // Pops the earliest block due at or before `limit`, with its deadline.
    std::optional<std::pair<std::int64_t, std::function<void()>>> popDueBy(std::int64_t limit);

    // Waits until a block is posted, the clock changes, `realTimeout` passes (if given) or the
    // earliest deadline comes (real clock only).
    void waitForWork(std::optional<double> realTimeout);

    // Wakes everything waiting on this loop (the clock moved, stop was asked).
    void wake();

    std::size_t pendingCount() const;
    std::optional<std::int64_t> nextDeadline() const;
    // Whether a block is due on the process clock now.
    bool hasDue() const;

    // Drops every block whose deadline is after `time` (the test clock is going away: times of
    // a virtual timeline mean nothing on the real one).
    void dropBlocksAfter(std::int64_t time);

    // The last handle went away: threads finish what they hold, then end.
    void orphan();

    bool servedByCurrentThread() const;
    // Marks the calling thread as serving this loop (for isCurrent / sync in place).
    struct Serving {
        explicit Serving(const Loop* loop);
        ~Serving();
        const Loop* previous;
    };

private:
    void startThreadsLocked();
    void workerMain();

    const std::string label_;
    const QoS qos_;
    const int workers_;
    mutable std::mutex mutex_;
    std::condition_variable wakeup_;
    std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> blocks_;
    std::uint64_t nextSeq_ = 0;
    std::uint64_t wakeups_ = 0;
    int outsideWaiters_ = 0; // threads in waitForWork
    bool threadsStarted_ = false;
    bool orphaned_ = false;
};

// Every live loop, so a clock change can wake their waiting threads.
void wakeAllLoops();
void dropBlocksAfterOnAllLoops(std::int64_t time);

} // namespace dispatch::detail
