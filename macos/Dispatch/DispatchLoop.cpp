/*
 * Keeps blocks in a map sorted by deadline and post order, and has them run either by the loop's
 * own detached threads or by an outside thread that pops them. A waiter notes the counter wakeups_
 * under the mutex and sleeps until it differs; post, wake, dropBlocksAfter and orphan raise it
 * under the same mutex, so a change made just before the sleep is not missed. On the real clock a
 * sleep also ends at the earliest deadline, while under a test clock it depends on wakeAllLoops.
 * Blocks run with the mutex released, so they may post to their own loop.
 */
#include "DispatchLoop.h"

#include "Clock.h"
#include "ClockState.h"

#include <pthread.h>

#include <chrono>
#include <limits>
#include <new>
#include <thread>
#include <vector>

namespace dispatch::detail {

namespace {

// The loop this thread is serving, or null; Serving sets and restores it, and
// servedByCurrentThread compares against it.
thread_local const Loop* tServing = nullptr;

struct Registry {
    std::mutex mutex;
    // Weak, so that being listed does not keep a loop alive; make clears out the expired entries.
    std::vector<std::weak_ptr<Loop>> loops;
};

// Never destroyed: detached queue threads may still post or wait while the process exits.
Registry& registry()
{
    static Registry* const r = [] {
        // Placement new into static storage registers no destructor, so the mutex and the list
        // stay usable during process exit.
        alignas(Registry) static unsigned char storage[sizeof(Registry)];
        return ::new (storage) Registry();
    }();
    return *r;
}

// The steady-clock time of a deadline, or none for the farthest time there is (a deadline
// that saturated, such as an infinite one): that is waited for without a time-out.
std::optional<std::chrono::steady_clock::time_point> steadyAt(std::int64_t ns)
{
    if (ns == std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    // The real process clock counts steady_clock nanoseconds from that clock's own epoch, so a
    // deadline converts straight to a time point.
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(ns)));
}

} // namespace

// Loops must come from here to hear of clock changes: one built directly is not in the registry,
// and startThreadsLocked needs a shared_ptr owner.
std::shared_ptr<Loop> Loop::make(std::string label, QoS qos, int workers)
{
    auto loop = std::make_shared<Loop>(std::move(label), qos, workers);
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.loops, [](const std::weak_ptr<Loop>& w) { return w.expired(); });
    r.loops.push_back(loop);
    return loop;
}

Loop::Loop(std::string label, QoS qos, int workers) : label_(std::move(label)), qos_(qos), workers_(workers) {}

void Loop::post(std::int64_t deadline, std::function<void()> block)
{
    bool wakeOne = false;
    {
        std::lock_guard lock(mutex_);
        // The sequence number keeps equal deadlines in post order: deadlines 50, 20, 50 get the
        // keys (50,0), (20,1), (50,2), so the second block runs first, then the first, then the
        // third.
        blocks_.emplace(std::make_pair(deadline, nextSeq_++), std::move(block));
        ++wakeups_;
        if (workers_ > 0 && !threadsStarted_)
            startThreadsLocked();
        // One block wants one thread; everyone is woken only while someone outside the loop's
        // own threads waits on it too.
        wakeOne = workers_ > 0 && outsideWaiters_ == 0;
    }
    // With an outside waiter present, notify_one could wake that thread instead of a worker and
    // leave the block lying there.
    if (wakeOne)
        wakeup_.notify_one();
    else
        wakeup_.notify_all();
}

// The block leaves the map under the lock and runs after it is released. An empty function is not
// called but still counts as one block served.
bool Loop::runOneDue()
{
    std::function<void()> block;
    {
        std::lock_guard lock(mutex_);
        if (blocks_.empty() || blocks_.begin()->first.first > nowNanoseconds())
            return false;
        block = std::move(blocks_.begin()->second);
        blocks_.erase(blocks_.begin());
    }
    Serving serving(this);
    if (block)
        block();
    return true;
}

// Unlike runOneDue, this measures against the caller's limit instead of the clock and hands the
// block back without running it.
std::optional<std::pair<std::int64_t, std::function<void()>>> Loop::popDueBy(std::int64_t limit)
{
    std::lock_guard lock(mutex_);
    if (blocks_.empty() || blocks_.begin()->first.first > limit)
        return std::nullopt;
    auto node = blocks_.extract(blocks_.begin());
    return std::make_pair(node.key().first, std::move(node.mapped()));
}

// A return does not promise a due block, since any wake-up or time-out ends the wait; the caller
// has to look again.
void Loop::waitForWork(std::optional<double> realTimeout)
{
    std::unique_lock lock(mutex_);
    const std::uint64_t seen = wakeups_;
    if (!blocks_.empty() && blocks_.begin()->first.first <= nowNanoseconds())
        return;
    // max() stands for no time limit and selects the plain wait below.
    auto until = std::chrono::steady_clock::time_point::max();
    if (realTimeout)
        until = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(*realTimeout));
    // A virtual deadline cannot be compared with steady_clock, so under a test clock only a
    // wake-up or realTimeout ends the wait.
    if (!blocks_.empty() && !testClockInstalled())
        if (const auto at = steadyAt(blocks_.begin()->first.first))
            until = std::min(until, *at);
    ++outsideWaiters_;
    if (until == std::chrono::steady_clock::time_point::max())
        wakeup_.wait(lock, [&] { return wakeups_ != seen; });
    else
        wakeup_.wait_until(lock, until, [&] { return wakeups_ != seen; });
    --outsideWaiters_;
}

