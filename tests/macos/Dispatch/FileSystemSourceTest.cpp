#include "Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace ev = dispatch::FileEvent;

class FileSystemSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/corvane-fss-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        file = dir / "Index.plist";
        put(file, "one");
    }
    void TearDown() override
    {
        for (auto& s : sources)
            s->cancel();
        dispatch::mainLoop().runUntilIdle(); // cancel handlers close the descriptors
        fs::remove_all(dir);
    }
    static void put(const fs::path& p, const char* text, bool append = false)
    {
        std::ofstream out(p, append ? std::ios::app : std::ios::trunc);
        out << text;
    }

    // A resumed source on `path` that records what its handler sees.
    std::shared_ptr<dispatch::FileSystemSource> watch(const fs::path& path, unsigned mask, unsigned& seen, int& calls)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        auto source = dispatch::FileSystemSource::make(fd, mask, dispatch::main());
        std::weak_ptr<dispatch::FileSystemSource> weak = source;
        source->setEventHandler([weak, &seen, &calls] {
            if (auto s = weak.lock()) {
                EXPECT_TRUE(dispatch::isMainThread());
                seen |= s->data();
                ++calls;
            }
        });
        source->setCancelHandler([fd] { ::close(fd); });
        source->resume();
        sources.push_back(source);
        return source;
    }

    bool waitFor(const unsigned& seen, unsigned bits)
    {
        return dispatch::mainLoop().runUntil([&] { return (seen & bits) == bits; }, 20.0);
    }

    fs::path dir, file;
    std::vector<std::shared_ptr<dispatch::FileSystemSource>> sources;
};

TEST_F(FileSystemSourceTest, FileSourceTellsWritesExtensionsRenamesAndRemoval)
{
    unsigned seen = 0;
    int calls = 0;
    watch(file, ev::write | ev::extend | ev::attrib | ev::delete_ | ev::rename, seen, calls);

    put(file, " two", true);
    EXPECT_TRUE(waitFor(seen, ev::write | ev::extend));

    seen = 0;
    fs::rename(file, dir / "moved.plist");
    EXPECT_TRUE(waitFor(seen, ev::rename)) << "the source follows the file, not the name";

    seen = 0;
    fs::remove(dir / "moved.plist");
    EXPECT_TRUE(waitFor(seen, ev::delete_));
    EXPECT_GT(calls, 0);
}

TEST_F(FileSystemSourceTest, FolderSourceTellsEntryChangesAndOnlyMaskedEvents)
{
    unsigned folderSeen = 0, fileSeen = 0;
    int folderCalls = 0, fileCalls = 0;
    watch(dir, ev::write | ev::delete_ | ev::rename | ev::attrib, folderSeen, folderCalls);
    watch(file, ev::rename, fileSeen, fileCalls); // writes are not asked for

    // Writing a file inside, or changing its attributes, is the file's event, not the folder's:
    // only a name added, removed or renamed changes the folder. A write to a sentinel in another
    // folder, told after everything before it, shows the folder source had its chance.
    put(file, "changed in place");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path elsewhere = dir.string() + "-sentinel";
    fs::create_directory(elsewhere);
    put(elsewhere / "file", "0");
    unsigned sentinelSeen = 0;
    int sentinelCalls = 0;
    watch(elsewhere / "file", ev::write, sentinelSeen, sentinelCalls);
    put(elsewhere / "file", "1", true);
    EXPECT_TRUE(waitFor(sentinelSeen, ev::write));
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(folderCalls, 0) << "told " << folderSeen;
    fs::remove_all(elsewhere);

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"a name added", [&] { put(dir / "new.plist", "x"); }},
        {"a name renamed", [&] { fs::rename(dir / "new.plist", dir / "renamed.plist"); }},
        {"a name removed", [&] { fs::remove(dir / "renamed.plist"); }},
    };
    for (const auto& step : steps) {
        folderSeen = 0;
        step.change();
        EXPECT_TRUE(waitFor(folderSeen, ev::write)) << step.name;
    }

    // A later event the file source does ask for proves it was listening all along.
    fs::rename(file, dir / "other.plist");
    EXPECT_TRUE(waitFor(fileSeen, ev::rename));
    EXPECT_EQ(fileSeen & ev::write, 0u);
}

TEST_F(FileSystemSourceTest, CancelledSourceStaysQuietAndRunsItsCancelHandler)
{
    unsigned seen = 0;
    int calls = 0;
    auto source = watch(file, ev::write | ev::extend, seen, calls);
    bool cancelled = false;
    source->setCancelHandler([&cancelled, fd = source->handle()] {
        ::close(fd);
        cancelled = true;
    });
    source->cancel();
    EXPECT_TRUE(source->isCancelled());
    put(file, "after cancel", true);

    // A second, live source on the same file sees the write, so the first had its chance too.
    unsigned liveSeen = 0;
    int liveCalls = 0;
    watch(file, ev::write, liveSeen, liveCalls);
    put(file, "again", true);
    EXPECT_TRUE(waitFor(liveSeen, ev::write));
    dispatch::mainLoop().runUntilIdle();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(calls, 0);
}

} // namespace
