#include "ConcurrentPerform.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <semaphore>
#include <thread>
#include <utility>
#include <vector>

namespace dispatch {

namespace {

std::size_t poolThreads() { return std::max<std::size_t>(3, std::thread::hardware_concurrency()); }

// One parallel loop in flight: the next index to claim and who is still inside the body.
struct Job {
    Job(std::size_t n, const std::function<void(std::size_t)>& b) : iterations(n), body(b) {}
    const std::size_t iterations;
    const std::function<void(std::size_t)>& body;
    std::atomic<std::size_t> next{0};
    // The helpers inside `work`, and `closedBit` once the caller has claimed the last index:
    // a helper that finds the job closed leaves without touching `body`, which only lives as
    // long as the call. One atomic word, so no helper takes a lock to join or to leave.
    static constexpr std::uint64_t closedBit = std::uint64_t(1) << 63;
    std::atomic<std::uint64_t> state{0};
    std::size_t wanted = 0; // helpers not yet handed the job; guarded by the pool's mutex

    void work()
    {
        for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < iterations;
             i = next.fetch_add(1, std::memory_order_relaxed))
            body(i);
    }

    void help()
    {
        std::uint64_t s = state.load(std::memory_order_relaxed);
        do {
            if (s & closedBit)
                return;
        } while (!state.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed));
        work();
        if (state.fetch_sub(1, std::memory_order_release) == (closedBit | 1))
            state.notify_one();
    }

    // Waits for the helpers still inside the body.
    void close()
    {
        std::uint64_t s = state.fetch_or(closedBit, std::memory_order_acquire) | closedBit;
        while (s != closedBit) {
            state.wait(s, std::memory_order_acquire);
            s = state.load(std::memory_order_acquire);
        }
    }
};

// Threads that sleep on a semaphore each, so a loop wakes exactly the helpers it hands its job
// to. Those helpers wake one another as a binary tree: the caller wakes two and goes to work,
// each woken helper wakes at most two more, so no one thread pays every wake-up.
class Pool {
public:
    void offer(const std::shared_ptr<Job>& job, std::size_t helpers)
    {
        Worker* first[2] = {nullptr, nullptr};
        {
            std::lock_guard lock(mutex_);
            if (!started_)
                start();
            const std::size_t handed = std::min(helpers, idle_.size());
            // The helpers handed the job, in tree order: helper i wakes 2i+2 and 2i+3.
            Worker** tree = idle_.data() + (idle_.size() - handed);
            for (std::size_t i = 0; i < handed; ++i) {
                tree[i]->job = job;
                tree[i]->children[0] = 2 * i + 2 < handed ? tree[2 * i + 2] : nullptr;
                tree[i]->children[1] = 2 * i + 3 < handed ? tree[2 * i + 3] : nullptr;
            }
            for (std::size_t i = 0; i < std::min<std::size_t>(2, handed); ++i)
                first[i] = tree[i];
            idle_.resize(idle_.size() - handed);
            // Busy threads (a loop nested in another's body) take the rest when they come free.
            if (handed < helpers) {
                job->wanted = helpers - handed;
                open_.push_back(job);
            }
        }
        for (Worker* w : first)
            if (w)
                w->wake.release();
    }

    // The caller has claimed every index: helpers not yet handed the job need not start.
    void withdraw(const std::shared_ptr<Job>& job)
    {
        std::lock_guard lock(mutex_);
        if (job->wanted == 0)
            return;
        job->wanted = 0;
        std::erase(open_, job);
    }

private:
    struct Worker {
        std::binary_semaphore wake{0};
        std::shared_ptr<Job> job;
        Worker* children[2] = {nullptr, nullptr};
    };

    void start()
    {
        started_ = true;
        for (std::size_t i = 0; i < poolThreads(); ++i) {
            auto* worker = new Worker(); // kept for good, as the pool is
            std::thread([this, worker] { run(*worker); }).detach();
        }
    }

    std::shared_ptr<Job> takeOpenLocked()
    {
        if (open_.empty())
            return nullptr;
        auto job = open_.front();
        if (--job->wanted == 0)
            open_.pop_front();
        return job;
    }

    void run(Worker& w)
    {
        pthread_setname_np(pthread_self(), "dispatch.apply");
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::lock_guard lock(mutex_);
                job = takeOpenLocked();
                if (!job)
                    idle_.push_back(&w);
            }
            if (!job) {
                w.wake.acquire();
                job = std::move(w.job);
                for (Worker*& child : w.children)
                    if (Worker* c = std::exchange(child, nullptr))
                        c->wake.release();
            }
            job->help();
        }
    }

    std::mutex mutex_;
    bool started_ = false;
    std::vector<Worker*> idle_;
    std::deque<std::shared_ptr<Job>> open_; // jobs still wanting helpers, oldest first
};

Pool& pool()
{
    // Kept for good: helpers still running when the process exits must find it.
    static Pool* const p = [] {
        alignas(Pool) static unsigned char storage[sizeof(Pool)];
        return ::new (storage) Pool();
    }();
    return *p;
}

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
    auto job = std::make_shared<Job>(iterations, body);
    pool().offer(job, std::min(iterations - 1, poolThreads()));
    job->work();
    pool().withdraw(job);
    job->close();
}

} // namespace dispatch
