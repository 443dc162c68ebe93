/*
 * Gives each object a class that can be switched while it lives, and answers messages, keyed reads
 * and writes and dotted paths by asking that class. perform() picks a registered method, then a
 * key's getter, then its setter; value() and setValue() use the key's accessors or fall back to
 * the object's own store, and the path functions apply them one component at a time. One mutex
 * guards the class pointer, the store and the associations. It is not held while methods, getters
 * or setters run, so those may call back into the same object.
 */
#include "Object.h"

#include "Runtime.h"

#include <cctype>
#include <sstream>

namespace objc {

namespace {

// The parts are views into `path`, so the caller's text must outlive them. There is always at
// least one part, which lets callers read parts[0] unchecked: "a.b" gives "a" and "b", and "a."
// gives "a" and an empty part.
std::vector<std::string_view> splitPath(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dot = path.find('.', start);
        parts.push_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

bool named(const Object& object, std::string_view name)
{
    // Kept in a local because `s` points into it. An element whose name is missing or is not a
    // string never matches.
    const ns::Any n = object.value("name");
    const std::string* s = n.string();
    return s && *s == name;
}

// One step of a key path from a value that is not the receiver itself.
ns::Any step(const ns::Any& from, std::string_view component)
{
    if (auto o = from.object<Object>())
        return o->value(component);
    if (auto array = from.as<AnyArray>()) {
        // The first match wins when names repeat, and elements that are not objects are passed
        // over.
        for (const auto& element : *array)
            if (auto o = element.object<Object>(); o && named(*o, component))
                return element;
        return {};
    }
    if (auto array = from.as<ObjectArray>()) {
        for (const auto& o : *array)
            if (o && named(*o, component))
                return ns::Any::object(o);
        return {};
    }
    if (auto dict = from.as<AnyDictionary>()) {
        auto it = dict->find(component);
        return it == dict->end() ? ns::Any() : it->second;
    }
    return {};
}

// Writes `value` at `parts` below `holder`. Objects change in place; arrays and dictionaries
// are values, so a changed copy replaces `holder` and the caller writes it back.
bool setIn(ns::Any& holder, const std::vector<std::string_view>& parts, std::size_t i, const ns::Any& value)
{
    const bool last = i + 1 == parts.size();
    if (auto o = holder.object<Object>()) {
        if (last)
            return o->setValue(parts[i], value);
        ns::Any child = o->value(parts[i]);
        if (!setIn(child, parts, i + 1, value))
            return false;
        // An object child was changed in place and needs no write. Any other child is a changed
        // copy that is lost unless it is stored again, and that store can still be refused, for
        // instance by a read-only key.
        return child.isObject() || o->setValue(parts[i], child);
    }
    if (auto dict = holder.as<AnyDictionary>()) {
        AnyDictionary copy = *dict;
        if (last) {
            copy.insert_or_assign(std::string(parts[i]), value);
        } else {
            // Only the last component may add an entry; a missing one on the way fails the whole
            // write instead of being created.
            auto it = copy.find(parts[i]);
            if (it == copy.end() || !setIn(it->second, parts, i + 1, value))
                return false;
        }
        holder = ns::Any::of(std::move(copy));
        return true;
    }
    if (last)
        return false; // array elements are named, not replaced, by key paths
    if (auto array = holder.as<AnyArray>()) {
        AnyArray copy = *array;
        for (auto& element : copy) {
            if (auto o = element.object<Object>(); o && named(*o, parts[i])) {
                if (!setIn(element, parts, i + 1, value))
                    return false;
                holder = ns::Any::of(std::move(copy));
                return true;
            }
        }
        return false;
    }
    if (auto array = holder.as<ObjectArray>()) {
        for (const auto& o : *array) {
            if (o && named(*o, parts[i])) {
                // The element shares the object with the array, so the change shows through it and
                // `holder` can stay as it is.
                ns::Any element = ns::Any::object(o);
                return setIn(element, parts, i + 1, value);
            }
        }
    }
    return false;
}

} // namespace

Object::Object() : Object(std::shared_ptr<Class>()) {}

// The registry starts with NSObject and never drops a class, and setClass refuses null, so class_
// is never null and cls() can be used unchecked.
Object::Object(std::shared_ptr<Class> cls) : class_(cls ? std::move(cls) : classNamed("NSObject")) {}

Object::Object(std::string_view className) : Object(classNamed(className)) {}

Object::~Object() = default;

std::shared_ptr<Class> Object::cls() const
{
    std::lock_guard lock(mutex_);
    return class_;
}

std::string Object::className() const { return cls()->name(); }

bool Object::isKindOf(std::string_view className) const { return cls()->isSubclassOf(className); }

std::shared_ptr<Class> Object::setClass(std::shared_ptr<Class> cls)
{
    std::lock_guard lock(mutex_);
    if (!cls)
        return class_;
    // After the swap `cls` holds the previous class, which is what the caller gets back. Calls
    // that have already fetched the old class finish with it.
    std::swap(class_, cls);
    return cls;
}

bool Object::responds(std::string_view selector) const { return cls()->instancesRespond(selector); }

ns::Any Object::perform(std::string_view selector, std::vector<ns::Any> arguments)
{
    // Fetched once, so the whole message is resolved against one class even if another thread
    // calls setClass meanwhile.
    const auto c = cls();
    if (auto m = c->instanceMethod(selector))
        return m->invoke(*this, std::move(arguments));
    if (!c->instancesRespond(selector))
        return {};
    if (c->key(selector))
        return value(selector);
    // Otherwise a writable key's setter, "setOpacity:" (or without the colon).
    std::string key(selector.substr(3, selector.size() - 3 - (selector.back() == ':' ? 1 : 0)));
    // For "setOpacity:" the 11 characters less 3 for "set" and 1 for the colon leave "Opacity".
    // That spelling is tried first, so a key that really starts with a capital is found; otherwise
    // it becomes "opacity".
    if (!c->key(key))
        key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    // Without an argument the key is set to an empty value. Whether the write was taken is not
    // reported: the sender gets an empty result either way.
    setValue(key, arguments.empty() ? ns::Any() : std::move(arguments.front()));
    return {};
}

bool Object::setValue(std::string_view key, ns::Any value)
{
    const auto c = cls();
    if (auto k = c->key(key)) {
        // Tested before both the custom setter and the store, so hiding a key's setter selector
        // makes the key refuse writes just as a read-only one does.
        if (!k->writable || c->hidesSelector(setterSelector(k->name)))
            return false;
        if (k->set)
            return k->set(*this, value);
        store(key, std::move(value));
        return true;
    }
    if (!c->acceptsAnyKey())
        return false;
    store(key, std::move(value));
    return true;
}

ns::Any Object::value(std::string_view key) const
{
    const auto c = cls();
    if (auto k = c->key(key)) {
        if (k->get)
            return k->get(*this);
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        // The default answers only while nothing is stored. An empty value that was stored counts
        // as stored and is returned instead.
        return it == values_.end() ? k->defaultValue : it->second;
    }
    if (!c->acceptsAnyKey())
        return {};
    return storedValue(key);
}

bool Object::setValueForKeyPath(std::string_view path, ns::Any value)
{
    const auto parts = splitPath(path);
    if (parts.size() == 1)
        return setValue(path, std::move(value));
    ns::Any child = this->value(parts[0]);
    if (!setIn(child, parts, 1, value))
        return false;
    // For "filters.blur.radius" the child is the array under "filters": setIn changes the element
    // named "blur", and the array is then set again under "filters", so that key's setter runs
    // too.
    return child.isObject() || setValue(parts[0], std::move(child));
}

ns::Any Object::valueForKeyPath(std::string_view path) const
{
    const auto parts = splitPath(path);
    ns::Any current = value(parts[0]);
    // Stops at the first empty value, so a component that leads nowhere makes the whole path read
    // as empty.
    for (std::size_t i = 1; i < parts.size() && !current.isEmpty(); ++i)
        current = step(current, parts[i]);
    return current;
}

void Object::setAssociatedObject(const void* key, ns::Any value)
{
    ns::Any previous; // released outside the lock: it may be the last hold on an object
    std::lock_guard lock(mutex_);
    if (value.isEmpty()) {
        if (auto it = associations_.find(key); it != associations_.end()) {
            previous = std::move(it->second);
            associations_.erase(it);
        }
        return;
    }
    // A new key gets an empty slot here, so `previous` then has nothing to release.
    auto& slot = associations_[key];
    previous = std::move(slot);
    slot = std::move(value);
}

ns::Any Object::associatedObject(const void* key) const
{
    std::lock_guard lock(mutex_);
    auto it = associations_.find(key);
    return it == associations_.end() ? ns::Any() : it->second;
}

std::string Object::description() const
{
    std::ostringstream out;
    out << "<" << className() << ": 0x" << std::hex << identityHash() << ">";
    return out.str();
}

// Reads the store alone: the key's getter and default value are not consulted.
ns::Any Object::storedValue(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? ns::Any() : it->second;
}

bool Object::hasStoredValue(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    return values_.count(key) != 0;
}

void Object::store(std::string_view key, ns::Any value)
{
    // Declared before the lock so that it is destroyed after the mutex is released. Destroying the
    // old value may run an object's destructor, and one that reached back here would block on a
    // mutex its own thread holds.
    ns::Any previous;
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), std::move(value));
    } else {
        previous = std::move(it->second);
        it->second = std::move(value);
    }
}

} // namespace objc
