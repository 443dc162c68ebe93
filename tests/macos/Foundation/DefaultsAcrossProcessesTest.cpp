// One defaults domain shared with other processes: writers that never lose each other's keys,
// and observers that hear another process's write as it lands.

#include "Foundation/DefaultsStore.h"
#include "Foundation/FileManager.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/Value.h"

#include "Dispatch/Dispatch.h"

#include "InotifyCounts.h"
#include "PosterProcess.h"
#include "support/HostileFiles.h"
#include "support/TempHome.h"
#include "support/Threads.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using corvane::test::inotifyDescriptors;
using corvane::test::inotifyWatches;
using ns::UserDefaults;
using ns::Value;

namespace {

class DefaultsAcrossProcesses : public ::testing::Test {
protected:
    std::string prefs(const std::string& file) const { return home_.path() + "/Library/Preferences/" + file; }

    corvane::test::TempHome home_;
};

} // namespace

// Each writer reads the file, adds its key and replaces the file: two processes doing that side
// by side, unserialised, each write over keys the other added in between.
TEST_F(DefaultsAcrossProcesses, TwoProcessesWritingOneDomainKeepEveryKey)
{
    constexpr int perProcess = 100;
    int start[2];
    ASSERT_EQ(::pipe2(start, O_CLOEXEC), 0);
    // Both wait for the end of their input, so they write side by side from the first key.
    const pid_t first = corvane::test::startPoster({"--write-defaults", "gg.velk.corvane.shared", "a", std::to_string(perProcess)}, start[0]);
    const pid_t second = corvane::test::startPoster({"--write-defaults", "gg.velk.corvane.shared", "b", std::to_string(perProcess)}, start[0]);
    ::close(start[0]);
    ::close(start[1]);
    EXPECT_EQ(corvane::test::waitForPoster(first), 0);  // every set said its key was kept
    EXPECT_EQ(corvane::test::waitForPoster(second), 0);

    const auto onDisk = ns::plist::readFile(prefs("gg.velk.corvane.shared.plist"));
    ASSERT_TRUE(onDisk && onDisk->isDictionary());
    const Value::Dictionary& keys = *onDisk->dictionaryValue();
    std::vector<std::string> lost;
    for (const char* prefix : {"a", "b"})
        for (std::int64_t i = 0; i < perProcess; ++i) {
            const std::string key = prefix + std::to_string(i);
            auto it = keys.find(key);
            if (it == keys.end() || !(it->second == Value(i)))
                lost.push_back(key);
        }
    EXPECT_EQ(lost, std::vector<std::string>{}) << lost.size() << " of " << 2 * perProcess << " lost";
    EXPECT_EQ(keys.size(), std::size_t(2 * perProcess));
    // And this process, reading afresh, sees them all.
    EXPECT_EQ(UserDefaults::suite("gg.velk.corvane.shared")->dictionaryRepresentation().size(), std::size_t(2 * perProcess));
}

// Any writer of the domain, of whatever program, takes the lock on "<domain>.plist.lock": while
// one holds it, another's set waits, then merges what the holder wrote.
TEST_F(DefaultsAcrossProcesses, AWriteWaitsForTheWriterHoldingTheDomainsLock)
{
    ASSERT_TRUE(UserDefaults::suite("com.apple.dock")->set("tilesize", Value(64)));
    const std::string lockPath = prefs("com.apple.dock.plist.lock");
    struct stat st {};
    ASSERT_EQ(::stat(lockPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 07777, 0644 & ~mask);  // another of the user's programs can open it to lock

    const int held = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const pid_t writer = corvane::test::startPoster({"--write-default", "com.apple.dock", "orientation", "1"});
    ASSERT_GT(writer, 0);
    // The kernel lists a writer that waits for a lock with an arrow before it.
    const auto waiting = [writer] {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);)
            if (line.find("-> FLOCK") != std::string::npos && line.find(" " + std::to_string(writer) + " ") != std::string::npos)
                return true;
        return false;
    };
    const bool waited = dispatch::mainLoop().runUntil(waiting, 20);
    // As the holder's own write: replace the file with a key of ours.
    EXPECT_TRUE(ns::plist::writeFile(Value(Value::Dictionary{{"tilesize", Value(64)}, {"autohide", Value(true)}}),
                                     prefs("com.apple.dock.plist")));
    ::close(held);
    EXPECT_EQ(corvane::test::waitForPoster(writer), 0);
    EXPECT_TRUE(waited);
    const auto onDisk = ns::plist::readFile(prefs("com.apple.dock.plist"));
    ASSERT_TRUE(onDisk && onDisk->isDictionary());
    EXPECT_EQ(*onDisk->dictionaryValue(),
              (Value::Dictionary{{"tilesize", Value(64)}, {"autohide", Value(true)}, {"orientation", Value(1)}}));
}

