/*
 * Exercises the storage behind icon pictures: padded rows, whole-page slots in unlinked files, and
 * slots that return when their last provider goes. The tests take providers from a pool and
 * compare their addresses, `stats()` and the kernel's lists under /proc, so the pool's own count
 * is checked against real descriptors and mappings. A plain copy is readable once its provider is
 * returned, while a queued one is readable after `wait()` on its `Writes`. Failures are forced
 * through the temporary folder and the file-size limit, and both are set within a scope so that
 * they do not reach later tests.
 */
#include "Icons/IconBitmap.h"
#include "Icons/IconPool.h"
#include "Icons/IconPools.h"

#include "CoreGraphics/Image.h"
#include "Foundation/FileManager.h"

#include "FileSizeLimit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <set>
#include <thread>
#include <vector>

using namespace corvane;

namespace {

std::size_t page() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// The open descriptors of this process whose target mentions `label`, as readlink shows them.
std::vector<std::string> descriptorsNaming(const std::string& label)
{
    // The match is a plain substring, so a label that begins another live pool's label would count
    // that pool's files too. If /proc cannot be opened the list is empty, the same as for no
    // match.
    std::vector<std::string> found;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return found;
    while (auto* entry = ::readdir(dir)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[4096];
        // readlink adds no terminator, so the length it returns bounds the text. The entries "."
        // and ".." are directories, for which it fails, and they are skipped.
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const std::string text(target, static_cast<std::size_t>(n));
        if (text.find(label) != std::string::npos)
            found.push_back(text);
    }
    ::closedir(dir);
    return found;
}

// Mapping lines of this process that mention `label`.
std::vector<std::string> mappingsNaming(const std::string& label)
{
    std::vector<std::string> found;
    // The kernel writes one line per mapping and ends it with the path of the mapped file, which
    // carries the pool's label.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(label) != std::string::npos)
            found.push_back(line);
    return found;
}

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed)
{
    // Byte i is seed + 7i modulo 256, so the run repeats after 256 bytes and two different seeds
    // differ at each index. With seed 3 it starts 3, 10, 17, and byte 37 is 262 - 256 = 6.
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

// Restores the temporary folder however a test leaves.
struct TemporaryFolder {
    explicit TemporaryFolder(std::string path)
    {
        // The lambda keeps its own copy of the path, so the string passed in need not outlive the
        // constructor.
        ns::setTemporaryDirectoryProvider([path] { return path; });
    }
    // Clears the override and does not bring back one set earlier, so nesting two of these would
    // leave the outer one without effect.
    ~TemporaryFolder() { ns::setTemporaryDirectoryProvider({}); }
};

} // namespace

TEST(IconBitmap, RowsArePaddedTo64BytesAndPicturesHoldEveryRow)
{
    struct Case {
        long side;
        std::size_t row, bytes;
    };
    // A pixel takes 4 bytes and a row is rounded up to a multiple of 64: side 100 needs 400,
    // padded to 448, and 448 * 100 = 44800. Side 17 needs 68, so 128. Zero and negative sides
    // count as 1.
    const std::vector<Case> cases = {
        {64, 256, 16384}, {100, 448, 44800}, {0, 64, 64}, {-5, 64, 64}, {1, 64, 64}, {16, 64, 1024}, {17, 128, 2176},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IconBitmap::bytesPerRow(c.side), c.row) << c.side;
        EXPECT_EQ(IconBitmap::bytes(c.side), c.bytes) << c.side;
    }
}

TEST(IconPool, SlotsAreWholePagesOfTheMachine)
{
    // Page sizes differ between machines, so the expectations are built from the real one. With
    // 4096, the 44800 bytes below take 11 pages, 45056 bytes.
    const std::size_t p = page();
    EXPECT_EQ(IconPool::wholePages(0), 0u);
    EXPECT_EQ(IconPool::wholePages(1), p);
    EXPECT_EQ(IconPool::wholePages(p), p);
    EXPECT_EQ(IconPool::wholePages(p + 1), 2 * p);

    // Zero bytes are zero pages, yet a pool made for zero bytes still gets slots of one page.
    EXPECT_EQ(IconPool::make("gg.velk.corvane.test", 0)->slotLength(), p);
    EXPECT_EQ(IconPool::make("gg.velk.corvane.test", IconBitmap::bytes(64))->slotLength(),
              IconPool::wholePages(16384));
    EXPECT_EQ(IconPool::make("gg.velk.corvane.test", IconBitmap::bytes(100))->slotLength(),
              (44800 + p - 1) / p * p);
}

