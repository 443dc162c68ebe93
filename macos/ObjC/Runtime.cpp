/*
 * Keeps one process-wide map from name to class, and beside it a set of names that have been taken
 * away. Unregistering only marks the name: lookUpClass then answers null while classNamed still
 * finds the class. Registering the name again, or unhideAll, removes the mark. Lookups share the
 * lock and changes to the registry take it alone; keys, factories and hidden selectors are changed
 * on the class itself after the lock is released.
 */
#include "Runtime.h"

#include <map>
#include <mutex>
#include <new>
#include <set>
#include <shared_mutex>

namespace objc {

namespace {

struct Registry {
    // Lets the first registration name NSObject as its superclass, and gives objects made without
    // a class something to fall back on.
    Registry() { all.emplace("NSObject", std::make_shared<Class>("NSObject", nullptr)); }
    std::shared_mutex mutex;
    std::map<std::string, std::shared_ptr<Class>, std::less<>> all;
    std::set<std::string, std::less<>> unregistered;
};

// Never destroyed: objects made by late static destructors of other libraries may still ask.
Registry& registry()
{
    static Registry* const r = [] {
        alignas(Registry) static unsigned char storage[sizeof(Registry)];
        return ::new (storage) Registry();
    }();
    return *r;
}

} // namespace

std::shared_ptr<Class> registerClass(ClassSpec spec)
{
    auto& r = registry();
    std::shared_ptr<Class> cls;
    {
        std::unique_lock lock(r.mutex);
        // A known name keeps its class object and its superclass, so existing instances see the
        // added keys and `superName` is ignored.
        if (auto it = r.all.find(spec.name); it != r.all.end()) {
            cls = it->second;
        } else {
            std::shared_ptr<Class> super;
            if (!spec.superName.empty()) {
                auto s = r.all.find(spec.superName);
                // A superclass has to be registered before its subclasses. One that is merely
                // marked as unregistered is still found, since only `all` is searched.
                if (s == r.all.end())
                    return nullptr;
                super = s->second;
            }
            cls = std::make_shared<Class>(spec.name, std::move(super));
            r.all.emplace(spec.name, cls);
        }
        // Registering a name again also makes it visible to lookUpClass again.
        r.unregistered.erase(spec.name);
    }
    for (auto& k : spec.keys)
        cls->addKey(std::move(k));
    if (spec.factory)
        cls->setFactory(std::move(spec.factory));
    // A later registration can switch this on but not off, just as an empty factory leaves the
    // earlier one in place.
    if (spec.acceptsAnyKey)
        cls->setAcceptsAnyKey(true);
    return cls;
}

std::shared_ptr<Class> registerClass(std::string name, std::string superName, std::vector<Key> keys, Factory factory)
{
    return registerClass(ClassSpec{std::move(name), std::move(superName), std::move(keys), std::move(factory), false});
}

std::shared_ptr<Class> lookUpClass(std::string_view name)
{
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    if (r.unregistered.count(name))
        return nullptr;
    auto it = r.all.find(name);
    return it == r.all.end() ? nullptr : it->second;
}

std::shared_ptr<Class> classNamed(std::string_view name)
{
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.all.find(name);
    return it == r.all.end() ? nullptr : it->second;
}

void unregisterClass(std::string_view name)
{
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    // A name that was never registered leaves no mark.
    if (r.all.count(name))
        r.unregistered.emplace(name);
}

void hideSelector(std::string_view className, std::string selector)
{
    if (auto cls = classNamed(className))
        cls->hideSelector(std::move(selector));
}

void unhideAll()
{
    auto& r = registry();
    std::vector<std::shared_ptr<Class>> classes;
    {
        std::unique_lock lock(r.mutex);
        r.unregistered.clear();
        // The pointers are copied so that the classes can be changed below without holding the
        // registry's lock.
        for (auto& [name, cls] : r.all)
            classes.push_back(cls);
    }
    for (auto& cls : classes)
        cls->unhideSelectors();
}

} // namespace objc
