#include "WayIn/SwipeAway.h"

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.h"
#include "support/TempHome.h"

using namespace corvane;
using Dir = SwipeAway::Direction;

namespace {

// A hand of `n` touching fingers, 16 mm apart in a row, offset by (dx, dy) millimetres.
FingerFrame fingers(int n, float dx, float dy, double uptime, long device = 0, std::int32_t state = 4)
{
    FingerFrame f;
    f.device = device;
    f.trackpad = true;
    f.uptime = uptime;
    f.stamp = uptime;
    for (int i = 0; i < n; ++i)
        f.contacts.push_back({i + 1, state, 40 + 16.0f * float(i) + dx, 30 + dy, 1});
    return f;
}

// Feeds frames every 10 ms moving the whole hand by (sx, sy) per frame; returns every event.
struct Driver {
    SwipeAway swipe{SwipeAway::Rules{}, SwipeAway::Allowed::all()};
    double t = 100;
    double frame = 0.01;
    float x = 0, y = 0;
    int n = 3;
    std::vector<SwipeAway::Event> events;

    void step(float sx, float sy, int count = -1, double dt = -1)
    {
        x += sx;
        y += sy;
        t += dt < 0 ? frame : dt;
        if (auto e = swipe.feed(fingers(count < 0 ? n : count, x, y, t)))
            events.push_back(*e);
    }
    std::optional<SwipeAway::Event> last() const
    {
        if (events.empty())
            return std::nullopt;
        return events.back();
    }
};

} // namespace

TEST(SwipeAway, BeginsPastTheSlopInTheLargerDirection)
{
    Driver d;
    d.step(0, 0);  // land
    d.step(1.9f, 0);
    EXPECT_TRUE(d.events.empty());
    d.step(0.1f, 0);
    ASSERT_EQ(d.events.size(), 1u);
    EXPECT_EQ(std::get<SwipeAway::Began>(d.events[0]), (SwipeAway::Began{Dir::right, 3, false}));
    EXPECT_TRUE(d.swipe.isTracking());

    Driver tie;
    tie.step(0, 0);
    tie.step(-1.5f, -1.5f);  // equal components are horizontal
    ASSERT_EQ(tie.events.size(), 1u);
    EXPECT_EQ(std::get<SwipeAway::Began>(tie.events[0]).direction, Dir::left);

    // A fourth finger before the slop lands the hand again as four.
    Driver four;
    four.step(0, 0);
    four.step(0.5f, 0, 4);
    four.step(2.5f, 0, 4);
    ASSERT_EQ(four.events.size(), 1u);
    EXPECT_EQ(std::get<SwipeAway::Began>(four.events[0]), (SwipeAway::Began{Dir::right, 4, false}));

    // Another device's frames neither move nor end a landed hand.
    Driver other;
    other.step(0, 0);
    EXPECT_FALSE(other.swipe.feed(fingers(3, 6, 0, other.t + 0.005, 7)));
    EXPECT_FALSE(other.swipe.feed(fingers(0, 0, 0, other.t + 0.006, 7)));
    other.step(1.9f, 0);
    EXPECT_TRUE(other.events.empty());
    other.step(0.1f, 0);
    ASSERT_EQ(other.events.size(), 1u);

    // The system flag comes from the set of the swipe's own axis.
    for (const bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal);
        SwipeAway::Allowed allowed = SwipeAway::Allowed::all();
        allowed.systemVertical = {3};
        allowed.systemHorizontal = {4};
        Driver d;
        d.swipe = SwipeAway(SwipeAway::Rules{}, allowed);
        d.step(0, 0);
        d.step(horizontal ? 3 : 0, horizontal ? 0 : 3);
        ASSERT_EQ(d.events.size(), 1u);
        EXPECT_EQ(std::get<SwipeAway::Began>(d.events[0]).system, !horizontal);
    }
}

