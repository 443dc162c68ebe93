#include "WayIn/TrackpadPinch.h"

#include <gtest/gtest.h>

#include "AppKit/Application.h"
#include "AppKit/Workspace.h"
#include "CoreGraphics/WindowServer.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/TestClock.h"
#include "Foundation/DistributedNotificationCenter.h"
#include "IOKit/Registry.h"
#include "Private/MultitouchSupport/MultitouchSupport.h"
#include "TouchFrames.h"
#include "support/TempHome.h"

using namespace corvane;

namespace {

// The properties of a registry entry with a single usage pair, nested as the classification reads
// them: an array of dictionaries under one key.
ns::Value::Dictionary usage(std::int64_t page, std::int64_t use)
{
    ns::Value::Dictionary pair;
    pair["DeviceUsagePage"] = ns::Value(page);
    pair["DeviceUsage"] = ns::Value(use);
    ns::Value::Dictionary props;
    props["DeviceUsagePairs"] = ns::Value(ns::Value::Array{ns::Value(pair)});
    return props;
}

// A trigger over the multitouch and IOKit stand-ins, on the test clock.
struct TrackpadTrigger : ::testing::Test {
    test::TempHome home;
    dispatch::TestClock clock;
    std::shared_ptr<TrackpadPinch> pinch;
    std::vector<PinchKind> triggered;
    std::vector<FingerFrame> frames;

    TrackpadTrigger()
    {
        MTTestReset();
        io::testing::reset();
        cg::windowserver::reset();
        TrackpadPinch::setPassesOtherDevices(false);
        pinch = TrackpadPinch::make();
        pinch->onTrigger = [this](PinchKind kind) { triggered.push_back(kind); };
        pinch->onFrame = [this](const FingerFrame& frame) { frames.push_back(frame); };
    }
    ~TrackpadTrigger() override
    {
        // The two vectors are declared after the trigger and so are destroyed before it. Its
        // callbacks write to them, so it has to be stopped first.
        pinch->setIsOn(false);
        pinch->setIsReading(false);
        MTTestReset();
        io::testing::reset();
        cg::windowserver::reset();
        TrackpadPinch::setPassesOtherDevices(false);
    }

    // A touch device with its registry entry; a trackpad by its HID usage, else a mouse's.
    MTDeviceRef addDevice(bool trackpad, std::int32_t width = 12800, std::int32_t height = 12800)
    {
        // Sizes are in hundredths of a millimetre: 12800 is the 128 mm side on which the hand
        // positions are worked out.
        MTDeviceRef device = MTTestAddDevice(width, height, trackpad);
        const io::RegistryEntry entry =
            io::testing::addEntry("AppleMultitouchDevice", trackpad ? usage(13, 5) : usage(1, 2));
        // Ties the device to its registry entry, which is where its usage is found.
        MTTestSetDeviceService(device, entry);
        return device;
    }
    void settle()
    {
        // The touch side is flushed before the main loop is drained, so that whatever it hands
        // over is run too.
        MTTestFlush();
        dispatch::mainLoop().runUntilIdle();
    }
    void frame(MTDeviceRef device, const std::vector<test::Touch>& touches, double stamp)
    {
        const auto bytes = test::records(touches);
        // A frame without touches is passed as a null pointer and a count of 0, which is how
        // lifting all fingers is shown.
        MTTestInjectFrame(device, touches.empty() ? nullptr : bytes.data(), std::int32_t(touches.size()), stamp);
    }
    // Four fingers closing from 20 to 12 mm around the middle of a 128 mm pad, then lifting.
    void pinchOn(MTDeviceRef device)
    {
        // Nine frames, 10 ms apart, take the radius from 20 to 12, and the lift at 0.09 s makes
        // ten, the count other tests rely on. Only the stamps move on; the clock stays put, so the
        // gap between two pinches is what the test itself advances.
        double t = clock.now();
        for (int i = 0; i <= 8; ++i, t += 0.01) {
            const float r = 20 - float(i);
            frame(device, test::hand(64, 64, {r, r, r, r}), t);
        }
        frame(device, {}, t);
        settle();
    }
    MTDeviceRef listeningWithOneTrackpad()
    {
        MTDeviceRef pad = addDevice(true);
        pinch->setIsOn(true);
        // A non-fatal check, since the fatal kind can only be used in functions that return void.
        EXPECT_TRUE(pinch->isListening());
        return pad;
    }
};

} // namespace

