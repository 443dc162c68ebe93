#include "MainLoop.h"

#include "Clock.h"
#include "ClockState.h"
#include "DispatchLoop.h"
#include "Queue.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace dispatch {

namespace {

// The initial thread is main until some other thread serves the main loop.
std::atomic<std::thread::id> gMainThread{std::this_thread::get_id()};
std::atomic<bool> gStopRequested{false};

// How long runUntil waits between looks at its predicate when nothing is posted: background
// work may flip the predicate without posting to the main queue.
constexpr double kPredicatePoll = 0.002;

struct Observer {
    int order;
    std::uint64_t token;
    std::function<void()> run;
};

struct Observers {
    std::mutex mutex;
    std::vector<Observer> list;  // sorted by order, then token
    std::uint64_t nextToken = 1;
    bool running = false;        // main thread only
};

Observers& observers()
{
    // Never destroyed: static destructors in other libraries may still remove observers.
    static Observers* const o = [] {
        alignas(Observers) static unsigned char storage[sizeof(Observers)];
        return ::new (storage) Observers();
    }();
    return *o;
}

bool stillRegistered(std::uint64_t token)
{
    auto& o = observers();
    std::lock_guard lock(o.mutex);
    return std::any_of(o.list.begin(), o.list.end(), [&](const Observer& e) { return e.token == token; });
}

void beforeWaiting()
{
    auto& o = observers();
    if (o.running)
        return;
    std::vector<Observer> list;
    {
        std::lock_guard lock(o.mutex);
        list = o.list;
    }
    o.running = true;
    for (auto& e : list)
        if (e.run && stillRegistered(e.token))
            e.run();
    o.running = false;
}

// The blocks taken for the turn in progress (main thread only). A turn takes what is due when
// it starts and nothing posted meanwhile: a block that a block posts for now runs in the next
// turn, after the before-waiting phase, as on the platform. A loop served from inside a block
// goes on with the same list, so blocks keep their order.
std::deque<std::function<void()>>& turnBlocks()
{
    static std::deque<std::function<void()>> blocks;
    return blocks;
}

void runTurnBlocks(detail::Loop& loop)
{
    auto& blocks = turnBlocks();
    if (blocks.empty()) {
        const std::int64_t now = nowNanoseconds();
        while (auto due = loop.popDueBy(now))
            blocks.push_back(std::move(due->second));
    }
    while (!blocks.empty()) {
        std::function<void()> block = std::move(blocks.front());
        blocks.pop_front();
        if (block)
            block();
    }
}

// One turn: the blocks due when it starts, then the before-waiting phase.
void turn(detail::Loop& loop)
{
    runTurnBlocks(loop);
    beforeWaiting();
}

} // namespace

namespace detail {

void markMainThread() { gMainThread.store(std::this_thread::get_id()); }

void runTurnsUntil(std::int64_t target)
{
    auto& loop = *main().loop();
    Loop::Serving serving(&loop);
    markMainThread();
    for (;;) {
        turn(loop);
        // The phase may have posted blocks for now (completion blocks): another turn.
        if (loop.hasDue())
            continue;
        const auto next = loop.nextDeadline();
        if (!next || *next > target)
            break;
        setVirtualNow(*next);
    }
    setVirtualNow(target);
}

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
        turn(loop);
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
    do
        turn(loop);
    while (loop.hasDue());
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
        if (loop.hasDue()) {
            turn(loop);
            continue;
        }
        beforeWaiting();
        if (loop.hasDue() || (predicate && predicate()))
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

std::size_t MainLoop::pendingCount() const
{
    // The blocks taken for a turn are still waiting to run; only the main thread holds them.
    return main().loop()->pendingCount() + (isMainThread() ? turnBlocks().size() : 0);
}

std::optional<double> MainLoop::nextDeadline() const
{
    const auto next = main().loop()->nextDeadline();
    if (!next)
        return std::nullopt;
    return seconds(*next);
}

std::uint64_t MainLoop::addBeforeWaitingObserver(int order, std::function<void()> observer)
{
    auto& o = observers();
    std::lock_guard lock(o.mutex);
    const std::uint64_t token = o.nextToken++;
    auto at = std::upper_bound(o.list.begin(), o.list.end(), order, [](int value, const Observer& e) { return value < e.order; });
    o.list.insert(at, Observer{order, token, std::move(observer)});
    return token;
}

void MainLoop::removeBeforeWaitingObserver(std::uint64_t token)
{
    std::function<void()> released;  // its captures go outside the lock
    auto& o = observers();
    std::lock_guard lock(o.mutex);
    auto it = std::find_if(o.list.begin(), o.list.end(), [&](const Observer& e) { return e.token == token; });
    if (it == o.list.end())
        return;
    released = std::move(it->run);
    o.list.erase(it);
}

} // namespace dispatch
