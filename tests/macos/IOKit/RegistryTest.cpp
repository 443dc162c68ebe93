/*
 * Fills a simulated device registry through `io::testing` and checks matching, property reads, and
 * arrival and removal notices. A matching dictionary selects entries, and the results come back
 * through an iterator that `drain` empties. For notices that same iterator is also the switch:
 * emptying it arms the next notice. Notices are sent to the main queue, so a test changes the
 * registry, runs the main loop, then looks at what was heard. Registry, ports and forced failures
 * are shared by the process, and the fixture resets them after each test.
 */
#include "IOKit/Registry.h"

#include <gtest/gtest.h>

#include "Dispatch/MainLoop.h"

namespace {

struct IOKitRegistry : ::testing::Test {
    ~IOKitRegistry() override { io::testing::reset(); }
    // Reads until `iteratorNext` gives 0, which marks the end. On a notification iterator this
    // also arms the next notice, so where a test calls it matters as much as what it returns.
    static std::vector<io::Object> drain(io::Iterator it)
    {
        std::vector<io::Object> out;
        while (io::Object o = io::iteratorNext(it))
            out.push_back(o);
        return out;
    }
};

// One dictionary inside an array, so that a read has to come back with both levels of nesting
// intact.
ns::Value::Dictionary trackpadProperties()
{
    ns::Value::Dictionary pair;
    pair["DeviceUsagePage"] = ns::Value(std::int64_t(13));
    pair["DeviceUsage"] = ns::Value(std::int64_t(5));
    ns::Value::Dictionary props;
    props["DeviceUsagePairs"] = ns::Value(ns::Value::Array{ns::Value(pair)});
    return props;
}

} // namespace

TEST_F(IOKitRegistry, MatchesByClassAndReadsProperties)
{
    const io::RegistryEntry pad = io::testing::addEntry("AppleMultitouchDevice", trackpadProperties());
    io::testing::addEntry("IOHIDDevice");
    // The last argument lists a further class this entry counts as, so a search for that class
    // finds it although its own class name differs.
    const io::RegistryEntry sub = io::testing::addEntry("AppleMultitouchTrackpadHIDEventDriver", {},
                                                        {"AppleMultitouchDevice"});

    io::Iterator it = 0;
    ASSERT_EQ(io::serviceGetMatchingServices(io::mainPortDefault, io::serviceMatching("AppleMultitouchDevice"), &it),
              io::success);
    // Entries come in the order they were added, and the unrelated class is left out.
    EXPECT_EQ(drain(it), (std::vector<io::Object>{pad, sub}));
    // Draining does not release the iterator. It is still a live object here, and releasing it
    // succeeds.
    EXPECT_EQ(io::objectRelease(it), io::success);

    const auto pairs = io::registryEntryCreateCFProperty(pad, "DeviceUsagePairs");
    ASSERT_TRUE(pairs && pairs->arrayValue());
    EXPECT_EQ((*pairs->arrayValue())[0]["DeviceUsage"].integerValue(), 5);
    // A key the entry lacks and an entry of 0 both read as no value.
    EXPECT_FALSE(io::registryEntryCreateCFProperty(pad, "Missing"));
    EXPECT_FALSE(io::registryEntryCreateCFProperty(0, "DeviceUsagePairs"));
    EXPECT_EQ(io::objectGetClass(pad), "AppleMultitouchDevice");

    io::testing::setProperty(pad, "TrackpadFourFingerGestures", ns::Value(true));
    EXPECT_EQ(io::registryEntryCreateCFProperty(pad, "TrackpadFourFingerGestures"), ns::Value(true));

    // An empty dictionary names nothing to match, which is reported as a bad argument and not as
    // an empty result.
    ns::Value::Dictionary bad;
    EXPECT_EQ(io::serviceGetMatchingServices(io::mainPortDefault, bad, &it), io::errorBadArgument);
}

