// Badge polling: the badge-number and folder-sum rules, and timed polls over the workspace's
// table with badges set through the LaunchServices stand-in, on the test clock.

#include "Badges/AppBadges.h"

#include "AppKit/Workspace.h"
#include "Foundation/UserDefaults.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/TestClock.h"
#include "Platform/Tuning.h"
#include "Private/CoreServices/CoreServicesModel.h"
#include "Private/Resolver/Resolver.h"
#include "support/TempDir.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace corvane {
namespace {

using Labels = AppBadges::Labels;

// Both functions run over the same texts, so the parsed number and the yes-or-no answer cannot
// drift apart.
TEST(AppBadges, BadgeNumbersAreTheLeadingDigitsAfterBlanks)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> count;
    };
    // At most nine digits are read, which keeps the value far from overflow: "1234567890" loses
    // its last digit and gives 123456789, and a long run of nines stops at 999999999. A sign or a
    // bullet before the digits means no number.
    const std::vector<Case> cases{
        {"12", 12},
        {"  7 new", 7},
        {"\t3\t", 3},
        {"99+", 99},
        {"3 messages", 3},
        {"+1", std::nullopt},
        {"\xE2\x80\xA2", std::nullopt},  // a bullet
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\n4", std::nullopt},  // line breaks are not trimmed
        {"new", std::nullopt},
        {"0", 0},
        {"007", 7},
        {"1234567890", 123456789},
        {"99999999999999999999999", 999999999},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppBadges::badgeCount(c.text), c.count) << '"' << c.text << '"';
        // No number and a zero both fail to count. "0" parses to 0 yet hasBadgeCount is false,
        // while "007" parses to 7 and counts.
        EXPECT_EQ(AppBadges::hasBadgeCount(c.text), c.count.value_or(0) > 0) << '"' << c.text << '"';
    }
}

// Texts are parsed by the same nine-digit rule before they are added: "1234567890" and "1" give
// 123456789 + 1 = 123456790. The sum is held at 999999999, so 999999999 + 5 does not grow a tenth
// digit.
TEST(AppBadges, FolderBadgesSumTheCountingBadgesAndSaturate)
{
    struct Case {
        std::vector<std::string> texts;
        // Without a counting badge the folder has no text, rather than "0". Texts that do not
        // count are skipped: "4 new", "", "+2" and "1" add up to 4 + 1 = 5.
        std::optional<std::string> sum;
    };
    const std::vector<Case> cases{
        {{"2", "3"}, "5"},
        {{"999999999", "5"}, "999999999"},
        {{"999999999", "999999999", "999999999"}, "999999999"},
        {{"1234567890", "1"}, "123456790"},
        {{"0", "a"}, std::nullopt},
        {{}, std::nullopt},
        {{"4 new", "", "+2", "1"}, "5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppBadges::folderBadgeText(c.texts), c.sum) << testing::PrintToString(c.texts);
}

class BadgePolling : public ::testing::Test {
protected:
    void SetUp() override
    {
        ws->resetForTesting();
        // With scanning off the table holds what the test adds and this process, which is what
        // makes the exact running counts below possible.
        ws->setScansProcesses(false);
        coreservices::reset();
        AppBadges::forgetForTesting();
        // An interval kept from an earlier test would shift the tick times that the clock steps
        // rely on.
        Tuning::forgetKeptForTesting();
    }
    void TearDown() override
    {
        // The fixture's reference goes first and the queue is drained next, so pending work
        // finishes before the tables under it are reset.
        badges.reset();
        dispatch::mainLoop().runUntilDrained(AppBadges::queue(), 20);
        ws->resetForTesting();
        coreservices::reset();
        // Repeated here so that hidden symbols come back even when a test ends before its own
        // call.
        priv::unhideAll();
        AppBadges::forgetForTesting();
    }

    // Lists a process in the shared workspace and sets its label under the same pid. Without a
    // badge no label is set, and without a bundle path the URL stays unset.
    std::shared_ptr<ns::RunningApplication> add(pid_t pid, std::optional<std::string> id, std::optional<std::string> badge,
                                                ns::ActivationPolicy policy = ns::ActivationPolicy::regular,
                                                std::optional<std::string> bundlePath = std::nullopt)
    {
        ns::RunningApplication::Info info;
        info.pid = pid;
        info.bundleIdentifier = std::move(id);
        info.activationPolicy = policy;
        if (bundlePath)
            info.bundleURL = ns::URL::fileURL(*bundlePath, true);
        auto app = ws->addRunningApplication(info);
        if (badge)
            coreservices::setStatusLabel(pid, ns::Value(*badge));
        return app;
    }

    // Until the reader has polled `reads` times and what it handed on has landed.
    void settle(int reads)
    {
        // Waiting for at least this many reads lets the loop end even if too many happen. The
        // equality check at the end then reports the surplus poll.
        ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return badges->stats().reads >= reads; }, 20));
        // A read is counted before its result has reached the main loop, so labels and change
        // counts may be looked at only after this second wait.
        ASSERT_TRUE(dispatch::mainLoop().runUntilDrained(AppBadges::queue(), 20));
        EXPECT_EQ(badges->stats().reads, reads);
    }

    // Declared before the badges so that it is constructed first and destroyed last, and their
    // timers have the test clock for their whole life.
    dispatch::TestClock clock;
    std::shared_ptr<ns::Workspace> ws = ns::Workspace::shared();
    std::shared_ptr<AppBadges> badges = AppBadges::make();
    // Stays 0 unless the test installs an onChange that raises it.
    int changes = 0;
};

