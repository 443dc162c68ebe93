/*
 * Runs delayed calls on the main queue and lets them be cancelled by target or by selector. Each
 * call has an entry in a process-wide table, filed under the target's address, and a work item
 * that looks for that entry when its time comes. Whichever takes the entry out under the mutex
 * first, the item or a cancel, decides whether the body runs. Bodies run, items are cancelled and
 * targets are released with the mutex free, so a body may schedule or cancel again.
 */
#include "Perform.h"

#include "Dispatch/Dispatch.h"
#include "Object.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace objc {

namespace {

struct Pending {
    std::shared_ptr<Object> target;
    std::string selector;
    std::function<void()> body;
    std::shared_ptr<dispatch::WorkItem> item;
};

struct Table {
    std::mutex mutex;
    std::map<const Object*, std::vector<std::shared_ptr<Pending>>> byTarget;
};

Table& table()
{
    // Built in static storage and never destroyed, so work that arrives while the process exits
    // still finds a usable table.
    static Table* const t = [] {
        alignas(Table) static unsigned char storage[sizeof(Table)];
        return ::new (storage) Table();
    }();
    return *t;
}

void schedule(const std::shared_ptr<Object>& target, std::string selector, double seconds, std::function<void()> body)
{
    if (!target)
        return;
    auto pending = std::make_shared<Pending>();
    pending->target = target;
    pending->selector = std::move(selector);
    pending->body = std::move(body);
    const Object* key = target.get();
    // The entry owns the item and the item owns this closure, so a strong pointer here would be a
    // cycle. `key` is only compared with the table's keys and never dereferenced.
    pending->item = dispatch::WorkItem::make([weak = std::weak_ptr<Pending>(pending), key] {
        std::shared_ptr<Pending> p = weak.lock();
        if (!p)
            return;
        std::function<void()> run;
        std::shared_ptr<Object> keepAlive;
        {
            auto& t = table();
            std::lock_guard lock(t.mutex);
            auto it = t.byTarget.find(key);
            if (it == t.byTarget.end())
                return;
            auto& list = it->second;
            // Matched by entry and not by selector: two performs of the same selector stay
            // separate, and each item takes out only its own.
            const auto found = std::find(list.begin(), list.end(), p);
            if (found == list.end())
                return;
            list.erase(found);
            if (list.empty())
                t.byTarget.erase(it);
            run = std::move(p->body);
            // Keeps the target alive until run() has returned, now that the table no longer holds
            // it.
            keepAlive = std::move(p->target);
        }
        if (run)
            run();
    });
    {
        auto& t = table();
        std::lock_guard lock(t.mutex);
        // Must come before asyncAfter: an item that fired before its entry was listed would find
        // nothing and return without running the body.
        t.byTarget[key].push_back(pending);
    }
    // The table holds the pending perform (and so its target) until it runs or is cancelled.
    dispatch::main().asyncAfter(seconds, pending->item);
}

void cancelMatching(const Object& target, const std::string* selector)
{
    std::vector<std::shared_ptr<Pending>> cancelled;
    {
        auto& t = table();
        std::lock_guard lock(t.mutex);
        auto it = t.byTarget.find(&target);
        if (it == t.byTarget.end())
            return;
        auto& list = it->second;
        for (auto p = list.begin(); p != list.end();) {
            if (!selector || (*p)->selector == *selector) {
                // The copy keeps the entry, and so its target, alive past the erase; otherwise the
                // target could be destroyed while the mutex is held.
                cancelled.push_back(*p);
                p = list.erase(p);
            } else {
                ++p;
            }
        }
        if (list.empty())
            t.byTarget.erase(it);
    }
    // Targets are let go outside the lock; one of them may be the caller's last reference.
    for (auto& p : cancelled)
        p->item->cancel();
}

} // namespace

void performAfterDelay(const std::shared_ptr<Object>& target, std::string selector, double seconds, ns::Any argument)
{
    std::weak_ptr<Object> weak = target;
    // Copied before `selector` is moved into schedule(), because the body needs the name as well
    // as the entry.
    std::string sel = selector;
    schedule(target, std::move(selector), seconds, [weak, sel, argument] {
        if (auto t = weak.lock()) {
            std::vector<ns::Any> arguments;
            // An empty argument is left out, so the method sees an empty argument list and not one
            // empty value.
            if (!argument.isEmpty())
                arguments.push_back(argument);
            t->perform(sel, std::move(arguments));
        }
    });
}

void performAfterDelay(const std::shared_ptr<Object>& target, std::string selector, double seconds, std::function<void()> body)
{
    schedule(target, std::move(selector), seconds, std::move(body));
}

void cancelPreviousPerformRequests(const Object& target) { cancelMatching(target, nullptr); }

void cancelPreviousPerformRequests(const Object& target, const std::string& selector) { cancelMatching(target, &selector); }

} // namespace objc
