#pragma once
// Shows the Finder's information window for a file, through the Finder's system service, and
// brings the Finder forward once it has run.

#include "Foundation/URL.h"

namespace corvane::FinderInfo {

inline constexpr const char* service = "Finder/Show Info";

// Whether the service ran. Synchronous up to the service; the Finder comes forward later, from
// a global queue.
bool show(const ns::URL& file);

} // namespace corvane::FinderInfo
