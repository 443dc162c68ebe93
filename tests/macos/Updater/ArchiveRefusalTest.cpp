/*
 * Offers the updater archives that break a rule about contents and checks the reported error and
 * that the disk is unchanged. A table gives for each case a function that builds the entries, the
 * expected error code and a piece of the message, and one parameterised test runs them all through
 * the same update cycle. Most cases start from an acceptable bundle and add a bad part, so that
 * this part is the reason for the refusal. A last test takes an acceptable archive as far as the
 * swap and makes the swap fail.
 */
#include "UpdaterFixture.h"

namespace corvane::test {
namespace {

using K = ArchiveEntry::Kind;

struct RefusalCase {
    // Found by the test library through the argument's type, so failures print the case's name
    // instead of its raw bytes.
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
    // Also becomes the end of the test's name, so it must be unique and hold just letters and
    // digits.
    const char* name;
    // Called inside the test, so the entries are built when the case runs and not while the suite
    // is being registered.
    std::function<std::vector<ArchiveEntry>()> entries;
    upd::ErrorCode code;
    const char* says;  // a fragment of the error's text
};

// Build 200 is the one the feed offers, so this bundle gets through the identifier and build
// checks.
std::vector<ArchiveEntry> good() { return bundleEntries("Corvane.app", productID, "200"); }

// The extra entry goes last, so extraction has already met the acceptable ones when it reaches the
// bad one.
std::vector<ArchiveEntry> with(ArchiveEntry extra)
{
    auto e = good();
    e.push_back(std::move(extra));
    return e;
}

class ArchiveRefusal : public UpdaterFixture, public ::testing::WithParamInterface<RefusalCase> {};

// Each archive is signed and served like a good one; what it holds is refused, and the
// installed product is left exactly as it was, with nothing written outside the staging folder.
TEST_P(ArchiveRefusal, IsRefusedAndLeavesTheInstalledBundleUnchanged)
{
    const RefusalCase& c = GetParam();
    install();
    // Taken after the install and before the update. The second snapshot covers the whole folder,
    // so a stray file beside the bundle is noticed as well.
    const auto before = snapshot(productPath);
    const auto outside = snapshot(dir.path() + "/Applications");
    offer(makeArchive(c.entries()));
    ASSERT_EQ(start(), std::nullopt);
    updater->checkForUpdates();
    ASSERT_TRUE(runCycle());
    // The checks below dereference the error, so the test must stop here without one; the recorded
    // events show how far the cycle came.
    ASSERT_TRUE(driver->lastError) << testing::PrintToString(driver->events);
    EXPECT_EQ(driver->lastError->code, static_cast<std::int64_t>(c.code));
    EXPECT_NE(driver->lastError->localizedDescription().find(c.says), std::string::npos) << driver->lastError->localizedDescription();
    // Extraction was reached but the ready stage was not, so the refusal came from the archive's
    // contents and not from an earlier step such as the download.
    EXPECT_TRUE(driver->saw("extract"));
    EXPECT_FALSE(driver->saw("ready"));
    EXPECT_FALSE(driver->saw("installing"));
    EXPECT_EQ(snapshot(productPath), before);
    // The staging folder may be removed after the cycle has ended, so the loop runs until it is
    // gone or the limit of 5 is reached. The folder is compared again after that.
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return !stagingLeft(); }, 5));
    EXPECT_EQ(snapshot(dir.path() + "/Applications"), outside);
    // These are places the escaping entries aim at, inside the test's directory and under the
    // absolute path.
    EXPECT_FALSE(fs::exists(dir.path() + "/escaped"));
    EXPECT_FALSE(fs::exists("/tmp/corvane-escaped"));
}

