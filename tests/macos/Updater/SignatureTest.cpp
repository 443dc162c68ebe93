// The digest the updater checks a download against, taken only of a regular file within the
// download's announced size.

#include "Updater/Signature.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

constexpr const char* emptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// A FIFO, a folder or a link to /dev/zero in the archive's place, or a file far larger than the
// feed announced, gives no digest at once instead of holding the download queue.
TEST(ArchiveDigest, WhatIsNoRegularFileWithinTheSizeGivesNoneAtOnce)
{
    for (const auto& hostile : corvane::test::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        corvane::test::TempDir dir;
        const std::string path = dir.path() + "/update.zip";
        ASSERT_TRUE(hostile.make(path));
        const auto run = corvane::test::runBounded(
            [&] {
                const auto digest = upd::Signature::sha256File(path, 1 << 20);
                // Only the empty file has a digest: the one of no bytes.
                return digest == std::nullopt || digest == std::string(emptyDigest) ? 0 : 1;
            },
            2);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
    }
}

TEST(ArchiveDigest, TheSizeLimitIsInclusive)
{
    corvane::test::TempDir dir;
    const std::string path = dir.path() + "/update.zip";
    std::ofstream(path, std::ios::binary) << "abc";
    EXPECT_EQ(upd::Signature::sha256File(path, 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(upd::Signature::sha256File(path, 2), std::nullopt);
    EXPECT_EQ(upd::Signature::sha256File(dir.path() + "/absent.zip"), std::nullopt);
}

} // namespace