void Loop::wake()
{
    {
        std::lock_guard lock(mutex_);
        ++wakeups_;
    }
    wakeup_.notify_all();
}

// Counts blocks whose deadline is still ahead too, but not one already taken out to run.
std::size_t Loop::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return blocks_.size();
}

bool Loop::hasDue() const
{
    std::lock_guard lock(mutex_);
    return !blocks_.empty() && blocks_.begin()->first.first <= nowNanoseconds();
}

std::optional<std::int64_t> Loop::nextDeadline() const
{
    std::lock_guard lock(mutex_);
    if (blocks_.empty())
        return std::nullopt;
    return blocks_.begin()->first.first;
}

void Loop::dropBlocksAfter(std::int64_t time)
{
    std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        // The largest sequence number puts the bound behind every block due exactly at `time`: for
        // 100, the key (100,7) stays and (101,3) goes.
        auto first = blocks_.upper_bound(std::make_pair(time, UINT64_MAX));
        while (first != blocks_.end()) {
            // The iterator moves on before its node is unlinked, because the loop could not
            // continue from an extracted node.
            auto node = blocks_.extract(first++);
            dropped.insert(std::move(node));
        }
        // Threads sleeping towards a dropped deadline must wake and work out a new one.
        ++wakeups_;
    }
    wakeup_.notify_all();
    // The blocks' captures are released here, outside the lock.
}

// Workers end only once the map is empty as well, so a block with a later deadline keeps them
// alive until it has run.
void Loop::orphan()
{
    {
        std::lock_guard lock(mutex_);
        orphaned_ = true;
        ++wakeups_;
    }
    wakeup_.notify_all();
}

bool Loop::servedByCurrentThread() const { return tServing == this; }

// The previous loop is kept so that serving one loop from inside a block of another restores the
// outer one afterwards.
Loop::Serving::Serving(const Loop* loop) : previous(tServing) { tServing = loop; }
Loop::Serving::~Serving() { tServing = previous; }

// Call with mutex_ held. The new threads block on that mutex in workerMain until post lets go of
// it.
void Loop::startThreadsLocked()
{
    threadsStarted_ = true;
    for (int i = 0; i < workers_; ++i) {
        // Each thread holds the loop, so blocks already posted still run after the last
        // handle is gone.
        std::thread([self = shared_from_this()] { self->workerMain(); }).detach();
    }
}

// Holds the mutex except while sleeping or running a block. After each of these it starts again
// from the front of the map, since an earlier block may have arrived meanwhile.
void Loop::workerMain()
{
    // Linux thread names hold 15 bytes; the label's tail tells queues apart best.
    std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
    pthread_setname_np(pthread_self(), name.c_str());
    Serving serving(this);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (blocks_.empty()) {
            if (orphaned_)
                return;
            const std::uint64_t seen = wakeups_;
            wakeup_.wait(lock, [&] { return wakeups_ != seen; });
            continue;
        }
        auto first = blocks_.begin();
        const std::int64_t deadline = first->first.first;
        if (deadline <= nowNanoseconds()) {
            auto block = std::move(first->second);
            blocks_.erase(first);
            lock.unlock();
            if (block)
                block();
            block = nullptr; // release captures outside the lock
            lock.lock();
            continue;
        }
        const std::uint64_t seen = wakeups_;
        const auto at = testClockInstalled() ? std::nullopt : steadyAt(deadline);
        if (!at)
            wakeup_.wait(lock, [&] { return wakeups_ != seen; });
        else
            wakeup_.wait_until(lock, *at, [&] { return wakeups_ != seen; });
    }
}

namespace {
// The strong references keep the loops alive after the registry lock is released, so callers can
// work on them without holding it. Dropping blocks destroys their captures, and code run there
// could itself need the registry.
std::vector<std::shared_ptr<Loop>> liveLoops()
{
    std::vector<std::shared_ptr<Loop>> loops;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& w : r.loops)
        if (auto l = w.lock())
            loops.push_back(std::move(l));
    return loops;
}
} // namespace

void dropBlocksAfterOnAllLoops(std::int64_t time)
{
    for (auto& l : liveLoops())
        l->dropBlocksAfter(time);
}

// Loops are woken after the registry lock is released, so that lock is not held while taking a
// loop's mutex. Each woken waiter reads the clock afresh.
void wakeAllLoops()
{
    std::vector<std::shared_ptr<Loop>> loops;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        for (auto& w : r.loops)
            if (auto l = w.lock())
                loops.push_back(std::move(l));
    }
    for (auto& l : loops)
        l->wake();
}

} // namespace dispatch::detail
