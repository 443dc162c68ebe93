/*
 * Implements queue handles over a shared loop that holds the posted blocks. The async forms turn
 * their delay into an absolute process-clock deadline in nanoseconds and post to that loop; sync
 * posts too, then waits until the block has finished. Copies of a handle share the loop and one
 * Owner, whose destructor tells the loop when the last handle is gone. The main and global queues
 * are built on first use and kept for the life of the process.
 */
#include "Queue.h"

#include "Clock.h"
#include "DispatchLoop.h"
#include "MainLoop.h"
#include "WorkItem.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace dispatch {

// Orphaning hangs on this shared object rather than on Queue's own destructor, so destroying one
// copy of a handle leaves the queue running for the others.
struct Queue::Owner {
    Owner(std::shared_ptr<detail::Loop> l, bool orphan) : loop(std::move(l)), orphanOnRelease(orphan) {}
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    std::shared_ptr<detail::Loop> loop;
    bool orphanOnRelease = true;
    ~Owner()
    {
        if (orphanOnRelease && loop)
            loop->orphan();
    }
};

Queue::Queue(std::string label, QoS qos)
    : loop_(detail::Loop::make(std::move(label), qos, 1)), owner_(std::make_shared<Owner>(loop_, true))
{
}

Queue::Queue(std::shared_ptr<detail::Loop> loop) : loop_(std::move(loop)), owner_(std::make_shared<Owner>(loop_, false)) {}

const std::string& Queue::label() const { return loop_->label(); }
QoS Queue::qos() const { return loop_->qos(); }

namespace {
// Negative delays are clamped, so -3 gives the current time; the saturating sum keeps a huge delay
// from wrapping into the past.
std::int64_t deadlineAfter(double seconds) { return addSaturating(nowNanoseconds(), std::max<std::int64_t>(0, nanoseconds(seconds))); }
} // namespace

void Queue::async(std::function<void()> block) { loop_->post(nowNanoseconds(), std::move(block)); }

void Queue::async(std::shared_ptr<WorkItem> item)
{
    // The capture keeps the item alive until its turn, and perform() checks for cancellation only
    // then.
    if (item)
        loop_->post(nowNanoseconds(), [item] { item->perform(); });
}

void Queue::asyncAfter(double seconds, std::function<void()> block)
{
    loop_->post(deadlineAfter(seconds), std::move(block));
}

void Queue::asyncAfter(double seconds, std::shared_ptr<WorkItem> item)
{
    if (item)
        loop_->post(deadlineAfter(seconds), [item] { item->perform(); });
}

void Queue::sync(std::function<void()> block)
{
    if (isCurrent()) {
        if (block)
            block();
        return;
    }
    // Shared so the signalling side never touches the waiter's stack after it wakes.
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool finished = false;
    };
    auto done = std::make_shared<Done>();
    // Capturing block by reference holds because this frame stays until finished is set, after the
    // block's last use.
    loop_->post(nowNanoseconds(), [done, &block] {
        if (block)
            block();
        std::lock_guard lock(done->mutex);
        done->finished = true;
        done->cv.notify_all();
    });
    std::unique_lock lock(done->mutex);
    // The predicate covers a block that finished before the wait began, as well as spurious
    // wakeups.
    done->cv.wait(lock, [&] { return done->finished; });
}

bool Queue::isCurrent() const
{
    // The main queue belongs to the main thread even between turns of its loop.
    if (loop_ == main().loop_)
        return isMainThread();
    return loop_->servedByCurrentThread();
}

namespace {

// Process-wide queues are never destroyed: detached threads and late static destructors in
// other libraries may still post to them while the process exits.
template <class T> class NoDestroy {
public:
    template <class... A> explicit NoDestroy(A&&... args) { ::new (storage_) T(std::forward<A>(args)...); }
    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

} // namespace

Queue& main()
{
    static NoDestroy<Queue> queue(detail::Loop::make("com.apple.main-thread", QoS::userInteractive, 0));
    return queue.get();
}

Queue& global(QoS qos)
{
    // hardware_concurrency() may return 0 when the count is unknown; the floor makes that 2.
    const int width = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    // Indexed by the QoS value, so the entries must follow the enum's order: default_ is 2 and
    // picks the third.
    static NoDestroy<Queue> queues[] = {
        NoDestroy<Queue>(detail::Loop::make("com.apple.root.background-qos", QoS::background, width)),
        NoDestroy<Queue>(detail::Loop::make("com.apple.root.utility-qos", QoS::utility, width)),
        NoDestroy<Queue>(detail::Loop::make("com.apple.root.default-qos", QoS::default_, width)),
        NoDestroy<Queue>(detail::Loop::make("com.apple.root.user-initiated-qos", QoS::userInitiated, width)),
        NoDestroy<Queue>(detail::Loop::make("com.apple.root.user-interactive-qos", QoS::userInteractive, width)),
    };
    return queues[static_cast<int>(qos)].get();
}

} // namespace dispatch
