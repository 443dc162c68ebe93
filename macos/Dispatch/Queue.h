#pragma once
// A dispatch queue: serial queues run their blocks one at a time in FIFO order on their own
// thread; the main queue runs on the thread serving the main loop; global queues run blocks
// concurrently. A Queue is a copyable handle; copies share one queue.

#include "QoS.h"

#include <functional>
#include <memory>
#include <string>

namespace dispatch {

class WorkItem;
namespace detail { class Loop; }

class Queue {
public:
    // A new serial queue with its own thread (started on first use).
    explicit Queue(std::string label, QoS qos = QoS::default_);

    const std::string& label() const;
    QoS qos() const;

    void async(std::function<void()> block);
    void async(std::shared_ptr<WorkItem> item);
    // Runs the block once `seconds` have passed on the process clock (negative means now).
    void asyncAfter(double seconds, std::function<void()> block);
    void asyncAfter(double seconds, std::shared_ptr<WorkItem> item);
    // Runs the block on the queue and waits for it. Called from the queue's own thread the
    // block runs in place rather than deadlocking.
    void sync(std::function<void()> block);

    // True while the calling thread is running a block of this queue (or serves the main loop,
    // for the main queue).
    bool isCurrent() const;

    friend bool operator==(const Queue& a, const Queue& b) { return a.loop_ == b.loop_; }

    // Internal: the loop behind the handle (timer sources and the main loop use it), and a
    // handle on a process-wide loop that lives for good.
    const std::shared_ptr<detail::Loop>& loop() const { return loop_; }
    explicit Queue(std::shared_ptr<detail::Loop> loop);

private:
    struct Owner;

    std::shared_ptr<detail::Loop> loop_;
    // Shared by the copies of this handle; when the last one goes, the queue's thread finishes
    // the blocks it already holds and then ends.
    std::shared_ptr<Owner> owner_;
};

// The main queue: a run loop served by the main thread.
Queue& main();

// A concurrent queue per quality of service.
Queue& global(QoS qos = QoS::default_);

} // namespace dispatch