TEST_F(BadgePolling, PollingMakesOneTimerWhoseFirstTickDeliversAtOnce)
{
    ASSERT_TRUE(AppBadges::isAvailable());
    badges->setLibrary({{"/Applications/Mail.app", "com.apple.mail"}});
    add(42, "com.apple.mail", "3");
    badges->onChange = [&] { ++changes; };
    // Atomic so that the count holds if onPoll is called away from the main thread.
    std::atomic<int> polls{0};
    badges->onPoll = [&] { ++polls; };

    badges->setBadgePolling(true);
    // The repeated call must not add a second timer. Two timers would double the reads counted
    // below.
    badges->setBadgePolling(true);
    EXPECT_TRUE(badges->stats().isPolling);
    // The first tick is due at once but still asynchronous: nothing has landed before the loop
    // turns.
    EXPECT_EQ(badges->stats().firstLandMs, std::nullopt);
    settle(1);
    EXPECT_EQ(badges->labels(), (Labels{{"/Applications/Mail.app", "3"}}));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(badges->stats().firstLandMs);
    EXPECT_EQ(badges->stats().running, 2);  // Mail and this process, a regular application too
    EXPECT_EQ(badges->stats().labelled, 1);

    // One timer: one more poll per interval of 1.5 s, none before it.
    clock.advance(1.4);
    dispatch::mainLoop().runUntilDrained(AppBadges::queue(), 20);
    EXPECT_EQ(badges->stats().reads, 1);
    // Now 1.6 s after the start, just past the tick at 1.5 s.
    clock.advance(0.2);
    settle(2);
    EXPECT_EQ(polls.load(), 2);
    EXPECT_EQ(changes, 1) << "an unchanged poll delivers nothing";

    coreservices::setStatusLabel(42, ns::Value("4"));
    // This reaches 3.1 s and so crosses one tick, the one at 3.0 s.
    clock.advance(1.5);
    settle(3);
    EXPECT_EQ(badges->labels(), (Labels{{"/Applications/Mail.app", "4"}}));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(badges->stats().changes, 2);

    // Off twice: the second does nothing, and no tick comes after.
    badges->setBadgePolling(false);
    badges->setBadgePolling(false);
    EXPECT_FALSE(badges->stats().isPolling);
    // Six seconds would hold four more ticks if a timer were left.
    clock.advance(6);
    dispatch::mainLoop().runUntilDrained(AppBadges::queue(), 20);
    EXPECT_EQ(badges->stats().reads, 3);
    EXPECT_EQ(badges->labels(), (Labels{{"/Applications/Mail.app", "4"}})) << "stopping keeps the labels";
}

