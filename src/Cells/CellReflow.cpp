/*
 * Compares two slot lists to find what a reflow slides, brings in and removes, and builds the
 * spring that such motion shares. The comparison indexes the old list by key and walks the new one
 * once, so its cost grows with the lists' lengths and not their product.
 */
#include "Cells/CellReflow.h"

#include "Platform/Tuning.h"
#include "QuartzCore/MediaTimingFunction.h"

#include <string_view>
#include <vector>

namespace corvane::CellReflow {

Diff diff(const Keys& old, const Keys& new_)
{
    // Views into the two lists, which outlive the call: only what is reported is copied.
    std::unordered_map<std::string_view, long> was;
    was.reserve(old.size());
    for (std::size_t s = 0; s < old.size(); ++s)
        if (old[s])
            was[*old[s]] = long(s);

    // Old [A, empty, B] against new [B, A, C] gives moves B 2 to 0 and A 0 to 1, C arrived at 2
    // and nothing departed.
    Diff out;
    // Kept keys, marked at the old slot they count at.
    std::vector<bool> kept(old.size());
    std::size_t keptCount = 0;
    for (std::size_t s = 0; s < new_.size(); ++s) {
        if (!new_[s])
            continue;
        const std::string& key = *new_[s];
        const auto found = was.find(key);
        if (found == was.end()) {
            out.arrived[key] = long(s);
            continue;
        }
        // A key repeated in the new list is counted once, which keeps `keptCount` comparable with
        // `was.size()`; equal numbers mean nothing departed and the scan below is skipped.
        if (!kept[std::size_t(found->second)]) {
            kept[std::size_t(found->second)] = true;
            ++keptCount;
        }
        if (found->second != long(s))
            out.moves.push_back({key, found->second, long(s)});
    }
    if (keptCount < was.size())
        for (const auto& [key, slot] : was)
            if (!kept[std::size_t(slot)])
                out.departed.emplace(std::string(key), slot);
    return out;
}

double stiffness()
{
    static const Tuning::Kept value("reflowStiffness", 168.21126723892476, {1, 5000});
    return value.get();
}

double damping()
{
    static const Tuning::Kept value("reflowDamping", 22.048368699758548, {0.1, 500});
    return value.get();
}

double duration()
{
    static const Tuning::Kept value("reflowDuration", 0.67, {0.05, 5});
    return value.get();
}

std::shared_ptr<ca::SpringAnimation> spring(const std::string& keyPath, ns::Any from, ns::Any to)
{
    auto animation = ca::SpringAnimation::make(keyPath);
    // With mass 1 and the default stiffness, critical damping is about 25.9. The default 22.05
    // lies below it, so the motion runs slightly past its target and comes back.
    animation->setMass(1);
    animation->setStiffness(stiffness());
    animation->setDamping(damping());
    animation->setInitialVelocity(0);
    animation->setFromValue(std::move(from));
    animation->setToValue(std::move(to));
    animation->setDuration(duration());
    animation->setTimingFunction(ca::MediaTimingFunction::linear());
    animation->setFillMode(ca::FillMode::backwards);
    return animation;
}

} // namespace corvane::CellReflow
