#include "Foundation/DistributedNotificationCenter.h"

#include "Dispatch/Dispatch.h"
#include "PosterProcess.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using ns::DistributedNotification;
using ns::DistributedNotificationCenter;
using ns::NotificationSuspensionBehavior;

namespace {

bool waitFor(const std::function<bool()>& pred) { return dispatch::mainLoop().runUntil(pred, 20); }

DistributedNotification numbered(const std::string& name, const std::string& object, int n)
{
    return {name, object, ns::Value::Dictionary{{"n", ns::Value(n)}}};
}

// "x1": the object and number of each notification heard, in order.
std::string label(const DistributedNotification& n)
{
    return n.object.value_or("-") + std::to_string(n.userInfo ? n.userInfo->at("n").integerValue().value_or(0) : 0);
}

// One observer of `name` per suspension behaviour given, each recording what it hears.
struct Observers {
    Observers(const std::shared_ptr<DistributedNotificationCenter>& c, const std::string& name,
              std::vector<NotificationSuspensionBehavior> behaviours)
        : center(c)
    {
        for (const auto b : behaviours) {
            auto& log = heard[b];
            tokens.push_back(center->addObserver(
                name, std::nullopt, std::nullopt, [&log](const DistributedNotification& n) { log.push_back(label(n)); }, b));
        }
    }
    ~Observers()
    {
        for (auto& t : tokens)
            center->removeObserver(t);
    }
    std::shared_ptr<DistributedNotificationCenter> center;
    std::map<NotificationSuspensionBehavior, std::vector<std::string>> heard;
    std::vector<std::shared_ptr<DistributedNotificationCenter::Token>> tokens;
};

using Log = std::vector<std::string>;

} // namespace

// While suspended each observer gets what its behaviour says; resuming hands over what was
// kept, in the order it came. A centre that is not suspended delivers everything to everyone.
TEST(DistributedSuspension, EachBehaviourDropsCoalescesHoldsOrDeliversAtOnce)
{
    auto center = DistributedNotificationCenter::make();
    Observers o(center, "gg.velk.corvane.test.suspension",
                {NotificationSuspensionBehavior::drop, NotificationSuspensionBehavior::coalesce, NotificationSuspensionBehavior::hold});
    EXPECT_FALSE(center->suspended());
    center->setSuspended(true);
    EXPECT_TRUE(center->suspended());
    for (const auto& [object, n] : std::vector<std::pair<std::string, int>>{{"x", 1}, {"x", 2}, {"y", 3}, {"x", 4}})
        center->deliverAsFromAnotherProcess(numbered("gg.velk.corvane.test.suspension", object, n));
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(o.heard[NotificationSuspensionBehavior::drop], Log{});
    EXPECT_EQ(o.heard[NotificationSuspensionBehavior::coalesce], Log{});
    EXPECT_EQ(o.heard[NotificationSuspensionBehavior::hold], Log{});

    center->setSuspended(false);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(o.heard[NotificationSuspensionBehavior::drop], Log{});
    // The last of each name and object; x's last came after y.
    EXPECT_EQ(o.heard[NotificationSuspensionBehavior::coalesce], (Log{"y3", "x4"}));
    EXPECT_EQ(o.heard[NotificationSuspensionBehavior::hold], (Log{"x1", "x2", "y3", "x4"}));

    center->deliverAsFromAnotherProcess(numbered("gg.velk.corvane.test.suspension", "z", 5));
    dispatch::mainLoop().runUntilIdle();
    for (auto& [behaviour, log] : o.heard)
        EXPECT_EQ(log.back(), "z5") << static_cast<int>(behaviour);
}

// A post made for immediate delivery reaches every observer of a suspended centre, after what
// was held for them. (An observer that takes the name at once would let x1 through as well:
// DistributedImmediateObserverTest.)
TEST(DistributedSuspension, AnImmediatePostGoesThroughAfterWhatWasHeld)
{
    auto center = DistributedNotificationCenter::make();
    Observers o(center, "gg.velk.corvane.test.immediate",
                {NotificationSuspensionBehavior::drop, NotificationSuspensionBehavior::coalesce, NotificationSuspensionBehavior::hold});
    center->setSuspended(true);
    center->deliverAsFromAnotherProcess(numbered("gg.velk.corvane.test.immediate", "x", 1));
    center->deliverAsFromAnotherProcess(numbered("gg.velk.corvane.test.immediate", "x", 2), true);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(o.heard[NotificationSuspensionBehavior::drop], (Log{"x2"}));
    EXPECT_EQ(o.heard[NotificationSuspensionBehavior::coalesce], (Log{"x1", "x2"}));
    EXPECT_EQ(o.heard[NotificationSuspensionBehavior::hold], (Log{"x1", "x2"}));
    EXPECT_TRUE(center->suspended());
}

