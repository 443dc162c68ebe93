/*
 * Answers lookups of methods, keys and settings by walking from a class up its superclasses, so
 * the nearest definition wins. Each class guards its own tables with its own lock, taken shared
 * for reading and exclusive for changes, and a walk holds one lock at a time. Hidden selectors are
 * checked over the whole chain before any method table, and make builds objects from the nearest
 * factory.
 */
#include "Class.h"

#include "Object.h"

#include <cctype>
#include <mutex>

namespace objc {

std::string setterSelector(const std::string& key)
{
    if (key.empty())
        return {};
    std::string s = "set" + key + ":";
    // Index 3 is the key's first letter, just after "set". The cast matters because toupper is
    // undefined for negative char values.
    s[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[3])));
    return s;
}

Class::Class(std::string name, std::shared_ptr<Class> superclass) : name_(std::move(name)), superclass_(std::move(superclass)) {}

bool Class::isSubclassOf(std::string_view name) const
{
    for (const Class* c = this; c; c = c->superclass_.get())
        if (c->name_ == name)
            return true;
    return false;
}

bool Class::isSubclassOf(const Class& other) const
{
    // Compares identity, so a different class object with the same name does not match.
    for (const Class* c = this; c; c = c->superclass_.get())
        if (c == &other)
            return true;
    return false;
}

bool Class::hidesSelector(std::string_view selector) const
{
    for (const Class* c = this; c; c = c->superclass_.get()) {
        std::shared_lock lock(c->mutex_);
        if (c->hidden_.count(selector))
            return true;
    }
    return false;
}

std::shared_ptr<Method> Class::findMethod(std::string_view selector, bool classSide) const
{
    // Checked from the starting class first, so hiding a selector on a subclass also masks a
    // method inherited from above. One hidden set serves both instance and class methods.
    if (hidesSelector(selector))
        return nullptr;
    for (const Class* c = this; c; c = c->superclass_.get()) {
        std::shared_lock lock(c->mutex_);
        const auto& table = classSide ? c->classMethods_ : c->methods_;
        if (auto it = table.find(selector); it != table.end())
            return it->second;
    }
    return nullptr;
}

std::shared_ptr<Method> Class::instanceMethod(std::string_view selector) const { return findMethod(selector, false); }
std::shared_ptr<Method> Class::classMethod(std::string_view selector) const { return findMethod(selector, true); }

bool Class::answersKeySelector(std::string_view selector) const
{
    if (selector.empty())
        return false;
    if (selector.back() != ':') {
        if (auto k = key(selector))
            return true;
    }
    // "setOpacity:" (the colon may be left off by callers that speak of "setContentsChanged").
    std::string_view rest = selector;
    if (rest.back() == ':')
        rest.remove_suffix(1);
    // Needs "set" plus at least one letter, and a colon left inside means several arguments, which
    // no key setter takes.
    if (rest.size() < 4 || rest.substr(0, 3) != "set" || rest.find(':') != std::string_view::npos)
        return false;
    rest.remove_prefix(3);
    // The setter of "opacity" is "setOpacity:"; keys that start in upper case ("CGImage") keep it.
    if (std::islower(static_cast<unsigned char>(rest.front())))
        return false;
    std::string lowered(rest);
    lowered[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[0])));
    // Both spellings are tried: "setCGImage:" looks for "cGImage", then "CGImage". A read-only key
    // does not match.
    for (const std::string& candidate : {lowered, std::string(rest)})
        if (auto k = key(candidate); k && k->writable)
            return true;
    return false;
}

bool Class::instancesRespond(std::string_view selector) const
{
    if (hidesSelector(selector))
        return false;
    // A setter asked for without its colon stays hidden when its full form is hidden.
    if (!selector.empty() && selector.back() != ':' && selector.substr(0, 3) == "set" &&
        hidesSelector(std::string(selector) + ":"))
        return false;
    return instanceMethod(selector) != nullptr || answersKeySelector(selector);
}

