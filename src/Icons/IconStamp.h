#pragma once
// The fingerprint that tells whether an application changed since its icon was drawn: the
// inode of the bundle directory (a replaced bundle has a new one) and the modification time of
// its Contents/Info.plist in nanoseconds. Either is 0 when it cannot be examined.

#include "Foundation/URL.h"

#include <cstdint>

namespace corvane {

struct IconStamp {
    std::uint64_t inode = 0;
    std::int64_t modified = 0; // seconds x 1e9 + nanoseconds since 1970

    // The bundle's stamp now (two stat calls, symbolic links followed). Any thread.
    static IconStamp of(const ns::URL& bundle);

    friend bool operator==(const IconStamp&, const IconStamp&) = default;
};

} // namespace corvane
