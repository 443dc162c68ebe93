#pragma once
// A key of a registered class: its name, whether it has a setter (`setName:` answers only for
// writable keys), and how it is read and written. Without accessors a key lives in the
// object's own keyed store, starting at its default value.

#include "Foundation/Any.h"

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace objc {

class Object;

struct Key {
    std::string name;
    bool writable = true;
    // Empty accessors use the object's keyed store.
    std::function<ns::Any(const Object&)> get;
    // Answers whether the value was taken (a setter may refuse a value of the wrong type).
    std::function<bool(Object&, const ns::Any&)> set;
    ns::Any defaultValue;

    Key() = default;
    Key(const char* keyName) : name(keyName) {}
    Key(std::string keyName) : name(std::move(keyName)) {}

    static Key stored(std::string name, ns::Any defaultValue = {})
    {
        Key k(std::move(name));
        k.defaultValue = std::move(defaultValue);
        return k;
    }
    // Read-only: no setter answers, and key-value coding cannot write it.
    static Key readOnly(std::string name, ns::Any defaultValue = {})
    {
        Key k = stored(std::move(name), std::move(defaultValue));
        k.writable = false;
        return k;
    }

    // Accessors over a C++ subclass T of objc::Object:
    //   Key::typed<ca::Layer>("opacity", [](const ca::Layer& l) { return ns::Any(l.opacity()); },
    //                         [](ca::Layer& l, const ns::Any& v) { ... return true; });
    // A null setter makes the key read-only.
    template <class T, class Get, class Set> static Key typed(std::string name, Get getter, Set setter)
    {
        Key k(std::move(name));
        k.get = [getter](const Object& o) -> ns::Any {
            if (auto t = dynamic_cast<const T*>(&o))
                return getter(*t);
            return {};
        };
        if constexpr (std::is_same_v<Set, std::nullptr_t>) {
            k.writable = false;
        } else {
            k.set = [setter](Object& o, const ns::Any& v) -> bool {
                auto t = dynamic_cast<T*>(&o);
                if (!t)
                    return false;
                if constexpr (std::is_same_v<std::invoke_result_t<Set, T&, const ns::Any&>, void>) {
                    setter(*t, v);
                    return true;
                } else {
                    return setter(*t, v);
                }
            };
        }
        return k;
    }
    template <class T, class Get> static Key typedReadOnly(std::string name, Get getter)
    {
        return typed<T>(std::move(name), std::move(getter), nullptr);
    }
};

// "opacity" -> "setOpacity:"
std::string setterSelector(const std::string& key);

} // namespace objc
