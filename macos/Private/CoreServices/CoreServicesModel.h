#pragma once
// The information items behind the LaunchServices stand-in: tests set them per process (an
// application setting its badge), and the exported calls read them.

#include "CoreServices.h"

#include <cstddef>
#include <optional>
#include <string>

namespace coreservices {

// Forgets every item and the call counts.
void reset();

// Sets (or, with none, removes) one item of a process.
void setInformationItem(pid_t pid, const std::string& item, std::optional<ns::Value> value);
// The badge as an application sets it: the "StatusLabel" item {"label": value}; none removes it.
void setStatusLabel(pid_t pid, std::optional<ns::Value> label);

// How many serial numbers were made and items copied since the last reset.
std::size_t serialNumbersMade();
std::size_t itemsCopied();

} // namespace coreservices