// The build cases separate two rules: 99 and 100 are refused as not newer than the installed
// build, while 150 passes that check and fails because the feed offers 200. An empty entry list
// ends as an archive with no bundle.
INSTANTIATE_TEST_SUITE_P(
    Archives, ArchiveRefusal,
    ::testing::Values(
        RefusalCase{"PathTraversal", [] { return with({K::file, "Corvane.app/../../escaped", "x"}); }, upd::ErrorCode::archive, "outside"},
        RefusalCase{"AbsolutePath", [] { return with({K::file, "/tmp/corvane-escaped", "x"}); }, upd::ErrorCode::archive, "outside"},
        RefusalCase{"EscapingSymlink", [] { return with({K::symlink, "Corvane.app/Contents/out", "../../../escaped"}); },
                    upd::ErrorCode::archive, "points outside"},
        RefusalCase{"SymlinkChainClimbingOutOfTheBundle",
                    [] {
                        // Read as plain text, "a1/.." folds back to Contents and looks harmless.
                        // Followed as links, a1 is Corvane.app, a2 is the folder holding it, and
                        // a3 and a4 each climb one level more, so targets have to be judged
                        // through the links before them.
                        auto e = good();
                        for (const auto& [path, target] : std::vector<std::pair<std::string, std::string>>{
                                 {"a1", ".."}, {"a2", "a1/.."}, {"a3", "a2/.."}, {"a4", "a3/.."}})
                            e.push_back({K::symlink, "Corvane.app/Contents/" + path, target});
                        return e;
                    },
                    upd::ErrorCode::archive, "points outside"},
        RefusalCase{"AbsoluteSymlink", [] { return with({K::symlink, "Corvane.app/Contents/out", "/etc"}); },
                    upd::ErrorCode::archive, "points outside"},
        RefusalCase{"WriteThroughSymlink",
                    [] {
                        // The link itself stays inside the bundle. The fault is the file after it,
                        // whose path runs through the link and would land in MacOS, so the order
                        // of the two entries matters.
                        auto e = with({K::symlink, "Corvane.app/Contents/in", "MacOS"});
                        e.push_back({K::file, "Corvane.app/Contents/in/sneaky", "x"});
                        return e;
                    },
                    upd::ErrorCode::archive, "cannot be written"},
        RefusalCase{"HardLink", [] { return with({K::hardlink, "Corvane.app/Contents/MacOS/copy", "Corvane.app/Contents/MacOS/Corvane"}); },
                    upd::ErrorCode::archive, "hard link"},
        RefusalCase{"DeviceNode", [] { return with({K::charDevice, "Corvane.app/Contents/null", ""}); }, upd::ErrorCode::archive, "character device"},
        RefusalCase{"Fifo", [] { return with({K::fifo, "Corvane.app/Contents/pipe", ""}); }, upd::ErrorCode::archive, "FIFO"},
        RefusalCase{"TooManyEntries",
                    [] {
                        auto e = good();
                        // Twenty files alone would just meet the limit of 20 entries; together
                        // with those of the bundle they exceed it.
                        for (int i = 0; i < 20; ++i)
                            e.push_back({K::file, "Corvane.app/Contents/Resources/f" + std::to_string(i), "x"});
                        return e;
                    },
                    upd::ErrorCode::archive, "more than 20 entries"},
        RefusalCase{"TooLarge", [] { return with({K::file, "Corvane.app/Contents/Resources/big", std::string(9000, 'z')}); },
                    upd::ErrorCode::archive, "more than 8192 bytes"},
        RefusalCase{"TwoBundles",
                    [] {
                        auto e = good();
                        // The second bundle has the right identifier and build, so the number of
                        // bundles is the one thing wrong.
                        for (auto& x : bundleEntries("Other.app", productID, "200"))
                            e.push_back(x);
                        return e;
                    },
                    upd::ErrorCode::bundle, "2 application bundles"},
        RefusalCase{"NoBundle", [] { return std::vector<ArchiveEntry>{{K::file, "README", "hello"}}; }, upd::ErrorCode::bundle, "no application bundle"},
        RefusalCase{"WrongIdentifier", [] { return bundleEntries("Corvane.app", "com.example.other", "200"); }, upd::ErrorCode::bundle,
                    "com.example.other"},
        RefusalCase{"OlderBuild", [] { return bundleEntries("Corvane.app", productID, "99"); }, upd::ErrorCode::bundle, "not newer"},
        RefusalCase{"BuildOtherThanTheFeedOffers", [] { return bundleEntries("Corvane.app", productID, "150"); }, upd::ErrorCode::bundle,
                    "not the offered 200"},
        RefusalCase{"SameBuild", [] { return bundleEntries("Corvane.app", productID, "100"); }, upd::ErrorCode::bundle, "not newer"},
        RefusalCase{"NotAnArchive", [] { return std::vector<ArchiveEntry>{}; }, upd::ErrorCode::bundle, "no application bundle"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdaterFixture, AFailedSwapLeavesTheInstalledBundleInPlace)
{
    install();
    offer(makeArchive(good()));
    driver->onReady = RecordingDriver::Answer::drop;
    ASSERT_EQ(start(), std::nullopt);
    updater->checkForUpdates();
    // The bundle must be moved after the update is ready and before the swap; earlier, the cycle
    // would meet a missing product at another stage.
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return driver->saw("ready"); }, 20));
    // Something else moves the installed bundle away before the swap: nothing may be put there.
    const std::string moved = dir.path() + "/moved.app";
    fs::rename(productPath, moved);
    ASSERT_TRUE(runCycle());
    ASSERT_TRUE(driver->lastError);
    // The install code shows that the archive passed its checks and that the swap itself failed.
    EXPECT_EQ(driver->lastError->code, static_cast<std::int64_t>(upd::ErrorCode::install));
    EXPECT_FALSE(fs::exists(productPath));
    // The moved copy still holds the old program, so the failed swap neither followed the bundle
    // nor changed it.
    EXPECT_EQ(snapshot(moved).at("Contents/MacOS/Corvane"), "file:old program");
}

} // namespace
} // namespace corvane::test