TEST(IconPool, CopiesUpToASlotAndRefusesMoreWithoutTakingOne)
{
    auto pool = IconPool::make("gg.velk.corvane.test-fit", 3000);
    // The limit is the rounded slot, not the 3000 bytes asked for, so a copy of the full slot
    // length fits.
    const auto exact = pattern(pool->slotLength(), 3);
    auto provider = pool->provider(exact.data(), exact.size());
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->length(), exact.size());
    EXPECT_TRUE(std::equal(exact.begin(), exact.end(), provider->bytePointer()));

    // One byte too many and no bytes at all are both refused with a null provider; `held` stays at
    // 1 because neither took a slot.
    const auto over = pattern(pool->slotLength() + 1, 4);
    EXPECT_FALSE(pool->provider(over.data(), over.size()));
    EXPECT_FALSE(pool->provider(exact.data(), 0));
    EXPECT_EQ(pool->stats().held, 1u);
}

TEST(IconPool, FilesAreUnlinkedAndMappedReadOnlyAndShared)
{
    const std::string label = "gg.velk.corvane.test-unlinked";
    auto pool = IconPool::make(label, 100);
    const auto bytes = pattern(100, 9);
    auto provider = pool->provider(bytes.data(), bytes.size());
    ASSERT_TRUE(provider);

    const auto fds = descriptorsNaming(label);
    ASSERT_EQ(fds.size(), 1u); // the second, read-only descriptor is closed at once
    // Linux appends "(deleted)" to the link of an unlinked file: the name has left the folder,
    // while the open descriptor and the mapping keep the storage alive.
    EXPECT_NE(fds[0].find("(deleted)"), std::string::npos) << fds[0];
    const auto maps = mappingsNaming(label);
    ASSERT_EQ(maps.size(), 1u);
    // Readable, not writable, and shared: what is written to the file shows in the mapping, but
    // pictures cannot be changed through it.
    EXPECT_NE(maps[0].find(" r--s "), std::string::npos) << maps[0];

    const auto s = pool->stats();
    // The fields are files, held, mapped and anonymous. A single slot in use already maps the
    // whole file.
    EXPECT_EQ(s, (IconPool::Stats{1, 1, pool->slotLength() * IconPool::slotsPerFile, 0}));
}

TEST(IconPool, TheHundredAndTwentyNinthSlotOpensASecondFileAndTheFirstGoesWithItsLastSlot)
{
    const std::string label = "gg.velk.corvane.test-files";
    auto pool = IconPool::make(label, 1);
    const std::size_t fileBytes = pool->slotLength() * IconPool::slotsPerFile;
    const auto bytes = pattern(64, 1);

    // These pointers are what keeps the slots taken; dropping one gives its slot back.
    std::vector<std::shared_ptr<cg::DataProvider>> first;
    for (std::size_t i = 0; i < IconPool::slotsPerFile; ++i) {
        first.push_back(pool->provider(bytes.data(), bytes.size()));
        ASSERT_TRUE(first.back());
    }
    EXPECT_EQ(pool->stats(), (IconPool::Stats{1, 128, fileBytes, 0}));

    // With 128 slots to a file, this copy finds none free, so a second file is made and the mapped
    // bytes double.
    auto extra = pool->provider(bytes.data(), bytes.size());
    ASSERT_TRUE(extra);
    EXPECT_EQ(pool->stats(), (IconPool::Stats{2, 129, 2 * fileBytes, 0}));
    EXPECT_EQ(descriptorsNaming(label).size(), 2u);

    // One slot of the first file going leaves it mapped while the rest still hold it.
    first.pop_back();
    // 127 slots of the first file and `extra` make 128; both files still count, because neither is
    // empty.
    EXPECT_EQ(pool->stats(), (IconPool::Stats{2, 128, 2 * fileBytes, 0}));
    first.clear();
    EXPECT_EQ(pool->stats(), (IconPool::Stats{1, 1, fileBytes, 0}));
    EXPECT_EQ(descriptorsNaming(label).size(), 1u);
    EXPECT_EQ(mappingsNaming(label).size(), 1u);

    // Slots come from the lowest free place, so a new one fills the surviving file.
    auto again = pool->provider(bytes.data(), bytes.size());
    EXPECT_EQ(pool->stats().files, 1u);

    // Both remaining slots lie in the second file. Once they are back, no descriptor or mapping of
    // the pool is left, although the pool object itself lives on.
    extra.reset();
    again.reset();
    EXPECT_EQ(pool->stats(), IconPool::Stats{});
    EXPECT_TRUE(descriptorsNaming(label).empty());
    EXPECT_TRUE(mappingsNaming(label).empty());

    // The only file went; the next copy makes a new one.
    auto fresh = pool->provider(bytes.data(), bytes.size());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(pool->stats(), (IconPool::Stats{1, 1, fileBytes, 0}));
}

