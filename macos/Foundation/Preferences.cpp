/*
 * Resolves an application identifier and a host to a defaults store, then passes reads, writes and
 * synchronising on to it. setAppValue and appSynchronize are shorthands for the current user on
 * any host. Of the two reads, only copyAppValue falls back to the shared domain; copyValue looks
 * in exactly one store.
 */
#include "Preferences.h"

#include "Bundle.h"
#include "DefaultsStore.h"
#include "ProcessInfo.h"

namespace cf::Preferences {

namespace {

// The current application resolves to the main bundle's identifier, or to the process name when
// there is no main bundle or it has no identifier. Identifiers other than the two special ones
// pass through unchanged.
std::string domainFor(std::string_view applicationID)
{
    if (applicationID == PreferencesAnyApplication)
        return ".GlobalPreferences";
    if (applicationID == PreferencesCurrentApplication) {
        if (auto main = ns::Bundle::main())
            if (auto id = main->bundleIdentifier())
                return *id;
        return ns::ProcessInfo::processInfo().processName();
    }
    return std::string(applicationID);
}

std::shared_ptr<ns::detail::DefaultsStore> store(std::string_view applicationID, std::string_view host)
{
    // Any host text other than PreferencesCurrentHost selects the any-host store.
    return ns::detail::DefaultsStore::forDomain(domainFor(applicationID), host == PreferencesCurrentHost);
}

// "Any user" counts as the current one, so a write for any user lands in the same store as the
// current user's.
bool isCurrentUser(std::string_view user) { return user == PreferencesCurrentUser || user == PreferencesAnyUser; }

} // namespace

std::optional<ns::Value> copyAppValue(std::string_view key, std::string_view applicationID)
{
    if (auto s = store(applicationID, PreferencesAnyHost))
        if (auto v = s->value(key))
            return v;
    // When the shared domain itself was asked for, it has just been read, so a second lookup is
    // skipped.
    if (applicationID != PreferencesAnyApplication)
        return store(PreferencesAnyApplication, PreferencesAnyHost)->value(key);
    return std::nullopt;
}

std::optional<ns::Value> copyValue(std::string_view key, std::string_view applicationID, std::string_view user,
                                   std::string_view host)
{
    if (!isCurrentUser(user))
        return std::nullopt;
    auto s = store(applicationID, host);
    return s ? s->value(key) : std::nullopt;
}

bool setAppValue(const std::string& key, std::optional<ns::Value> value, std::string_view applicationID)
{
    return setValue(key, std::move(value), applicationID, PreferencesCurrentUser, PreferencesAnyHost);
}

bool setValue(const std::string& key, std::optional<ns::Value> value, std::string_view applicationID,
              std::string_view user, std::string_view host)
{
    if (!isCurrentUser(user))
        return false;
    auto s = store(applicationID, host);
    // A null store gives false here without the value being touched.
    return s && s->set(key, std::move(value));
}

bool appSynchronize(std::string_view applicationID)
{
    return synchronize(applicationID, PreferencesCurrentUser, PreferencesAnyHost);
}

bool synchronize(std::string_view applicationID, std::string_view user, std::string_view host)
{
    if (!isCurrentUser(user))
        return false;
    auto s = store(applicationID, host);
    return s && s->synchronize();
}

bool writeAsAnotherProcess(const std::string& key, std::optional<ns::Value> value, std::string_view applicationID,
                           std::string_view host)
{
    auto s = store(applicationID, host);
    return s && s->writeBehindOurBack(key, std::move(value));
}

} // namespace cf::Preferences
