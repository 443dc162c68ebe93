/*
 * Recognizes a pinch or spread from how the fingers' mean distance to their common centre changes.
 * observe() finds the device, runs step() on its gesture under the lock and keeps the counts.
 * step() filters the frame, converts touches to millimetres, and compares the radii with the
 * widest and narrowest seen for the same set of fingers. A fire or too much drift marks the
 * gesture spent, and it stays so until the hand lifts or the timestamps break off.
 */
#include "WayIn/PinchRecognizer.h"

#include <algorithm>
#include <cmath>

#include "WayIn/TouchRecord.h"

namespace corvane {

namespace {

constexpr long maxHand = 5;
constexpr long suspectAfter = 29;  // unreadable frames since the last fire before we suspect the layout

struct Contact {
    std::int32_t id;
    float x, y;
};

using Outcome = PinchRecognizer::Outcome;

// Fingers whose own distance from the centre changed by at least `quarter`, comparing as far as
// both lists reach.
long movers(const std::vector<float>& from, const std::vector<float>& to, float quarter, bool inward)
{
    long count = 0;
    // Index k means the same finger in both lists, because step() sorts by identifier and starts
    // afresh when the identifiers change.
    const std::size_t n = std::min(from.size(), to.size());
    for (std::size_t k = 0; k < n; ++k) {
        const float change = inward ? from[k] - to[k] : to[k] - from[k];
        if (change >= quarter)
            ++count;
    }
    return count;
}

} // namespace

PinchRecognizer& PinchRecognizer::shared()
{
    static PinchRecognizer recognizer;
    return recognizer;
}

void PinchRecognizer::setTuning(const PinchTuning& tuning)
{
    std::lock_guard guard(lock_);
    tuning_ = tuning;
}

void PinchRecognizer::setSurfaces(const std::map<DeviceKey, Surface>& surfaces)
{
    std::lock_guard guard(lock_);
    devices_.clear();
    for (const auto& [key, surface] : surfaces)
        devices_[key] = Device{surface, Gesture{}};
}

PinchRecognizer::Counts PinchRecognizer::counts() const
{
    std::lock_guard guard(lock_);
    return counts_;
}

std::optional<PinchKind> PinchRecognizer::observe(DeviceKey key, const void* records, std::int32_t count,
                                                  double timestamp)
{
    std::lock_guard guard(lock_);
    const PinchTuning tuning = tuning_;
    const auto device = devices_.find(key);
    if (device == devices_.end())
        return std::nullopt;
    const Outcome outcome = step(records, count, tuning, timestamp, device->second);
    // Idle frames count here only, so measured and unreadable together may be less than frames.
    counts_.frames += 1;
    switch (outcome.kind) {
    case Outcome::Kind::measured:
        counts_.measured += 1;
        break;
    case Outcome::Kind::fired:
        unreadableSinceFire_ = 0;
        counts_.measured += 1;
        return outcome.fired;
    case Outcome::Kind::unreadable:
        counts_.unreadable += 1;
        unreadableSinceFire_ += 1;
        // The 30th unreadable frame without a fire in between raises the flag; a later fire resets
        // the run but not the flag.
        if (unreadableSinceFire_ > suspectAfter)
            counts_.layoutSuspect = true;
        break;
    case Outcome::Kind::idle:
        break;
    }
    return std::nullopt;
}

Outcome PinchRecognizer::step(const void* records, std::int32_t count, const PinchTuning& tuning, double timestamp,
                              Device& device)
{
    Gesture& g = device.gesture;
    // Time running backwards or a long pause means a new gesture; the initial minus infinity makes
    // the first frame take this path too.
    if (timestamp < g.lastTimestamp || timestamp - g.lastTimestamp > tuning.gap)
        g = Gesture{};
    g.lastTimestamp = timestamp;

    if (!records || count < 1) {
        g.contacts.clear();
        g.spent = false;
        return {Outcome::Kind::idle, std::nullopt};
    }
    if (count > TouchRecord::maxRecords)
        return {Outcome::Kind::unreadable, std::nullopt};

    long touching = 0;
    for (std::int32_t i = 0; i < count; ++i)
        touching += TouchRecord::touching(TouchRecord::at(records, i).state) ? 1 : 0;
    // One finger or none ends the gesture and allows another fire.
    if (touching < 2) {
        g.contacts.clear();
        g.spent = false;
        return {Outcome::Kind::idle, std::nullopt};
    }
    // A wrong number of fingers drops the baseline but keeps spent, so lifting one of four fingers
    // after a fire and putting it back cannot fire again.
    if (touching > maxHand || touching < tuning.contacts) {
        g.contacts.clear();
        return {Outcome::Kind::idle, std::nullopt};
    }
    if (g.spent)
        return {Outcome::Kind::idle, std::nullopt};

    std::vector<Contact> hand;
    hand.reserve(std::size_t(touching));
    for (std::int32_t i = 0; i < count; ++i) {
        const auto r = TouchRecord::at(records, i);
        if (!TouchRecord::touching(r.state))
            continue;
        // One implausible position rejects the whole frame before the stored radii are touched.
        if (!TouchRecord::plausible(r.x) || !TouchRecord::plausible(r.y))
            return {Outcome::Kind::unreadable, std::nullopt};
        hand.push_back({r.identifier, r.x * device.surface.width, r.y * device.surface.height});
    }
    std::stable_sort(hand.begin(), hand.end(), [](const Contact& a, const Contact& b) { return a.id < b.id; });

    float cx = 0, cy = 0;
    for (const auto& c : hand) {
        cx += c.x;
        cy += c.y;
    }
    cx /= float(hand.size());
    cy /= float(hand.size());
    std::vector<float> radii;
    std::vector<std::int32_t> ids;
    float mean = 0;
    for (const auto& c : hand) {
        radii.push_back(std::hypot(c.x - cx, c.y - cy));
        ids.push_back(c.id);
        mean += radii.back();
    }
    mean /= float(hand.size());

    if (ids != g.contacts) {
        // Another hand, or a finger added or lifted: measure afresh.
        g.contacts = ids;
        g.originX = cx;
        g.originY = cy;
        g.widest = g.narrowest = mean;
        g.widestRadii = g.narrowestRadii = radii;
        return {Outcome::Kind::measured, std::nullopt};
    }

    // Tested before the ratios, so a hand that moves across the pad is ruled out even if its
    // fingers also close.
    if (std::hypot(cx - g.originX, cy - g.originY) > tuning.drift) {
        g.spent = true;
        return {Outcome::Kind::measured, std::nullopt};
    }
    // The extremes follow the hand, so a hand that first opens and then closes is measured from
    // its widest point, not from its start.
    if (mean > g.widest) {
        g.widest = mean;
        g.widestRadii = radii;
    }
    if (mean < g.narrowest) {
        g.narrowest = mean;
        g.narrowestRadii = radii;
    }
    // Capped at the hand's size: with movers set to 5, a hand of four needs all four.
    const long need = std::min(long(hand.size()), tuning.movers);
    const float quarter = tuning.travel * 0.25f;

    // Ratio and travel must both hold. By default a widest mean of 30 mm fires at 19.5, but one of
    // 20 mm needs 12, not 13, to cover the 8 mm of travel.
    if (mean <= g.widest * tuning.pinchRatio && g.widest - mean >= tuning.travel
        && movers(g.widestRadii, radii, quarter, true) >= need) {
        g.spent = true;
        return {Outcome::Kind::fired, PinchKind::pinch};
    }
    // Likewise, from a narrowest mean of 10 mm the ratio is met at 15 but the travel only at 18.
    if (mean >= g.narrowest * tuning.spreadRatio && mean - g.narrowest >= tuning.travel
        && movers(g.narrowestRadii, radii, quarter, false) >= need) {
        g.spent = true;
        return {Outcome::Kind::fired, PinchKind::spread};
    }
    return {Outcome::Kind::measured, std::nullopt};
}

} // namespace corvane