TEST(IconPool, APictureFreesItsSlotExactlyWhenItsLastHolderLetsGo)
{
    // A side of 8 needs 32 bytes a row, padded to 64, so 512 bytes in all; the loop below fills
    // the padding as well.
    auto pool = IconPool::make("gg.velk.corvane.test-holders", IconBitmap::bytes(8));
    std::vector<std::uint8_t> pixels(IconBitmap::bytes(8));
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i + 0] = 0x10; // blue
        pixels[i + 1] = 0x20; // green
        pixels[i + 2] = 0x30; // red
        pixels[i + 3] = 0xff; // alpha
    }
    auto image = cg::Image::make(8, 8, 8, 32, IconBitmap::bytesPerRow(8), cg::ColorSpace::sRGB(),
                                 cg::BitmapInfo(8194), pool->provider(pixels.data(), pixels.size()));
    ASSERT_TRUE(image);
    // The copy and the crop share the original's provider instead of taking slots of their own,
    // which is why `held` stays at 1.
    auto copy = image->createCopy();
    auto crop = image->cropping(cg::Rect{{2, 2}, {4, 4}});
    EXPECT_EQ(pool->stats().held, 1u);

    // The picture reads the slot in place.
    const auto px = crop->pixel(0, 0);
    // Crop pixel (0, 0) is pixel (2, 2) of the picture. Red is the third byte in memory but the
    // first component of the result, about 0.188.
    ASSERT_TRUE(px);
    EXPECT_NEAR((*px)[0], 0x30 / 255.0, 1e-3);

    // The pool's owner may go first: the picture keeps the pool and its file.
    std::weak_ptr<IconPool> weakPool = pool;
    // `lock()` gives null once the pool is gone, so this may be called only while a picture still
    // holds the pool.
    auto stats = [&] { return weakPool.lock()->stats(); };
    pool.reset();
    ASSERT_FALSE(weakPool.expired());

    image.reset();
    copy.reset();
    EXPECT_EQ(stats().held, 1u);
    // The crop is the last holder: with it go the provider, its slot and the last reference to the
    // pool.
    crop.reset();
    EXPECT_TRUE(weakPool.expired());
}

TEST(IconPool, TemporaryFolderNamesAreJoinedWithOneSlash)
{
    char made[] = "/tmp/corvane-pool-XXXXXX";
    ASSERT_TRUE(::mkdtemp(made));
    const std::string folder = made;
    struct Case {
        std::string provided;
        std::string expectedPrefix;
    };
    const std::vector<Case> cases = {
        {folder, folder + "/gg.velk.corvane.test-dir."},
        {folder + "/", folder + "/gg.velk.corvane.test-dir."},
        {"", "/tmp/gg.velk.corvane.test-dir."},
    };
    for (const auto& c : cases) {
        // Declared ahead of the pool, so at the end of a pass the pool and its file go first, and
        // the next pass again finds a single descriptor.
        TemporaryFolder tmp(c.provided);
        auto pool = IconPool::make("gg.velk.corvane.test-dir", 10);
        const std::uint8_t byte = 1;
        auto provider = pool->provider(&byte, 1);
        ASSERT_TRUE(provider);
        const auto fds = descriptorsNaming("gg.velk.corvane.test-dir");
        ASSERT_EQ(fds.size(), 1u) << c.provided;
        // `rfind` with position 0 can match only at the start, so this is a prefix test; the rest
        // of the file name follows the label's dot.
        EXPECT_EQ(fds[0].rfind(c.expectedPrefix, 0), 0u) << fds[0];
        EXPECT_EQ(pool->stats().anonymous, 0u);
    }
    ::rmdir(made);
}

