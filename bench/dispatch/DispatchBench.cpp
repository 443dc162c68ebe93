// concurrentPerform's speed-up on the batches the system hands it: 35 items of about 100 us of
// arithmetic each, run through concurrentPerform and, in the same run, one after another on
// the calling thread. Both sides run interleaved batch by batch after a warm-up, so neither
// inherits a cold pool or caches the other warmed. Prints the raw medians with their spread,
// the threads that took part and `ratio: <serial time / parallel time>` against the cores.

#include "Dispatch/Dispatch.h"
#include "../common/Clock.h"
#include "../common/Spread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace corvane::bench;

namespace {

constexpr std::size_t items = 35;
constexpr int batches = 200;
constexpr double itemSeconds = 100e-6;

// Work the compiler cannot drop, sized so one item takes about itemSeconds.
std::atomic<double> sink{0};
void spin(long rounds)
{
    double x = 1.0;
    for (long i = 0; i < rounds; ++i)
        x = x * 1.0000001 + 1e-9;
    sink.store(sink.load(std::memory_order_relaxed) + x, std::memory_order_relaxed);
}

long calibrate()
{
    long rounds = 10000;
    for (;;) {
        const double start = seconds();
        spin(rounds);
        const double took = seconds() - start;
        if (took > 5e-3)
            return std::max(1L, static_cast<long>(double(rounds) * itemSeconds / took));
        rounds *= 2;
    }
}

} // namespace

int main()
{
    const long rounds = calibrate();
    const auto serialBatch = [&] {
        const double start = seconds();
        for (std::size_t i = 0; i < items; ++i)
            spin(rounds);
        return seconds() - start;
    };
    std::mutex threadsMutex;
    std::set<std::thread::id> threads;
    const auto parallelBatch = [&](bool countThreads) {
        const double start = seconds();
        dispatch::concurrentPerform(items, [&](std::size_t) {
            spin(rounds);
            if (countThreads) {
                std::lock_guard lock(threadsMutex);
                threads.insert(std::this_thread::get_id());
            }
        });
        return seconds() - start;
    };

    // Warm-up: starts the pool's threads and settles the clocks of the cores.
    for (int i = 0; i < 20; ++i) {
        serialBatch();
        parallelBatch(false);
    }

    std::vector<double> serial, parallel;
    double threadSum = 0;
    for (int b = 0; b < batches; ++b) {
        serial.push_back(serialBatch());
        threads.clear();
        parallel.push_back(parallelBatch(true));
        threadSum += double(threads.size());
    }
    const Spread ss = spread(serial), ps = spread(parallel);
    const double s = ss.median, p = ps.median;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("batches: %d of %zu items of %.0f us\n", batches, items, itemSeconds * 1e6);
    std::printf("serial: %.0f us median (p10 %.0f, p90 %.0f)\n", s * 1e6, ss.low * 1e6, ss.high * 1e6);
    std::printf("concurrentPerform: %.0f us median (p10 %.0f, p90 %.0f), %.1f threads per batch, width %zu\n", p * 1e6,
                ps.low * 1e6, ps.high * 1e6, threadSum / batches,
                dispatch::concurrentWidth());
    std::printf("ratio: %.2f (aim: at least %.1f, 0.6 x %u cores)\n", s / p, 0.6 * cores, cores);
    return 0;
}