TEST_F(BadgePolling, ThePollTimersLeewayIsATenthOfItsIntervalInWholeMilliseconds)
{
    struct Case {
        std::optional<double> stored; // "badgePollInterval"
        double interval;
        double leeway;
    };
    // A value out of bounds is replaced by the built-in 1.5 rather than moved to the nearest
    // bound.
    const std::vector<Case> cases = {
        {std::nullopt, 1.5, 0.15},
        {0.2574, 0.2574, 0.025}, // 25.74 ms, cut to whole milliseconds
        {60, 60, 6},
        {0.1, 1.5, 0.15}, // out of bounds: the built-in interval
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or(-1));
        // Scoped to one pass of the loop, so a stored interval does not carry over to the next
        // case.
        test::TempHome home;
        if (c.stored)
            ns::UserDefaults::standard()->set("corvane.badgePollInterval", *c.stored);
        // Must come after the value is stored and before polling starts, or the interval kept from
        // the previous case would be used again.
        Tuning::forgetKeptForTesting();
        auto polling = AppBadges::make();
        polling->setBadgePolling(true);
        const auto timer = polling->pollTimer();
        ASSERT_TRUE(timer);
        EXPECT_NEAR(timer->repeatInterval(), c.interval, 1e-9);
        EXPECT_NEAR(timer->leeway(), c.leeway, 1e-9);
        polling->setBadgePolling(false);
        EXPECT_FALSE(polling->pollTimer());
        dispatch::mainLoop().runUntilDrained(AppBadges::queue(), 20);
    }
    // Tests outside this fixture do not pass through its SetUp, so the last case's value is
    // dropped here.
    Tuning::forgetKeptForTesting();
}

TEST_F(BadgePolling, TheFirstTickAfterEachStartIsForcedEvenWhenNothingChanged)
{
    badges->setLibrary({{"/Applications/Mail.app", "com.apple.mail"}});
    add(42, "com.apple.mail", "3");
    badges->setBadgePolling(true);
    settle(1);
    badges->setBadgePolling(false);

    badges->setBadgePolling(true);
    // Starting again clears the landing time, which is how the check below can tell a new landing
    // from the old one.
    EXPECT_EQ(badges->stats().firstLandMs, std::nullopt);
    // Reads add up across starts, hence 2 and not 1.
    settle(2);
    EXPECT_TRUE(badges->stats().firstLandMs) << "the same labels still land on the first tick";
    // A forced landing of equal labels is not counted as a change.
    EXPECT_EQ(badges->stats().changes, 1);
}

TEST_F(BadgePolling, OnlyRegularAppsWithACountingBadgeInTheLibraryGetEntries)
{
    test::TempDir dir;
    // The library knows the real directory and the process runs from a link to it. The entry must
    // come out under the library's own path.
    const std::string real = dir.file("Notes.app");
    std::filesystem::create_directories(real);
    const std::string link = dir.file("Linked.app");
    std::filesystem::create_directory_symlink(real, link);

    badges->setLibrary({
        {"/Applications/Mail.app", "com.apple.Mail"},
        {"/Applications/Chat.app", "gg.velk.chat"},
        {"/Applications/Word.app", "gg.velk.word"},
        {"/Applications/Helper.app", "gg.velk.helper"},
        {"/Applications/Zero.app", "gg.velk.zero"},
        {real, std::nullopt},
        {"/Applications/Chat.app", "gg.velk.chat.renamed"},  // a later duplicate path wins
    });
    add(42, "COM.APPLE.mail", "3 new");                       // identifiers match in any case
    add(43, "gg.velk.chat", "5");                            // no longer the library's identifier
    add(44, "gg.velk.chat.renamed", "6");
    add(45, "gg.velk.word", "new");                          // no number
    add(46, "gg.velk.helper", "2", ns::ActivationPolicy::accessory);
    add(47, "gg.velk.zero", "0");
    add(48, std::nullopt, "9", ns::ActivationPolicy::regular, link);  // by its resolved bundle path
    add(49, "gg.velk.elsewhere", "1", ns::ActivationPolicy::regular, "/Elsewhere/App.app");
    add(50, "gg.velk.zero", std::nullopt);

    // An immediate poll needs no timer, so polling is never switched on here.
    badges->pollNow();
    settle(1);
    // Labels keep their full text: "3 new" stays as it is and is not cut down to "3".
    EXPECT_EQ(badges->labels(), (Labels{{"/Applications/Mail.app", "3 new"}, {"/Applications/Chat.app", "6"}, {real, "9"}}));
    // Eight regular ones added here, and this process.
    EXPECT_EQ(badges->stats().running, 9);
    // The label is asked for before the library is consulted: pid 49, outside the library, costs
    // an item, and the accessory pid 46 does not.
    EXPECT_EQ(coreservices::itemsCopied(), 9u) << "one item per regular application";
}

