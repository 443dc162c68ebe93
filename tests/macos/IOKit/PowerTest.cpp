/*
 * Drives a simulated power manager and a simulated set of power sources through `io::testing`, and
 * checks what registered clients hear. Each simulated event only queues its callbacks. They run
 * when the test calls `runUntilIdle` on the main loop, so checks made before and after that call
 * see different states. The simulated state is shared by the whole process, so the fixture resets
 * it after each test.
 */
#include "IOKit/Power.h"

#include <gtest/gtest.h>

#include "Dispatch/MainLoop.h"

namespace {
struct IOKitPower : ::testing::Test {
    ~IOKitPower() override { io::testing::reset(); }
};
} // namespace

TEST_F(IOKitPower, SleepAndWakeReachEveryClientInOrder)
{
    // The callback reads `connection` by reference when a message is delivered, by which time the
    // assignment below is done.
    std::vector<std::uint32_t> heard;
    io::PowerConnectionRef connection;
    connection = io::registerForSystemPower([&](std::uint32_t message, std::intptr_t id) {
        heard.push_back(message);
        if (message == io::messageSystemWillSleep)
            io::allowPowerChange(connection, id);
    });
    ASSERT_TRUE(connection);
    int other = 0;
    auto second = io::registerForSystemPower([&](std::uint32_t, std::intptr_t) { ++other; });

    io::testing::systemWillSleep();
    // Both replies are owed as soon as the sleep is announced, before either callback has run.
    EXPECT_EQ(io::testing::pendingSleepReplies(), 2u);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(io::testing::pendingSleepReplies(), 1u);  // the second never allowed it
    io::testing::systemDidWake();
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(heard, (std::vector<std::uint32_t>{io::messageCanSystemSleep, io::messageSystemWillSleep,
                                                 io::messageSystemWillPowerOn, io::messageSystemHasPoweredOn}));
    EXPECT_EQ(other, 4);

    // Deregistered: messages already queued are dropped too.
    io::testing::systemWillSleep();
    EXPECT_EQ(io::deregisterForSystemPower(second), io::success);
    EXPECT_EQ(io::deregisterForSystemPower(second), io::errorBadArgument);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(other, 4);
    // Four messages from the first sleep and wake, plus two from the second sleep, which the
    // remaining client still hears.
    EXPECT_EQ(heard.size(), 6u);
}

TEST_F(IOKitPower, PowerSourcesDescribeTheBatteryAndAnnounceChanges)
{
    auto info = io::ps::copyPowerSourcesInfo();
    ASSERT_TRUE(info);
    EXPECT_TRUE(io::ps::copyPowerSourcesList(*info).empty());  // a desktop without a battery

    int changes = 0;
    auto listener = io::ps::notificationCreateRunLoopSource([&] { ++changes; });
    ns::Value::Dictionary battery;
    battery[io::ps::typeKey] = ns::Value(io::ps::internalBatteryType);
    battery[io::ps::powerSourceStateKey] = ns::Value(io::ps::batteryPowerValue);
    battery[io::ps::currentCapacityKey] = ns::Value(std::int64_t(42));
    ns::Value::Dictionary ups;
    ups[io::ps::typeKey] = ns::Value(io::ps::upsType);
    io::testing::setPowerSources(std::vector{ups, battery});
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(changes, 1);

    info = io::ps::copyPowerSourcesInfo();
    ASSERT_TRUE(info);
    const auto list = io::ps::copyPowerSourcesList(*info);
    ASSERT_EQ(list.size(), 2u);
    // Descriptions keep the order given to `setPowerSources`: the UPS is 0, the battery 1, and 2
    // names no source.
    const ns::Value::Dictionary* second = io::ps::getPowerSourceDescription(*info, list[1]);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second->at(io::ps::typeKey).stringValue(), "InternalBattery");
    EXPECT_EQ(second->at(io::ps::currentCapacityKey).integerValue(), 42);
    EXPECT_EQ(io::ps::getPowerSourceDescription(*info, 2), nullptr);

    io::ps::notificationStop(listener);
    // With `nullopt` there is no info at all, unlike the desktop case above, where info exists but
    // its list is empty.
    io::testing::setPowerSources(std::nullopt);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(io::ps::copyPowerSourcesInfo());
}
