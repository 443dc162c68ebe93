/*
 * Checks how the multitouch library delivers injected frames and how it answers the sensor size
 * query. Frames go from the test thread through MTTestInjectFrame to a delivery thread, which
 * calls record; that stores the timestamps and thread ids under a lock for the test to compare
 * after a flush. Devices are added through the test hooks, and MTTestReset at both ends keeps the
 * tests apart.
 */
#include "Private/MultitouchSupport/MultitouchSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

std::mutex seenLock;
std::vector<double> stamps;            // guarded by seenLock
std::set<std::thread::id> threads;     // guarded by seenLock

// Runs on the library's thread while the test thread may touch the same containers, hence the lock
// around both insertions.
int record(MTDeviceRef, const void*, int32_t, double timestamp, int32_t)
{
    std::lock_guard guard(seenLock);
    stamps.push_back(timestamp);
    threads.insert(std::this_thread::get_id());
    return 0;
}

} // namespace

TEST(MultitouchSupport, FramesArriveInInjectionOrderOnOneThreadOfItsOwn)
{
    MTTestReset();
    {
        std::lock_guard guard(seenLock);
        stamps.clear();
        threads.clear();
    }
    MTDeviceRef pad = MTTestAddDevice(12000, 7500, true);
    // The callback is registered before the device starts, so that the first frame already finds
    // it.
    MTRegisterContactFrameCallback(pad, &record);
    ASSERT_EQ(MTDeviceStart(pad, 0), 0);

    // Frames injected back to back must not overtake one another: a lift delivered before the
    // touches it ends would read as no lift at all.
    const int count = 300;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(MTTestInjectFrame(pad, nullptr, 0, double(i)));
    // Injection returns before delivery is certain, so the flush has to come before the counts are
    // read. It must also come before the lock is taken: record needs that lock, and a flush
    // waiting for it would not end.
    MTTestFlush();

    std::lock_guard guard(seenLock);
    ASSERT_EQ(stamps.size(), std::size_t(count));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(stamps[std::size_t(i)], double(i)) << "frame " << i;
    // One id in the set means no frame came on a second thread, and the next check rules out that
    // the one thread is the injecting one.
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));

    MTDeviceStop(pad);
    // A stopped device turns frames down and says so in the result.
    EXPECT_FALSE(MTTestInjectFrame(pad, nullptr, 0, double(count)));
    MTUnregisterContactFrameCallback(pad, &record);
    MTTestReset();
}

TEST(MultitouchSupport, TheSensorSizeQueryReportsAnySizeAsGivenAndFailsOnlyWhenTold)
{
    MTTestReset();
    struct Row {
        int32_t width, height;
        bool fails;
    };
    // A zero width or height is still a successful answer with result 0; failure is told by the
    // result alone, not by the size.
    for (const Row row : {Row{12000, 7500, false}, Row{0, 0, false}, Row{0, 7500, false}, Row{12000, 7500, true}}) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height << (row.fails ? " failing" : ""));
        MTDeviceRef pad = MTTestAddDevice(row.width, row.height, true);
        MTTestSetDeviceDimensionsFail(pad, row.fails);
        // No row uses -7, so finding it afterwards proves the call did not write.
        int32_t width = -7, height = -7;
        const int32_t result = MTDeviceGetSensorSurfaceDimensions(pad, &width, &height);
        if (row.fails) {
            EXPECT_NE(result, 0);
            EXPECT_EQ(width, -7);  // left as it was
            EXPECT_EQ(height, -7);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(width, row.width);
            EXPECT_EQ(height, row.height);
        }
    }
    MTTestReset();
}