TEST(IconPool, AnUnwritableTemporaryFolderFallsBackToAnonymousMemory)
{
    // The first folder does not exist; the second exists but takes no new files. Both must lead to
    // the fallback and not to a refused copy.
    const std::vector<std::string> folders = {"/nonexistent-corvane-folder/", "/proc/self/"};
    for (const auto& folder : folders) {
        TemporaryFolder tmp(folder);
        auto pool = IconPool::make("gg.velk.corvane.test-anon", IconBitmap::bytes(16));
        const auto bytes = pattern(IconBitmap::bytes(16), 5);
        auto provider = pool->provider(bytes.data(), bytes.size());
        ASSERT_TRUE(provider) << folder;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), provider->bytePointer()));
        const auto s = pool->stats();
        EXPECT_EQ(s.files, 1u);
        EXPECT_GT(s.mapped, 0u);
        // The whole mapping counts as anonymous, and no descriptor carries the label, so no file
        // is behind it.
        EXPECT_EQ(s.anonymous, s.mapped);
        EXPECT_TRUE(descriptorsNaming("gg.velk.corvane.test-anon").empty());
        provider.reset();
        EXPECT_EQ(pool->stats(), IconPool::Stats{});
    }
}

TEST(IconPool, AFailedWriteFreesItsSlotAndGivesNothing)
{
    auto pool = IconPool::make("gg.velk.corvane.test-write", 1);
    const std::size_t slot = pool->slotLength();
    const auto bytes = pattern(slot, 2);
    auto first = pool->provider(bytes.data(), bytes.size());
    ASSERT_TRUE(first);

    // Writes past the file-size limit fail with EFBIG; the file already has its full length,
    // so only the write of the second slot is refused.
    std::shared_ptr<cg::DataProvider> second;
    {
        // A limit of one slot allows offsets below `slot`, and the second slot starts exactly
        // there. The inner scope lifts the limit again before the third copy.
        const test::FileSizeLimit limit(slot);
        ASSERT_TRUE(limit.set());
        second = pool->provider(bytes.data(), bytes.size());
    }

    EXPECT_FALSE(second);
    EXPECT_EQ(pool->stats().held, 1u);
    EXPECT_EQ(pool->stats().files, 1u);

    // The refused slot is free again: the next picture takes it.
    auto third = pool->provider(bytes.data(), bytes.size());
    ASSERT_TRUE(third);
    // The address right after the first slot shows that the failed write did not keep its place.
    EXPECT_EQ(third->bytePointer(), first->bytePointer() + slot);
    EXPECT_EQ(pool->stats().held, 2u);
}

TEST(IconPools, MakesOnePoolPerSideLabelledWithItsSide)
{
    auto family = IconPools::make("gg.velk.corvane.masks");
    auto p144 = family->pool(144);
    EXPECT_EQ(p144->label(), "gg.velk.corvane.masks.144");
    EXPECT_EQ(p144->slotLength(), IconPool::wholePages(IconBitmap::bytes(144)));
    // Asking again for a side gives the same pool, so pictures of one side share files.
    EXPECT_EQ(family->pool(144), p144);
    auto p40 = family->pool(40);
    EXPECT_NE(p40, p144);
    EXPECT_EQ(p40->label(), "gg.velk.corvane.masks.40");

    const std::uint8_t byte = 7;
    auto a = p144->provider(&byte, 1);
    auto b = p40->provider(&byte, 1);
    auto c = p40->provider(&byte, 1);
    const auto s = family->stats();
    EXPECT_EQ(s.files, 2u);
    EXPECT_EQ(s.held, 3u);
    // The family's figures are sums over its pools: one file from each, 1 + 2 slots held, and each
    // file mapped at its own slot length.
    EXPECT_EQ(s.mapped, (p144->slotLength() + p40->slotLength()) * IconPool::slotsPerFile);
    EXPECT_EQ(s.anonymous, 0u);
}