bool Class::responds(std::string_view selector) const { return classMethod(selector) != nullptr; }

bool Class::addMethod(std::string selector, std::string typeEncoding, Implementation imp)
{
    // One exclusive lock spans the check and the insert, so two threads cannot both add the
    // selector. Only this class's table is checked, which lets a subclass override an inherited
    // method.
    std::unique_lock lock(mutex_);
    if (methods_.count(selector))
        return false;
    auto method = std::make_shared<Method>(selector, std::move(typeEncoding), std::move(imp));
    methods_.emplace(std::move(selector), std::move(method));
    return true;
}

bool Class::addClassMethod(std::string selector, std::string typeEncoding, ClassImplementation imp)
{
    std::unique_lock lock(mutex_);
    if (classMethods_.count(selector))
        return false;
    auto method = std::make_shared<Method>(selector, std::move(typeEncoding), std::move(imp));
    classMethods_.emplace(std::move(selector), std::move(method));
    return true;
}

ns::Any Class::perform(std::string_view selector, std::vector<ns::Any> arguments)
{
    // The lookup has released its locks by now, so the implementation may itself look up or add
    // methods.
    if (auto m = classMethod(selector))
        return m->invoke(*this, std::move(arguments));
    return {};
}

std::optional<Key> Class::key(std::string_view name) const
{
    for (const Class* c = this; c; c = c->superclass_.get()) {
        std::shared_lock lock(c->mutex_);
        if (auto it = c->keys_.find(name); it != c->keys_.end())
            return it->second;
    }
    return std::nullopt;
}

void Class::addKey(Key key)
{
    std::unique_lock lock(mutex_);
    // The name is copied first because key is moved from in the next statement. An existing key of
    // that name is replaced.
    std::string name = key.name;
    keys_.insert_or_assign(std::move(name), std::move(key));
}

std::vector<std::string> Class::keyNames() const
{
    // A key redeclared in a subclass appears once for each class that registers it.
    std::vector<std::string> names;
    for (const Class* c = this; c; c = c->superclass_.get()) {
        std::shared_lock lock(c->mutex_);
        for (const auto& [name, k] : c->keys_)
            names.push_back(name);
    }
    return names;
}

bool Class::acceptsAnyKey() const
{
    for (const Class* c = this; c; c = c->superclass_.get()) {
        std::shared_lock lock(c->mutex_);
        // An unset value defers to the superclass, while an explicit false stops the search and
        // overrides an ancestor's true.
        if (c->acceptsAnyKey_)
            return *c->acceptsAnyKey_;
    }
    return false;
}

void Class::setAcceptsAnyKey(bool accepts)
{
    std::unique_lock lock(mutex_);
    acceptsAnyKey_ = accepts;
}

void Class::setFactory(Factory factory)
{
    std::unique_lock lock(mutex_);
    factory_ = std::move(factory);
}

std::shared_ptr<Object> Class::make() const
{
    // shared_from_this requires that the class is already owned by a shared_ptr.
    auto self = std::const_pointer_cast<Class>(shared_from_this());
    Factory factory;
    for (const Class* c = this; c && !factory; c = c->superclass_.get()) {
        std::shared_lock lock(c->mutex_);
        // The factory is copied out so that it runs with no lock held.
        factory = c->factory_;
    }
    std::shared_ptr<Object> object = factory ? factory() : std::make_shared<Object>(self);
    // An inherited factory returns an ancestor's object, which is switched to this class. An
    // object whose class is not an ancestor of this one keeps its own.
    if (object && object->cls().get() != this && isSubclassOf(object->cls()))
        object->setClass(self);
    return object;
}

void Class::hideSelector(std::string selector)
{
    std::unique_lock lock(mutex_);
    hidden_.insert(std::move(selector));
}

void Class::unhideSelectors()
{
    // Clears this class's set alone; selectors hidden on an ancestor stay hidden here.
    std::unique_lock lock(mutex_);
    hidden_.clear();
}

} // namespace objc
