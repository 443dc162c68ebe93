/*
 * Checks how a notification center picks observers by name and sender, and when their handlers
 * run: in place without a queue, or on the main queue when one is given. Most tests make a center
 * of their own so that observers cannot mix, while the power mode test has to use the shared
 * default one. Handlers record what they hear in local variables, which the test compares after
 * posting. Deliveries queued from another thread run only once the test drives the main loop.
 */
#include "Foundation/NotificationCenter.h"
#include "Foundation/ProcessInfo.h"

#include "Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <thread>

using ns::Notification;
using ns::NotificationCenter;

TEST(NotificationCenter, PostsReachObserversByNameAndObjectSynchronously)
{
    auto center = NotificationCenter::make();
    // Two separate objects, so that the sender filter has both a match and a mismatch to decide
    // on.
    auto sender = std::make_shared<int>(1), other = std::make_shared<int>(2);
    std::vector<std::string> heard;
    // A null object accepts posts from all senders, and the absent queue makes the handler run
    // inside post().
    auto byName = center->addObserver("DisplayOptions.didChange", nullptr, std::nullopt,
                                      [&](const Notification& n) { heard.push_back("name:" + n.name); });
    auto byObject = center->addObserver("DisplayOptions.didChange", sender, std::nullopt,
                                        [&](const Notification& n) {
                                            EXPECT_EQ(n.object.get(), sender.get());
                                            heard.push_back("object");
                                        });
    // With neither a name nor an object given, this observer hears everything posted to the
    // center.
    auto all = center->addObserver(std::nullopt, nullptr, std::nullopt,
                                   [&](const Notification& n) { heard.push_back("all:" + n.name); });

    center->post("DisplayOptions.didChange");
    center->post("DisplayOptions.didChange", other);
    center->post("DisplayOptions.didChange", sender, ns::Value::Dictionary{{"k", ns::Value(1)}});
    center->post("Else");
    // Observers of one post run in the order they were added. The four posts reach two, two, three
    // and one of them: only the third carries the sender byObject waits for, and "Else" matches
    // just the observer without a name.
    EXPECT_EQ(heard, (std::vector<std::string>{"name:DisplayOptions.didChange", "all:DisplayOptions.didChange",
                                               "name:DisplayOptions.didChange", "all:DisplayOptions.didChange",
                                               "name:DisplayOptions.didChange", "object", "all:DisplayOptions.didChange",
                                               "all:Else"}));

    heard.clear();
    center->removeObserver(byName);
    center->removeObserver(all);
    center->post("DisplayOptions.didChange", sender);
    EXPECT_EQ(heard, std::vector<std::string>{"object"});
    EXPECT_EQ(center->observerCount(), 1u);
}

TEST(NotificationCenter, UserInformationArrivesAsPostedAndAbsentStaysAbsent)
{
    auto center = NotificationCenter::make();
    std::vector<std::optional<ns::Value::Dictionary>> seen;
    auto t = center->addObserver("n", nullptr, std::nullopt, [&](const Notification& n) { seen.push_back(n.userInfo); });
    center->post("n");
    // An empty dictionary is not the same as none: the handler must see a present but empty value
    // here, and no value for the post before.
    center->post("n", nullptr, ns::Value::Dictionary{});
    center->post("n", nullptr, ns::Value::Dictionary{{"a", ns::Value(true)}});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0]);
    EXPECT_EQ(seen[1], ns::Value::Dictionary{});
    EXPECT_EQ(seen[2]->at("a"), ns::Value(true));
}

TEST(NotificationCenter, CentresAreSeparate)
{
    auto workspace = NotificationCenter::make();
    int heard = 0;
    auto t = workspace->addObserver("x", nullptr, std::nullopt, [&](const Notification&) { ++heard; });
    NotificationCenter::defaultCenter()->post("x");
    EXPECT_EQ(heard, 0);
    workspace->post("x");
    EXPECT_EQ(heard, 1);
}

TEST(NotificationCenter, MainQueueObserversRunOnMainEvenWhenPostedFromAnotherThread)
{
    auto center = NotificationCenter::make();
    std::vector<bool> onMain;
    auto t = center->addObserver("n", nullptr, dispatch::main(),
                                 [&](const Notification&) { onMain.push_back(dispatch::isMainThread()); });
    center->post("n");  // on main: runs in place
    EXPECT_EQ(onMain.size(), 1u);
    // Joining means the post has returned before the size is read. The vector needs no lock, since
    // its handler touches it only on the main thread.
    std::thread([&] { center->post("n"); }).join();
    EXPECT_EQ(onMain.size(), 1u);  // queued for main
    // The queued delivery cannot run until this thread, the main one, works through its loop.
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return onMain.size() == 2; }, 10));
    EXPECT_EQ(onMain, (std::vector<bool>{true, true}));
}

