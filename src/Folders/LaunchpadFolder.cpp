/*
 * Cuts a folder's app list into pages of nine by integer division, and finds the page and slot of
 * the first free place by the same rule.
 */
#include "Folders/LaunchpadFolder.h"

#include <algorithm>

#include "Folders/FolderFacePlacement.h"

namespace corvane {

namespace {
constexpr long perFace = FolderFacePlacement::count;
}

std::vector<ns::URL> LaunchpadFolder::minis() const
{
    return page(0);
}

std::vector<ns::URL> LaunchpadFolder::page(long n) const
{
    const long count = long(apps.size());
    const long p = std::max(n, 0L);
    // Pages past the end are empty; checking by division keeps 9n from overflowing.
    if (p >= (count + perFace - 1) / perFace)
        return {};
    const long start = p * perFace;
    const long end = std::min(start + perFace, count);
    return {apps.begin() + start, apps.begin() + end};
}

long LaunchpadFolder::gapPage(long count)
{
    return std::max(count, 0L) / perFace;
}

long LaunchpadFolder::gapSlot(long count, long page)
{
    const long c = std::max(count, 0L);
    if (page == c / perFace)
        return c % perFace;
    // With 20 apps the gap is slot 2 of page 2, and page 0 answers 8.
    return std::min(c, perFace - 1);
}

} // namespace corvane
