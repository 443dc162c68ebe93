// One defaults domain shared with other processes: writers that never lose each other's keys.

#include "Foundation/UserDefaults.h"
#include "Foundation/Value.h"

#include "PosterProcess.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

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