TEST(SwipeAway, EndsWithAVerdictFromProgressAndSpeed)
{
    struct Row {
        const char* name;
        int steps;          // 1 mm frames along the swipe after it began
        float finalSpeed;   // mm per 10 ms frame during the last five frames (negative: moving back)
        bool finishes, flicked;
    };
    const Row rows[] = {
        {"halfwaySlowFinishes", 25, 0.05f, true, false},     // progress 0.505, 5 mm/s
        {"flickFinishesEarly", 3, 1.3f, true, true},         // progress 0.19, 130 mm/s
        {"fastBackVetoes", 44, -0.9f, false, false},         // progress 0.79, 90 mm/s back
        {"slowBackStillFinishes", 44, -0.7f, true, false},   // progress 0.81, 70 mm/s back
        {"shortSlowGoesBack", 10, 0.05f, false, false},
        // 2.5 mm/s either side of the flick (120) and the veto (80).
        {"justAFlick", 3, 1.225f, true, true},
        {"justShortOfAFlick", 3, 1.175f, false, false},
        {"justAVeto", 44, -0.825f, false, false},
        {"justShortOfAVeto", 44, -0.775f, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Driver d;
        d.step(0, 0);
        d.step(0, 2);  // began up
        ASSERT_EQ(d.events.size(), 1u);
        for (int i = 0; i < r.steps; ++i)
            d.step(0, 1);
        for (int i = 0; i < 5; ++i)
            d.step(0, r.finalSpeed);
        // Every finger reports lifting in the next frame.
        FingerFrame lift = fingers(3, d.x, d.y, d.t + 0.01, 0, 5);
        const auto ended = d.swipe.feed(lift);
        ASSERT_TRUE(ended && std::holds_alternative<SwipeAway::Ended>(*ended));
        EXPECT_EQ(std::get<SwipeAway::Ended>(*ended), (SwipeAway::Ended{r.finishes, r.flicked}));
        EXPECT_FALSE(d.swipe.isTracking());
    }
}

TEST(SwipeAway, SpeedLeavesOutTheSampleThatOpensTheWindow)
{
    // Times in exact steps of 1/64 s and a window of five of them: the window holds six
    // samples, and the first one's step (a 10 mm jump) came before the window began.
    SwipeAway::Rules rules;
    rules.window = 5.0 / 64;
    Driver d;
    d.swipe = SwipeAway(rules, SwipeAway::Allowed::all());
    d.frame = 1.0 / 64;
    d.step(0, 0);
    d.step(0, 2);
    d.step(0, 1);
    d.step(0, 15);
    for (int i = 0; i < 5; ++i)
        d.step(0, 0.05f);  // 3.2 mm/s
    const auto ended = d.swipe.feed(fingers(3, d.x, d.y, d.t + d.frame, 0, 5));
    ASSERT_TRUE(ended && std::holds_alternative<SwipeAway::Ended>(*ended));
    // Progress 0.365, slow: back. Counting the jump would make it a flick.
    EXPECT_EQ(std::get<SwipeAway::Ended>(*ended), (SwipeAway::Ended{false, false}));
}

TEST(SwipeAway, AShortCountLastingTheWholeGapEndsTheSwipe)
{
    // The gap and frames in exact binary steps, so the short count lasts exactly the gap.
    SwipeAway::Rules rules;
    rules.gap = 0.0625;
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole);
        Driver d;
        d.swipe = SwipeAway(rules, SwipeAway::Allowed::all());
        d.frame = 1.0 / 64;
        d.step(0, 0);
        d.step(0, 2);
        ASSERT_TRUE(d.swipe.isTracking());
        d.step(0, 1, 2);                    // short from here
        d.step(0, 1, 2, whole ? 0.0625 : 0.0625 - 1.0 / 64);
        EXPECT_EQ(d.swipe.isTracking(), !whole);
        if (whole) {
            ASSERT_TRUE(d.last() && std::holds_alternative<SwipeAway::Ended>(*d.last()));
        }
    }
    // While landed, short spells apart each start their own time...
    Driver spells;
    spells.swipe = SwipeAway(rules, SwipeAway::Allowed::all());
    spells.frame = 1.0 / 64;
    spells.step(0, 0);
    spells.step(0, 0, 2);
    spells.step(0, 0, 2, 3.0 / 64);
    spells.step(0, 0, 3);
    spells.step(0, 0, 2);
    spells.step(0, 0, 2, 3.0 / 64);
    spells.step(0, 0, 3);
    spells.step(3, 0, 3);
    ASSERT_EQ(spells.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<SwipeAway::Began>(spells.events[0]));
    // ...while two fingers left for the whole gap spoil the hand.
    Driver landed;
    landed.swipe = SwipeAway(rules, SwipeAway::Allowed::all());
    landed.step(0, 0);
    landed.step(0, 0, 2, 1.0 / 64);
    landed.step(0, 0, 2, 0.0625);
    landed.step(0, 0, 3, 1.0 / 64);
    landed.step(5, 0, 3, 1.0 / 64);
    EXPECT_TRUE(landed.events.empty());
    EXPECT_FALSE(landed.swipe.isTracking());
}