TEST(IconPool, SlotsTakenFromManyThreadsAreAllDistinct)
{
    auto pool = IconPool::make("gg.velk.corvane.test-threads", 1);
    constexpr int perThread = 100;
    // Sized before the threads start, and each thread appends only to its own element, so no lock
    // is needed here.
    std::vector<std::vector<std::shared_ptr<cg::DataProvider>>> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            const auto bytes = pattern(32, static_cast<std::uint8_t>(t));
            for (int i = 0; i < perThread; ++i)
                got[t].push_back(pool->provider(bytes.data(), bytes.size()));
        });
    for (auto& th : threads)
        th.join();
    std::set<const std::uint8_t*> places;
    for (int t = 0; t < 4; ++t)
        for (const auto& p : got[t]) {
            ASSERT_TRUE(p);
            // The first byte is the thread's seed, so a slot overwritten by another thread would
            // show.
            EXPECT_EQ(p->bytePointer()[0], static_cast<std::uint8_t>(t));
            places.insert(p->bytePointer());
        }
    // 400 different addresses mean that no slot was handed out twice while held. Three files hold
    // 384 slots, so the last 16 need a fourth.
    EXPECT_EQ(places.size(), 400u);
    EXPECT_EQ(pool->stats().files, 4u);
    got.clear();
    EXPECT_EQ(pool->stats(), IconPool::Stats{});
}

namespace {

// Bytes from malloc holding `bytes`, as a queued copy takes them.
IconPool::Bytes heapCopy(const std::vector<std::uint8_t>& bytes)
{
    // The copy does not depend on the vector, which may be gone before the queued write runs.
    IconPool::Bytes heap(std::malloc(bytes.size()));
    std::memcpy(heap.get(), bytes.data(), bytes.size());
    return heap;
}

} // namespace

TEST(IconPool, QueuedCopiesTakeTheLowestFreeSlotAndAreInOnceWaitedFor)
{
    struct Case {
        const char* name;
        bool anonymous;
    };
    for (const Case c : {Case{"file", false}, Case{"anonymous memory", true}}) {
        SCOPED_TRACE(c.name);
        // Kept outside the `if` so that the override lasts for the whole pass, and declared before
        // the pool so that it is cleared after the pool has gone.
        std::optional<TemporaryFolder> folder;
        if (c.anonymous)
            folder.emplace("/nonexistent-corvane-folder/");
        auto pool = IconPool::make("gg.velk.corvane.test-queued", 1);
        const std::size_t slot = pool->slotLength();
        const auto a = pattern(slot, 1), b = pattern(slot, 2), d = pattern(slot, 3);
        auto first = pool->provider(a.data(), a.size());
        ASSERT_TRUE(first);

        // Gathers the queued copies. Their providers come back with the slots already fixed, but
        // the bytes may be read only after `wait()` has returned true.
        IconPool::Writes writes;
        auto second = pool->provider(heapCopy(b), b.size(), writes);
        auto third = pool->provider(heapCopy(d), 100, writes);
        ASSERT_TRUE(second && third);
        ASSERT_TRUE(writes.wait());
        EXPECT_EQ(second->bytePointer(), first->bytePointer() + slot);
        EXPECT_EQ(third->bytePointer(), first->bytePointer() + 2 * slot);
        EXPECT_TRUE(std::equal(b.begin(), b.end(), second->bytePointer()));
        EXPECT_TRUE(std::equal(d.begin(), d.begin() + 100, third->bytePointer()));
        EXPECT_EQ(pool->stats().held, 3u);

        // What a plain copy refuses, a queued one refuses too, taking nothing.
        EXPECT_FALSE(pool->provider(heapCopy(pattern(slot + 1, 4)), slot + 1, writes));
        // Empty `Bytes` are refused although the length is valid. Refused copies count as no
        // failure in `writes`, so the next wait is still true.
        EXPECT_FALSE(pool->provider(IconPool::Bytes{}, slot, writes));
        EXPECT_TRUE(writes.wait());
        EXPECT_EQ(pool->stats().held, 3u);

        // The middle slot is freed while the one behind it stays held, so the new copy has to fill
        // the gap. The same `Writes` can serve another round after a wait.
        second.reset();
        auto again = pool->provider(heapCopy(d), d.size(), writes);
        ASSERT_TRUE(writes.wait());
        EXPECT_EQ(again->bytePointer(), first->bytePointer() + slot);
        EXPECT_TRUE(std::equal(d.begin(), d.end(), again->bytePointer()));
    }
}

