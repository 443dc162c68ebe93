#pragma once
// Everything the Dock keeper needs of the Dock, supplied by the launcher over the Dock's real
// preferences and process (and scripted in tests).

#include <optional>

#include "Foundation/Value.h"

namespace corvane {

class DockHost {
public:
    virtual ~DockHost() = default;

    // The Dock's list of kept app tiles, freshly read; none when it cannot be read.
    virtual std::optional<ns::Value::Array> entries() = 0;
    // Replaces the list; true when written.
    virtual bool write(const ns::Value::Array& entries) = 0;
    // Seconds since the Dock's stored data last changed; none when it cannot tell.
    virtual std::optional<double> age() = 0;
    // Restarts the Dock so it takes up the new list; what the flag selects is the host's choice.
    virtual bool restart(bool flag) = 0;
    // Blocks the calling thread for that long.
    virtual void wait(double seconds) = 0;
};

} // namespace corvane
