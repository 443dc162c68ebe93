/*
 * Checks the functions that recognise, place and remove tiles in the Dock's list, and the keeper
 * that brings that list to a wanted state. The keeper runs against a scripted Dock that records
 * its calls, so the tests pin the order of steps as well as the result. An attempt reads the list,
 * waits for its data to settle, reads again, asks the age, writes and restarts; the next read
 * shows whether it worked. The outcome holds whether the tile was there at the last read, or
 * nothing if that is unknown, then the number of writes and of restarts tried.
 */
#include "Lifecycle/DockEntries.h"
#include "Lifecycle/DockKeeper.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvane {
namespace {

using ns::Value;
using Dict = Value::Dictionary;
using Array = Value::Array;

const std::string ourID = "gg.velk.corvane";

// The id serves as path, bundle identifier and label alike, so tiles with different ids differ in
// all three.
Value tileFor(const std::string& id)
{
    return Value(DockEntries::tile(ns::URL::fileURL("/Applications/" + id + ".app", true), id, id));
}

Value ours() { return tileFor(ourID); }
Value app(const char* id) { return tileFor(id); }
Value launcher() { return tileFor("com.apple.launchpad.launcher"); }
// A kept entry that is not a file tile: carried through untouched.
Value spacer() { return Value(Dict{{"tile-type", "spacer-tile"}, {"tile-data", Dict{}}}); }

// Entries without a bundle identifier become "(other)" instead of being skipped, so an expected
// list also shows where they stand.
std::vector<std::string> ids(const Array& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(DockEntries::bundleID(e).value_or("(other)"));
    return out;
}

// A Dock that answers from a script and records every call the keeper makes.
class ScriptedDock final : public DockHost {
public:
    // Nothing here means the list can't be read, which differs from an empty list.
    std::optional<Array> list;
    // Five seconds counts as settled, so a test that leaves this alone sees no waiting.
    std::function<std::optional<double>()> ageAnswer = [] { return std::optional<double>(5.0); };
    // The argument is the number of this write, counted from 1.
    std::function<bool(int)> writeAnswer = [](int) { return true; };
    // Gets the number of this restart, counted from 1, and the flag it was asked with.
    std::function<bool(int, bool)> restartAnswer = [](int, bool) { return true; };
    bool writesShow = true;  // whether a written list is what the next read gives
    int unreadableAfter = -1;  // reads from this one on (0-based) give nothing

    std::vector<std::string> calls;
    std::vector<Array> written;
    std::vector<bool> restartFlags;
    int waits = 0;