TEST_F(BadgePolling, ANumericLabelReadsAsItsText)
{
    add(42, "com.apple.mail", std::nullopt);
    coreservices::setStatusLabel(42, ns::Value(std::int64_t{12}));
    EXPECT_EQ(AppBadges::readStatusLabel(42), std::optional<std::string>("12"));
    // A boolean is not taken for the number 1.
    coreservices::setStatusLabel(42, ns::Value(true));
    EXPECT_EQ(AppBadges::readStatusLabel(42), std::nullopt);
    // Replaces the whole item, where setStatusLabel sets just the label inside it.
    coreservices::setInformationItem(42, "StatusLabel", ns::Value("label"));
    EXPECT_EQ(AppBadges::readStatusLabel(42), std::nullopt) << "an item that is no dictionary";
    EXPECT_EQ(AppBadges::readStatusLabel(77), std::nullopt) << "a process the workspace does not list";
}

struct Hidden {
    const char* name;
    bool library;
    // Read only when library is false, so the library case leaves it empty.
    const char* symbol;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Hidden. Without it a failing case would be printed as raw bytes.
void PrintTo(const Hidden& hidden, std::ostream* out) { *out << hidden.name; }

class BadgesWithoutLaunchServices : public BadgePolling, public ::testing::WithParamInterface<Hidden> {};

TEST_P(BadgesWithoutLaunchServices, StayOffSilently)
{
    // One missing symbol must switch the feature off just as a missing library does.
    if (GetParam().library)
        priv::hideLibrary("/System/Library/Frameworks/CoreServices.framework/CoreServices");
    else
        priv::hideSymbol(GetParam().symbol);
    badges->setLibrary({{"/Applications/Mail.app", "com.apple.mail"}});
    add(42, "com.apple.mail", "3");
    EXPECT_FALSE(AppBadges::isAvailable());
    badges->setBadgePolling(true);
    EXPECT_FALSE(badges->stats().isPolling);
    // Long enough for the immediate tick and two further intervals, had a timer been made.
    clock.advance(3);
    dispatch::mainLoop().runUntilDrained(AppBadges::queue(), 20);
    EXPECT_EQ(badges->stats().reads, 0) << "no timer";
    EXPECT_EQ(AppBadges::readStatusLabel(42), std::nullopt);
    // An immediate poll still runs and yields nothing.
    badges->pollNow();
    // The poll counts as a read although no label could be fetched.
    settle(1);
    EXPECT_TRUE(badges->labels().empty());
    priv::unhideAll();
}

// The last argument turns the name into the test's suffix, so names must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Hiding, BadgesWithoutLaunchServices,
                         ::testing::Values(Hidden{"Library", true, ""}, Hidden{"SerialNumbers", false, "_LSASNCreateWithPid"},
                                           Hidden{"Items", false, "_LSCopyApplicationInformationItem"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
