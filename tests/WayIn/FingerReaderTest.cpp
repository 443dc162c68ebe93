/*
 * Turns raw multitouch records into contacts, counts the fingers resting on trackpads, and binds
 * the framework functions that deliver those records. Packed bytes go through the reader, which
 * looks the device up in its table, scales positions to the surface size and updates a count and
 * time shared by the devices. A device must therefore be listed with setDevices before its frames
 * are read. The last case joins both halves, with injected frames read on the framework's thread
 * and reported to the main queue.
 */
#include "WayIn/FingerReader.h"
#include "WayIn/MultitouchSymbols.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

#include "Dispatch/Dispatch.h"
#include "Private/MultitouchSupport/MultitouchSupport.h"
#include "Private/Resolver/Resolver.h"
#include "TouchFrames.h"

using namespace corvane;
using test::Touch;

TEST(FingerReader, ConvertsRecordsWithinTheirLimits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        std::vector<Touch> touches;
        std::size_t contacts;
        bool plausible;
    };
    // The records are identical, and 32 contacts are still expected: repeats are not merged.
    std::vector<Touch> thirtyTwo(32, Touch{1, 4, 0.5f, 0.5f});
    std::vector<Touch> thirtyThree(33, Touch{1, 4, 0.5f, 0.5f});
    // Positions from -0.25 to 1.25 are accepted, and both limits are exact in a float, so the edge
    // row tests the boundary itself. A bad record drops out alone and clears the plausible flag
    // while its good neighbours stay; a count above 32 refuses the whole frame.
    const std::vector<Row> rows = {
        {"thirtyTwoAreRead", thirtyTwo, 32, true},
        {"thirtyThreeAreRefused", thirtyThree, 0, false},
        {"edgeIsAccepted", {{1, 4, 1.25f, -0.25f}}, 1, true},
        {"pastTheEdgeIsImplausible", {{1, 4, 1.2501f, 0.5f}, {2, 4, 0.5f, 0.5f}}, 1, false},
        {"nanIsImplausible", {{1, 4, nan, 0.5f}, {2, 3, 0.2f, 0.2f}}, 1, false},
        {"noContactStatesAreSkippedQuietly", {{1, 0, 0.5f, 0.5f}, {2, 7, 0.5f, 0.5f}, {3, 1, 0.1f, 0.1f}}, 1, true},
        {"invalidStateIsImplausible", {{1, 8, 0.5f, 0.5f}, {2, -1, 0.5f, 0.5f}}, 0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto bytes = test::records(r.touches);
        const auto [contacts, plausible] = FingerReader::contacts(bytes.data(), std::int32_t(r.touches.size()), 100, 80);
        EXPECT_EQ(contacts.size(), r.contacts);
        EXPECT_EQ(plausible, r.plausible);
    }
    const auto bytes = test::records({{7, 5, 0.25f, 0.5f, 2.5f}});
    const auto [contacts, plausible] = FingerReader::contacts(bytes.data(), 1, 100, 80);
    ASSERT_EQ(contacts.size(), 1u);
    // Positions are scaled by the surface size: 0.25 x 100 = 25 and 0.5 x 80 = 40.
    EXPECT_EQ(contacts[0], (FingerContact{7, 5, 25, 40, 2.5f}));
    // State 5 still yields a contact but does not count as touching, so the two totals can differ.
    EXPECT_FALSE(contacts[0].touching());
    // A null buffer is not read even when the count says 3; it passes as a plausible empty frame.
    EXPECT_TRUE(FingerReader::contacts(nullptr, 3, 1, 1).first.empty());
    EXPECT_TRUE(FingerReader::contacts(nullptr, 3, 1, 1).second);
}

TEST(FingerReader, OneEmptyFrameMarksTheLiftAndTrackpadsCountFingers)
{
    FingerReader reader;
    EXPECT_FALSE(reader.fingersDown());
    // An entry maps a device address to its index, whether it is a trackpad, and its surface width
    // and height.
    reader.setDevices({{0x10, {0, true, 100, 80}}, {0x20, {1, true, 100, 80}}, {0x30, {2, false, 100, 80}}});

    const auto two = test::records({{1, 4, 0.5f, 0.5f}, {2, 3, 0.4f, 0.5f}, {3, 5, 0.3f, 0.3f}});
    // The two times differ on purpose: 100.0, the last argument, is the one fingersDown reports.
    const auto frame = reader.read(0x10, two.data(), 3, 5.0, 100.0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->device, 0);
    // States 4 and 3 touch and state 5 does not, so two of the three contacts count.
    EXPECT_EQ(frame->touchingCount(), 2);
    EXPECT_EQ(reader.fingersDown(), (FingersDown{2, 100.0}));

    const auto one = test::records({{9, 4, 0.5f, 0.5f}});
    ASSERT_TRUE(reader.read(0x20, one.data(), 1, 5.0, 101.0));
    // The count adds up over trackpads, 2 + 1 = 3, with the time of the latest frame.
    EXPECT_EQ(reader.fingersDown(), (FingersDown{3, 101.0}));
    // A mouse-like device's fingers never count.
    ASSERT_TRUE(reader.read(0x30, two.data(), 3, 5.0, 102.0));
    EXPECT_EQ(reader.fingersDown(), (FingersDown{3, 101.0}));

    const auto lifted = reader.read(0x10, nullptr, 0, 6.0, 103.0);
    ASSERT_TRUE(lifted);
    EXPECT_TRUE(lifted->contacts.empty());
    // The lift was already reported, so a further empty frame gives nothing.
    EXPECT_FALSE(reader.read(0x10, nullptr, 0, 7.0, 104.0));
    EXPECT_FALSE(reader.read(0x99, two.data(), 3, 7.0, 104.0));  // unknown device

    // A trackpad listed again as another kind of device no longer counts; the last time stays.
    reader.setDevices({{0x10, {0, true, 100, 80}}, {0x20, {1, false, 100, 80}}, {0x30, {2, false, 100, 80}}});
    // The first trackpad has lifted and the second is no longer one, which leaves 0. The time is
    // 104.0 although the reads at that time returned nothing.
    EXPECT_EQ(reader.fingersDown(), (FingersDown{0, 104.0}));
    // Nor does one dropped from the table.
    reader.setDevices({{0x10, {0, true, 100, 80}}, {0x20, {1, true, 100, 80}}});
    ASSERT_TRUE(reader.read(0x20, one.data(), 1, 8.0, 105.0));
    EXPECT_EQ(reader.fingersDown(), (FingersDown{1, 105.0}));
    reader.setDevices({{0x10, {0, true, 100, 80}}});
    EXPECT_EQ(reader.fingersDown(), (FingersDown{0, 105.0}));
    // A device dropped while touched and listed again starts afresh: its first empty frame is
    // no lift, since nothing touched it since.
    reader.setDevices({{0x10, {0, true, 100, 80}}, {0x20, {1, true, 100, 80}}});
    EXPECT_FALSE(reader.read(0x20, nullptr, 0, 9.0, 106.0));
}