// The refractory time ends somewhere after 0.2 s and no later than 0.3 s: at 0.2 s the second
// pinch is counted as held, and at 0.3 s it fires.
TEST_F(TrackpadTrigger, ASecondPinchWithinTheRefractoryTimeIsHeld)
{
    struct Row {
        double apart;
        long fires;
        long held;
    };
    for (const Row row : {Row{0.2, 1, 1}, Row{0.3, 2, 0}}) {
        SCOPED_TRACE(row.apart);
        MTDeviceRef pad = listeningWithOneTrackpad();
        pinchOn(pad);
        clock.advance(row.apart);
        pinchOn(pad);
        EXPECT_EQ(pinch->fires().at("pinch"), row.fires);
        EXPECT_EQ(pinch->held(), row.held);
        EXPECT_EQ(pinch->lastHeld(), row.held ? std::optional<std::string>("refractory") : std::nullopt);
        EXPECT_EQ(triggered, std::vector<PinchKind>(std::size_t(row.fires), PinchKind::pinch));
        // Afresh for the next row.
        pinch = TrackpadPinch::make();
        // A new trigger starts with no callbacks, so this one has to be set again or the next row
        // would record nothing.
        pinch->onTrigger = [this](PinchKind kind) { triggered.push_back(kind); };
        triggered.clear();
        // Removes this row's device, so that the next row again runs with exactly one.
        MTTestReset();
        clock.advance(1);
    }
}

TEST_F(TrackpadTrigger, ReadingAloneRunsTheDevicesButDropsPinchesUncounted)
{
    MTDeviceRef pad = addDevice(true);
    pinch->setIsReading(true);
    ASSERT_TRUE(pinch->isListening());
    EXPECT_EQ(pinch->runningDevices(), 1);
    const long measuredBefore = pinch->counts().measured;
    pinchOn(pad);
    // The nine closing frames and the lift.
    EXPECT_EQ(frames.size(), 10u);
    EXPECT_GT(pinch->counts().measured, measuredBefore);  // the recognizer saw it
    EXPECT_TRUE(triggered.empty());
    EXPECT_TRUE(pinch->fires().empty());
    EXPECT_EQ(pinch->held(), 0);
    // Reading reports a count of 0 after the lift, with the time of that last frame, rather than
    // no answer.
    EXPECT_EQ(pinch->fingersDown(), (FingersDown{0, frames.back().uptime}));
}

TEST_F(TrackpadTrigger, ALockedSessionHoldsAPinchWithoutAnyNotice)
{
    MTDeviceRef pad = listeningWithOneTrackpad();
    ns::Value::Dictionary session;
    session["CGSSessionScreenIsLocked"] = ns::Value(true);
    // Set after listening began and with no notice posted, so the pinch is held only if the
    // session is looked at again when it arrives.
    cg::windowserver::setSessionDictionary(ns::Value(session));
    pinchOn(pad);
    EXPECT_TRUE(triggered.empty());
    EXPECT_EQ(pinch->held(), 1);
    EXPECT_EQ(pinch->lastHeld(), "locked");
}

