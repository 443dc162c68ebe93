#include "WayIn/PinchFeed.h"
#include "WayIn/PinchHand.h"
#include "WayIn/TrackpadPinch.h"

#include <gtest/gtest.h>

#include "CoreGraphics/WindowServer.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/TestClock.h"
#include "IOKit/Registry.h"
#include "Private/MultitouchSupport/MultitouchSupport.h"
#include "QuartzCore/MediaTime.h"
#include "TouchFrames.h"
#include "support/TempHome.h"

using namespace corvane;

namespace {

constexpr PinchRecognizer::Surface pad{120, 75};

std::vector<unsigned char> raw(const std::vector<PinchTouch>& touches)
{
    std::vector<test::Touch> records;
    for (const PinchTouch& t : touches)
        records.push_back({t.id, t.state, t.x, t.y});
    return test::records(records);
}

std::vector<std::vector<PinchTouch>> script(std::string_view name)
{
    auto frames = PinchHand::script(name, pad);
    EXPECT_TRUE(frames) << name;
    return frames.value_or(std::vector<std::vector<PinchTouch>>{});
}

// A listening trigger without any real device, on the test clock.
struct PinchReplay : ::testing::Test {
    test::TempHome home;
    dispatch::TestClock clock;
    std::shared_ptr<TrackpadPinch> pinch;
    std::vector<PinchKind> triggered;
    std::optional<std::vector<double>> times;

    PinchReplay()
    {
        MTTestReset();
        io::testing::reset();
        cg::windowserver::reset();
        pinch = TrackpadPinch::make();
        pinch->onTrigger = [this](PinchKind kind) { triggered.push_back(kind); };
        pinch->setIsOn(true);
    }
    ~PinchReplay() override
    {
        if (pinch)
            pinch->setIsOn(false);
        io::testing::reset();
    }
    bool play(std::string_view name, long repeats = 1, double interval = 0)
    {
        times.reset();
        return pinch->replay(script(name), repeats, interval, [this](std::vector<double> t) { times = t; });
    }
    void waitForTimes()
    {
        ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return times.has_value(); }, 10));
    }
};

} // namespace

TEST(PinchHand, ScriptsEndWithAnEmptyFrameAndScaleToTheSurface)
{
    struct Row {
        std::string_view name;
        std::size_t frames;
        std::size_t touches;
    };
    for (const Row row : {Row{"pinch", 32, 4}, Row{"spread", 32, 4}, Row{"swipe", 32, 4}, Row{"rest", 122, 4},
                          Row{"zoom", 32, 2}, Row{"point", 62, 1}}) {
        SCOPED_TRACE(row.name);
        const auto frames = PinchHand::script(row.name, pad);
        ASSERT_TRUE(frames);
        ASSERT_EQ(frames->size(), row.frames);
        EXPECT_EQ(frames->front().size(), row.touches);
        EXPECT_TRUE(frames->back().empty());
        for (std::size_t i = 0; i + 1 < frames->size(); ++i)
            for (const PinchTouch& t : (*frames)[i])
                EXPECT_EQ(t.state, 4);
    }
    EXPECT_FALSE(PinchHand::script("Pinch", pad));
    EXPECT_FALSE(PinchHand::script("", pad));

    // Ends of the lines, divided by the surface: finger 1 of the pinch goes (40, 15) -> (54, 40).
    const auto pinch = *PinchHand::script("pinch", {100, 50});
    EXPECT_EQ(pinch.front()[0], (PinchTouch{1, 0.4f, 0.3f, 4}));
    EXPECT_FLOAT_EQ(pinch[30][0].x, 0.54f);
    EXPECT_FLOAT_EQ(pinch[30][0].y, 0.8f);
    EXPECT_FLOAT_EQ(pinch[15][3].x, (74 + 61) / 2.0f / 100);
    const auto zoom = *PinchHand::script("zoom", pad);
    for (std::size_t i = 0; i + 1 < zoom.size(); ++i)
        EXPECT_EQ(zoom[i][1].y, zoom[i][0].y);
}

TEST(PinchFeed, UnpacedFramesAreStampedAHundredAndTwentiethOfASecondApart)
{
    // The feed plays the first 13 frames of a pinch back to back; the test then carries the
    // same gesture on from frame 13 at its own stamps, 1/120 s apart from the feed's start.
    // With a pause tolerance just above 1/120 s the gesture survives (and fires) only when
    // the feed stamped its frames exactly that far apart: wider stamps break it between the
    // feed's own frames or run past the test's, narrower ones leave a pause before them.
    test::TempHome home;
    dispatch::TestClock clock;
    PinchRecognizer& recognizer = PinchRecognizer::shared();
    PinchTuning tight;
    tight.gap = 0.009;
    recognizer.setTuning(tight);
    recognizer.setSurfaces({{TrackpadPinch::handDevice, pad}});

    const auto frames = script("pinch");
    std::vector<PinchFeed::Frame> first;
    for (std::size_t k = 0; k < 13; ++k)
        first.emplace_back(raw(frames[k]), std::int32_t(frames[k].size()));
    const double base = ca::currentMediaTime();
    std::optional<std::vector<double>> times;
    PinchFeed::make(std::move(first), 1, 0)->start([&](std::vector<double> t) { times = t; });
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return times.has_value(); }, 10));
    ASSERT_EQ(times->size(), 13u);

    std::optional<PinchKind> fired;
    for (std::size_t k = 13; k <= 20 && !fired; ++k) {
        const auto bytes = raw(frames[k]);
        fired = recognizer.observe(TrackpadPinch::handDevice, bytes.data(), std::int32_t(frames[k].size()),
                                   base + double(k) / 120);
    }
    EXPECT_EQ(fired, PinchKind::pinch);

    recognizer.setSurfaces({});
    recognizer.setTuning(PinchTuning::load());
}

