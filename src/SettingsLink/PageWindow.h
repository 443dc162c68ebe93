#pragma once
// One page's worth of a longer list of optional items, with some items dropped and the gap
// they leave filled from the items after the page.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvane {

// The items from `start` (clamped into 0...size) up to `start + count`, cut at the end of the
// list, without the present items `dropped` picks; empty places stay where they are. When that
// removed something from a full window that holds no empty place, the result is topped up with
// the next present, kept items after the window until it has `count` again. The end of the
// window saturates, so any start and count are safe.
template<class T, class Dropped>
std::vector<std::optional<T>> pageWindow(const std::vector<std::optional<T>>& items, std::int64_t start,
                                         std::int64_t count, Dropped&& dropped)
{
    std::vector<std::optional<T>> result;
    if (count < 1)
        return result;

    const auto size = static_cast<std::int64_t>(items.size());
    const std::int64_t first = std::clamp<std::int64_t>(start, 0, size);
    // first + count may not fit; size - first always does.
    const std::int64_t end = first + std::min(count, size - first);

    bool removed = false;
    bool hasEmptyPlace = false;
    for (std::int64_t i = first; i < end; ++i) {
        const auto& item = items[static_cast<std::size_t>(i)];
        if (!item) {
            hasEmptyPlace = true;
            result.push_back(item);
        } else if (dropped(*item)) {
            removed = true;
        } else {
            result.push_back(item);
        }
    }

    const bool full = end - first == count;
    if (removed && full && !hasEmptyPlace) {
        for (std::int64_t i = end; i < size && static_cast<std::int64_t>(result.size()) < count; ++i) {
            const auto& item = items[static_cast<std::size_t>(i)];
            if (item && !dropped(*item))
                result.push_back(item);
        }
    }
    return result;
}

} // namespace corvane
