#include "Clock.h"

#include "ClockState.h"
#include "DispatchLoop.h"
#include "TestClock.h"
#include "MainLoop.h"
#include "Queue.h"

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace dispatch {

namespace {

std::atomic<bool> gVirtual{false};
std::atomic<double> gVirtualNow{0};
// Atomic because background threads read the wall clock while a test installs its clock.
std::atomic<double> gVirtualStart{0};
std::atomic<double> gWallStart{0};

double realNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

double now() { return gVirtual.load(std::memory_order_acquire) ? gVirtualNow.load(std::memory_order_acquire) : realNow(); }

double wallNow()
{
    if (gVirtual.load(std::memory_order_acquire))
        return gWallStart.load() + (gVirtualNow.load(std::memory_order_acquire) - gVirtualStart.load());
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::uint64_t uptimeNanoseconds()
{
    if (gVirtual.load(std::memory_order_acquire))
        return static_cast<std::uint64_t>(gVirtualNow.load() * 1e9);
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

namespace detail {

bool testClockInstalled() { return gVirtual.load(std::memory_order_acquire); }

void setVirtualNow(double seconds)
{
    double current = gVirtualNow.load();
    if (seconds <= current)
        return;
    gVirtualNow.store(seconds, std::memory_order_release);
    wakeAllLoops();
}

} // namespace detail

TestClock::TestClock(double start, double wallStart)
{
    gVirtualStart.store(start);
    gWallStart.store(wallStart);
    gVirtualNow.store(start);
    gVirtual.store(true, std::memory_order_release);
    detail::wakeAllLoops();
}

TestClock::~TestClock()
{
    // Blocks and timers still waiting on virtual time would fire at random on the real clock.
    detail::dropBlocksAfterOnAllLoops(gVirtualNow.load());
    gVirtual.store(false, std::memory_order_release);
    detail::wakeAllLoops();
}

double TestClock::now() const { return gVirtualNow.load(); }

void TestClock::advance(double seconds)
{
    auto& loop = *main().loop();
    const double target = gVirtualNow.load() + (seconds > 0 ? seconds : 0);
    detail::Loop::Serving serving(&loop);
    detail::markMainThread();
    while (auto next = loop.popDueBy(target)) {
        detail::setVirtualNow(next->first);
        if (next->second)
            next->second();
    }
    detail::setVirtualNow(target);
}

} // namespace dispatch
