#pragma once
// Counters of the page dots' scrubbing, for the host to read; the dots only count into it.

#include <map>
#include <string>

namespace corvane {

struct PageDotsScrubRecord {
    long scrubs = 0;    // holds that fired
    long switches = 0;  // switches the host carried out
    long refused = 0;   // switches the host declined
    long clicks = 0;    // releases on the pressed dot
    long flicks = 0;    // flicks towards another page
    std::map<std::string, long> feedback;  // switches by feedback kind's raw value
    double lastSwitchMs = 0;
    double mostSwitchMs = 0;

    friend bool operator==(const PageDotsScrubRecord&, const PageDotsScrubRecord&) = default;
};

} // namespace corvane
