/*
 * Keeps an in-memory registry of service entries and tells listeners when matching ones come or
 * go. One shared model holds entries, iterators and ports under a single mutex. Adding or removing
 * an entry puts its id on the matching notification iterators, and an armed iterator also gets a
 * callback posted to its port's queue after the lock is released. The callback drains the iterator
 * with iteratorNext, and the 0 that ends the drain arms it again. A caller therefore creates a
 * port, sets its queue, registers, and drains once before a callback can come.
 */
#include "IOKit/Registry.h"

#include "IOKit/Power.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

namespace io {

class NotificationPort {
public:
    std::optional<dispatch::Queue> queue;  // guarded by the model's lock, as is `destroyed`
    // Kept apart from the object's lifetime, because callers may hold the reference after the port
    // is destroyed and queued deliveries still have to notice.
    bool destroyed = false;
};

namespace {

struct Entry {
    std::string className;
    std::vector<std::string> classes;  // its own class first, then what it also matches
    ns::Value::Dictionary properties;
};

struct IteratorState {
    // Ids not yet handed out by iteratorNext, oldest first. An id can outlast its entry here, as
    // it does for terminate notices.
    std::deque<Object> pending;
    // Notification iterators only.
    std::weak_ptr<NotificationPort> port;
    std::string type;
    std::string className;
    // Shared so that a queued or running callback stays alive when its iterator is released
    // meanwhile, even by the callback itself.
    std::shared_ptr<ServiceMatchingCallback> callback;
    bool notifies = false;
    // True only between a full drain and the next callback, so a burst of events gives one
    // callback.
    bool armed = false;
};

bool isArrivalType(std::string_view type)
{
    return type == firstMatchNotification || type == matchedNotification || type == publishNotification;
}

class Model {
public:
    static Model& shared()
    {
        static Model* const model = new Model();  // outlives callbacks still queued at exit
        return *model;
    }

    std::mutex lock;
    std::map<Object, Entry> entries;            // guarded by lock, as is everything below
    std::map<Object, IteratorState> iterators;
    std::vector<std::weak_ptr<NotificationPort>> ports;
    // Entries and iterators draw from this one counter, so an id names one or the other: an entry
    // added first gets 0x2000 and an iterator made next 0x2001. reset leaves it alone, which keeps
    // stale ids from naming new objects.
    Object nextObject = 0x2000;
    bool portFails = false;
    bool addFails = false;

    static bool matches(const Entry& entry, const std::string& className)
    {
        return std::find(entry.classes.begin(), entry.classes.end(), className) != entry.classes.end();
    }

    // Called with the lock held; returns the callbacks to post once it is released.
    struct Delivery {
        // Holds copies instead of a reference to the iterator state, since the iterator may be
        // gone by the time the queue runs the callback.
        dispatch::Queue queue;
        std::shared_ptr<ServiceMatchingCallback> callback;
        Iterator iterator;
        std::weak_ptr<NotificationPort> port;
    };
    // Queues the entry on each live notification iterator of the right direction and class. The id
    // is queued even when the iterator is not armed or the port has no queue; only the callback
    // depends on those.
    std::vector<Delivery> announce(Object entry, const Entry& e, bool arrival)
    {
        std::vector<Delivery> out;
        for (auto& [id, it] : iterators) {
            if (!it.notifies || isArrivalType(it.type) != arrival || !matches(e, it.className))
                continue;
            auto port = it.port.lock();
            if (!port || port->destroyed)
                continue;
            it.pending.push_back(entry);
            if (it.armed && port->queue) {
                // Disarming here folds later events into the same callback: if two entries arrive
                // before the drain, the first posts a callback and the second only joins pending.
                it.armed = false;
                out.push_back({*port->queue, it.callback, id, port});
            }
        }
        return out;
    }

