#include "ConcurrentPerform.h"

#include "Clock.h"
#include "DispatchLoop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

namespace dispatch {

namespace {

std::size_t poolThreads() { return std::max<std::size_t>(3, std::thread::hardware_concurrency()); }

detail::Loop& pool()
{
    // Kept for good: helpers still queued when the process exits must find it.
    static std::shared_ptr<detail::Loop>* const loop = [] {
        alignas(std::shared_ptr<detail::Loop>) static unsigned char storage[sizeof(std::shared_ptr<detail::Loop>)];
        return ::new (storage) std::shared_ptr<detail::Loop>(
            detail::Loop::make("dispatch.apply", QoS::userInitiated, static_cast<int>(poolThreads())));
    }();
    return **loop;
}

struct Shared {
    Shared(std::size_t n, const std::function<void(std::size_t)>& b) : iterations(n), body(b) {}
    const std::size_t iterations;
    const std::function<void(std::size_t)>& body;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    // Once the caller has claimed the last index it closes the job; helpers that start later
    // (the pool may be busy, even with this very job's outer loop) do nothing and never touch
    // `body`, which only lives as long as the call.
    bool closed = false;

    void work()
    {
        for (std::size_t i = next.fetch_add(1); i < iterations; i = next.fetch_add(1))
            body(i);
    }
};

} // namespace

std::size_t concurrentWidth() { return poolThreads() + 1; }

void concurrentPerform(std::size_t iterations, const std::function<void(std::size_t)>& body)
{
    if (iterations == 0)
        return;
    if (iterations == 1) {
        body(0);
        return;
    }
    auto shared = std::make_shared<Shared>(iterations, body);
    const std::size_t helpers = std::min(iterations - 1, poolThreads());
    // Every helper goes in under one lock with one wake-up: posted one by one, each post took
    // the lock and woke every pool thread, so the first helpers fought the later posts and
    // the caller began its own share late.
    pool().postCopies(std::numeric_limits<std::int64_t>::min(), [shared] {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->closed)
                return;
            ++shared->running;
        }
        shared->work();
        {
            std::lock_guard lock(shared->mutex);
            --shared->running;
        }
        shared->idle.notify_all();
    }, helpers);
    shared->work();
    std::unique_lock lock(shared->mutex);
    shared->closed = true;
    shared->idle.wait(lock, [&] { return shared->running == 0; });
}

} // namespace dispatch
