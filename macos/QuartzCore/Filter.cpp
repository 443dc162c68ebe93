/*
 * Keeps a process-wide table from filter type to its input keys, and builds filter objects that
 * carry a type, a name, an enabled flag and input values. make() consults the table before
 * constructing, while the constructor and copy() do not, so a filter outlives the removal of its
 * type. Input values live in each filter and are not checked against the table's keys. The static
 * functions edit or query the table under one lock.
 */
#include "QuartzCore/Filter.h"

#include "QuartzCore/Classes.h"

#include <map>
#include <mutex>
#include <set>

namespace ca {

namespace {

using Table = std::map<std::string, std::vector<std::string>, std::less<>>;

Table defaultTypes() {
    return {
        {"gaussianBlur", {"inputRadius", "inputNormalizeEdges", "inputDither", "inputHardEdges", "inputQuality"}},
        {"variableBlur", {"inputRadius", "inputNormalizeEdges", "inputMaskImage", "inputDither"}},
        {"colorMatrix", {"inputColorMatrix"}},
        {"vibrantColorMatrix", {"inputColorMatrix"}},
        {"colorSaturate", {"inputAmount"}},
        {"colorBrightness", {"inputAmount"}},
        {"colorContrast", {"inputAmount"}},
        {"colorInvert", {}},
        {"luminanceCurveMap", {"inputAmount", "inputValues"}},
        {"averageColor", {"inputRadius"}},
        {"multiplyColor", {"inputColor"}},
        {"glassBackground", {"inputRadius", "inputSourceSublayerName", "inputAmount", "inputColorMatrix",
                             "inputScale", "inputBleedAmount", "inputShadowOffset"}},
        {"screenBlendMode", {}},
        {"clearIconBlendMode", {}},
        {"multiplyBlendMode", {}},
        {"plusL", {}},
        {"plusD", {}},
        {"destIn", {}},
        {"destOut", {}},
        {"sourceIn", {}},
        {"sourceOver", {}},
    };
}

std::mutex tableLock;
// Does not lock: callers hold tableLock for as long as they use the reference.
Table& table() {
    static Table t = defaultTypes();
    return t;
}

} // namespace

Filter::Filter(std::string type) : objc::Object(registeredClass("CAFilter")), type_(type), name_(std::move(type)) {}

std::shared_ptr<Filter> Filter::make(const std::string& type) {
    if (!isKnownType(type)) return nullptr;
    return std::make_shared<Filter>(type);
}

std::shared_ptr<Filter> Filter::copy() const {
    // Skips the make() check, so a filter whose type was unregistered still copies instead of
    // giving null.
    auto f = std::make_shared<Filter>(type_);
    f->name_ = name_;
    f->enabled_ = enabled_;
    f->inputs_ = inputs_;
    return f;
}

std::vector<std::string> Filter::inputKeys() const { return inputKeys(type_).value_or(std::vector<std::string>{}); }

ns::Any Filter::input(const std::string& key) const {
    auto it = inputs_.find(key);
    return it == inputs_.end() ? ns::Any() : it->second;
}

void Filter::setInput(const std::string& key, ns::Any value) {
    // An empty or null value clears the key, after which input() returns an empty Any.
    if (value.isEmpty() || value.isNull()) inputs_.erase(key);
    else inputs_[key] = std::move(value);
}

std::vector<std::string> Filter::allInputKeys() {
    std::lock_guard lock(tableLock);
    // The set merges keys shared between types and sorts them: inputRadius, listed by both
    // gaussianBlur and variableBlur, comes out once.
    std::set<std::string> keys;
    for (auto& [type, list] : table())
        for (auto& k : list) keys.insert(k);
    return {keys.begin(), keys.end()};
}

void Filter::registerType(const std::string& type, std::vector<std::string> keys) {
    {
        // Released before registerClasses(), since std::mutex is not recursive and a call from
        // there to allInputKeys() would deadlock.
        std::lock_guard lock(tableLock);
        table()[type] = std::move(keys);
    }
    registerClasses();  // new input keys become keys of "CAFilter"
}

void Filter::unregisterType(const std::string& type) {
    std::lock_guard lock(tableLock);
    table().erase(type);
}

bool Filter::isKnownType(const std::string& type) {
    std::lock_guard lock(tableLock);
    return table().count(type) != 0;
}

std::optional<std::vector<std::string>> Filter::inputKeys(const std::string& type) {
    std::lock_guard lock(tableLock);
    auto it = table().find(type);
    if (it == table().end()) return std::nullopt;
    // Returned by value, so the caller's list stays valid once the lock is gone.
    return it->second;
}

void Filter::resetTypes() {
    std::lock_guard lock(tableLock);
    // Drops added types and restores removed or replaced built-in ones.
    table() = defaultTypes();
}

} // namespace ca
