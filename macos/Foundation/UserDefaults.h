#pragma once
// Typed preferences of one domain: the standard defaults (the main bundle's identifier) or a
// named suite. A value is searched in the domain, then the global domain, then the
// process-wide registration domain. Values persist as $HOME/Library/Preferences/<domain>.plist.

#include "Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

namespace detail {
class DefaultsStore;
}

class UserDefaults final {
public:
    // Observing one key: the callback runs with the new value or none, on the thread that made
    // the change (a set), or for another process's write on the thread that found it first:
    // any read or synchronise, or the main queue as soon as the domain's file changes.
    class Observation;
    using Observer = std::function<void(const std::optional<Value>& newValue)>;

    static std::shared_ptr<UserDefaults> standard();
    // Null for no name, a name that cannot name a file, "NSGlobalDomain", or the main
    // bundle's own identifier (as the platform refuses those).
    static std::shared_ptr<UserDefaults> suite(const std::optional<std::string>& suiteName);
    // Tests: forget cached domains, the registration domain and the standard defaults (after
    // moving $HOME or changing the main bundle).
    static void resetForTesting();

    const std::string& domain() const;

    std::optional<Value> objectForKey(std::string_view key) const;
    // The typed readers convert as the platform's do: any number reads as a Boolean by being
    // non-zero, a real truncates to an integer, and a string is scanned for its leading number
    // ("YES" and "true" read as true, "0.5" as 0 or 0.5). Absent for a missing key, a value of
    // another kind, or a string with nothing to read (where the platform answers 0 or NO).
    std::optional<bool> boolForKey(std::string_view key) const;
    std::optional<std::int64_t> integerForKey(std::string_view key) const;
    std::optional<double> doubleForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::optional<Data> dataForKey(std::string_view key) const;
    std::optional<Value::Array> arrayForKey(std::string_view key) const;
    std::optional<Value::Dictionary> dictionaryForKey(std::string_view key) const;

    // A null value removes the key. False when the value has no property-list form or the
    // file could not be written.
    bool set(const std::string& key, Value value);
    void removeObject(const std::string& key);
    // Registration values are seen by every defaults object of the process, below stored ones.
    void registerDefaults(const Value::Dictionary& values);
    // Re-reads the domain's file. Other processes' writes are seen without it, on the next
    // read; kept for callers that ask.
    bool synchronize();
    Value::Dictionary dictionaryRepresentation() const;

    std::shared_ptr<Observation> observe(std::string key, Observer callback);
    void removeObservation(const std::shared_ptr<Observation>& observation);

    explicit UserDefaults(std::shared_ptr<detail::DefaultsStore> store);

private:
    std::shared_ptr<detail::DefaultsStore> store_;
};

namespace detail {
// The typed readers' conversions of one value.
std::optional<bool> boolFromValue(const Value& v);
std::optional<std::int64_t> integerFromValue(const Value& v);
std::optional<double> doubleFromValue(const Value& v);
} // namespace detail

} // namespace ns