    // Must be called without the lock, which is why announce returns its deliveries instead of
    // sending them.
    void post(std::vector<Delivery> deliveries)
    {
        for (auto& d : deliveries) {
            d.queue.async([this, d] {
                {
                    // Checked again when the queue gets to it, because the port may be destroyed
                    // or the iterator released after posting. The guard's scope ends before the
                    // callback, which will call iteratorNext; that takes the same non-recursive
                    // mutex and would deadlock.
                    std::lock_guard guard(lock);
                    auto port = d.port.lock();
                    if (!port || port->destroyed || !iterators.count(d.iterator))
                        return;
                }
                (*d.callback)(d.iterator);
            });
        }
    }
};

// Gives nothing both when the class key is missing and when its value is not a string; callers
// turn either into errorBadArgument. A class that no entry has is still valid and just yields an
// empty iterator.
std::optional<std::string> matchingClass(const ns::Value::Dictionary& matching)
{
    auto found = matching.find(providerClassKey);
    if (found == matching.end())
        return std::nullopt;
    if (const std::string* name = found->second.stringValue())
        return *name;
    return std::nullopt;
}

} // namespace

ns::Value::Dictionary serviceMatching(std::string_view className)
{
    ns::Value::Dictionary d;
    d[providerClassKey] = ns::Value(std::string(className));
    return d;
}

NotificationPortRef notificationPortCreate(std::uint32_t mainPort)
{
    auto& m = Model::shared();
    std::lock_guard guard(m.lock);
    if (m.portFails || mainPort != mainPortDefault)
        return nullptr;
    auto port = std::make_shared<NotificationPort>();
    // Remembered weakly so that reset can mark ports destroyed without keeping them alive.
    m.ports.push_back(port);
    return port;
}

void notificationPortSetDispatchQueue(const NotificationPortRef& port, dispatch::Queue queue)
{
    if (!port)
        return;
    std::lock_guard guard(Model::shared().lock);
    port->queue = std::move(queue);
}

void notificationPortDestroy(const NotificationPortRef& port)
{
    if (!port)
        return;
    auto& m = Model::shared();
    std::lock_guard guard(m.lock);
    port->destroyed = true;
    // Plain iterators have no port and survive this. Erasing the others makes their ids unknown,
    // so iteratorNext returns 0 for them.
    std::erase_if(m.iterators, [&](const auto& kv) { return kv.second.notifies && kv.second.port.lock() == port; });
}

KernReturn serviceAddMatchingNotification(const NotificationPortRef& port, std::string_view type,
                                          const ns::Value::Dictionary& matching, ServiceMatchingCallback callback,
                                          Iterator* notification)
{
    const std::optional<std::string> className = matchingClass(matching);
    const bool knownType = isArrivalType(type) || type == terminatedNotification;
    if (!port || !className || !knownType || !callback || !notification)
        return errorBadArgument;
    auto& m = Model::shared();
    std::lock_guard guard(m.lock);
    if (port->destroyed)
        return errorBadArgument;
    if (m.addFails)
        return errorNoResources;
    IteratorState it;
    it.port = port;
    it.type = std::string(type);
    it.className = *className;
    it.callback = std::make_shared<ServiceMatchingCallback>(std::move(callback));
    it.notifies = true;
    // Arrival types begin with the entries already present, while a terminate iterator begins
    // empty. Either way it starts unarmed, so the caller must drain it to 0 before a callback can
    // be posted.
    if (isArrivalType(type))
        for (const auto& [id, entry] : m.entries)
            if (Model::matches(entry, *className))
                it.pending.push_back(id);
    const Iterator id = m.nextObject++;
    m.iterators.emplace(id, std::move(it));
    *notification = id;
    return success;
}

KernReturn serviceGetMatchingServices(std::uint32_t, const ns::Value::Dictionary& matching, Iterator* existing)
{
    const std::optional<std::string> className = matchingClass(matching);
    if (!className || !existing)
        return errorBadArgument;
    auto& m = Model::shared();
    std::lock_guard guard(m.lock);
    // A snapshot: notifies stays false, so announce passes it by and entries added later do not
    // appear in it.
    IteratorState it;
    for (const auto& [id, entry] : m.entries)
        if (Model::matches(entry, *className))
            it.pending.push_back(id);
    const Iterator id = m.nextObject++;
    m.iterators.emplace(id, std::move(it));
    *existing = id;
    return success;
}

Object iteratorNext(Iterator iterator)
{
    auto& m = Model::shared();
    std::lock_guard guard(m.lock);
    auto found = m.iterators.find(iterator);
    if (found == m.iterators.end())
        return 0;
    IteratorState& it = found->second;
    if (it.pending.empty()) {
        // Reaching the end arms a notification iterator, whereas a plain one stays unarmed. A
        // callback that stops before it sees 0 gets no further callbacks.
        it.armed = it.notifies;
        return 0;
    }
    const Object next = it.pending.front();
    it.pending.pop_front();
    return next;
}

KernReturn objectRelease(Object object)
{
    auto& m = Model::shared();
    std::lock_guard guard(m.lock);
    // Only iterators are really dropped. For an entry this just confirms that the id exists, and
    // an unknown id or a second release of an iterator is a bad argument.
    if (m.iterators.erase(object) || m.entries.count(object))
        return success;
    return errorBadArgument;
}

std::optional<ns::Value> registryEntryCreateCFProperty(RegistryEntry entry, std::string_view key)
{
    auto& m = Model::shared();
    std::lock_guard guard(m.lock);
    auto found = m.entries.find(entry);
    if (found == m.entries.end())
        return std::nullopt;
    auto property = found->second.properties.find(std::string(key));
    if (property == found->second.properties.end())
        return std::nullopt;
    return property->second;
}

std::optional<std::string> objectGetClass(Object object)
{
    auto& m = Model::shared();
    std::lock_guard guard(m.lock);
    // Entries are looked up first, but the order does not matter because the two maps share no
    // ids.
    if (auto found = m.entries.find(object); found != m.entries.end())
        return found->second.className;
    if (m.iterators.count(object))
        return std::string("IOUserIterator");
    return std::nullopt;
}

bool registryEntryExists(RegistryEntry entry)
{
    auto& m = Model::shared();
    std::lock_guard guard(m.lock);
    return m.entries.count(entry) != 0;
}

namespace testing {

RegistryEntry addEntry(std::string className, ns::Value::Dictionary properties, std::vector<std::string> alsoMatches)
{
    auto& m = Model::shared();
    std::vector<Model::Delivery> deliveries;
    RegistryEntry id;
    {
        std::lock_guard guard(m.lock);
        Entry e;
        // The name is copied into the match list before it is moved into className below; swapping
        // the two would list a moved-from string.
        e.classes.push_back(className);
        e.classes.insert(e.classes.end(), alsoMatches.begin(), alsoMatches.end());
        e.className = std::move(className);
        e.properties = std::move(properties);
        id = m.nextObject++;
        auto [at, inserted] = m.entries.emplace(id, std::move(e));
        deliveries = m.announce(id, at->second, true);
    }
    m.post(std::move(deliveries));
    return id;
}

bool removeEntry(RegistryEntry entry)
{
    auto& m = Model::shared();
    std::vector<Model::Delivery> deliveries;
    {
        std::lock_guard guard(m.lock);
        auto found = m.entries.find(entry);
        if (found == m.entries.end())
            return false;
        // Moved out before the erase because announce still needs the class list to find the
        // terminate listeners.
        const Entry e = std::move(found->second);
        m.entries.erase(found);
        // A service that leaves is no longer handed out by arrival iterators that still hold it.
        for (auto& [id, it] : m.iterators)
            if (isArrivalType(it.type))
                std::erase(it.pending, entry);
        // Terminate listeners receive the id of an entry that is already gone, so by the time
        // their callback runs its properties can no longer be read.
        deliveries = m.announce(entry, e, false);
    }
    m.post(std::move(deliveries));
    return true;
}

// Without a value the key is removed, and that succeeds even if the key was not set. Property
// changes post no notices.
bool setProperty(RegistryEntry entry, const std::string& key, std::optional<ns::Value> value)
{
    auto& m = Model::shared();
    std::lock_guard guard(m.lock);
    auto found = m.entries.find(entry);
    if (found == m.entries.end())
        return false;
    if (value)
        found->second.properties[key] = std::move(*value);
    else
        found->second.properties.erase(key);
    return true;
}

void setPortCreationFails(bool fails)
{
    auto& m = Model::shared();
    std::lock_guard guard(m.lock);
    m.portFails = fails;
}

void setAddNotificationFails(bool fails)
{
    auto& m = Model::shared();
    std::lock_guard guard(m.lock);
    m.addFails = fails;
}

std::size_t openNotificationCount()
{
    auto& m = Model::shared();
    std::lock_guard guard(m.lock);
    return std::size_t(std::count_if(m.iterators.begin(), m.iterators.end(),
                                     [](const auto& kv) { return kv.second.notifies; }));
}

void reset()
{
    auto& m = Model::shared();
    {
        std::lock_guard guard(m.lock);
        // Callers may still hold these ports, so they are marked destroyed first; registering on
        // one then fails, and callbacks still queued are dropped.
        for (auto& weak : m.ports)
            if (auto port = weak.lock())
                port->destroyed = true;
        m.ports.clear();
        m.entries.clear();
        m.iterators.clear();
        m.portFails = false;
        m.addFails = false;
    }
    // Called after the scope above has released the registry lock.
    resetPower();
}

} // namespace testing
} // namespace io