// What an immediate observer takes first flushes everything kept, whatever its name.
TEST(DistributedSuspension, AnImmediateObserverFlushesWhatWasKeptForOthers)
{
    auto center = DistributedNotificationCenter::make();
    Observers kept(center, "gg.velk.corvane.test.kept", {NotificationSuspensionBehavior::hold});
    Observers immediate(center, "gg.velk.corvane.test.now", {NotificationSuspensionBehavior::deliverImmediately});
    center->setSuspended(true);
    center->deliverAsFromAnotherProcess(numbered("gg.velk.corvane.test.kept", "x", 1));
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(kept.heard[NotificationSuspensionBehavior::hold], Log{});
    center->deliverAsFromAnotherProcess(numbered("gg.velk.corvane.test.now", "o", 2));
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(kept.heard[NotificationSuspensionBehavior::hold], (Log{"x1"}));
    EXPECT_EQ(immediate.heard[NotificationSuspensionBehavior::deliverImmediately], (Log{"o2"}));
}

// What a removed observer was kept is never delivered.
TEST(DistributedSuspension, RemovingAnObserverForgetsWhatWasHeldForIt)
{
    auto center = DistributedNotificationCenter::make();
    int heard = 0;
    auto t = center->addObserver(
        "gg.velk.corvane.test.removed", std::nullopt, std::nullopt, [&](const DistributedNotification&) { ++heard; },
        NotificationSuspensionBehavior::hold);
    center->setSuspended(true);
    center->deliverAsFromAnotherProcess({"gg.velk.corvane.test.removed", std::nullopt, std::nullopt});
    center->removeObserver(t);
    center->setSuspended(false);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(heard, 0);
}

// Over the bus: the poster's deliver-immediately flag travels with the notification.
TEST(DistributedSuspension, ThePostersImmediateFlagCrossesTheBus)
{
    auto center = DistributedNotificationCenter::make();
    if (!center->isConnected())
        GTEST_SKIP() << "no D-Bus session bus (run under dbus-run-session)";
    std::vector<std::string> heard;
    auto t = center->addObserver("gg.velk.corvane.test.flag", std::nullopt, std::nullopt,
                                 [&](const DistributedNotification& n) { heard.push_back(n.object.value_or("-")); });
    center->setSuspended(true);
    const auto post = [](const char* object, bool immediate) {
        std::vector<std::string> args = {"gg.velk.corvane.test.flag", object, "--no-user-info"};
        if (!immediate)
            args.push_back("--queued");
        return corvane::test::runPoster(args);
    };
    ASSERT_EQ(post("queued", false), 0);
    ASSERT_EQ(post("immediate", true), 0);
    ASSERT_TRUE(waitFor([&] { return heard.size() >= 2; }));
    EXPECT_EQ(heard, (Log{"queued", "immediate"}));  // the kept one is flushed first

    ASSERT_EQ(post("late", false), 0);
    center->post("gg.velk.corvane.test.flag", std::string("sentinel"), std::nullopt, true);
    ASSERT_TRUE(waitFor([&] { return heard.size() >= 4; }));
    EXPECT_EQ(heard, (Log{"queued", "immediate", "late", "sentinel"}));
    center->removeObserver(t);
}

// No message the system posts comes near the bound: a larger payload is refused unread, and
// the next notification arrives as usual.
TEST(DistributedSuspension, APayloadAboveTheBoundIsRefusedBeforeDecoding)
{
    auto center = DistributedNotificationCenter::make();
    std::vector<std::size_t> heard;
    auto t = center->addObserver("gg.velk.corvane.test.size", std::nullopt, std::nullopt,
                                 [&](const DistributedNotification& n) { heard.push_back(n.userInfo->at("d").dataValue()->size()); });
    const std::size_t bound = DistributedNotificationCenter::maximumUserInfoBytes;
    const std::size_t decoded = center->userInfosDecodedForTesting();
    for (const std::size_t size : {bound + 1, bound - 64})
        center->deliverAsFromAnotherProcess({"gg.velk.corvane.test.size", std::nullopt, ns::Value::Dictionary{{"d", ns::Value(ns::Data(size, 7))}}});
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(heard, std::vector<std::size_t>{bound - 64});
    EXPECT_EQ(center->userInfosRefusedForTesting(), 1u);
    EXPECT_EQ(center->userInfosDecodedForTesting(), decoded);  // the hook never counts as the bus
    center->removeObserver(t);
}

// Anyone on the bus may post while the application is inactive: what is kept stays bounded,
// the oldest going first, and what is left arrives in order.
TEST(DistributedSuspension, WhatIsKeptWhileSuspendedIsBounded)
{
    auto center = DistributedNotificationCenter::make();
    Observers o(center, "gg.velk.corvane.test.flood", {NotificationSuspensionBehavior::coalesce});
    center->setSuspended(true);
    const int posts = static_cast<int>(DistributedNotificationCenter::maximumHeldNotifications) + 10;
    // "o" and the numbers, appended: GCC 12 warns (-Wrestrict) about "o" + a temporary, wrongly.
    auto object = [](auto... numbers) {
        std::string text = "o";
        ((text += std::to_string(numbers)), ...);
        return text;
    };
    for (int n = 1; n <= posts; ++n)
        center->deliverAsFromAnotherProcess(numbered("gg.velk.corvane.test.flood", object(n), n));
    center->setSuspended(false);
    dispatch::mainLoop().runUntilIdle();
    const auto& heard = o.heard[NotificationSuspensionBehavior::coalesce];
    ASSERT_EQ(heard.size(), DistributedNotificationCenter::maximumHeldNotifications);
    EXPECT_EQ(heard.front(), object(11, 11));
    EXPECT_EQ(heard.back(), object(posts, posts));
}
