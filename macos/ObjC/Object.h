#pragma once
// The base of every stand-in object reachable by name: its class (switchable in place), a keyed
// store for key-value coding, associated objects, and messages by selector.

#include "Class.h"
#include "Foundation/Any.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace objc {

class Object : public std::enable_shared_from_this<Object> {
public:
    // An instance of NSObject.
    Object();
    // An instance of `cls` (NSObject when null).
    explicit Object(std::shared_ptr<Class> cls);
    // An instance of the class registered under `className` (NSObject when never registered).
    explicit Object(std::string_view className);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::shared_ptr<Class> cls() const;
    std::string className() const;
    bool isKindOf(std::string_view className) const;
    // object_setClass: the object answers as `cls` from now on; returns the previous class.
    std::shared_ptr<Class> setClass(std::shared_ptr<Class> cls);

    bool responds(std::string_view selector) const;
    // Sends a message: a registered method, a key's getter or a writable key's setter. Empty
    // when the object does not answer.
    ns::Any perform(std::string_view selector, std::vector<ns::Any> arguments = {});

    // Key-value coding. setValue answers whether the value was taken: a read-only key, a
    // hidden setter or (outside classes that accept any key) an unknown key refuse it.
    bool setValue(std::string_view key, ns::Any value);
    ns::Any value(std::string_view key) const;
    // Dotted paths. A component after an array-valued key names the element whose "name" is
    // that component ("filters.letterRoll.inputRadius"); after a dictionary, its entry.
    virtual bool setValueForKeyPath(std::string_view path, ns::Any value);
    virtual ns::Any valueForKeyPath(std::string_view path) const;

    // Strong associated objects; an empty value removes the association.
    void setAssociatedObject(const void* key, ns::Any value);
    ns::Any associatedObject(const void* key) const;

    std::uintptr_t identityHash() const { return reinterpret_cast<std::uintptr_t>(this); }
    virtual std::string description() const;

protected:
    // The keyed store behind keys without accessors (and any key of accepting classes).
    ns::Any storedValue(std::string_view key) const;
    bool hasStoredValue(std::string_view key) const;
    void store(std::string_view key, ns::Any value);

private:
    mutable std::mutex mutex_; // guards class_, values_ and associations_
    std::shared_ptr<Class> class_;
    std::map<std::string, ns::Any, std::less<>> values_;
    std::map<const void*, ns::Any> associations_;
};

// Arrays and dictionaries that key paths can walk through.
using AnyArray = std::vector<ns::Any>;
using ObjectArray = std::vector<std::shared_ptr<Object>>;
using AnyDictionary = std::map<std::string, ns::Any, std::less<>>;

} // namespace objc
