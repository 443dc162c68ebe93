#pragma once
// A class of the object runtime, registered under its platform name: superclass, keys, methods,
// the plain initialiser, and the selectors tests have hidden.

#include "Key.h"
#include "Method.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace objc {

class Object;

// Makes a plain instance (the class's `init`). Inherited: a subclass without one makes its
// nearest ancestor's object and switches it to the subclass.
using Factory = std::function<std::shared_ptr<Object>()>;

class Class final : public std::enable_shared_from_this<Class> {
public:
    Class(std::string name, std::shared_ptr<Class> superclass);

    const std::string& name() const { return name_; }
    std::shared_ptr<Class> superclass() const { return superclass_; }

    // True for the class itself and every class below it.
    bool isSubclassOf(std::string_view name) const;
    bool isSubclassOf(const Class& other) const;
    bool isSubclassOf(const std::shared_ptr<Class>& other) const { return other && isSubclassOf(*other); }

    // Whether instances answer `selector`: a registered instance method, a key's getter, or the
    // setter "setKey:" of a writable key; never a hidden selector.
    bool instancesRespond(std::string_view selector) const;
    // Whether the class itself answers `selector` (class methods).
    bool responds(std::string_view selector) const;

    // Methods up the superclass chain; null when absent or hidden.
    std::shared_ptr<Method> instanceMethod(std::string_view selector) const;
    std::shared_ptr<Method> classMethod(std::string_view selector) const;
    // Adds a method to this class; false (and no change) when this class already has one.
    bool addMethod(std::string selector, std::string typeEncoding, Implementation imp);
    bool addClassMethod(std::string selector, std::string typeEncoding, ClassImplementation imp);
    // Calls a class method; empty when the class does not answer.
    ns::Any perform(std::string_view selector, std::vector<ns::Any> arguments = {});

    // A key up the superclass chain.
    std::optional<Key> key(std::string_view name) const;
    void addKey(Key key);
    std::vector<std::string> keyNames() const; // this class and its ancestors
    // Layers keep values for any key, registered or not.
    bool acceptsAnyKey() const;
    void setAcceptsAnyKey(bool accepts);

    void setFactory(Factory factory);
    // A plain instance of this class; null when no class up the chain can make one... which
    // never happens below NSObject.
    std::shared_ptr<Object> make() const;

    // For tests: the selector stops answering on this class and every class below it.
    void hideSelector(std::string selector);
    void unhideSelectors();
    bool hidesSelector(std::string_view selector) const; // here or up the chain

private:
    std::shared_ptr<Method> findMethod(std::string_view selector, bool classSide) const;
    bool answersKeySelector(std::string_view selector) const;

    const std::string name_;
    const std::shared_ptr<Class> superclass_;
    mutable std::shared_mutex mutex_;
    std::map<std::string, Key, std::less<>> keys_;
    std::map<std::string, std::shared_ptr<Method>, std::less<>> methods_;
    std::map<std::string, std::shared_ptr<Method>, std::less<>> classMethods_;
    std::set<std::string, std::less<>> hidden_;
    Factory factory_;
    std::optional<bool> acceptsAnyKey_;
};

} // namespace objc
