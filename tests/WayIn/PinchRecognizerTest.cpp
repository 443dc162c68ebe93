#include "WayIn/PinchRecognizer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Foundation/UserDefaults.h"
#include "TouchFrames.h"
#include "support/TempHome.h"

using namespace corvane;
using test::hand;
using test::Touch;
using Kind = PinchRecognizer::Outcome::Kind;

namespace {

constexpr PinchRecognizer::DeviceKey pad = 0x42;

// A recognizer with one 128 x 128 mm trackpad and the built-in tuning.
struct Recognizer {
    Recognizer() { r.setSurfaces({{pad, {128, 128}}}); }
    std::optional<PinchKind> frame(const std::vector<Touch>& touches, double t)
    {
        const auto bytes = test::records(touches);
        return r.observe(pad, touches.empty() ? nullptr : bytes.data(), std::int32_t(touches.size()), t);
    }
    // Runs the hand through `steps` frames from one set of radii to another, 10 ms apart.
    std::vector<PinchKind> motion(std::vector<float> from, std::vector<float> to, double& t, int steps = 8,
                                  float cx = 64, float cy = 64, float dx = 0)
    {
        std::vector<PinchKind> fired;
        for (int i = 0; i <= steps; ++i) {
            std::vector<float> radii;
            for (std::size_t k = 0; k < from.size(); ++k)
                radii.push_back(from[k] + (to[k] - from[k]) * float(i) / float(steps));
            if (auto kind = frame(hand(cx + dx * float(i) / float(steps), cy, radii), t))
                fired.push_back(*kind);
            t += 0.01;
        }
        return fired;
    }
    PinchRecognizer r;
};

} // namespace

TEST(PinchRecognizer, FiresOncePerGestureForPinchAndSpread)
{
    Recognizer rec;
    double t = 10;
    EXPECT_EQ(rec.motion({20, 20, 20, 20}, {11, 11, 11, 11}, t), std::vector{PinchKind::pinch});
    // Pinching on does not fire again until the hand lifts.
    EXPECT_TRUE(rec.motion({12, 12, 12, 12}, {4, 4, 4, 4}, t).empty());
    EXPECT_FALSE(rec.frame({}, t));
    t += 0.01;
    EXPECT_EQ(rec.motion({10, 10, 10, 10}, {18, 18, 18, 18}, t), std::vector{PinchKind::spread});
    const auto counts = rec.r.counts();
    EXPECT_EQ(counts.frames, 9 + 9 + 1 + 9);
    EXPECT_FALSE(counts.layoutSuspect);

    // Lifting to a single finger ends the gesture as well as lifting all of them.
    EXPECT_FALSE(rec.frame({{1, 4, 0.5f, 0.5f}}, t));
    t += 0.01;
    EXPECT_EQ(rec.motion({20, 20, 20, 20}, {11, 11, 11, 11}, t), std::vector{PinchKind::pinch});
    EXPECT_FALSE(rec.frame({{1, 4, 0.5f, 0.5f}}, t));
    t += 0.01;

    // The widest the hand opened is the measure, not where it first touched.
    EXPECT_TRUE(rec.motion({16, 16, 16, 16}, {20, 20, 20, 20}, t).empty());
    EXPECT_EQ(rec.motion({20, 20, 20, 20}, {11, 11, 11, 11}, t), std::vector{PinchKind::pinch});
    EXPECT_FALSE(rec.frame({}, t));
    t += 0.01;

    // Fingers are matched by identifier, whatever order the records come in.
    std::vector<PinchKind> shuffled;
    for (int i = 0; i <= 8; ++i) {
        const float r = 20 - float(i);
        auto touches = hand(64, 64, {r, r, r, r});
        if (i % 2)
            std::reverse(touches.begin(), touches.end());
        else
            std::rotate(touches.begin(), touches.begin() + 1, touches.end());
        if (auto kind = rec.frame(touches, t))
            shuffled.push_back(*kind);
        t += 0.01;
    }
    EXPECT_EQ(shuffled, std::vector{PinchKind::pinch});
}

