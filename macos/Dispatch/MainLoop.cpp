#include "MainLoop.h"

#include "Clock.h"
#include "ClockState.h"
#include "DispatchLoop.h"
#include "Queue.h"

#include <atomic>
#include <cassert>
#include <chrono>
#include <memory>
#include <thread>

namespace dispatch {

namespace {

// The initial thread is main until some other thread serves the main loop.
std::atomic<std::thread::id> gMainThread{std::this_thread::get_id()};
std::atomic<bool> gStopRequested{false};

// How long runUntil waits between looks at its predicate when nothing is posted: background
// work may flip the predicate without posting to the main queue.
constexpr double kPredicatePoll = 0.002;

} // namespace

namespace detail {
void markMainThread() { gMainThread.store(std::this_thread::get_id()); }
} // namespace detail

bool isMainThread() { return gMainThread.load() == std::this_thread::get_id(); }

void assertMain() { assert(isMainThread() && "main-actor code called off the main thread"); }

MainLoop& mainLoop()
{
    static MainLoop loop;
    return loop;
}

void MainLoop::run()
{
    auto& loop = *main().loop();
    detail::markMainThread();
    detail::Loop::Serving serving(&loop);
    gStopRequested.store(false);
    while (!gStopRequested.load()) {
        if (loop.runOneDue())
            continue;
        if (gStopRequested.load())
            break;
        loop.waitForWork(std::nullopt);
    }
    gStopRequested.store(false);
}

void MainLoop::stop()
{
    gStopRequested.store(true);
    main().loop()->wake();
}

void MainLoop::runUntilIdle()
{
    auto& loop = *main().loop();
    detail::markMainThread();
    detail::Loop::Serving serving(&loop);
    while (loop.runOneDue()) {
    }
}

bool MainLoop::runUntil(const std::function<bool()>& predicate, double realTimeoutSeconds)
{
    auto& loop = *main().loop();
    detail::markMainThread();
    detail::Loop::Serving serving(&loop);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (predicate && predicate())
            return true;
        if (loop.runOneDue())
            continue;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= realTimeoutSeconds)
            return predicate && predicate();
        loop.waitForWork(std::min(kPredicatePoll, realTimeoutSeconds - elapsed));
    }
}

bool MainLoop::runUntilDrained(Queue& queue, double realTimeoutSeconds)
{
    if (queue.isCurrent()) {
        runUntilIdle();
        return true;
    }
    auto drained = std::make_shared<std::atomic<bool>>(false);
    queue.async([drained] { drained->store(true); });
    const bool ok = runUntil([&] { return drained->load(); }, realTimeoutSeconds);
    runUntilIdle();
    return ok;
}

std::size_t MainLoop::pendingCount() const { return main().loop()->pendingCount(); }

std::optional<double> MainLoop::nextDeadline() const { return main().loop()->nextDeadline(); }

} // namespace dispatch