// The lock flag counts only as a true boolean, so the integer 1 does not lock. A session off the
// console counts as locked whatever the flag says, and a missing dictionary or key means unlocked.
TEST(TrackpadPinchSession, ScreenLockReadsTheSessionDictionary)
{
    struct Row {
        const char* name;
        std::optional<ns::Value> session;
        bool locked;
    };
    auto dict = [](std::vector<std::pair<const char*, ns::Value>> entries) {
        ns::Value::Dictionary d;
        for (auto& [k, v] : entries)
            d[k] = v;
        return std::optional<ns::Value>(ns::Value(d));
    };
    const std::vector<Row> rows = {
        {"noDictionary", std::nullopt, false},
        {"empty", dict({}), false},
        {"locked", dict({{"CGSSessionScreenIsLocked", ns::Value(true)}}), true},
        {"lockedAsInteger", dict({{"CGSSessionScreenIsLocked", ns::Value(std::int64_t(1))}}), false},
        {"offConsole", dict({{"kCGSSessionOnConsoleKey", ns::Value(false)}}), true},
        {"onConsole", dict({{"kCGSSessionOnConsoleKey", ns::Value(true)}}), false},
        {"unlockedButOffConsole",
         dict({{"CGSSessionScreenIsLocked", ns::Value(false)}, {"kCGSSessionOnConsoleKey", ns::Value(false)}}), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cg::windowserver::setSessionDictionary(row.session);
        EXPECT_EQ(isScreenLocked(), row.locked);
    }
    // There is no fixture here to put the session back.
    cg::windowserver::reset();
}

TEST_F(TrackpadTrigger, SleepStopsTheDevicesAndWakeRebuildsThemLater)
{
    MTDeviceRef pad = listeningWithOneTrackpad();
    EXPECT_EQ(TrackpadPinch::current(), pinch);
    EXPECT_EQ(pinch->opens(), 1);
    const auto& center = ns::Workspace::shared()->notificationCenter();

    center->post(ns::workspacenotification::willSleep);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_FALSE(pinch->isListening());
    EXPECT_EQ(pinch->holdReasons(), std::vector<std::string>{"asleep"});
    // The current trigger is the one that is listening, so during sleep there is none.
    EXPECT_EQ(TrackpadPinch::current(), nullptr);
    EXPECT_FALSE(MTDeviceIsRunning(pad));
    EXPECT_EQ(pinch->devices(), 0);

    center->post(ns::workspacenotification::didWake);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_TRUE(pinch->isListening());
    EXPECT_TRUE(MTDeviceIsRunning(pad));
    EXPECT_EQ(pinch->opens(), 2);
    // Waking opens the devices at once, and then once more 1.5 s later: 1.4 s is still too early,
    // and the last 0.1 s brings the third open.
    clock.advance(1.4);
    EXPECT_EQ(pinch->opens(), 2);
    clock.advance(0.1);
    EXPECT_EQ(pinch->opens(), 3);
    EXPECT_EQ(pinch->runningDevices(), 1);
}

TEST_F(TrackpadTrigger, SessionAndLockNoticesHoldAndReleaseTheTrigger)
{
    listeningWithOneTrackpad();
    const auto& center = ns::Workspace::shared()->notificationCenter();
    center->post(ns::workspacenotification::sessionDidResignActive);
    ns::DistributedNotificationCenter::defaultCenter()->deliverAsFromAnotherProcess({"com.apple.screenIsLocked", {}, {}});
    clock.advance(0);
    dispatch::mainLoop().runUntil([&] { return pinch->holdReasons().size() == 2; }, 5);
    // The reasons come in alphabetical order, not in order of arrival: the session notice was
    // posted first.
    EXPECT_EQ(pinch->holdReasons(), (std::vector<std::string>{"locked", "session"}));
    EXPECT_FALSE(pinch->isListening());

    center->post(ns::workspacenotification::sessionDidBecomeActive);
    // One of two reasons has gone, and the trigger stays stopped until the lock is lifted as well.
    EXPECT_FALSE(pinch->isListening());
    ns::DistributedNotificationCenter::defaultCenter()->deliverAsFromAnotherProcess({"com.apple.screenIsUnlocked", {}, {}});
    dispatch::mainLoop().runUntil([&] { return pinch->isListening(); }, 5);
    EXPECT_TRUE(pinch->holdReasons().empty());
    EXPECT_TRUE(pinch->isListening());

    // Turned off: the gates go and their words are cleared.
    center->post(ns::workspacenotification::willSleep);
    // Turning off clears the reason just added, and the sleep notice posted afterwards must not
    // add one, since the trigger no longer follows such notices.
    pinch->setIsOn(false);
    EXPECT_TRUE(pinch->holdReasons().empty());
    center->post(ns::workspacenotification::willSleep);
    EXPECT_TRUE(pinch->holdReasons().empty());
}

// The screen locks while another application is in front: the launcher's distributed centre is
// suspended, and the lock notices still hold and release the trigger at once.
TEST_F(TrackpadTrigger, LockNoticesReachAnInactiveApplicationAtOnce)
{
    listeningWithOneTrackpad();
    auto app = ns::Application::shared();
    app->activate(true);
    app->deactivate();
    const auto& distributed = ns::DistributedNotificationCenter::defaultCenter();
    // Without a suspended centre the rest would pass without showing anything about an inactive
    // application.
    ASSERT_TRUE(distributed->suspended());
    distributed->deliverAsFromAnotherProcess({"com.apple.screenIsLocked", {}, {}});
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return !pinch->isListening(); }, 5));
    EXPECT_EQ(pinch->holdReasons(), std::vector<std::string>{"locked"});
    distributed->deliverAsFromAnotherProcess({"com.apple.screenIsUnlocked", {}, {}});
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return pinch->isListening(); }, 5));
    EXPECT_TRUE(pinch->holdReasons().empty());
    // The application object is shared, so its inactive state would carry over into later tests.
    app->resetForTesting();
}