TEST(PinchRecognizer, NeedsEnoughMoversFingersAndTravel)
{
    struct Row {
        const char* name;
        std::vector<float> from, to;
        bool fires;
    };
    const std::vector<Row> rows = {
        // Two opposite fingers move radially (the centre stays put); the default tuning wants three.
        {"twoMovers", {20, 20, 20, 20}, {4, 20, 4, 20}, false},
        {"threeFingers", {20, 20, 20}, {10, 10, 10}, false},
        {"fiveFingers", {22, 22, 22, 22, 22}, {12, 12, 12, 12, 12}, true},
        {"spreadJustShortOfTravel", {10, 10, 10, 10}, {17.875f, 17.875f, 17.875f, 17.875f}, false},
        {"spreadJustPastTravel", {10, 10, 10, 10}, {18.125f, 18.125f, 18.125f, 18.125f}, true},
        {"pinchJustShortOfTravel", {20, 20, 20, 20}, {12.125f, 12.125f, 12.125f, 12.125f}, false},
        {"pinchJustPastTravel", {20, 20, 20, 20}, {11.875f, 11.875f, 11.875f, 11.875f}, true},
        {"spreadShortOfRatio", {20, 20, 20, 20}, {29, 29, 29, 29}, false},
        // A finger moving exactly a quarter of the travel (2 mm) is a mover: four here.
        {"twoMoversAndTwoAtAQuarter", {20, 20, 20, 20}, {4, 18, 4, 18}, true},
        {"twoMoversAndTwoShortOfAQuarter", {20, 20, 20, 20}, {4, 18.25f, 4, 18.25f}, false},
        {"spreadWithTwoAtAQuarter", {10, 10, 10, 10}, {26, 12, 26, 12}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Recognizer rec;
        double t = 10;
        EXPECT_EQ(rec.motion(row.from, row.to, t).empty(), !row.fires);
    }
    // More movers asked for than fingers touch: every finger must move, and four can fire.
    {
        Recognizer rec;
        PinchTuning fiveMovers;
        fiveMovers.movers = 5;
        rec.r.setTuning(fiveMovers);
        double t = 10;
        EXPECT_EQ(rec.motion({20, 20, 20, 20}, {11, 11, 11, 11}, t), std::vector{PinchKind::pinch});
        EXPECT_FALSE(rec.frame({}, t));
        t += 0.01;
        EXPECT_TRUE(rec.motion({20, 20, 20, 20}, {2, 20, 2, 20}, t).empty());
    }
    // Six touching fingers clear the measurement and stay idle.
    PinchRecognizer::Device device{{128, 128}, {}};
    const auto four = test::records(hand(64, 64, {20, 20, 20, 20}));
    EXPECT_EQ(PinchRecognizer::step(four.data(), 4, PinchTuning{}, 0.99, device).kind, Kind::measured);
    EXPECT_EQ(device.gesture.contacts, (std::vector<std::int32_t>{1, 2, 3, 4}));
    auto six = hand(64, 64, {20, 20, 20, 20, 20});
    six.push_back({99, 3, 0.1f, 0.1f});
    const auto bytes = test::records(six);
    EXPECT_EQ(PinchRecognizer::step(bytes.data(), 6, PinchTuning{}, 1, device).kind, Kind::idle);
    EXPECT_TRUE(device.gesture.contacts.empty());
}

TEST(PinchRecognizer, PausesBackwardsTimeAndDriftRestartOrSpendTheGesture)
{
    // Frames of one pinch, with one gap in the middle.
    auto pinchWithGap = [](double gap) {
        Recognizer rec;
        double t = 10;
        std::vector<PinchKind> fired;
        for (int i = 0; i <= 8; ++i) {
            const float r = 20 - float(i);
            if (auto k = rec.frame(hand(64, 64, {r, r, r, r}), t))
                fired.push_back(*k);
            t += i == 4 ? gap : 0.01;
        }
        return fired;
    };
    EXPECT_EQ(pinchWithGap(0.2).size(), 1u);
    EXPECT_TRUE(pinchWithGap(0.3).empty());
    // A pause of exactly the gap goes on (times in exact binary steps of 1/128 s).
    {
        Recognizer rec;
        double t = 10;
        std::vector<PinchKind> fired;
        for (int i = 0; i <= 8; ++i) {
            const float r = 20 - float(i);
            if (auto k = rec.frame(hand(64, 64, {r, r, r, r}), t))
                fired.push_back(*k);
            t += i == 4 ? 0.25 : 1.0 / 128;
        }
        EXPECT_EQ(fired, std::vector{PinchKind::pinch});
    }

    Recognizer back;
    double t = 10;
    EXPECT_FALSE(back.frame(hand(64, 64, {20, 20, 20, 20}), t));
    EXPECT_FALSE(back.frame(hand(64, 64, {12, 12, 12, 12}), t - 0.5));  // earlier: fresh gesture
    EXPECT_FALSE(back.frame(hand(64, 64, {11, 11, 11, 11}), t - 0.49));

    Recognizer drift;
    t = 10;
    // The centre slides 31 mm while the hand closes: spent without firing; exactly 30 is allowed.
    EXPECT_TRUE(drift.motion({20, 20, 20, 20}, {11, 11, 11, 11}, t, 1, 40, 64, 31).empty());
    Recognizer within;
    t = 10;
    EXPECT_EQ(within.motion({20, 20, 20, 20}, {11, 11, 11, 11}, t, 1, 40, 64, 30), std::vector{PinchKind::pinch});
}

TEST(PinchRecognizer, UnreadableFramesRaiseTheLayoutFlag)
{
    Recognizer rec;
    std::vector<Touch> bad = hand(64, 64, {20, 20, 20, 20});
    bad[2].x = 2;  // off the surface
    double t = 10;
    for (int i = 0; i < 29; ++i)
        rec.frame(bad, t += 0.01);
    EXPECT_FALSE(rec.r.counts().layoutSuspect);
    rec.frame(bad, t += 0.01);
    EXPECT_TRUE(rec.r.counts().layoutSuspect);
    EXPECT_EQ(rec.r.counts().unreadable, 30);
    t += 1;
    EXPECT_EQ(rec.motion({20, 20, 20, 20}, {11, 11, 11, 11}, t).size(), 1u);
    EXPECT_TRUE(rec.r.counts().layoutSuspect);  // never cleared
    // A fire starts the run of unreadable frames afresh: 29 before and 29 after are not 30.
    Recognizer runs;
    t = 10;
    for (int i = 0; i < 29; ++i)
        runs.frame(bad, t += 0.01);
    t += 1;
    EXPECT_EQ(runs.motion({20, 20, 20, 20}, {11, 11, 11, 11}, t).size(), 1u);
    runs.frame({}, t += 0.01);  // the hand lifts; a spent gesture reads nothing more
    for (int i = 0; i < 29; ++i)
        runs.frame(bad, t += 0.01);
    EXPECT_FALSE(runs.r.counts().layoutSuspect);
    runs.frame(bad, t += 0.01);
    EXPECT_TRUE(runs.r.counts().layoutSuspect);
    // An unknown device changes nothing.
    const auto bytes = test::records(bad);
    EXPECT_FALSE(rec.r.observe(0x99, bytes.data(), 4, t));
}

TEST(PinchTuning, ReadsAndRoundsItsDefaults)
{
    test::TempHome home;
    auto defaults = ns::UserDefaults::standard();
    EXPECT_EQ(PinchTuning::load(), PinchTuning{});
    defaults->set("corvane.trackpadPinchContacts", 4.6);
    defaults->set("corvane.trackpadPinchMovers", std::string("2.5"));
    defaults->set("corvane.trackpadPinchGap", 9.0);  // out of bounds
    const PinchTuning t = PinchTuning::load();
    EXPECT_EQ(t.contacts, 5);
    EXPECT_EQ(t.movers, 3);  // halves away from zero
    EXPECT_EQ(t.gap, 0.25);
    defaults->set("corvane.trackpadPinchContacts", 3);
    EXPECT_EQ(PinchTuning::load().contacts, 4);
}
