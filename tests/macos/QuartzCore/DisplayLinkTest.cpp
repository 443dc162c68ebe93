/*
 * Runs display links against a hand-driven TestClock and checks when their callbacks fire. Frames
 * arrive while clock.advance runs, so each test sets a link up, advances by a chosen time and
 * compares the count or the timestamps with the refreshes that fit in it. The clock is made before
 * the link in each test, and a link has to be added before it fires.
 */
#include "Dispatch/Dispatch.h"
#include "ObjC/ObjC.h"
#include "QuartzCore/DisplayLink.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayLink, CallsBackOncePerFrameOfTheClock) {
    dispatch::TestClock clock;
    std::vector<double> stamps;
    auto link = ca::DisplayLink::make([&](ca::DisplayLink& l) { stamps.push_back(l.timestamp()); });
    clock.advance(0.1);
    EXPECT_TRUE(stamps.empty());  // nothing until added
    link->add();
    // Half a frame in, so every later step ends between two refreshes.
    clock.advance(0.5 / 60);
    EXPECT_TRUE(stamps.empty());
    for (int i = 0; i < 6; ++i) clock.advance(1.0 / 60);
    ASSERT_EQ(stamps.size(), 6u);
    for (std::size_t i = 1; i < stamps.size(); ++i) EXPECT_NEAR(stamps[i] - stamps[i - 1], 1.0 / 60, 1e-9);
    EXPECT_NEAR(link->targetTimestamp() - link->timestamp(), 1.0 / 60, 1e-9);
    EXPECT_NEAR(link->duration(), 1.0 / 60, 1e-12);

    // 30 fps on a 60 Hz grid takes every second refresh, so the six steps below hold three frames.
    link->setPreferredFrameRateRange({30, 30, 30});
    stamps.clear();
    for (int i = 0; i < 6; ++i) clock.advance(1.0 / 60);
    EXPECT_EQ(stamps.size(), 3u);

    link->setPaused(true);
    stamps.clear();
    clock.advance(0.2);
    EXPECT_TRUE(stamps.empty());
    link->setPaused(false);
    clock.advance(0.1);
    EXPECT_EQ(stamps.size(), 3u);

    link->invalidate();
    stamps.clear();
    clock.advance(0.5);
    EXPECT_TRUE(stamps.empty());
    EXPECT_TRUE(link->isInvalidated());
}

TEST(DisplayLink, FollowsTheDisplaysMaximumRate) {
    dispatch::TestClock clock;
    int frames = 0;
    auto link = ca::DisplayLink::make([&](ca::DisplayLink&) { ++frames; }, 120);
    link->setPreferredFramesPerSecond(240);  // more than the display gives
    link->add();
    // The request for 240 is capped at 120, giving 60 refreshes in half a second. The extra half
    // interval ends the run between two refreshes, so rounding cannot gain or lose the last one.
    clock.advance(0.5 + 0.5 / 120);
    EXPECT_EQ(frames, 60);
}

TEST(DisplayLink, SendsItsTargetTheSelectorWithTheLink) {
    dispatch::TestClock clock;
    auto cls = objc::registerClass("QuartzCoreTestFrameTarget", "NSObject");
    std::vector<std::shared_ptr<ca::DisplayLink>> seen;
    cls->addMethod("frame:", "v@:@", [&](objc::Object&, std::vector<ns::Any>& args) {
        // A call without arguments is recorded as null, which then fails the comparison with link
        // below.
        seen.push_back(args.empty() ? nullptr : args[0].object<ca::DisplayLink>());
        return ns::Any();
    });
    auto target = cls->make();
    auto link = ca::DisplayLink::make(target, "frame:");
    EXPECT_EQ(link->className(), "CADisplayLink");
    link->perform("addToRunLoop:forMode:", {ns::Any(), ns::Any("kCFRunLoopCommonModes")});
    // One and a half intervals pass one refresh and stop short of the second.
    clock.advance(1.5 / 60);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], link);
    link->perform("invalidate");
    clock.advance(0.1);
    EXPECT_EQ(seen.size(), 1u);
}

} // namespace

namespace {

// 1/60 s is no whole number of nanoseconds: frames spaced by a rounded interval drifted off the
// refresh grid and a second held 59 of them.
TEST(DisplayLink, EverySecondHoldsExactlyItsFrames) {
    struct Case {
        double fps;
        int preferred;
        double seconds;
        int frames;
    };
    // A preferred rate of 0 leaves the display's own. At 120 Hz with 30 preferred, every fourth
    // refresh counts: 240 refreshes in 2 s give 60 frames. Each run ends exactly on a refresh, and
    // that last frame must be included.
    const std::vector<Case> cases = {{60, 0, 1, 60}, {60, 0, 10, 600}, {120, 0, 3, 360}, {120, 30, 2, 60}, {90, 0, 1, 90}};
    for (const auto& c : cases) {
        dispatch::TestClock clock;
        int frames = 0;
        auto link = ca::DisplayLink::make([&](ca::DisplayLink&) { ++frames; }, c.fps);
        link->setPreferredFramesPerSecond(c.preferred);
        link->add();
        clock.advance(c.seconds);
        EXPECT_EQ(frames, c.frames) << c.fps << " Hz at " << c.preferred << " over " << c.seconds << " s";
        link->invalidate();
    }
}

} // namespace