    std::optional<Array> entries() override
    {
        // Unreadable reads are counted too, so unreadableAfter refers to calls and not to
        // successful reads.
        const int n = reads++;
        calls.push_back("entries");
        if (unreadableAfter >= 0 && n >= unreadableAfter)
            return std::nullopt;
        return list;
    }
    bool write(const Array& entries) override
    {
        calls.push_back("write");
        // Recorded before the answer is asked for, so that a script can look at written.back() for
        // the write in progress.
        written.push_back(entries);
        const bool ok = writeAnswer(static_cast<int>(written.size()));
        // A refused write leaves the list as it was. A script that wants its own timing turns
        // writesShow off and sets the list itself.
        if (ok && writesShow)
            list = entries;
        return ok;
    }
    std::optional<double> age() override
    {
        calls.push_back("age");
        return ageAnswer();
    }
    bool restart(bool flag) override
    {
        calls.push_back(flag ? "restart(true)" : "restart(false)");
        restartFlags.push_back(flag);
        return restartAnswer(static_cast<int>(restartFlags.size()), flag);
    }
    void wait(double seconds) override
    {
        // The keeper must wait in steps of 0.05 s; the scripted wait returns at once, so the tests
        // take no real time.
        EXPECT_DOUBLE_EQ(seconds, 0.05);
        calls.push_back("wait");
        ++waits;
    }

private:
    int reads = 0;
};

// Runs the keeper for our tile with defaults that never give up and a limit of 2 s for the restart
// flag.
DockKeeper::Outcome keep(ScriptedDock& dock, bool want, std::function<bool()> giveUp = [] { return false; },
                         double limit = 2)
{
    return DockKeeper::keep(want, ours(), ourID, dock, limit, giveUp);
}

TEST(DockEntries, TileHasTheFileTileForm)
{
    // The true marks the path as a directory, which is why the URL in the expected tile ends in a
    // slash.
    const auto t = DockEntries::tile(ns::URL::fileURL("/Applications/Corvane.app", true), ourID, "Corvane");
    const Dict expected{
        {"tile-type", "file-tile"},
        {"tile-data", Dict{
                          {"bundle-identifier", ourID},
                          {"file-data", Dict{{"_CFURLString", "file:///Applications/Corvane.app/"}, {"_CFURLStringType", 15}}},
                          {"file-label", "Corvane"},
                          {"file-type", 41},
                      }},
    };
    EXPECT_EQ(Value(t), Value(expected));
    EXPECT_EQ(DockEntries::bundleID(Value(t)), ourID);
    // The Dock's list is a property list: the tile survives its bytes.
    for (const auto format : {ns::plist::Format::binary, ns::plist::Format::xml}) {
        const auto bytes = ns::plist::write(Value(Array{Value(t)}), format);
        // Stops the test before an empty result would be dereferenced below.
        ASSERT_TRUE(bytes);
        EXPECT_EQ(ns::plist::read(*bytes), Value(Array{Value(t)}));
    }
}

// An identifier is found only if each level has the right type: a dictionary, the string
// "file-tile", a dictionary of tile data and a string identifier. Anything else gives nothing
// instead of an error, since the Dock's list can hold entries of other kinds.
TEST(DockEntries, BundleIDOnlyOfFileTiles)
{
    struct Case {
        const char* name;
        Value entry;
        std::optional<std::string> id;
    };
    const std::vector<Case> cases{
        {"file tile", app("com.example.a"), "com.example.a"},
        {"numeric bundle identifier", Value(Dict{{"tile-type", "file-tile"}, {"tile-data", Dict{{"bundle-identifier", 5}}}}),
         std::nullopt},
        {"no bundle identifier", Value(Dict{{"tile-type", "file-tile"}, {"tile-data", Dict{}}}), std::nullopt},
        {"other tile type", Value(Dict{{"tile-type", "url-tile"}, {"tile-data", Dict{{"bundle-identifier", "x"}}}}),
         std::nullopt},
        {"tile type not a string", Value(Dict{{"tile-type", 1}, {"tile-data", Dict{{"bundle-identifier", "x"}}}}),
         std::nullopt},
        {"no tile type", Value(Dict{{"tile-data", Dict{{"bundle-identifier", "x"}}}}), std::nullopt},
        {"tile data not a dictionary", Value(Dict{{"tile-type", "file-tile"}, {"tile-data", "x"}}), std::nullopt},
        {"not a dictionary", Value("file-tile"), std::nullopt},
        {"null", Value(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockEntries::bundleID(c.entry), c.id) << c.name;
}

// Old tiles of ours go first, then the new one is put in after the first launcher, or at the front
// when there is none. For example ours, A, launcher, ours becomes A, launcher and then A,
// launcher, ours, so repeated placing never piles up copies.
TEST(DockEntries, PlacingPutsTheTileAfterTheFirstSystemLauncher)
{
    struct Case {
        const char* name;
        Array entries;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"no launcher: first", {app("A"), app("B")}, {ourID, "A", "B"}},
        {"empty list", {}, {ourID}},
        {"after the launcher", {app("A"), launcher(), app("B")}, {"A", "com.apple.launchpad.launcher", ourID, "B"}},
        {"after the first of two launchers",
         {launcher(), app("A"), tileFor("com.apple.apps.launcher")},
         {"com.apple.launchpad.launcher", ourID, "A", "com.apple.apps.launcher"}},
        {"old tiles removed first",
         {ours(), app("A"), launcher(), ours()},
         {"A", "com.apple.launchpad.launcher", ourID}},
        {"other kinds stay in place",
         {spacer(), app("A"), spacer(), launcher(), spacer()},
         {"(other)", "A", "(other)", "com.apple.launchpad.launcher", ourID, "(other)"}},
    };
    const DockEntries::IDs only{ourID};
    for (const auto& c : cases)
        EXPECT_EQ(ids(DockEntries::placing(ours(), c.entries, only)), c.expected) << c.name;

    // Removing drops every match, not just the first, and keeps the order of the rest.
    EXPECT_EQ(ids(DockEntries::removing(only, {ours(), spacer(), app("A"), ours()})),
              (std::vector<std::string>{"(other)", "A"}));
    EXPECT_TRUE(DockEntries::contains({app("A"), ours()}, only));
    EXPECT_FALSE(DockEntries::contains({app("A"), spacer()}, only));
    EXPECT_TRUE(DockEntries::contains({launcher()}, DockEntries::launcherIDs()));
    EXPECT_EQ(DockEntries::launcherIDs(), (DockEntries::IDs{"com.apple.apps.launcher", "com.apple.launchpad.launcher"}));
}

// The list is compared with the wish before anything else, so a Dock that is already right is not
// asked its age, written or restarted.
TEST(DockKeeper, DockAlreadyAsWantedNeedsOneRead)
{
    ScriptedDock dock;
    dock.list = Array{app("A"), ours()};
    EXPECT_EQ(keep(dock, true), (DockKeeper::Outcome{true, 0, 0}));
    EXPECT_EQ(dock.calls, std::vector<std::string>{"entries"});

    ScriptedDock empty;
    empty.list = Array{app("A")};
    // The first value tells whether the tile is there, not whether the wish was met, so false is
    // success when the tile is unwanted.
    EXPECT_EQ(keep(empty, false), (DockKeeper::Outcome{false, 0, 0}));
}

TEST(DockKeeper, PlacesTheTileWritesRestartsAndChecks)
{
    ScriptedDock dock;
    dock.list = Array{app("A"), launcher(), app("B")};
    EXPECT_EQ(keep(dock, true), (DockKeeper::Outcome{true, 1, 1}));
    ASSERT_EQ(dock.written.size(), 1u);
    EXPECT_EQ(ids(dock.written[0]), (std::vector<std::string>{"A", "com.apple.launchpad.launcher", ourID, "B"}));
    // Settled data (age 5 s) means no wait; read, re-read, write, restart, then the check read.
    EXPECT_EQ(dock.calls, (std::vector<std::string>{"entries", "age", "entries", "age", "write", "restart(false)",
                                                    "entries"}));
}

TEST(DockKeeper, TakesTheTileOut)
{
    ScriptedDock dock;
    dock.list = Array{ours(), spacer(), app("A"), ours()};
    EXPECT_EQ(keep(dock, false), (DockKeeper::Outcome{false, 1, 1}));
    EXPECT_EQ(ids(dock.written[0]), (std::vector<std::string>{"(other)", "A"}));
}

// Data that never settles delays the keeper but doesn't stop it: after 22 waits of 0.05 s, about
// 1.1 s, it writes anyway. The refused write then ends the run with one write and no restart.
TEST(DockKeeper, UnsettledDataIsWaitedForUpToTwentyTwoTimes)
{
    ScriptedDock dock;
    dock.list = Array{app("A")};
    dock.ageAnswer = [] { return std::optional<double>(0.5); };
    dock.writesShow = false;
    dock.writeAnswer = [](int) { return false; };  // end after the first attempt
    int giveUps = 0;
    // Counts the questions to show that the keeper asks once before each wait.
    const auto outcome = keep(dock, true, [&] {
        ++giveUps;
        return false;
    });
    EXPECT_EQ(dock.waits, 22);
    EXPECT_EQ(giveUps, 22);
    EXPECT_EQ(outcome, (DockKeeper::Outcome{false, 1, 0}));
    // Each wait is preceded by an age question and a give-up question.
    std::size_t firstWait = 0;
    while (dock.calls[firstWait] != "wait")
        ++firstWait;
    EXPECT_EQ(dock.calls[firstWait - 1], "age");
}

TEST(DockKeeper, WaitingEndsOnceTheDataHasSettled)
{
    ScriptedDock dock;
    dock.list = Array{app("A")};
    // 0.2 and 0.7 are too young and cost one wait each, while 1.1 is old enough. The age question
    // before the write then gets 5.0.
    std::vector<std::optional<double>> ages{0.2, 0.7, 1.1};
    std::size_t asked = 0;
    dock.ageAnswer = [&]() -> std::optional<double> { return asked < ages.size() ? ages[asked++] : 5.0; };
    EXPECT_EQ(keep(dock, true), (DockKeeper::Outcome{true, 1, 1}));
    EXPECT_EQ(dock.waits, 2);

    ScriptedDock unknownAge;
    unknownAge.list = Array{app("A")};
    // An unknown age counts as settled, and it leaves the restart flag off.
    unknownAge.ageAnswer = [] { return std::nullopt; };
    EXPECT_EQ(keep(unknownAge, true), (DockKeeper::Outcome{true, 1, 1}));
    EXPECT_EQ(unknownAge.waits, 0);
    EXPECT_EQ(unknownAge.restartFlags, std::vector<bool>{false});
}

TEST(DockKeeper, GivingUpWhileWaitingReportsNothingKept)
{
    ScriptedDock dock;
    dock.list = Array{app("A")};
    dock.ageAnswer = [] { return std::optional<double>(0.0); };
    int asked = 0;
    // The third question stops the keeper after two waits. The first value is nothing rather than
    // false, although the first read had succeeded.
    EXPECT_EQ(keep(dock, true, [&] { return ++asked == 3; }), (DockKeeper::Outcome{std::nullopt, 0, 0}));
    EXPECT_EQ(dock.waits, 2);
    EXPECT_TRUE(dock.written.empty());
}

TEST(DockKeeper, AnUnreadableListEndsAtOnce)
{
    ScriptedDock dock;  // list never set: unreadable
    EXPECT_EQ(keep(dock, true), (DockKeeper::Outcome{std::nullopt, 0, 0}));
    EXPECT_EQ(dock.calls, std::vector<std::string>{"entries"});

    // The first read finds no tile, so the keeper goes on to the re-read. When that fails there is
    // no current list to place the tile in, and writing the older one could undo changes made
    // meanwhile.
    ScriptedDock later;
    later.list = Array{app("A")};
    later.unreadableAfter = 1;  // the re-read after settling fails
    EXPECT_EQ(keep(later, true), (DockKeeper::Outcome{std::nullopt, 0, 0}));
    EXPECT_TRUE(later.written.empty());
}

// The re-read after settling is compared with the wish again. Without that check the keeper would
// write and restart a Dock that already has the tile.
TEST(DockKeeper, DockThatChangedMeanwhileIsNotWritten)
{
    ScriptedDock dock;
    dock.list = Array{app("A")};
    // While the keeper waits, something else puts the tile in.
    dock.ageAnswer = [&]() -> std::optional<double> {
        dock.list = Array{app("A"), ours()};
        return 5.0;
    };
    EXPECT_EQ(keep(dock, true), (DockKeeper::Outcome{true, 0, 0}));
    EXPECT_TRUE(dock.written.empty());
}

// Each attempt is accepted by the host but the next read still lacks the tile. The limit of three
// keeps the Dock from being restarted over and over.
TEST(DockKeeper, DockThatNeverShowsTheTileStopsAfterThreeWrites)
{
    ScriptedDock dock;
    dock.list = Array{app("A")};
    dock.writesShow = false;
    EXPECT_EQ(keep(dock, true), (DockKeeper::Outcome{false, 3, 3}));
    EXPECT_EQ(dock.written.size(), 3u);
}

TEST(DockKeeper, FailedRestartIsRetriedOnceWithTheFlag)
{
    ScriptedDock dock;
    dock.list = Array{app("A")};
    // Only the first restart fails. The second value of the outcome stays 1 because the restart is
    // repeated without another write, and the third counts both tries.
    dock.restartAnswer = [](int n, bool) { return n != 1; };
    EXPECT_EQ(keep(dock, true), (DockKeeper::Outcome{true, 1, 2}));
    EXPECT_EQ(dock.restartFlags, (std::vector<bool>{false, true}));

    ScriptedDock broken;
    broken.list = Array{app("A")};
    broken.restartAnswer = [](int, bool) { return false; };
    // The write landed, so the final read finds the tile even though the Dock never restarted.
    EXPECT_EQ(keep(broken, true), (DockKeeper::Outcome{true, 1, 2}));
    EXPECT_EQ(broken.calls.back(), "entries");
}

// A refused write is not retried and leads to no restart. The list is still read once more, so the
// outcome reports what is there and not what was tried.
TEST(DockKeeper, FailedWriteEndsWithTheFinalRead)
{
    ScriptedDock dock;
    dock.list = Array{app("A")};
    dock.writeAnswer = [](int) { return false; };
    EXPECT_EQ(keep(dock, true), (DockKeeper::Outcome{false, 1, 0}));
    EXPECT_TRUE(dock.restartFlags.empty());

    ScriptedDock gone;
    gone.list = Array{app("A")};
    gone.writeAnswer = [](int) { return false; };
    // Reads 0 and 1 come before the write, so the one that fails is the final check. The write
    // stays counted although its effect is unknown.
    gone.unreadableAfter = 2;
    EXPECT_EQ(keep(gone, true), (DockKeeper::Outcome{std::nullopt, 1, 0}));
}

// The flag is set when the age just before the write is strictly below the limit: 1.5 against 2
// sets it, 2.0 against 2 does not. An unknown age leaves it off whatever the limit.
TEST(DockKeeper, RestartFlagSaysTheDataWasYoungerThanTheLimit)
{
    struct Case {
        std::optional<double> age;
        double limit;
        bool flag;
    };
    // The known ages are all above 1.1, so these rows pass without waiting.
    const std::vector<Case> cases{
        {1.5, 2.0, true}, {2.0, 2.0, false}, {3.0, 2.0, false}, {std::nullopt, 100.0, false}, {1.2, 1e9, true}};
    for (const auto& c : cases) {
        ScriptedDock dock;
        dock.list = Array{app("A")};
        dock.ageAnswer = [&] { return c.age; };
        keep(dock, true, [] { return false; }, c.limit);
        EXPECT_EQ(dock.restartFlags, std::vector<bool>{c.flag}) << (c.age ? *c.age : -1) << " / " << c.limit;
    }
}

// The second attempt starts from what the Dock holds now, A and the launcher, and not from the
// first written list. The third read finds the tile, which ends the run at two writes and two
// restarts.
TEST(DockKeeper, LaterAttemptsReadTheDockAfresh)
{
    // The first write does not show; the Dock takes the second.
    ScriptedDock dock;
    dock.list = Array{app("A"), launcher()};
    dock.writesShow = false;
    dock.writeAnswer = [&](int n) {
        if (n == 2)
            dock.list = dock.written.back();
        return true;
    };
    EXPECT_EQ(keep(dock, true), (DockKeeper::Outcome{true, 2, 2}));
    EXPECT_EQ(ids(dock.written[1]), (std::vector<std::string>{"A", "com.apple.launchpad.launcher", ourID}));
}

} // namespace
} // namespace corvane
