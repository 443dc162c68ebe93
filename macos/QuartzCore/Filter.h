#pragma once
// A layer filter (the private CAFilter): a named type such as "gaussianBlur" or "colorMatrix"
// with the input keys of that type and values by key. The filter's `name` (the type unless
// set) is what the key paths "filters.<name>.<input key>" of a layer resolve. Made through
// ObjC as `[CAFilter filterWithType:]`; the table of known types can be edited by tests.

#include "Foundation/Any.h"
#include "ObjC/Object.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ca {

class Filter final : public objc::Object {
public:
    // Null for a type that is not known.
    static std::shared_ptr<Filter> make(const std::string& type);
    std::shared_ptr<Filter> copy() const;

    const std::string& type() const { return type_; }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    // The type's input keys, as the table holds them now.
    std::vector<std::string> inputKeys() const;

    // Inputs by key (also through key-value coding: "name", "enabled", "type" (read-only),
    // "inputKeys" (read-only) and every input key of the known types).
    ns::Any input(const std::string& key) const;
    void setInput(const std::string& key, ns::Any value);
    // A number input, when set and numeric.
    std::optional<double> number(const std::string& key) const { return value(key).number(); }
    // Every input key any known type has: the keys registered on "CAFilter".
    static std::vector<std::string> allInputKeys();

    // The type table: the types the system uses are known from the start.
    static void registerType(const std::string& type, std::vector<std::string> inputKeys);
    static void unregisterType(const std::string& type);
    static bool isKnownType(const std::string& type);
    static std::optional<std::vector<std::string>> inputKeys(const std::string& type);
    // Puts the table back as it started (tests).
    static void resetTypes();

    explicit Filter(std::string type);

private:
    std::string type_;
    std::string name_;
    bool enabled_ = true;
    std::map<std::string, ns::Any, std::less<>> inputs_;
};

} // namespace ca