// Whatever stands where the lock goes, a write ends at once: it keeps its key, or fails and
// leaves the file as it was. It never writes unlocked over what another writer holds.
TEST_F(DefaultsAcrossProcesses, SomethingElseInTheLocksPlaceNeverHangsOrLosesAKey)
{
    for (const auto& hostile : corvane::test::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        const std::string domain = std::string("gg.velk.corvane.lock.") + hostile.name;
        ASSERT_TRUE(UserDefaults::suite(domain)->set("kept", Value(1)));
        const std::string lock = prefs(domain + ".plist.lock");
        std::filesystem::remove(lock);
        if (!hostile.make(lock))
            continue;
        const auto run = corvane::test::runBounded([&] { return UserDefaults::suite(domain)->set("added", Value(2)) ? 0 : 1; });
        ASSERT_TRUE(run.finished);
        const auto onDisk = ns::plist::readFile(prefs(domain + ".plist"));
        ASSERT_TRUE(onDisk && onDisk->isDictionary());
        EXPECT_EQ(onDisk->dictionaryValue()->at("kept"), Value(1));
        EXPECT_EQ(onDisk->dictionaryValue()->count("added"), run.exitCode == 0 ? 1u : 0u);
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode;
    }
}

namespace {

// What one observer of a key heard, in order.
struct Heard {
    Heard(const std::shared_ptr<UserDefaults>& d, const std::string& key)
        : defaults(d), observation(d->observe(key, [this](const std::optional<Value>& v) { values.push_back(v); }))
    {
    }
    ~Heard() { defaults->removeObservation(observation); }
    bool waitFor(std::size_t count)
    {
        return dispatch::mainLoop().runUntil([&] { return values.size() >= count; }, 20);
    }
    std::shared_ptr<UserDefaults> defaults;
    std::vector<std::optional<Value>> values;
    std::shared_ptr<UserDefaults::Observation> observation;
};

using Values = std::vector<std::optional<Value>>;

// The watch's own threads.
int watchThreads()
{
    return corvane::test::liveThreadsNamed("defaults.watch");
}

bool watchThreadsBecome(int n)
{
    return dispatch::mainLoop().runUntil([n] { return watchThreads() == n; }, 20);
}

} // namespace

// Nothing here reads the domain: the observer hears the other process's write as its file
// lands, on the main queue, and this process's own write once.
TEST_F(DefaultsAcrossProcesses, AnObserverHearsAnotherProcesssWriteWithoutAnyRead)
{
    auto dock = UserDefaults::suite("com.apple.dock");
    ASSERT_TRUE(dock->set("tilesize", Value(64)));
    Heard tilesize(dock, "tilesize");
    Heard orientation(dock, "orientation");

    ASSERT_EQ(corvane::test::runPoster({"--write-default", "com.apple.dock", "tilesize", "48"}), 0);
    ASSERT_TRUE(tilesize.waitFor(1));
    EXPECT_EQ(tilesize.values, Values{Value(48)});

    ASSERT_TRUE(dock->set("tilesize", Value(32)));
    EXPECT_EQ(tilesize.values, (Values{Value(48), Value(32)}));  // at once, on the setting thread
    // The watch then sees our own file land, and the other process's after it: had it told
    // our write again, that would show before the 16.
    ASSERT_EQ(corvane::test::runPoster({"--write-default", "com.apple.dock", "tilesize", "16"}), 0);
    ASSERT_TRUE(tilesize.waitFor(3));
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(dock->integerForKey("tilesize"), 16);
    EXPECT_EQ(tilesize.values, (Values{Value(48), Value(32), Value(16)}));
    EXPECT_EQ(orientation.values, Values{});  // its key never moved
}

