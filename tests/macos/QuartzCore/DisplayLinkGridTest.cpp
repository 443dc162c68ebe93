// A display link keeps every refresh of its display's grid however short the refresh: a frame
// set for the next refresh is never skipped for lying a nanosecond or two ahead.

#include "Dispatch/Dispatch.h"
#include "QuartzCore/DisplayLink.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DisplayLinkGrid, EveryRefreshOfAFineGridGetsItsFrame) {
    struct Case {
        double fps;
        double seconds;
        int frames;
    };
    // Refreshes every 2, 3 and 4 ns, and a display's own rate for comparison.
    const std::vector<Case> cases = {{5e8, 1e-6, 500}, {1e9 / 3, 3e-6, 1000}, {2.5e8, 2e-6, 500}, {60, 1, 60}};
    for (const auto& c : cases) {
        dispatch::TestClock clock;
        int frames = 0;
        auto link = ca::DisplayLink::make([&](ca::DisplayLink&) { ++frames; }, c.fps);
        link->add();
        clock.advance(c.seconds);
        EXPECT_EQ(frames, c.frames) << c.fps << " Hz over " << c.seconds << " s";
        link->invalidate();
    }
}

} // namespace