// The platform's rule: a notice comes only once the iterator has been drained, and again only
// after the next drain, so a client that does not drain hears one notice for a whole burst.
TEST_F(IOKitRegistry, ArrivalNoticesComeOnlyWhileTheIteratorIsArmed)
{
    const io::RegistryEntry early = io::testing::addEntry("AppleMultitouchDevice");
    auto port = io::notificationPortCreate(io::mainPortDefault);
    ASSERT_TRUE(port);
    // Ties the port's callbacks to the main queue, so they run inside `runUntilIdle` and not
    // inside `addEntry`.
    io::notificationPortSetDispatchQueue(port, dispatch::main());

    std::vector<io::Iterator> notices;
    io::Iterator it = 0;
    ASSERT_EQ(io::serviceAddMatchingNotification(port, io::firstMatchNotification,
                                                 io::serviceMatching("AppleMultitouchDevice"),
                                                 [&](io::Iterator i) { notices.push_back(i); }, &it),
              io::success);
    // Present services are in the iterator; a new one before the first drain sends nothing.
    const io::RegistryEntry second = io::testing::addEntry("AppleMultitouchDevice");
    dispatch::mainLoop().runUntilIdle();
    EXPECT_TRUE(notices.empty());
    // The iterator holds the entry present at registration and the one added since. Emptying it
    // arms the first notice.
    EXPECT_EQ(drain(it), (std::vector<io::Object>{early, second}));

    const io::RegistryEntry a = io::testing::addEntry("AppleMultitouchDevice");
    const io::RegistryEntry b = io::testing::addEntry("AppleMultitouchDevice");
    io::testing::addEntry("IOHIDDevice");  // another class: not part of the notice
    dispatch::mainLoop().runUntilIdle();
    // One notice for two arrivals, and it carries the same iterator that registration returned, so
    // the client drains `it` again to learn what came.
    ASSERT_EQ(notices, (std::vector<io::Iterator>{it}));
    EXPECT_EQ(drain(it), (std::vector<io::Object>{a, b}));

    io::testing::addEntry("AppleMultitouchDevice");
    dispatch::mainLoop().runUntilIdle();
    // The drain above armed the iterator once more, so this arrival brings the count from one to
    // two.
    EXPECT_EQ(notices.size(), 2u);
}

TEST_F(IOKitRegistry, TerminateNoticesFollowRemovalAndEndWithThePort)
{
    // Present before registration, yet absent from the iterator below: a termination iterator
    // lists what has gone, not what exists.
    const io::RegistryEntry pad = io::testing::addEntry("AppleMultitouchDevice");
    auto port = io::notificationPortCreate(io::mainPortDefault);
    io::notificationPortSetDispatchQueue(port, dispatch::main());
    int heard = 0;
    io::Iterator gone = 0;
    ASSERT_EQ(io::serviceAddMatchingNotification(port, io::terminatedNotification,
                                                 io::serviceMatching("AppleMultitouchDevice"),
                                                 [&](io::Iterator) { ++heard; }, &gone),
              io::success);
    EXPECT_TRUE(drain(gone).empty());  // nothing has gone yet; this arms it

    EXPECT_TRUE(io::testing::removeEntry(pad));
    EXPECT_FALSE(io::registryEntryExists(pad));
    // A second removal of the same entry finds nothing and says so.
    EXPECT_FALSE(io::testing::removeEntry(pad));
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(heard, 1);
    // The handle still comes out of the iterator after the entry itself has left the registry.
    // This drain also re-arms the notice. Without it the removal further down would queue nothing,
    // and the check that destroying the port drops a queued notice would prove nothing.
    EXPECT_EQ(drain(gone), (std::vector<io::Object>{pad}));
    EXPECT_EQ(io::testing::openNotificationCount(), 1u);

    // A notice already queued when the port goes is dropped.
    io::testing::removeEntry(io::testing::addEntry("AppleMultitouchDevice"));
    io::notificationPortDestroy(port);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(heard, 1);
    // Destroying the port also ends the registration made on it, so the count falls from one to
    // zero.
    EXPECT_EQ(io::testing::openNotificationCount(), 0u);
}

TEST_F(IOKitRegistry, FailuresAreResultsNotCrashes)
{
    // The switch affects later port creations too, so it is turned off before the port that the
    // remaining checks need.
    io::testing::setPortCreationFails(true);
    EXPECT_FALSE(io::notificationPortCreate(io::mainPortDefault));
    io::testing::setPortCreationFails(false);
    auto port = io::notificationPortCreate(io::mainPortDefault);
    ASSERT_TRUE(port);

    io::Iterator it = 0;
    auto callback = [](io::Iterator) {};
    io::testing::setAddNotificationFails(true);
    EXPECT_NE(io::serviceAddMatchingNotification(port, io::firstMatchNotification,
                                                 io::serviceMatching("AppleMultitouchDevice"), callback, &it),
              io::success);
    io::testing::setAddNotificationFails(false);
    // An unknown notification name and, below, a null port are refused as bad arguments, with the
    // other arguments left valid so that each refusal has one cause.
    EXPECT_EQ(io::serviceAddMatchingNotification(port, "IOServiceSomethingElse",
                                                 io::serviceMatching("AppleMultitouchDevice"), callback, &it),
              io::errorBadArgument);
    EXPECT_EQ(io::serviceAddMatchingNotification(nullptr, io::firstMatchNotification,
                                                 io::serviceMatching("AppleMultitouchDevice"), callback, &it),
              io::errorBadArgument);
    // For an iterator that does not exist, `iteratorNext` gives 0, the same as at the end of a
    // real one. Only `objectRelease` tells the caller that the handle is wrong.
    EXPECT_EQ(io::iteratorNext(12345), 0u);
    EXPECT_EQ(io::objectRelease(12345), io::errorBadArgument);
    io::notificationPortDestroy(nullptr);
}
