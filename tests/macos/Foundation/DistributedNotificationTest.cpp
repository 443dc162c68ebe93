/*
 * Exercises distributed notifications over a live D-Bus session bus, and through a hook that needs
 * no bus. The fixture gives each test its own centre; the test adds observers, posts from a child
 * process, another thread, a second centre or the centre itself, then runs the main loop until the
 * observers have recorded what they heard. Observers run only while that loop is served, so
 * expectations come after a wait. Observers must be added before the post they are meant to hear.
 */
#include "Foundation/DistributedNotificationCenter.h"
#include "Foundation/Log.h"

#include "Dispatch/Dispatch.h"

#include "NotificationPayload.h"
#include "PosterProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using ns::DistributedNotification;
using ns::DistributedNotificationCenter;

namespace {

// Runs the poster as a process of its own and waits for it to exit; its exit status.
int postFromAnotherProcess(const std::string& name, const std::string& object, const std::string& userInfo)
{
    return corvane::test::runPoster({name, object, userInfo});
}

class DistributedNotifications : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running, so the bodies can post without checking
        // the connection themselves.
        if (!center->isConnected())
            GTEST_SKIP() << "no D-Bus session bus (run under dbus-run-session)";
    }
    // A centre per test: its observers, which refer to the test's locals, go with the test and
    // never hear a later test's (or a repeated run's) posts.
    const std::shared_ptr<DistributedNotificationCenter> center = DistributedNotificationCenter::make();
};

// Serves the main loop while it waits, which is what lets observers run. The limit turns a lost
// notification into a failed assertion instead of a hang.
bool waitFor(const std::function<bool()>& pred) { return dispatch::mainLoop().runUntil(pred, 20); }

} // namespace

TEST_F(DistributedNotifications, APostFromAnotherProcessArrivesWithItsObjectAndUserInformation)
{
    std::vector<DistributedNotification> heard;
    std::vector<bool> onMain;
    auto t = center->addObserver("gg.velk.corvane.test.settings.values", std::nullopt, std::nullopt,
                                 [&](const DistributedNotification& n) {
                                     // Stores a copy, since the notification is examined only
                                     // after the observer has returned.
                                     heard.push_back(n);
                                     onMain.push_back(dispatch::isMainThread());
                                 });
    ASSERT_EQ(postFromAnotherProcess("gg.velk.corvane.test.settings.values", "Dock", "--user-info"), 0);
    ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
    EXPECT_EQ(heard[0].name, "gg.velk.corvane.test.settings.values");
    EXPECT_EQ(heard[0].object, "Dock");
    // Stops the test here if the dictionary is missing, because the lines below dereference it.
    ASSERT_TRUE(heard[0].userInfo);
    EXPECT_EQ(*heard[0].userInfo, corvane::test::notificationPayload());
    // Equality of the whole payload is followed by checks of kind: a boolean must not come back as
    // a number, nor an integer as a real.
    EXPECT_TRUE((*heard[0].userInfo)["flag"].isBool());
    EXPECT_TRUE((*heard[0].userInfo)["keyCode"].isInteger());
    EXPECT_TRUE((*heard[0].userInfo)["closesAfter"].isReal());
    // Comparing the whole vector checks two things: the observer ran on the main thread, and it
    // ran exactly once.
    EXPECT_EQ(onMain, std::vector<bool>{true});
}

TEST_F(DistributedNotifications, AbsentUserInformationAndObjectStayApartFromEmptyOnes)
{
    std::vector<DistributedNotification> heard;
    auto t = center->addObserver("gg.velk.corvane.test.absent", std::nullopt, std::nullopt,
                                 [&](const DistributedNotification& n) { heard.push_back(n); });
    ASSERT_EQ(postFromAnotherProcess("gg.velk.corvane.test.absent", "--no-object", "--no-user-info"), 0);
    // Waiting for the first post before making the second fixes which entry is heard[0] and which
    // is heard[1].
    ASSERT_TRUE(waitFor([&] { return heard.size() == 1; }));
    ASSERT_EQ(postFromAnotherProcess("gg.velk.corvane.test.absent", "", "--empty-user-info"), 0);
    ASSERT_TRUE(waitFor([&] { return heard.size() == 2; }));
    EXPECT_FALSE(heard[0].object);
    EXPECT_FALSE(heard[0].userInfo);
    // An absent optional compares unequal to an empty string or dictionary, so these two lines
    // fail if empty values arrive as absent.
    EXPECT_EQ(heard[1].object, "");
    EXPECT_EQ(heard[1].userInfo, ns::Value::Dictionary{});
}

TEST_F(DistributedNotifications, RemovingTheObserverStopsDelivery)
{
    int removedHeard = 0, sentinelHeard = 0;
    auto removed = center->addObserver("gg.velk.corvane.test.remove", std::nullopt, std::nullopt,
                                       [&](const DistributedNotification&) { ++removedHeard; });
    // Shows when a post has arrived. It is registered after the observer under test, so by the
    // time it has counted a post, the earlier observer would have counted it too.
    auto sentinel = center->addObserver("gg.velk.corvane.test.remove", std::nullopt, std::nullopt,
                                        [&](const DistributedNotification&) { ++sentinelHeard; });
    ASSERT_EQ(postFromAnotherProcess("gg.velk.corvane.test.remove", "--no-object", "--no-user-info"), 0);
    ASSERT_TRUE(waitFor([&] { return sentinelHeard == 1; }));
    EXPECT_EQ(removedHeard, 1);
    center->removeObserver(removed);
    ASSERT_EQ(postFromAnotherProcess("gg.velk.corvane.test.remove", "--no-object", "--no-user-info"), 0);
    ASSERT_TRUE(waitFor([&] { return sentinelHeard == 2; }));
    EXPECT_EQ(removedHeard, 1);
}

