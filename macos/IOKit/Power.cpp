/*
 * Keeps one process-wide record of power clients, power-source listeners and the current source
 * list, and delivers changes to them asynchronously. Registering adds a shared handle to the
 * record; a simulated sleep, wake or source change copies the handles under the lock, then queues
 * one block per handle on its own queue. Each block rechecks its handle's flag before running the
 * callback, so a notice still waiting when its handle is retired is dropped. Callbacks run with
 * the lock released, because the mutex is not recursive and they may call back into these
 * functions.
 */
#include "IOKit/Power.h"

#include <mutex>

namespace io {

class PowerConnection {
public:
    PowerCallback callback;  // set once
    dispatch::Queue queue{dispatch::main()};
    bool registered = true;  // guarded by the power lock, as is the field below
    // Holds the id of the sleep notice still to be answered, or 0 for none; a newer sleep notice
    // overwrites an older id.
    std::intptr_t awaitedSleep = 0;
};

namespace ps {
class Notification {
public:
    std::function<void()> callback;
    dispatch::Queue queue{dispatch::main()};
    bool stopped = false;  // guarded by the power lock
};
} // namespace ps

namespace {

struct PowerModel {
    static PowerModel& shared()
    {
        // Never deleted, so blocks still queued at exit can use the model and its lock.
        static PowerModel* const model = new PowerModel();
        return *model;
    }
    std::mutex lock;
    std::vector<PowerConnectionRef> clients;  // guarded by lock, as is everything below
    std::vector<ps::NotificationRef> listeners;
    // An empty vector means no sources, while nullopt makes copyPowerSourcesInfo() return nullopt.
    std::optional<std::vector<ns::Value::Dictionary>> sources{std::vector<ns::Value::Dictionary>{}};
    // Starts at 1 so that no real id equals the 0 that marks nothing awaited.
    std::intptr_t nextNotification = 1;

    // Gives every client its own id, even for messages that need no reply. The awaited id is
    // stored before the block is queued, so a reply made from within the callback finds it.
    void send(std::uint32_t message, bool awaitsReply)
    {
        std::vector<std::pair<PowerConnectionRef, std::intptr_t>> out;
        {
            std::lock_guard guard(lock);
            for (auto& c : clients) {
                const std::intptr_t id = nextNotification++;
                if (awaitsReply)
                    c->awaitedSleep = id;
                out.emplace_back(c, id);
            }
        }
        for (auto& [c, id] : out) {
            c->queue.async([this, c = c, id = id, message] {
                {
                    std::lock_guard guard(lock);
                    if (!c->registered)
                        return;
                }
                c->callback(message, id);
            });
        }
    }
};

} // namespace

PowerConnectionRef registerForSystemPower(PowerCallback callback, std::optional<dispatch::Queue> queue)
{
    if (!callback)
        return nullptr;
    auto c = std::make_shared<PowerConnection>();
    c->callback = std::move(callback);
    if (queue)
        c->queue = *queue;
    auto& m = PowerModel::shared();
    std::lock_guard guard(m.lock);
    m.clients.push_back(c);
    return c;
}

KernReturn deregisterForSystemPower(const PowerConnectionRef& connection)
{
    auto& m = PowerModel::shared();
    std::lock_guard guard(m.lock);
    if (!connection || !connection->registered)
        return errorBadArgument;
    connection->registered = false;
    std::erase(m.clients, connection);
    return success;
}

// Clears the wait only when the id matches; a stale or unrelated id still returns success but
// leaves the client pending.
KernReturn allowPowerChange(const PowerConnectionRef& connection, std::intptr_t notificationID)
{
    auto& m = PowerModel::shared();
    std::lock_guard guard(m.lock);
    if (!connection || !connection->registered)
        return errorBadArgument;
    if (connection->awaitedSleep == notificationID)
        connection->awaitedSleep = 0;
    return success;
}

namespace ps {

std::optional<Info> copyPowerSourcesInfo()
{
    auto& m = PowerModel::shared();
    std::lock_guard guard(m.lock);
    if (!m.sources)
        return std::nullopt;
    return Info{*m.sources};
}

std::vector<std::size_t> copyPowerSourcesList(const Info& info)
{
    std::vector<std::size_t> list(info.sources.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i] = i;
    return list;
}

// The pointer refers into the caller's info, so it must not outlive that object. An index past the
// end gives null.
const ns::Value::Dictionary* getPowerSourceDescription(const Info& info, std::size_t source)
{
    return source < info.sources.size() ? &info.sources[source] : nullptr;
}

NotificationRef notificationCreateRunLoopSource(std::function<void()> callback, std::optional<dispatch::Queue> queue)
{
    if (!callback)
        return nullptr;
    auto n = std::make_shared<Notification>();
    n->callback = std::move(callback);
    if (queue)
        n->queue = *queue;
    auto& m = PowerModel::shared();
    std::lock_guard guard(m.lock);
    m.listeners.push_back(n);
    return n;
}

void notificationStop(const NotificationRef& notification)
{
    if (!notification)
        return;
    auto& m = PowerModel::shared();
    std::lock_guard guard(m.lock);
    notification->stopped = true;
    std::erase(m.listeners, notification);
}

} // namespace ps

namespace testing {

// With two clients on a fresh model, the first message uses ids 1 and 2 and the second 3 and 4, so
// pendingSleepReplies() gives 2 until 3 or 4 is allowed.
void systemWillSleep()
{
    auto& m = PowerModel::shared();
    m.send(messageCanSystemSleep, false);
    m.send(messageSystemWillSleep, true);
}

void systemDidWake()
{
    auto& m = PowerModel::shared();
    m.send(messageSystemWillPowerOn, false);
    m.send(messageSystemHasPoweredOn, false);
}

std::size_t pendingSleepReplies()
{
    auto& m = PowerModel::shared();
    std::lock_guard guard(m.lock);
    std::size_t n = 0;
    for (auto& c : m.clients)
        n += c->awaitedSleep != 0;
    return n;
}

void setPowerSources(std::optional<std::vector<ns::Value::Dictionary>> sources)
{
    auto& m = PowerModel::shared();
    std::vector<ps::NotificationRef> listeners;
    {
        std::lock_guard guard(m.lock);
        m.sources = std::move(sources);
        // Copied so that queueing happens without the lock; a listener added later misses this
        // change.
        listeners = m.listeners;
    }
    for (auto& n : listeners) {
        n->queue.async([&m, n] {
            {
                std::lock_guard guard(m.lock);
                if (n->stopped)
                    return;
            }
            n->callback();
        });
    }
}

void resetPower()
{
    auto& m = PowerModel::shared();
    std::lock_guard guard(m.lock);
    // Callers may still hold these handles, so they are flagged as well as removed, which silences
    // blocks already queued. The id counter keeps running, so old ids are not reused.
    for (auto& c : m.clients)
        c->registered = false;
    for (auto& n : m.listeners)
        n->stopped = true;
    m.clients.clear();
    m.listeners.clear();
    m.sources = std::vector<ns::Value::Dictionary>{};
}

} // namespace testing
} // namespace io
