#include "Clock.h"

#include "ClockState.h"
#include "DispatchLoop.h"
#include "TestClock.h"
#include "MainLoop.h"
#include "Queue.h"

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace dispatch {

namespace {

std::atomic<bool> gVirtual{false};
std::atomic<std::int64_t> gVirtualNow{0};
// Atomic because background threads read the wall clock while a test installs its clock.
std::atomic<std::int64_t> gVirtualStart{0};
std::atomic<double> gWallStart{0};

std::int64_t realNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The test clock's own steps go to the nearest nanosecond: advance(0.3) is 0.3 s of clock
// time, not the 299,999,999 ns that cutting 0.3 * 1e9 gives. NaN moves nothing.
std::int64_t nearestNanoseconds(double s)
{
    constexpr double limit = 9.2e18;
    const double ns = s * 1e9;
    if (std::isnan(ns))
        return 0;
    if (ns >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (ns <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    return std::llround(ns);
}

} // namespace

std::int64_t nanoseconds(double s)
{
    // 2^63 ns is about 292 years; beyond that the reading saturates instead of wrapping.
    // As the platform converts: NaN is "never" and the fraction of a nanosecond is cut off,
    // so sixty 1/60 s periods fit in one second.
    constexpr double limit = 9.2e18;
    const double ns = s * 1e9;
    if (std::isnan(ns) || ns >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (ns <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ns);
}

double seconds(std::int64_t ns) { return static_cast<double>(ns) / 1e9; }

std::int64_t addSaturating(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

std::int64_t nowNanoseconds()
{
    return gVirtual.load(std::memory_order_acquire) ? gVirtualNow.load(std::memory_order_acquire) : realNow();
}

double now() { return seconds(nowNanoseconds()); }

double wallNow()
{
    if (gVirtual.load(std::memory_order_acquire))
        return gWallStart.load() + seconds(gVirtualNow.load(std::memory_order_acquire) - gVirtualStart.load());
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::uint64_t uptimeNanoseconds() { return static_cast<std::uint64_t>(std::max<std::int64_t>(0, nowNanoseconds())); }

namespace detail {

bool testClockInstalled() { return gVirtual.load(std::memory_order_acquire); }

void setVirtualNow(std::int64_t ns)
{
    if (ns <= gVirtualNow.load())
        return;
    gVirtualNow.store(ns, std::memory_order_release);
    wakeAllLoops();
}

} // namespace detail

TestClock::TestClock(double start, double wallStart)
{
    const std::int64_t at = nearestNanoseconds(start);
    gVirtualStart.store(at);
    gWallStart.store(wallStart);
    gVirtualNow.store(at);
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

double TestClock::now() const { return seconds(gVirtualNow.load()); }

void TestClock::advance(double s)
{
    const std::int64_t step = std::max<std::int64_t>(0, nearestNanoseconds(s));
    detail::runTurnsUntil(addSaturating(gVirtualNow.load(), step));
}

} // namespace dispatch