TEST_F(DistributedNotifications, ObserversFilterByObjectAndThePosterHearsItsOwnPosts)
{
    std::vector<std::string> heard;
    // Dereferencing the object needs no check, because the filter admits only posts whose object
    // is "General".
    auto pane = center->addObserver("gg.velk.corvane.test.show", std::string("General"), std::nullopt,
                                    [&](const DistributedNotification& n) { heard.push_back("pane:" + *n.object); });
    auto any = center->addObserver("gg.velk.corvane.test.show", std::nullopt, std::nullopt,
                                   [&](const DistributedNotification& n) { heard.push_back("any:" + n.object.value_or("-")); });
    center->post("gg.velk.corvane.test.show", std::string("Dock"));
    center->post("gg.velk.corvane.test.show", std::string("General"), ns::Value::Dictionary{{"x", ns::Value(1)}});
    center->post("gg.velk.corvane.test.other");
    ASSERT_TRUE(waitFor([&] { return heard.size() == 3; }));
    // "Dock" fails the first observer's filter and gives one entry; "General" passes both and
    // gives two, in the order the observers were added. The post under the other name adds none,
    // which makes three.
    EXPECT_EQ(heard, (std::vector<std::string>{"any:Dock", "pane:General", "any:General"}));
}

TEST_F(DistributedNotifications, TwoCentresInOneProcessHearEachOther)
{
    auto other = DistributedNotificationCenter::make();
    ASSERT_TRUE(other->isConnected());
    std::optional<DistributedNotification> heard;
    auto t = center->addObserver("gg.velk.corvane.test.peer", std::nullopt, std::nullopt,
                                 [&](const DistributedNotification& n) { heard = n; });
    // Posts off the main thread; the join means the post call has returned before the main loop is
    // served for the delivery.
    std::thread([&] { other->post("gg.velk.corvane.test.peer", std::nullopt, ns::Value::Dictionary{{"v", ns::Value(2.5)}}); }).join();
    ASSERT_TRUE(waitFor([&] { return heard.has_value(); }));
    EXPECT_EQ(heard->userInfo->at("v"), ns::Value(2.5));
}

TEST(DistributedNotificationHook, DeliversAsFromAnotherProcessWithoutABus)
{
    // Put back the bus settings afterwards, so later tests in the same process still find the bus.
    struct SavedVariable {
        // The members are initialised in the order they are declared, so had must stay ahead of
        // value, which reads it. The text is copied because a later setenv may invalidate the
        // pointer getenv returned.
        explicit SavedVariable(const char* n) : name(n), had(std::getenv(n) != nullptr), value(had ? std::getenv(n) : "") {}
        // A variable that was not set is removed again rather than left as an empty string.
        ~SavedVariable() { had ? ::setenv(name, value.c_str(), 1) : ::unsetenv(name); }
        const char* name;
        bool had;
        std::string value;
    };
    // Both are saved before the changes below, and their destructors restore them even when a
    // failed ASSERT returns early.
    const SavedVariable address("DBUS_SESSION_BUS_ADDRESS"), runtime("XDG_RUNTIME_DIR");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvane-bus", 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    // The sink has to exist before the centre is made, since making it logs the missing bus.
    ns::LogSink sink;
    sink.setEchoesToStandardError(false);
    auto center = DistributedNotificationCenter::make();
    EXPECT_FALSE(center->isConnected());
    EXPECT_EQ(sink.count("distributed notifications: no session bus"), 1u);

    std::vector<DistributedNotification> heard;
    auto t = center->addObserver("n", std::nullopt, std::nullopt, [&](const DistributedNotification& n) { heard.push_back(n); });
    center->post("n");  // nothing happens
    dispatch::mainLoop().runUntilIdle();
    EXPECT_TRUE(heard.empty());

    // The hook is called from another thread, yet the observer still hears it through the main
    // loop, with no bus connected.
    std::thread([&] {
        center->deliverAsFromAnotherProcess({"n", "obj", ns::Value::Dictionary{{"flag", ns::Value(false)}}});
    }).join();
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return heard.size() == 1; }, 10));
    EXPECT_EQ(heard[0].object, "obj");
    EXPECT_TRUE(heard[0].userInfo->at("flag").isBool());
    // Still one: neither the post nor the hook reported the missing bus again.
    EXPECT_EQ(sink.count("no session bus"), 1u);
}

TEST_F(DistributedNotifications, DeliveryWorksUnderTheTestClock)
{
    // The test never advances this clock itself, so delivery must not depend on that.
    dispatch::TestClock clock;
    int heard = 0;
    auto t = center->addObserver("gg.velk.corvane.test.clock", std::nullopt, std::nullopt,
                                 [&](const DistributedNotification&) { ++heard; });
    center->post("gg.velk.corvane.test.clock");
    ASSERT_TRUE(waitFor([&] { return heard == 1; }));
    // The observer refers to the local counter, while the centre belongs to the fixture and
    // outlives this body.
    center->removeObserver(t);
}