// Every arrival restarts a wait of 0.3 s. The last comes at 0.2 s, so the rebuild is due at 0.5 s:
// at 0.49 s there is still one open, although a wait counted from the first arrival would have
// ended at 0.3 s.
TEST_F(TrackpadTrigger, ABurstOfArrivalsGivesOneRebuild)
{
    listeningWithOneTrackpad();
    addDevice(true);
    clock.advance(0.1);
    addDevice(false);
    clock.advance(0.1);
    addDevice(true);
    clock.advance(0.29);
    EXPECT_EQ(pinch->opens(), 1);
    clock.advance(0.01);
    EXPECT_EQ(pinch->opens(), 2);
    // The first trackpad and the three arrivals, of which one is a mouse.
    EXPECT_EQ(pinch->devices(), 4);
    EXPECT_EQ(pinch->trackpads(), 3);
    EXPECT_EQ(pinch->runningDevices(), 3);  // the mouse only while reading
    clock.advance(2);
    EXPECT_EQ(pinch->opens(), 2);

    // A removal is a change too.
    io::Iterator it = 0;
    io::serviceGetMatchingServices(io::mainPortDefault, io::serviceMatching("AppleMultitouchDevice"), &it);
    io::testing::removeEntry(io::iteratorNext(it));
    io::objectRelease(it);
    // Longer than the 0.3 s wait, so the rebuild for the removal has happened by now.
    clock.advance(0.5);
    EXPECT_EQ(pinch->opens(), 3);
}

