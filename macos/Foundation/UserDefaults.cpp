#include "UserDefaults.h"

#include "Bundle.h"
#include "DefaultsStore.h"
#include "ProcessInfo.h"

namespace ns {

class UserDefaults::Observation {
public:
    std::shared_ptr<detail::DefaultsStore::Observation> inner;
};

namespace {

constexpr const char* globalDomain = ".GlobalPreferences";

std::mutex& standardLock()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<UserDefaults>& standardSlot()
{
    static std::shared_ptr<UserDefaults> s;
    return s;
}

std::string standardDomain()
{
    if (auto main = Bundle::main())
        if (auto id = main->bundleIdentifier(); id && detail::DefaultsStore::isValidDomainName(*id))
            return *id;
    const std::string name = ProcessInfo::processInfo().processName();
    return detail::DefaultsStore::isValidDomainName(name) ? name : "corvane";
}

} // namespace

UserDefaults::UserDefaults(std::shared_ptr<detail::DefaultsStore> store) : store_(std::move(store)) {}

std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    std::lock_guard guard(standardLock());
    auto& slot = standardSlot();
    if (!slot)
        slot = std::make_shared<UserDefaults>(detail::DefaultsStore::forDomain(standardDomain()));
    return slot;
}

std::shared_ptr<UserDefaults> UserDefaults::suite(const std::optional<std::string>& suiteName)
{
    if (!suiteName || *suiteName == "NSGlobalDomain" || !detail::DefaultsStore::isValidDomainName(*suiteName))
        return nullptr;
    if (auto main = Bundle::main(); main && main->bundleIdentifier() == *suiteName)
        return nullptr;
    return std::make_shared<UserDefaults>(detail::DefaultsStore::forDomain(*suiteName));
}

void UserDefaults::resetForTesting()
{
    {
        std::lock_guard guard(standardLock());
        standardSlot().reset();
    }
    detail::resetDefaultsForTesting();
}

const std::string& UserDefaults::domain() const { return store_->domain(); }

std::optional<Value> UserDefaults::objectForKey(std::string_view key) const
{
    if (auto v = store_->value(key))
        return v;
    if (store_->domain() != globalDomain)
        if (auto v = detail::DefaultsStore::forDomain(globalDomain)->value(key))
            return v;
    return detail::registeredValue(key);
}

std::optional<bool> UserDefaults::boolForKey(std::string_view key) const
{
    auto v = objectForKey(key);
    return v ? v->boolValue() : std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integerForKey(std::string_view key) const
{
    auto v = objectForKey(key);
    return v ? v->integerValue() : std::nullopt;
}

std::optional<double> UserDefaults::doubleForKey(std::string_view key) const
{
    auto v = objectForKey(key);
    return v ? v->numberAsDouble() : std::nullopt;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const
{
    auto v = objectForKey(key);
    if (!v || !v->isString())
        return std::nullopt;
    return *v->stringValue();
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const
{
    auto v = objectForKey(key);
    if (!v || !v->isData())
        return std::nullopt;
    return *v->dataValue();
}

std::optional<Value::Array> UserDefaults::arrayForKey(std::string_view key) const
{
    auto v = objectForKey(key);
    if (!v || !v->isArray())
        return std::nullopt;
    return *v->arrayValue();
}

std::optional<Value::Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const
{
    auto v = objectForKey(key);
    if (!v || !v->isDictionary())
        return std::nullopt;
    return *v->dictionaryValue();
}

bool UserDefaults::set(const std::string& key, Value value)
{
    if (value.isNull())
        return store_->set(key, std::nullopt);
    return store_->set(key, std::move(value));
}

void UserDefaults::removeObject(const std::string& key) { store_->set(key, std::nullopt); }

void UserDefaults::registerDefaults(const Value::Dictionary& values) { detail::registerValues(values); }

bool UserDefaults::synchronize() { return store_->synchronize(); }

Value::Dictionary UserDefaults::dictionaryRepresentation() const
{
    Value::Dictionary out = detail::registeredValues();
    if (store_->domain() != globalDomain)
        for (auto& [k, v] : detail::DefaultsStore::forDomain(globalDomain)->values())
            out.insert_or_assign(k, v);
    for (auto& [k, v] : store_->values())
        out.insert_or_assign(k, v);
    return out;
}

std::shared_ptr<UserDefaults::Observation> UserDefaults::observe(std::string key, Observer callback)
{
    auto o = std::make_shared<Observation>();
    o->inner = store_->observe(std::move(key), std::move(callback));
    return o;
}

void UserDefaults::removeObservation(const std::shared_ptr<Observation>& observation)
{
    if (observation)
        store_->removeObservation(observation->inner);
}

} // namespace ns