TEST(SwipeAway, ProgressAndShortCounts)
{
    Driver d;
    d.step(0, 0);
    d.step(0, 2);
    for (int i = 0; i < 23; ++i)
        d.step(0, 1);
    const auto moved = d.last();
    ASSERT_TRUE(moved && std::holds_alternative<SwipeAway::Moved>(*moved));
    EXPECT_NEAR(std::get<SwipeAway::Moved>(*moved).progress, 23.0 / 50, 1e-6);

    // One finger of three lifts for less than the gap: still tracking, following the two left.
    d.step(0, 1, 2, 0.02);
    d.step(0, 1, 2, 0.02);
    EXPECT_TRUE(d.swipe.isTracking());
    EXPECT_NEAR(std::get<SwipeAway::Moved>(*d.last()).progress, 25.0 / 50, 1e-6);
    d.step(0, 1, 3);
    // Back to three, the short time starts again: another short spell of 0.04 s goes on.
    d.step(0, 1, 2, 0.02);
    d.step(0, 1, 2, 0.02);
    EXPECT_TRUE(d.swipe.isTracking());
    d.step(0, 1, 3);
    // A contact that was never in the hand lifting is no lift of the hand.
    FingerFrame stray = fingers(3, 0, d.y + 1, d.t + 0.01);
    stray.contacts.push_back({9, 5, 10, 10, 1});
    d.t += 0.01;
    d.y += 1;
    const auto strayMoved = d.swipe.feed(stray);
    ASSERT_TRUE(strayMoved && std::holds_alternative<SwipeAway::Moved>(*strayMoved));
    EXPECT_TRUE(d.swipe.isTracking());
    // Progress is reported from a change of more than 0.0005 (here 0.0006, then 0.0004).
    const double before = std::get<SwipeAway::Moved>(*strayMoved).progress;
    d.events.clear();
    d.step(0, 0.03f);
    ASSERT_EQ(d.events.size(), 1u);
    EXPECT_NEAR(std::get<SwipeAway::Moved>(d.events[0]).progress, before + 0.0006, 1e-6);
    d.step(0, 0.02f);
    EXPECT_EQ(d.events.size(), 1u);

    // A lifting state ends it at once; a fourth finger cancels another.
    FingerFrame lift = fingers(3, 0, d.y, d.t + 0.01);
    lift.contacts[1].state = 5;
    auto e = d.swipe.feed(lift);
    ASSERT_TRUE(e && std::holds_alternative<SwipeAway::Ended>(*e));
    EXPECT_TRUE(std::get<SwipeAway::Ended>(*e).finishes);
    // Ended with two fingers still down: nothing more until every finger has lifted.
    EXPECT_FALSE(d.swipe.feed(fingers(3, 0, d.y, d.t + 0.02)));
    EXPECT_FALSE(d.swipe.feed(fingers(3, 5, d.y, d.t + 0.03)));
    EXPECT_FALSE(d.swipe.isTracking());
    EXPECT_FALSE(d.swipe.feed(fingers(0, 0, 0, d.t + 0.04)));
    EXPECT_FALSE(d.swipe.feed(fingers(3, 0, 0, d.t + 0.05)));
    EXPECT_TRUE(d.swipe.feed(fingers(3, 5, 0, d.t + 0.06)));

    Driver extra;
    extra.step(0, 0);
    extra.step(2, 0);
    extra.step(1, 0, 4);
    ASSERT_TRUE(extra.last() && std::holds_alternative<SwipeAway::Cancelled>(*extra.last()));
}