TEST(IconPool, AQueuedCopyThatCannotBeWrittenIsReportedAndItsSlotGoesWithItsProvider)
{
    auto pool = IconPool::make("gg.velk.corvane.test-queued-write", 1);
    const std::size_t slot = pool->slotLength();
    const auto bytes = pattern(slot, 5);
    auto first = pool->provider(bytes.data(), bytes.size());
    ASSERT_TRUE(first);

    // As above: the file-size limit refuses the second slot's write, on the writer's thread.
    IconPool::Writes refused;
    std::shared_ptr<cg::DataProvider> second;
    // Starts true, so the check below passes only if `wait()` reported the failure.
    bool written = true;
    {
        const test::FileSizeLimit limit(slot);
        ASSERT_TRUE(limit.set());
        // Unlike a plain copy, this gives a provider although the write will fail, since the
        // failure is known only later. The wait has to come before the scope ends, or the write
        // could run after the limit is lifted and succeed.
        second = pool->provider(heapCopy(bytes), bytes.size(), refused);
        written = refused.wait();
    }

    EXPECT_TRUE(second);
    EXPECT_FALSE(written);
    // The slot of a failed write stays taken until its provider goes; then the next copy lands in
    // the same place.
    second.reset();
    EXPECT_EQ(pool->stats().held, 1u);

    IconPool::Writes writes;
    auto third = pool->provider(heapCopy(bytes), bytes.size(), writes);
    ASSERT_TRUE(writes.wait());
    EXPECT_EQ(third->bytePointer(), first->bytePointer() + slot);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), third->bytePointer()));
}

TEST(IconPool, CopiesQueuedFromManyThreadsAcrossFilesAllLand)
{
    auto pool = IconPool::make("gg.velk.corvane.test-queued-threads", 1);
    const std::size_t slot = pool->slotLength();
    constexpr int threadCount = 4, perThread = 80;
    std::vector<std::vector<std::shared_ptr<cg::DataProvider>>> got(threadCount);
    std::vector<char> written(threadCount, 0); // not vector<bool>: each thread sets its own
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            const auto bytes = pattern(slot, static_cast<std::uint8_t>(t * 11));
            // Each thread waits for its own group before ending, so no write is still queued when
            // the main thread compares the bytes.
            IconPool::Writes writes;
            for (int i = 0; i < perThread; ++i)
                got[t].push_back(pool->provider(heapCopy(bytes), bytes.size(), writes));
            written[t] = writes.wait();
        });
    for (auto& th : threads)
        th.join();
    std::set<const std::uint8_t*> places;
    for (int t = 0; t < threadCount; ++t) {
        EXPECT_TRUE(written[t]);
        // The seeds 0, 11, 22 and 33 differ at each index, so a copy in the wrong slot fails this
        // comparison.
        const auto bytes = pattern(slot, static_cast<std::uint8_t>(t * 11));
        for (const auto& p : got[t]) {
            ASSERT_TRUE(p);
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), p->bytePointer()));
            places.insert(p->bytePointer());
        }
    }
    // 4 * 80 = 320 slots; two files hold 256, so a third is needed.
    EXPECT_EQ(places.size(), std::size_t{threadCount * perThread});
    EXPECT_EQ(pool->stats().files, 3u);
    got.clear();
    EXPECT_EQ(pool->stats(), IconPool::Stats{});
}
