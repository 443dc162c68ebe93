#pragma once
// CFPreferences: values of any domain by application identifier, the shared "any
// application" domain (stored as .GlobalPreferences) and the current host's values. Reads see
// another process's writes at once (a changed file is read again on access).

#include "Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace cf {

inline constexpr const char* PreferencesAnyApplication = "kCFPreferencesAnyApplication";
inline constexpr const char* PreferencesCurrentApplication = "kCFPreferencesCurrentApplication";
inline constexpr const char* PreferencesAnyUser = "kCFPreferencesAnyUser";
inline constexpr const char* PreferencesCurrentUser = "kCFPreferencesCurrentUser";
inline constexpr const char* PreferencesAnyHost = "kCFPreferencesAnyHost";
inline constexpr const char* PreferencesCurrentHost = "kCFPreferencesCurrentHost";

namespace Preferences {

// The value of `key` in the application's domain, else in the any-application domain.
std::optional<ns::Value> copyAppValue(std::string_view key, std::string_view applicationID);
// Exactly one domain: the user's (any host) or the current host's. Only the current user
// exists here; any other user gives nothing.
std::optional<ns::Value> copyValue(std::string_view key, std::string_view applicationID, std::string_view user,
                                   std::string_view host);
// An absent value removes the key. False for a domain that cannot name a file or a failed write.
bool setAppValue(const std::string& key, std::optional<ns::Value> value, std::string_view applicationID);
bool setValue(const std::string& key, std::optional<ns::Value> value, std::string_view applicationID,
              std::string_view user, std::string_view host);
bool appSynchronize(std::string_view applicationID);
bool synchronize(std::string_view applicationID, std::string_view user, std::string_view host);

// Test hook: writes the domain's file as another process would, leaving this process's copy
// alone; its next read finds the file changed.
bool writeAsAnotherProcess(const std::string& key, std::optional<ns::Value> value, std::string_view applicationID,
                           std::string_view host = PreferencesAnyHost);

} // namespace Preferences
} // namespace cf
