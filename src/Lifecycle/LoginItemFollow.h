#pragma once
// Keeps the launcher's login item pointing at the application after the application has moved.

#include <optional>
#include <string>

#include "Lifecycle/LoginItemService.h"

namespace corvane::LoginItemFollow {

// True when nothing is recorded yet or the recorded path is not the current one.
bool moved(const std::optional<std::string>& recorded, const std::string& current);

// Re-registers a registered login item (unregister, then register, retried once). Returns the
// path to record for the next `moved`, or none when nothing new is to be recorded. An item
// that is not registered is left alone and the current path is returned.
std::optional<std::string> follow(const std::string& current, LoginItemService& item);

} // namespace corvane::LoginItemFollow