TEST_F(TrackpadTrigger, ASensorWithoutAUsableSizeCountsAs120By75Millimetres)
{
    // A failed query, and a query that succeeds with a side below one hundredth of a millimetre,
    // both take the fallback; a real size is used as reported.
    struct Row {
        const char* name;
        std::int32_t width, height;
        bool queryFails;
        float padWidth, padHeight;
    };
    const std::vector<Row> rows = {
        {"the query fails", 12800, 12800, true, 120, 75},
        {"0 x 0 reported", 0, 0, false, 120, 75},
        {"no width", 0, 7500, false, 120, 75},
        {"no height", 12000, 0, false, 120, 75},
        {"a real size", 16000, 10000, false, 160, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MTTestReset();
        frames.clear();
        pinch = TrackpadPinch::make();
        pinch->onFrame = [this](const FingerFrame& frame) { frames.push_back(frame); };
        MTDeviceRef pad = addDevice(true, row.width, row.height);
        // Has to be set before reading starts, because that is what opens the device.
        MTTestSetDeviceDimensionsFail(pad, row.queryFails);
        pinch->setIsReading(true);
        // Positions are fractions of the sides, so the first finger gives half the size and the
        // second the full size: on the 160 by 100 pad, (80, 50) and (160, 100).
        frame(pad, {{1, 4, 0.5f, 0.5f}, {2, 4, 1.0f, 1.0f}}, 5);
        settle();
        ASSERT_EQ(frames.size(), 1u);
        ASSERT_EQ(frames[0].contacts.size(), 2u);
        EXPECT_FLOAT_EQ(frames[0].contacts[0].x, row.padWidth / 2);
        EXPECT_FLOAT_EQ(frames[0].contacts[0].y, row.padHeight / 2);
        EXPECT_FLOAT_EQ(frames[0].contacts[1].x, row.padWidth);
        EXPECT_FLOAT_EQ(frames[0].contacts[1].y, row.padHeight);
        pinch->setIsReading(false);
    }
}

TEST_F(TrackpadTrigger, OtherTouchDevicesOpenOnlyWhileReadingAndNeverFeedTheRecognizer)
{
    MTDeviceRef pad = addDevice(true);
    MTDeviceRef mouse = addDevice(false);
    pinch->setIsOn(true);
    EXPECT_EQ(pinch->devices(), 2);
    EXPECT_EQ(pinch->trackpads(), 1);
    EXPECT_EQ(pinch->runningDevices(), 1);
    EXPECT_FALSE(MTDeviceIsRunning(mouse));
    EXPECT_EQ(pinch->fingersDown(), std::nullopt);  // not reading

    pinch->setIsReading(true);  // rebuilt at once
    EXPECT_EQ(pinch->opens(), 2);
    EXPECT_EQ(pinch->runningDevices(), 2);
    pinch->setIsReading(true);
    // Setting the same value again is no change and must not reopen the devices.
    EXPECT_EQ(pinch->opens(), 2);

    const long framesBefore = pinch->counts().frames;
    pinchOn(mouse);
    // The mouse is running, but its frames are dropped until the switch for other devices is on.
    EXPECT_TRUE(frames.empty());
    TrackpadPinch::setPassesOtherDevices(true);
    pinchOn(mouse);
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_FALSE(frames[0].trackpad);
    // The mouse was added second, and device positions count from 0.
    EXPECT_EQ(frames[0].device, 1);
    EXPECT_EQ(pinch->counts().frames, framesBefore);
    EXPECT_TRUE(triggered.empty());

    pinchOn(pad);
    // The clock has not moved since the mouse's pinches, so this one would be held as a repeat if
    // they had reached the recognizer.
    EXPECT_EQ(triggered, std::vector{PinchKind::pinch});

    pinch->setIsReading(false);
    EXPECT_EQ(pinch->runningDevices(), 1);
    EXPECT_FALSE(MTDeviceIsRunning(mouse));
}

TEST_F(TrackpadTrigger, FailuresAreWordsAndTheRestCarriesOn)
{
    // With no functions at all the trigger cannot listen. Without just the device list, as in the
    // next case, it still listens but opens nothing.
    auto bare = TrackpadPinch::make(MultitouchSymbols{});
    bare->setIsOn(true);
    EXPECT_FALSE(bare->isListening());
    EXPECT_EQ(bare->failures(), std::set<std::string>{"unavailable"});
    bare->setIsOn(false);

    MultitouchSymbols noList = MultitouchSymbols::loaded();
    // The cast gives the lambda a pointer return type; a plain nullptr would be deduced as its own
    // type.
    noList.createList = [] { return static_cast<void*>(nullptr); };
    auto listless = TrackpadPinch::make(noList);
    listless->setIsOn(true);
    EXPECT_TRUE(listless->isListening());
    EXPECT_EQ(listless->failures(), std::set<std::string>{"no_device_list"});
    EXPECT_EQ(listless->opens(), 0);
    listless->setIsOn(false);

    // This device refuses to start and the registry watch fails as well. Both are reported, and
    // the second trackpad still runs and triggers.
    MTDeviceRef stubborn = addDevice(true);
    MTTestSetDeviceStartFails(stubborn, true);
    MTDeviceRef pad = addDevice(true);
    io::testing::setAddNotificationFails(true);
    pinch->setIsOn(true);
    EXPECT_EQ(pinch->failures(), (std::set<std::string>{"device_start_failed", "registry_watch_failed"}));
    EXPECT_EQ(pinch->runningDevices(), 1);
    pinchOn(pad);
    EXPECT_EQ(triggered, std::vector{PinchKind::pinch});
}

// Readable usage pairs settle the matter, even against a gesture flag that is true. The flag is
// used only when there are no such pairs, and it must be a boolean: the integer 1 is not enough.
TEST(TrackpadPinchDevices, TrackpadsAreKnownByUsageElseByTheirGestureFlag)
{
    io::testing::reset();
    auto with = [](ns::Value::Dictionary props, std::optional<ns::Value> fourFinger) {
        if (fourFinger)
            props["TrackpadFourFingerGestures"] = *fourFinger;
        return io::testing::addEntry("AppleMultitouchDevice", props);
    };
    ns::Value::Dictionary oddPairs;
    // An array holding a string instead of a dictionary, so there is no pair to read in it.
    oddPairs["DeviceUsagePairs"] = ns::Value(ns::Value::Array{ns::Value("13/5")});
    EXPECT_TRUE(isTrackpadDevice(with(usage(13, 5), std::nullopt)));
    EXPECT_FALSE(isTrackpadDevice(with(usage(13, 4), ns::Value(true))));  // the pairs decide
    EXPECT_TRUE(isTrackpadDevice(with({}, ns::Value(true))));
    EXPECT_FALSE(isTrackpadDevice(with({}, std::nullopt)));
    EXPECT_FALSE(isTrackpadDevice(with({}, ns::Value(std::int64_t(1)))));
    EXPECT_TRUE(isTrackpadDevice(with(oddPairs, ns::Value(true))));  // not pairs: the flag decides
    EXPECT_FALSE(isTrackpadDevice(0));
    io::testing::reset();
}
