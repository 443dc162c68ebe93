#pragma once
// A folder as the grid and the face cache see it: identifier, name and apps in folder order,
// with the rules that cut the apps into the face's nine minis and into pages of nine.

#include <string>
#include <vector>

#include "Foundation/URL.h"

namespace corvane {

struct LaunchpadFolder {
    std::string id;
    std::string name;
    std::vector<ns::URL> apps;

    // The first nine apps: the ones shown on the face.
    std::vector<ns::URL> minis() const;
    // Apps 9n ..< min(9n + 9, count); a negative page counts as 0.
    std::vector<ns::URL> page(long n) const;
    // The page holding the first free place, where an appended app lands.
    long gapPage() const { return gapPage(long(apps.size())); }
    static long gapPage(long count);
    // The slot of the first free place on its page; for any other page the last slot used.
    static long gapSlot(long count, long page);

    friend bool operator==(const LaunchpadFolder&, const LaunchpadFolder&) = default;
};

} // namespace corvane