// However another program changes the file, the observers hear the keys that moved. A file
// left unreadable keeps what we have, and tells nothing.
TEST_F(DefaultsAcrossProcesses, TheWatchHearsTheFileReplacedWrittenInPlaceOrRemoved)
{
    using Step = std::function<void(const std::string& file)>;
    const auto replaced = [](Value::Dictionary d) {
        return [d](const std::string& file) { ASSERT_TRUE(ns::plist::writeFile(Value(d), file)); };
    };
    const auto inPlace = [](Value::Dictionary d) {
        return [d](const std::string& file) {
            ASSERT_TRUE(ns::FileManager::defaultManager().write(*ns::plist::write(Value(d), ns::plist::Format::xml), ns::URL::fileURL(file), false).ok());
        };
    };
    const auto removed = [](const std::string& file) { std::filesystem::remove(file); };
    const auto cutShort = [](const std::string& file) {
        std::ofstream(file, std::ios::trunc | std::ios::binary) << "bplist00 cut short";
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        Values heard;
    };
    const std::vector<Row> rows = {
        {"replacedByRename", {replaced({{"tilesize", Value(48)}})}, {Value(48)}},
        {"writtenInPlace", {inPlace({{"tilesize", Value(40)}})}, {Value(40)}},
        {"fileRemoved", {removed}, {std::nullopt}},
        {"keyLeftOut", {replaced({{"autohide", Value(true)}})}, {std::nullopt}},
        {"otherKeyFirst", {replaced({{"tilesize", Value(64)}, {"autohide", Value(true)}}), replaced({{"tilesize", Value(8)}})},
         {Value(8)}},
        {"cutShortThenWhole", {cutShort, replaced({{"tilesize", Value(24)}})}, {Value(24)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string domain = std::string("gg.velk.corvane.watch.") + row.name;
        auto defaults = UserDefaults::suite(domain);
        ASSERT_TRUE(defaults->set("tilesize", Value(64)));
        Heard heard(defaults, "tilesize");
        for (const Step& step : row.steps)
            step(prefs(domain + ".plist"));
        ASSERT_TRUE(heard.waitFor(row.heard.size()));
        dispatch::mainLoop().runUntilIdle();
        EXPECT_EQ(heard.values, row.heard);
    }
}

// No observer, no watch: the descriptor and its thread come with the first observer of any
// domain, serve them all, and go with the last.
TEST_F(DefaultsAcrossProcesses, TheWatchRunsOnlyWhileSomethingIsObserved)
{
    const int descriptors = inotifyDescriptors();
    const int watches = inotifyWatches();
    ASSERT_TRUE(watchThreadsBecome(0));
    auto dock = UserDefaults::suite("com.apple.dock");
    auto spotlight = UserDefaults::suite("com.apple.spotlight");
    ASSERT_TRUE(dock->set("tilesize", Value(64)));
    EXPECT_EQ(inotifyDescriptors(), descriptors);
    {
        Heard first(dock, "tilesize");
        EXPECT_EQ(inotifyDescriptors(), descriptors + 1);
        EXPECT_EQ(inotifyWatches(), watches + 1);
        EXPECT_EQ(watchThreads(), 1);
        {
            Heard second(spotlight, "trackpadAppBrowseEnabled");
            Heard third(dock, "autohide");
            // The current host's values live in a folder of their own: a second watch.
            auto host = ns::detail::DefaultsStore::forDomain(".GlobalPreferences", true);
            auto hostObservation = host->observe("com.apple.trackpad.fiveFingerPinchSwipeGesture", [](const std::optional<Value>&) {});
            EXPECT_EQ(inotifyDescriptors(), descriptors + 1);
            EXPECT_EQ(inotifyWatches(), watches + 2);
            EXPECT_EQ(watchThreads(), 1);
            host->removeObservation(hostObservation);
        }
        EXPECT_EQ(inotifyWatches(), watches + 1);
        // The dock is still observed: still heard.
        ASSERT_TRUE(ns::plist::writeFile(Value(Value::Dictionary{{"tilesize", Value(48)}}), prefs("com.apple.dock.plist")));
        ASSERT_TRUE(first.waitFor(1));
    }
    EXPECT_EQ(inotifyDescriptors(), descriptors);
    EXPECT_TRUE(watchThreadsBecome(0));
    // And it comes back for a new observer.
    Heard again(spotlight, "trackpadAppBrowseEnabled");
    EXPECT_EQ(inotifyDescriptors(), descriptors + 1);
    ASSERT_TRUE(ns::plist::writeFile(Value(Value::Dictionary{{"trackpadAppBrowseEnabled", Value(false)}}),
                                     prefs("com.apple.spotlight.plist")));
    ASSERT_TRUE(again.waitFor(1));
    EXPECT_EQ(again.values, Values{Value(false)});
}

// A file where the Preferences folder goes: nothing can be written or watched, the write says
// so, and the observer is left to what reads find.
TEST_F(DefaultsAcrossProcesses, AFileWhereThePreferencesFolderGoesFailsTheWriteAndTheWatch)
{
    std::filesystem::create_directories(home_.path() + "/Library");
    std::ofstream(home_.path() + "/Library/Preferences") << "not a folder";
    auto dock = UserDefaults::suite("com.apple.dock");
    EXPECT_FALSE(dock->set("tilesize", Value(64)));
    const int descriptors = inotifyDescriptors();
    {
        Heard heard(dock, "tilesize");
        EXPECT_EQ(inotifyDescriptors(), descriptors);
    }
}
