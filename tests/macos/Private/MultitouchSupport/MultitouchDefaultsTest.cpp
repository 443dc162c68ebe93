// A device as it comes, before a test tells it to fail: it reports its size, starts, stops and
// says whether it is a trackpad, as a real one does.

#include "Private/MultitouchSupport/MultitouchSupport.h"

#include <gtest/gtest.h>

TEST(MultitouchDefaults, ANewDeviceReportsItsSizeAndStartsUntilToldOtherwise)
{
    MTTestReset();
    for (const bool trackpad : {true, false}) {
        SCOPED_TRACE(trackpad ? "trackpad" : "other device");
        MTDeviceRef device = MTTestAddDevice(12000, 7500, trackpad);
        EXPECT_EQ(MTTestDeviceIsTrackpad(device), trackpad);
        int32_t width = -7, height = -7;
        EXPECT_EQ(MTDeviceGetSensorSurfaceDimensions(device, &width, &height), 0);
        EXPECT_EQ(width, 12000);
        EXPECT_EQ(height, 7500);
        EXPECT_FALSE(MTDeviceIsRunning(device));
        EXPECT_EQ(MTDeviceStart(device, 0), 0);
        EXPECT_TRUE(MTDeviceIsRunning(device));
        MTDeviceStop(device);
        EXPECT_FALSE(MTDeviceIsRunning(device));
    }
    MTTestReset();
}