TEST_F(PinchReplay, APacedPinchFiresOnceThroughTheTrigger)
{
    ASSERT_TRUE(play("pinch", 1, 1.0 / 120));
    EXPECT_TRUE(pinch->isReplaying());
    // The pacing timer runs on the feed's own queue: step the clock and let each frame land.
    for (int i = 0; i < 200 && !times; ++i) {
        const long seen = pinch->counts().frames;
        clock.advance(0.01);
        dispatch::mainLoop().runUntil([&] { return times || pinch->counts().frames > seen; }, 1);
    }
    waitForTimes();
    EXPECT_EQ(times->size(), 32u);
    for (double t : *times)
        EXPECT_GE(t, 0);
    EXPECT_EQ(triggered, std::vector{PinchKind::pinch});
    EXPECT_EQ(pinch->fires().at("pinch"), 1);
    EXPECT_FALSE(pinch->isReplaying());
}

TEST_F(PinchReplay, GesturesThatAreNoPinchNeverFire)
{
    for (std::string_view name : {"swipe", "zoom", "point", "rest"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(play(name));
        waitForTimes();
        EXPECT_EQ(times->size(), PinchHand::script(name, pad)->size());
    }
    dispatch::mainLoop().runUntilIdle();
    EXPECT_TRUE(triggered.empty());
    EXPECT_EQ(pinch->held(), 0);
}

TEST_F(PinchReplay, ARepeatedSpreadFiresOncePerPass)
{
    ASSERT_TRUE(play("spread", 2));
    waitForTimes();
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(times->size(), 64u);
    // Both passes fired; back to back, the second lands inside the refractory time.
    EXPECT_EQ(triggered, std::vector{PinchKind::spread});
    EXPECT_EQ(pinch->held(), 1);
    EXPECT_EQ(pinch->lastHeld(), "refractory");
}

TEST_F(PinchReplay, ASecondReplayWhileOneRunsIsRefused)
{
    ASSERT_TRUE(play("pinch", 1, 1.0 / 120));
    int secondCalled = 0;
    EXPECT_FALSE(pinch->replay(script("spread"), 1, 0, [&](std::vector<double>) { ++secondCalled; }));
    for (int i = 0; i < 200 && !times; ++i) {
        const long seen = pinch->counts().frames;
        clock.advance(0.01);
        dispatch::mainLoop().runUntil([&] { return times || pinch->counts().frames > seen; }, 1);
    }
    waitForTimes();
    EXPECT_EQ(secondCalled, 0);
    EXPECT_TRUE(play("spread"));  // free again once the first has finished
    waitForTimes();
}

TEST_F(PinchReplay, ARepeatCountOfZeroPlaysTheFramesOnce)
{
    ASSERT_TRUE(play("pinch", 0));
    waitForTimes();
    EXPECT_EQ(times->size(), 32u);
    ASSERT_TRUE(play("pinch", -3));
    waitForTimes();
    EXPECT_EQ(times->size(), 32u);
}

TEST_F(PinchReplay, NothingIsReplayedWhileTheTriggerIsNotListening)
{
    pinch->setIsOn(false);
    EXPECT_FALSE(play("pinch"));
    EXPECT_FALSE(pinch->isReplaying());
}

TEST_F(PinchReplay, AFeedWithoutFramesFinishesAtOnce)
{
    EXPECT_TRUE(pinch->replay({}, 3, 0.01, [this](std::vector<double> t) { times = t; }));
    waitForTimes();
    EXPECT_TRUE(times->empty());
    EXPECT_FALSE(pinch->isReplaying());
}

TEST_F(PinchReplay, TheTimesStillArriveWhenTheTriggerIsGone)
{
    ASSERT_TRUE(play("pinch"));
    pinch->setIsOn(false);
    pinch.reset();
    waitForTimes();
    EXPECT_EQ(times->size(), 32u);
    EXPECT_TRUE(triggered.empty());
}

// The virtual device keeps its place in the recognizer while a rebuild happens mid-replay.
TEST_F(PinchReplay, ARebuildDuringAReplayKeepsTheVirtualDevice)
{
    MTDeviceRef device = MTTestAddDevice(12000, 7500, true);
    (void)device;
    ASSERT_TRUE(play("pinch", 1, 1.0 / 120));
    pinch->setIsReading(true);  // rebuilds the devices at once
    for (int i = 0; i < 200 && !times; ++i) {
        const long seen = pinch->counts().frames;
        clock.advance(0.01);
        dispatch::mainLoop().runUntil([&] { return times || pinch->counts().frames > seen; }, 1);
    }
    waitForTimes();
    EXPECT_EQ(triggered, std::vector{PinchKind::pinch});
}
