// A suspended centre and a notification that one of its observers takes at once: delivery
// resumes for that notification alone, so what was kept arrives first and then the
// notification reaches every one of its observers, whatever their own behaviour; the centre
// stays suspended.

#include "Foundation/DistributedNotificationCenter.h"

#include "Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

using ns::DistributedNotification;
using ns::DistributedNotificationCenter;
using ns::NotificationSuspensionBehavior;

namespace {

using Log = std::vector<std::string>;
using Behaviour = NotificationSuspensionBehavior;

// Each centre is on the session bus that parallel test processes share: names of this process
// only, so another process's posts never reach these observers.
const std::string now = "gg.velk.corvane.test.takenAtOnce." + std::to_string(::getpid());
const std::string other = "gg.velk.corvane.test.keptMeanwhile." + std::to_string(::getpid());

// Observers of one centre that write "<label>:<object>" into one shared log as they hear.
struct Observers {
    explicit Observers(std::shared_ptr<DistributedNotificationCenter> c) : center(std::move(c)) {}
    ~Observers()
    {
        for (auto& t : tokens)
            center->removeObserver(t);
    }
    void add(const std::string& label, std::optional<std::string> name, Behaviour behaviour)
    {
        tokens.push_back(center->addObserver(
            std::move(name), std::nullopt, std::nullopt,
            [this, label](const DistributedNotification& n) { heard.push_back(label + ":" + n.object.value_or("-")); },
            behaviour));
    }
    std::shared_ptr<DistributedNotificationCenter> center;
    Log heard;
    std::vector<std::shared_ptr<DistributedNotificationCenter::Token>> tokens;
};

} // namespace

// Observers added before and after the one that takes it at once, of every behaviour: all hear
// it, after what was kept for another name.
TEST(DistributedImmediateObserver, ANotificationOneObserverTakesAtOnceReachesEveryObserverOfIt)
{
    Observers o(DistributedNotificationCenter::make());
    o.add("kept", other, Behaviour::hold);
    o.add("holdBefore", now, Behaviour::hold);
    o.add("dropBefore", now, Behaviour::drop);
    o.add("atOnce", now, Behaviour::deliverImmediately);
    o.add("holdAfter", now, Behaviour::hold);
    o.add("coalesceAfter", now, Behaviour::coalesce);
    o.add("dropAfter", now, Behaviour::drop);
    o.center->setSuspended(true);
    o.center->deliverAsFromAnotherProcess({other, "m1", std::nullopt});
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(o.heard, Log{});

    o.center->deliverAsFromAnotherProcess({now, "n2", std::nullopt});
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(o.heard, (Log{"kept:m1", "holdBefore:n2", "dropBefore:n2", "atOnce:n2", "holdAfter:n2", "coalesceAfter:n2",
                            "dropAfter:n2"}));
    EXPECT_TRUE(o.center->suspended());

    // Back to suspended: a notification nobody takes at once is kept again, and nothing that
    // went through is delivered a second time when the centre resumes.
    o.heard.clear();
    o.center->deliverAsFromAnotherProcess({other, "m3", std::nullopt});
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(o.heard, Log{});
    o.center->setSuspended(false);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(o.heard, Log{"kept:m3"});
}

// An observer that takes only one object at once leaves the centre's other notifications of
// that name to their behaviours.
TEST(DistributedImmediateObserver, TakingOneObjectAtOnceLeavesTheOthersKept)
{
    auto center = DistributedNotificationCenter::make();
    Log heard;
    auto atOnce = center->addObserver(
        now, std::string("urgent"), std::nullopt, [&](const DistributedNotification& n) { heard.push_back("atOnce:" + *n.object); },
        Behaviour::deliverImmediately);
    auto kept = center->addObserver(
        now, std::nullopt, std::nullopt, [&](const DistributedNotification& n) { heard.push_back("kept:" + *n.object); },
        Behaviour::hold);
    center->setSuspended(true);
    center->deliverAsFromAnotherProcess({now, "routine", std::nullopt});
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(heard, Log{});
    center->deliverAsFromAnotherProcess({now, "urgent", std::nullopt});
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(heard, (Log{"kept:routine", "atOnce:urgent", "kept:urgent"}));
    center->removeObserver(atOnce);
    center->removeObserver(kept);
}

// Over the bus each observed name has a match of its own, and the observers of every name
// another: an observer of any of them hears what one observer takes at once.
TEST(DistributedImmediateObserver, ObserversOfEveryNameHearWhatAnObserverOfItsNameTakesAtOnce)
{
    auto poster = DistributedNotificationCenter::make();
    if (!poster->isConnected())
        GTEST_SKIP() << "no D-Bus session bus (run under dbus-run-session)";
    Observers o(DistributedNotificationCenter::make());
    o.add("everyName", std::nullopt, Behaviour::hold);
    o.add("atOnce", now, Behaviour::deliverImmediately);
    o.add("holdAfter", now, Behaviour::hold);
    o.center->setSuspended(true);
    // Objects of this process too: the observer of every name hears every process's posts.
    const std::string m1 = "m1." + std::to_string(::getpid()), n2 = "n2." + std::to_string(::getpid());
    poster->post(other, m1);
    poster->post(now, n2);
    const auto theirs = [&](const std::string& s) { return !s.ends_with(":" + m1) && !s.ends_with(":" + n2); };
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return std::ranges::count_if(o.heard, std::not_fn(theirs)) >= 4; }, 20))
        << ::testing::PrintToString(o.heard);
    std::erase_if(o.heard, theirs);
    // The kept one first; the matches then deliver in an order of the bus's choosing.
    ASSERT_EQ(o.heard.front(), "everyName:" + m1);
    Log rest(o.heard.begin() + 1, o.heard.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (Log{"atOnce:" + n2, "everyName:" + n2, "holdAfter:" + n2}));
    EXPECT_TRUE(o.center->suspended());
}
