#pragma once
// Turns the stream of finger frames into swipe-away events while the launcher is open: a swipe
// begins once three or four fingers have moved a little in one allowed direction keeping the
// hand's shape, reports progress along it, and ends with a verdict when the fingers lift. The
// launcher owns the value, feeds it every frame and acts on the events.
// Distances are trackpad millimetres; times are the frames' system uptime in seconds.
// `short` is a C++ keyword, so that field is `short_`.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <variant>
#include <vector>

#include "WayIn/FingerFrame.h"

namespace ns { class UserDefaults; }

namespace corvane {

struct SwipeAway {
    struct Rules {
        float slop = 2;        // mm before a direction is chosen
        float travel = 50;     // mm along the direction for progress 1
        float flick = 120;     // mm/s along the direction that count as a flick
        float flickBack = 80;  // mm/s against it that veto finishing
        float half = 0.5f;     // progress at which a slow lift finishes
        double gap = 0.06;     // s a short finger count may last before it counts as a lift
        float apart = 3;       // mm a finger may leave its place in the hand's shape
        double window = 0.05;  // s of samples kept for the speed
    };

    enum class Direction { left, right, up, down };
    static constexpr bool isHorizontal(Direction d) { return d == Direction::left || d == Direction::right; }
    static std::string_view rawValue(Direction d);
    static std::optional<Direction> direction(std::string_view raw);

    struct Ways {
        bool horizontal = false;
        bool vertical = false;
        static constexpr Ways both() { return {true, true}; }
        static constexpr Ways neither() { return {false, false}; }
        bool any() const { return horizontal || vertical; }
        friend bool operator==(const Ways&, const Ways&) = default;
    };

    struct Allowed {
        Ways three;
        Ways four;
        std::set<long> systemVertical;    // finger counts whose vertical swipes the system uses
        std::set<long> systemHorizontal;

        static const Allowed& all();
        // From the system's trackpad preferences; no preferences object allows everything.
        static Allowed fromTrackpadDefaults(const std::shared_ptr<ns::UserDefaults>& defaults);
        friend bool operator==(const Allowed&, const Allowed&) = default;
    };

    struct Began {
        Direction direction;
        long fingers;
        bool system;
        friend bool operator==(const Began&, const Began&) = default;
    };
    struct Moved {
        double progress;
        friend bool operator==(const Moved&, const Moved&) = default;
    };
    struct Ended {
        bool finishes;
        bool flicked;
        friend bool operator==(const Ended&, const Ended&) = default;
    };
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    using Event = std::variant<Began, Moved, Ended, Cancelled>;

    enum class Lift { close, back, follow };

    SwipeAway(Rules rules, Allowed allowed);

    std::optional<Event> feed(const FingerFrame& frame);
    bool isTracking() const { return phase_ == Phase::tracking; }

    static Lift lift(bool finishes, bool flicked, bool system);
    // The progress clamped to 0...1, or exactly 1 once it reaches the mark.
    static double shownProgress(double progress, double mark);

    Rules rules;
    Allowed allowed;

private:
    enum class Phase { idle, landed, tracking, spoiled };
    struct Position {
        float x = 0, y = 0;
    };
    struct Sample {
        float d;
        double dt;
        double at;
    };

    void land(long device, const std::vector<FingerContact>& touching);
    bool shapeBroken(const std::vector<FingerContact>& touching) const;
    Position meanStep(const std::vector<FingerContact>& touching);
    float speed() const;
    const Ways& waysFor(long fingers) const { return fingers == 4 ? allowed.four : allowed.three; }

    Phase phase_ = Phase::idle;
    Direction direction_ = Direction::right;  // meaningful while tracking
    long device_ = -1;
    std::map<std::int32_t, Position> previous_;
    long fingers_ = 3;
    std::map<std::int32_t, Position> shape_;
    float tx_ = 0, ty_ = 0;
    float along_ = 0;
    double progress_ = 0;
    std::vector<Sample> samples_;
    std::optional<double> short_;
};

} // namespace corvane