TEST(SwipeAway, ABrokenShapeSpoilsQuietlyUntilTheHandLifts)
{
    SwipeAway swipe(SwipeAway::Rules{}, SwipeAway::Allowed::all());
    EXPECT_FALSE(swipe.feed(fingers(3, 0, 0, 1.00)));
    FingerFrame drift = fingers(3, 0, 0, 1.01);
    drift.contacts[0].x += 4.5f;  // 3 mm from its place once the centre follows a third of it
    EXPECT_FALSE(swipe.feed(drift));
    for (int i = 1; i <= 5; ++i)
        EXPECT_FALSE(swipe.feed(fingers(3, 5.0f * float(i), 0, 1.01 + 0.01 * i)));
    EXPECT_FALSE(swipe.isTracking());
    EXPECT_FALSE(swipe.feed(fingers(0, 0, 0, 1.2)));
    EXPECT_FALSE(swipe.feed(fingers(3, 0, 0, 1.3)));  // lands afresh
    EXPECT_TRUE(swipe.feed(fingers(3, 3, 0, 1.31)));

    // Implausible frames and frames of other devices never start or end a swipe.
    FingerFrame broken = fingers(3, 9, 0, 1.32);
    broken.plausible = false;
    EXPECT_FALSE(swipe.feed(broken));
    EXPECT_FALSE(swipe.feed(fingers(0, 0, 0, 1.33, 7)));
    EXPECT_TRUE(swipe.isTracking());
}

TEST(SwipeAway, AllowedWaysFollowTheTrackpadPreferences)
{
    test::TempHome home;
    EXPECT_EQ(SwipeAway::Allowed::fromTrackpadDefaults(nullptr), SwipeAway::Allowed::all());

    auto prefs = ns::UserDefaults::suite("com.apple.AppleMultitouchTrackpad");
    ASSERT_TRUE(prefs);
    const auto none = SwipeAway::Allowed::fromTrackpadDefaults(prefs);
    EXPECT_EQ(none.three, SwipeAway::Ways::both());
    EXPECT_EQ(none.four, SwipeAway::Ways::both());
    EXPECT_EQ(none.systemVertical, (std::set<long>{3, 4}));
    EXPECT_EQ(none.systemHorizontal, (std::set<long>{3, 4}));

    prefs->set("TrackpadThreeFingerDrag", 1);
    const auto drag = SwipeAway::Allowed::fromTrackpadDefaults(prefs);
    EXPECT_EQ(drag.three, SwipeAway::Ways::neither());
    EXPECT_EQ(drag.systemVertical, std::set<long>{4});
    SwipeAway swipe(SwipeAway::Rules{}, drag);
    EXPECT_FALSE(swipe.feed(fingers(3, 0, 0, 1)));
    EXPECT_FALSE(swipe.feed(fingers(3, 5, 0, 1.01)));
    EXPECT_FALSE(swipe.isTracking());

    prefs->set("TrackpadThreeFingerDrag", 0);
    prefs->set("TrackpadThreeFingerHorizSwipeGesture", 1);
    prefs->set("TrackpadFourFingerVertSwipeGesture", 0);
    const auto custom = SwipeAway::Allowed::fromTrackpadDefaults(prefs);
    EXPECT_EQ(custom.three, (SwipeAway::Ways{false, true}));
    EXPECT_EQ(custom.systemVertical, std::set<long>{3});
    EXPECT_EQ(custom.systemHorizontal, std::set<long>{4});

    // With the system using every swipe, a swipe's began says so.
    Driver d;
    d.swipe = SwipeAway(SwipeAway::Rules{}, none);
    d.step(0, 0);
    d.step(0, -3);
    ASSERT_EQ(d.events.size(), 1u);
    EXPECT_EQ(std::get<SwipeAway::Began>(d.events[0]), (SwipeAway::Began{Dir::down, 3, true}));
}

TEST(SwipeAway, LiftsAndShownProgress)
{
    using L = SwipeAway::Lift;
    EXPECT_EQ(SwipeAway::lift(false, false, true), L::follow);
    EXPECT_EQ(SwipeAway::lift(false, true, true), L::close);
    EXPECT_EQ(SwipeAway::lift(true, false, false), L::close);
    EXPECT_EQ(SwipeAway::lift(false, true, false), L::back);
    EXPECT_EQ(SwipeAway::shownProgress(-0.5, 0.9), 0);
    EXPECT_EQ(SwipeAway::shownProgress(0.5, 0.9), 0.5);
    EXPECT_EQ(SwipeAway::shownProgress(0.9, 0.9), 1);
    EXPECT_EQ(SwipeAway::shownProgress(3, 2), 1);
    EXPECT_EQ(SwipeAway::direction("up"), Dir::up);
    EXPECT_FALSE(SwipeAway::direction("Up"));
}
