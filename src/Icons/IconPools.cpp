// Pool families by picture side.

#include "Icons/IconPools.h"

#include "Icons/IconBitmap.h"

#include <vector>

namespace corvane {

// Keeps one pool per picture side, made on first request and shared by later callers, and sums
// their figures.
IconPools::IconPools(std::string label) : label_(std::move(label)) {}

std::shared_ptr<IconPools> IconPools::make(std::string label) { return std::make_shared<IconPools>(std::move(label)); }

std::shared_ptr<IconPool> IconPools::pool(long pixels)
{
    std::lock_guard guard(lock_);
    // A new side inserts an empty pointer, filled below under the same lock, so two threads cannot
    // make rival pools.
    auto& slot = pools_[pixels];
    if (!slot)
        slot = IconPool::make(label_ + "." + std::to_string(pixels), IconBitmap::bytes(pixels));
    return slot;
}

IconPool::Stats IconPools::stats() const
{
    // Copied under the lock but queried after it, so pool() never waits on another pool's lock;
    // the sum is no single-instant snapshot.
    std::vector<std::shared_ptr<IconPool>> pools;
    {
        std::lock_guard guard(lock_);
        for (const auto& [side, pool] : pools_)
            pools.push_back(pool);
    }
    IconPool::Stats sum;
    for (const auto& pool : pools) {
        const auto s = pool->stats();
        sum.files += s.files;
        sum.held += s.held;
        sum.mapped += s.mapped;
        sum.anonymous += s.anonymous;
    }
    return sum;
}

} // namespace corvane
