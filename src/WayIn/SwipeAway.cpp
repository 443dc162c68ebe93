/*
 * Follows one hand at a time through four phases: idle, landed while three or four fingers rest,
 * tracking once a direction is fixed, and spoiled until a frame has no touching finger. feed moves
 * between them: it keeps the touching contacts, checks the hand's shape, sums the mean finger step
 * and returns at most one event per frame. land resets what a gesture is measured from, meanStep
 * carries finger positions from frame to frame, and speed sums the recent samples when the fingers
 * lift.
 */
#include "WayIn/SwipeAway.h"

#include <algorithm>
#include <cmath>

#include "Foundation/UserDefaults.h"

namespace corvane {

std::string_view SwipeAway::rawValue(Direction d)
{
    switch (d) {
    case Direction::left: return "left";
    case Direction::right: return "right";
    case Direction::up: return "up";
    case Direction::down: return "down";
    }
    return "";
}

std::optional<SwipeAway::Direction> SwipeAway::direction(std::string_view raw)
{
    for (Direction d : {Direction::left, Direction::right, Direction::up, Direction::down})
        if (raw == rawValue(d))
            return d;
    return std::nullopt;
}

const SwipeAway::Allowed& SwipeAway::Allowed::all()
{
    static const Allowed everything{Ways::both(), Ways::both(), {}, {}};
    return everything;
}

SwipeAway::Allowed SwipeAway::Allowed::fromTrackpadDefaults(const std::shared_ptr<ns::UserDefaults>& defaults)
{
    if (!defaults)
        return all();
    // Values are read as integers; a present key that is not a number reads as 0.
    auto present = [&](const char* key) -> std::optional<long> {
        const auto v = defaults->objectForKey(key);
        if (!v)
            return std::nullopt;
        const double number = v->numberAsDouble().value_or(0);
        // Converting NaN or a real beyond long's range is undefined; such a value is no setting.
        if (!(std::fabs(number) < 1e18))
            return 0;
        return long(number);
    };
    const auto drag = present("TrackpadThreeFingerDrag");
    const bool threeFree = !(drag && *drag == 1);
    const long horizontal3 = present("TrackpadThreeFingerHorizSwipeGesture").value_or(2);
    const auto vertical3 = present("TrackpadThreeFingerVertSwipeGesture");
    const auto vertical4 = present("TrackpadFourFingerVertSwipeGesture");
    const auto horizontal4 = present("TrackpadFourFingerHorizSwipeGesture");

    // With a defaults object but no keys set, both system sets become {3, 4}. A horizontal
    // three-finger value of 1 takes that way from three fingers; three-finger drag set to 1 takes
    // both ways and drops 3 from both sets. Four fingers keep both ways regardless.
    Allowed a;
    if (threeFree && (!vertical3 || *vertical3 == 2))
        a.systemVertical.insert(3);
    if (!vertical4 || *vertical4 == 2)
        a.systemVertical.insert(4);
    if (threeFree && horizontal3 == 2)
        a.systemHorizontal.insert(3);
    if (!horizontal4 || *horizontal4 == 2)
        a.systemHorizontal.insert(4);
    a.three = {threeFree && horizontal3 != 1, threeFree};
    a.four = Ways::both();
    return a;
}

SwipeAway::SwipeAway(Rules r, Allowed a)
    : rules(r), allowed(std::move(a))
{
}

// A swipe the system also uses never gives back: a flick closes and a slower lift follows,
// whatever finishes says. Otherwise finishes alone decides.
SwipeAway::Lift SwipeAway::lift(bool finishes, bool flicked, bool system)
{
    if (system)
        return flicked ? Lift::close : Lift::follow;
    return finishes ? Lift::close : Lift::back;
}

// With a mark of 0.5, 0.3 stays 0.3 while 0.6 jumps to 1.
double SwipeAway::shownProgress(double progress, double mark)
{
    const double clamped = std::clamp(progress, 0.0, 1.0);
    return clamped >= mark ? 1.0 : clamped;
}

// Needs at least one contact, since the centroid divides by their number. shape_ stores offsets
// from the centroid, which a pure slide leaves unchanged.
void SwipeAway::land(long device, const std::vector<FingerContact>& touching)
{
    phase_ = Phase::landed;
    device_ = device;
    fingers_ = long(touching.size());
    tx_ = ty_ = 0;
    short_.reset();
    float cx = 0, cy = 0;
    for (const auto& c : touching) {
        cx += c.x;
        cy += c.y;
    }
    cx /= float(touching.size());
    cy /= float(touching.size());
    previous_.clear();
    shape_.clear();
    for (const auto& c : touching) {
        previous_.emplace(c.id, Position{c.x, c.y});
        shape_.emplace(c.id, Position{c.x - cx, c.y - cy});
    }
}

// Fingers at x 0, 20 and 40 have offsets -20, 0 and 20. Sliding all by 10 keeps them, but closing
// to 4, 20 and 36 moves the first offset by 4, past the default 3 mm. A finger without a landing
// place is skipped.
bool SwipeAway::shapeBroken(const std::vector<FingerContact>& touching) const
{
    if (touching.empty())
        return false;
    float cx = 0, cy = 0;
    for (const auto& c : touching) {
        cx += c.x;
        cy += c.y;
    }
    cx /= float(touching.size());
    cy /= float(touching.size());
    for (const auto& c : touching) {
        const auto landed = shape_.find(c.id);
        if (landed == shape_.end())
            continue;
        if (std::hypot((c.x - cx) - landed->second.x, (c.y - cy) - landed->second.y) >= rules.apart)
            return true;
    }
    return false;
}

// Averages only fingers known from the last measured frame, so one that comes or goes does not
// make the result jump. previous_ is replaced even when nothing matches, so the next step starts
// from here.
SwipeAway::Position SwipeAway::meanStep(const std::vector<FingerContact>& touching)
{
    float sx = 0, sy = 0;
    long matched = 0;
    for (const auto& c : touching) {
        const auto before = previous_.find(c.id);
        if (before == previous_.end())
            continue;
        sx += c.x - before->second.x;
        sy += c.y - before->second.y;
        ++matched;
    }
    previous_.clear();
    for (const auto& c : touching)
        previous_.emplace(c.id, Position{c.x, c.y});  // on a repeated identifier the first wins
    if (matched == 0)
        return {};
    return {sx / float(matched), sy / float(matched)};
}

// The first sample only marks the start, as its step was made before its time. Samples of 1, 2 and
// 2 mm with dt 0, 0.01 and 0.01 s give 4 mm in 0.02 s, or 200 mm/s. A negative result means motion
// against the direction.
float SwipeAway::speed() const
{
    if (samples_.size() < 2)
        return 0;
    double time = 0;
    float distance = 0;
    for (std::size_t i = 1; i < samples_.size(); ++i) {
        time += samples_[i].dt;
        distance += samples_[i].d;
    }
    if (time <= 0.004)
        return 0;
    return float(double(distance) / time);
}

std::optional<SwipeAway::Event> SwipeAway::feed(const FingerFrame& frame)
{
    // Dropped before the phase is looked at, so such a frame neither advances nor ends a gesture.
    if (!frame.trackpad || !frame.plausible)
        return std::nullopt;
    std::vector<FingerContact> touching;
    for (const auto& c : frame.contacts)
        if (c.touching())
            touching.push_back(c);
    const long n = long(touching.size());

    switch (phase_) {
    case Phase::idle:
        if ((n == 3 || n == 4) && waysFor(n).any())
            land(frame.device, touching);
        return std::nullopt;

    case Phase::spoiled:
        if (n == 0)
            phase_ = Phase::idle;
        return std::nullopt;

    case Phase::landed: {
        if (frame.device != device_)
            return std::nullopt;
        // A fourth finger joining three lands anew, because the sums and the shape were taken with
        // three.
        if (n > fingers_) {
            if (n == 4 && allowed.four.any())
                land(frame.device, touching);
            else
                phase_ = Phase::spoiled;
            return std::nullopt;
        }
        // A finger first missed at 10.00 s is still waited for at 10.05, and the hand is given up
        // at 10.07. The sums and previous_ stay untouched meanwhile.
        if (n < fingers_) {
            if (!short_)
                short_ = frame.uptime;
            if (frame.uptime - *short_ >= rules.gap)
                phase_ = n > 0 ? Phase::spoiled : Phase::idle;
            return std::nullopt;
        }
        short_.reset();
        if (shapeBroken(touching)) {
            phase_ = Phase::spoiled;
            return std::nullopt;
        }
        const Position step = meanStep(touching);
        tx_ += step.x;
        ty_ += step.y;
        // The summed steps are signed, so jitter back and forth cancels out instead of adding up
        // to the slop.
        if (std::hypot(tx_, ty_) < rules.slop)
            return std::nullopt;
        const bool horizontal = std::fabs(ty_) <= std::fabs(tx_);
        const Ways& ways = waysFor(fingers_);
        // A way that is not allowed spoils the hand, so it cannot turn into another direction
        // without lifting first.
        if (!(horizontal ? ways.horizontal : ways.vertical)) {
            phase_ = Phase::spoiled;
            return std::nullopt;
        }
        direction_ = horizontal ? (tx_ >= 0 ? Direction::right : Direction::left)
                                : (ty_ >= 0 ? Direction::up : Direction::down);
        phase_ = Phase::tracking;
        short_.reset();
        // The slop already travelled is not counted: progress 1 takes another 50 mm by default.
        along_ = 0;
        progress_ = 0;
        samples_.clear();
        const auto& system = horizontal ? allowed.systemHorizontal : allowed.systemVertical;
        return Began{direction_, fingers_, system.contains(fingers_)};
    }

    case Phase::tracking: {
        if (frame.device != device_)
            return std::nullopt;
        if (n > fingers_) {
            phase_ = Phase::spoiled;
            return Cancelled{};
        }
        // A known finger reported as lifting ends the swipe at once, while one that merely
        // vanishes must stay away for the gap. The verdict comes before this frame's step is
        // added.
        const bool lifting = std::any_of(frame.contacts.begin(), frame.contacts.end(), [&](const FingerContact& c) {
            return previous_.contains(c.id) && (c.state == 5 || c.state == 6);
        });
        if (lifting || n < fingers_) {
            if (!short_)
                short_ = frame.uptime;
            if (lifting || frame.uptime - *short_ >= rules.gap) {
                phase_ = n > 0 ? Phase::spoiled : Phase::idle;
                const float v = speed();
                const bool flicked = v >= rules.flick;
                // With the default rules, progress 0.6 finishes at -50 mm/s but not at -90, and
                // progress 0.2 finishes only as a flick.
                const bool finishes = flicked || (v > -rules.flickBack && float(progress_) >= rules.half);
                return Ended{finishes, flicked};
            }
        }
        if (n == fingers_)
            short_.reset();

        const Position step = meanStep(touching);
        float e = 0;
        switch (direction_) {
        case Direction::left: e = -step.x; break;
        case Direction::right: e = step.x; break;
        case Direction::up: e = step.y; break;
        case Direction::down: e = -step.y; break;
        }
        along_ += e;
        const double dt = samples_.empty() ? 0 : frame.uptime - samples_.back().at;
        samples_.push_back({e, dt, frame.uptime});
        std::erase_if(samples_, [&](const Sample& s) { return s.at < frame.uptime - rules.window; });
        const double p = std::clamp(double(along_ / rules.travel), 0.0, 1.0);
        // progress_ holds the last reported value, so tiny steps add up until they pass the
        // threshold.
        if (std::fabs(p - progress_) > 0.0005) {
            progress_ = p;
            return Moved{p};
        }
        return std::nullopt;
    }
    }
    return std::nullopt;
}

} // namespace corvane