TEST(NotificationCenter, RemovalAlsoCancelsDeliveriesAlreadyQueued)
{
    auto center = NotificationCenter::make();
    int heard = 0;
    auto t = center->addObserver("n", nullptr, dispatch::main(), [&](const Notification&) { ++heard; });
    std::thread([&] { center->post("n"); }).join();
    // The delivery is already waiting in the main queue at this point, so dropping the observer
    // from the center's list would not be enough to stop it.
    center->removeObserver(t);
    EXPECT_TRUE(t->isRemoved());
    // Gives the queued delivery its chance to run; without this the count would be zero whether or
    // not removal cancelled it.
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(heard, 0);
}

TEST(NotificationCenter, ObserversLeaveWithTheirOwner)
{
    auto center = NotificationCenter::make();
    int heard = 0;
    auto owner = std::make_shared<int>(0);
    auto t = center->addObserver("n", nullptr, std::nullopt, [&](const Notification&) { ++heard; }, owner);
    center->post("n");
    // This is the last strong reference, provided the center holds the owner only weakly. The
    // observer must then go without a call to removeObserver.
    owner.reset();
    center->post("n");
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(center->observerCount(), 0u);
    EXPECT_TRUE(t->isRemoved());
}

TEST(NotificationCenter, ObserversMayRemoveThemselvesAndPostWhileHandling)
{
    auto center = NotificationCenter::make();
    std::vector<std::string> heard;
    // Declared ahead of the call because the handler captures it by reference and reads it when
    // the first post arrives, after the token has been assigned.
    std::shared_ptr<NotificationCenter::Token> self;
    self = center->addObserver("first", nullptr, std::nullopt, [&](const Notification&) {
        heard.push_back("first");
        // Removal and a nested post both happen while the center is delivering, so it cannot hold
        // a non-recursive lock around handlers or walk a list that removal changes beneath it.
        center->removeObserver(self);
        center->post("second");
    });
    auto second = center->addObserver("second", nullptr, std::nullopt, [&](const Notification&) { heard.push_back("second"); });
    center->post("first");
    center->post("first");
    // The second post of "first" finds no observer, so nothing is added and "second" is not posted
    // again.
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
}

TEST(ProcessInfo, LowPowerModeChangesAreAnnouncedOnTheDefaultCentre)
{
    auto& info = ns::ProcessInfo::processInfo();
    std::vector<bool> states;
    // The handler asks for the mode instead of reading the notification, so the new state must be
    // in place before the announcement goes out.
    auto t = NotificationCenter::defaultCenter()->addObserver(
        ns::ProcessInfoPowerStateDidChangeNotification, nullptr, std::nullopt,
        [&](const Notification&) { states.push_back(info.isLowPowerModeEnabled()); });
    info.setLowPowerModeEnabled(true);
    info.setLowPowerModeEnabled(true);  // no change, no post
    info.setLowPowerModeEnabled(false);
    // The default center outlives this test, and the handler refers to local variables that do
    // not.
    NotificationCenter::defaultCenter()->removeObserver(t);
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

TEST(ProcessInfo, SystemVersionIsASettingWithOrderedComparison)
{
    auto& info = ns::ProcessInfo::processInfo();
    EXPECT_EQ(info.operatingSystemVersion(), (ns::OperatingSystemVersion{26, 0, 0}));
    EXPECT_TRUE(info.isOperatingSystemAtLeast({26, 0, 0}));
    EXPECT_FALSE(info.isOperatingSystemAtLeast({27, 0, 0}));
    info.setOperatingSystemVersion({27, 1, 0});
    EXPECT_TRUE(info.isOperatingSystemAtLeast({27, 0, 0}));
    // The major number decides first: 26.9.9 is below 27.1.0 although its minor number is larger.
    // Against 27.1.1 the first two are equal and the patch number decides.
    EXPECT_TRUE(info.isOperatingSystemAtLeast({26, 9, 9}));
    EXPECT_FALSE(info.isOperatingSystemAtLeast({27, 1, 1}));
    // The setting belongs to the whole process, so it goes back to the value expected at the top.
    info.setOperatingSystemVersion({26, 0, 0});
    EXPECT_FALSE(info.arguments().empty());
    EXPECT_EQ(info.processName(), "FoundationTest");
    EXPECT_GT(info.systemUptime(), 0);
    EXPECT_EQ(info.environment().count("PATH"), 1u);
}
