#pragma once
// What the icon drawer and the folder-face drawer share: a waiting list that leaves out jobs
// already in flight for the current generation, the in-flight bookkeeping, and one batch drawn
// with a parallel loop. Callers hold their own lock around the list and the in-flight map.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Dispatch/Dispatch.h"

namespace corvane::DrawerBatch {

// Keys of jobs being drawn, with the generation they were taken for.
using InFlight = std::map<std::string, std::int64_t>;

// Replaces `waiting` with `jobs`, leaving out keys in flight for `generation`.
template <class Job, class KeyOf>
void replaceWaiting(std::vector<Job>& waiting, std::vector<Job> jobs, const InFlight& inFlight,
                    std::int64_t generation, KeyOf keyOf)
{
    waiting.clear();
    for (auto& job : jobs) {
        const auto flying = inFlight.find(keyOf(job));
        if (flying != inFlight.end() && flying->second == generation)
            continue;
        waiting.push_back(std::move(job));
    }
}

template <class Job, class KeyOf>
void markInFlight(InFlight& inFlight, const std::vector<Job>& batch, std::int64_t generation, KeyOf keyOf)
{
    for (const auto& job : batch)
        inFlight[keyOf(job)] = generation;
}

// Forgets landed keys, but only those still in flight for the generation that landed.
inline void release(InFlight& inFlight, const std::vector<std::string>& keys, std::int64_t generation)
{
    for (const auto& key : keys) {
        const auto it = inFlight.find(key);
        if (it != inFlight.end() && it->second == generation)
            inFlight.erase(it);
    }
}

template <class Drawn> struct Drawing {
    std::vector<Drawn> drawn;  // in batch order, without jobs that drew nothing
    double milliseconds = 0;
};

// Draws every job of a batch in parallel; call it without the drawer's lock held.
template <class Drawn, class Job, class Draw> Drawing<Drawn> draw(const std::vector<Job>& batch, Draw drawOne)
{
    std::vector<std::optional<Drawn>> slots(batch.size());
    std::mutex lock;  // guards slots: each index is written once, from the loop's threads
    const auto start = dispatch::uptimeNanoseconds();
    dispatch::concurrentPerform(batch.size(), [&](std::size_t i) {
        Drawn one = drawOne(batch[i]);
        std::lock_guard guard(lock);
        slots[i] = std::move(one);
    });
    Drawing<Drawn> result;
    result.milliseconds = static_cast<double>(dispatch::uptimeNanoseconds() - start) / 1e6;
    result.drawn.reserve(slots.size());
    for (auto& slot : slots)
        if (slot)
            result.drawn.push_back(std::move(*slot));
    return result;
}

} // namespace corvane::DrawerBatch
