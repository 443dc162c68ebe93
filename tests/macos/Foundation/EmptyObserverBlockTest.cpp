#include "Foundation/DistributedNotificationCenter.h"
#include "Foundation/NotificationCenter.h"

#include "Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// An observer added with an empty block hears nothing and stops nobody else from hearing:
// calling it would throw out of post() or out of the main loop.
TEST(EmptyObserverBlocks, AreSkippedByBothCentres)
{
    auto center = ns::NotificationCenter::make();
    int heard = 0;
    auto empty = center->addObserver("n", nullptr, std::nullopt, {});
    auto queued = center->addObserver("n", nullptr, dispatch::main(), {});
    auto real = center->addObserver("n", nullptr, std::nullopt, [&](const ns::Notification&) { ++heard; });
    std::thread([&] { center->post("n"); }).join();  // the main-queue observer gets a queued job
    center->post("n");
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(heard, 2);

    auto distributed = ns::DistributedNotificationCenter::make();
    int distributedHeard = 0;
    auto emptyDistributed = distributed->addObserver("gg.velk.corvane.test.empty", std::nullopt, std::nullopt, {});
    auto realDistributed = distributed->addObserver("gg.velk.corvane.test.empty", std::nullopt, std::nullopt,
                                                    [&](const ns::DistributedNotification&) { ++distributedHeard; });
    distributed->deliverAsFromAnotherProcess({"gg.velk.corvane.test.empty", std::nullopt, std::nullopt});
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return distributedHeard == 1; }, 20));
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(distributedHeard, 1);
}

} // namespace