TEST(MultitouchSymbols, BindAllOrNone)
{
    // The complete set is checked first, so that a failure in the loop can only come from the
    // hidden symbol.
    const MultitouchSymbols all = loadMultitouchSymbols();
    EXPECT_TRUE(all.isLoaded());
    EXPECT_TRUE(all.sensorDimensions);

    // Any one of the eight missing: none is bound.
    for (const char* symbol : {"MTDeviceCreateList", "MTRegisterContactFrameCallback", "MTUnregisterContactFrameCallback",
                               "MTDeviceStart", "MTDeviceStop", "MTDeviceIsRunning", "MTDeviceGetService",
                               "MTDeviceGetSensorSurfaceDimensions"}) {
        priv::hideSymbol(symbol);
        const MultitouchSymbols partial = loadMultitouchSymbols();
        // Undone on every pass so that exactly one symbol is hidden at a time.
        priv::unhideAll();
        EXPECT_FALSE(partial.isLoaded()) << symbol;
        // Pointers whose own symbol was present must be empty too, or a caller testing just one of
        // them would use half a set.
        EXPECT_FALSE(partial.start) << symbol;
        EXPECT_FALSE(partial.service) << symbol;
        EXPECT_FALSE(partial.sensorDimensions) << symbol;
    }

    priv::hideLibrary(MultitouchSymbols::frameworkPath);
    EXPECT_FALSE(loadMultitouchSymbols().isLoaded());
    priv::unhideAll();
}

namespace {
// Written on the framework's thread or the main queue and read by the test, hence atomic.
std::atomic<int> framesSeen{0};
std::atomic<int> touchingSeen{0};

int onFrame(void* device, const void* touches, std::int32_t count, double stamp, std::int32_t)
{
    if (auto frame = FingerReader::shared().read(reinterpret_cast<std::uintptr_t>(device), touches, count, stamp, stamp)) {
        // Added before the block is queued, so once both blocks have run the finger total is
        // complete.
        touchingSeen += int(frame->touchingCount());
        // Frames are handed to the main queue, as the launcher's trigger does.
        dispatch::main().async([] { framesSeen += 1; });
    }
    return 0;
}
} // namespace

TEST(MultitouchSymbols, FramesArriveOnTheFrameworksOwnThread)
{
    const MultitouchSymbols& mt = MultitouchSymbols::loaded();
    ASSERT_TRUE(mt.isLoaded());
    MTTestReset();
    framesSeen = 0;  // counted afresh when the test runs again in the same process
    touchingSeen = 0;
    MTDeviceRef pad = MTTestAddDevice(12000, 7500, true);

    auto* list = static_cast<MTDeviceList*>(mt.createList());
    ASSERT_EQ(list->count, 1u);
    void* device = list->devices[0];
    MTDeviceListRelease(list);
    std::int32_t w = 0, h = 0;
    ASSERT_EQ(mt.sensorDimensions(device, &w, &h), 0);
    // Has to come before start: a frame from an unlisted device is dropped and the wait below
    // would run out.
    FingerReader::shared().setDevices({{reinterpret_cast<std::uintptr_t>(device), {0, true, w / 100.0f, h / 100.0f}}});
    mt.registerCallback(device, &onFrame);
    ASSERT_EQ(mt.start(device, 0), 0);
    EXPECT_TRUE(mt.isRunning(device));

    const auto bytes = test::records({{1, 4, 0.5f, 0.5f}, {2, 4, 0.6f, 0.5f}});
    // Two fingers and then an empty frame: the lift is a frame as well, giving two frames but only
    // 2 + 0 = 2 fingers.
    ASSERT_TRUE(MTTestInjectFrame(pad, bytes.data(), 2, 1.0));
    ASSERT_TRUE(MTTestInjectFrame(pad, nullptr, 0, 1.1));
    MTTestFlush();
    // Blocks on the main queue run only while this thread turns the loop; the limit keeps a lost
    // frame from hanging the test.
    EXPECT_TRUE(dispatch::mainLoop().runUntil([] { return framesSeen == 2; }, 60))
        << "frames seen " << framesSeen << ", fingers seen " << touchingSeen;
    EXPECT_EQ(touchingSeen, 2);
    mt.stop(device);
    // A stopped device refuses frames, so the callback is quiet before it is unregistered.
    EXPECT_FALSE(MTTestInjectFrame(pad, bytes.data(), 2, 1.2));
    mt.unregisterCallback(device, &onFrame);
}
