/*
 * Checks how a folder's face picture is drawn from the icons of its apps, first by calling
 * FaceDrawer::draw directly and then through a drawer with its own queue. The direct tests compare
 * pixels and stamps for full jobs, patches and pictures that can't be made. The queue tests set a
 * specification, submit jobs under its generation and look at the landings, with HeldDeliveries
 * blocking the queue so that a batch stays in flight. A sync on that queue is how they wait for
 * the work to end, so whatever is held must be released first.
 */
#include "Folders/FaceDrawer.h"

#include "Folders/FolderApps.h"
#include "Folders/FolderFacePicture.h"
#include "Icons/IconBitmap.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace corvane;
using corvane::test::FolderApps;

namespace {

class FaceDrawerTest : public ::testing::Test {
protected:
    // Plate 100, minis of 20 pixels 25 apart: a 70-pixel picture with gaps between the cells.
    const FolderFacePlacement placement{100, 1.5, 1};
    // Declared after `placement` because its buffer size is worked out from it, and members are
    // initialised in the order they are declared.
    const std::shared_ptr<IconPool> pool = IconPool::make("test.folders", IconBitmap::bytes(placement.gridSidePixels()));
    FolderApps apps;

    FaceDrawer::Spec spec(std::int64_t generation = 1, std::shared_ptr<const cg::ColorSpace> space = cg::ColorSpace::sRGB()) const
    {
        FaceDrawer::Spec s;
        s.generation = generation;
        s.placement = placement;
        s.space = std::move(space);
        s.pool = pool;
        return s;
    }

    // A job that draws everything: no previous picture, no previous stamps, and a cell for each
    // mini, so three minis give the cells 0, 1 and 2. The loop reads job.minis because the
    // parameter has already been moved from.
    static FaceDrawer::Job full(std::string id, std::vector<ns::URL> minis)
    {
        FaceDrawer::Job job{std::move(id), std::move(minis), nullptr, {}, {}};
        for (long i = 0; i < long(job.minis.size()); ++i)
            job.cells.push_back(i);
        return job;
    }
};

// Deliveries held on the drawer's queue until the test lets them go, so a batch can be kept
// "drawing" for as long as the test needs.
class HeldDeliveries {
public:
    // The handler keeps `this` and blocks the drawer's queue, so this object has to outlive the
    // deliveries. Tests therefore call release() and then drain the queue before they end.
    void attach(FaceDrawer& drawer)
    {
        drawer.deliver = [this](FaceDrawer::Landing landing) {
            std::unique_lock lock(mutex_);
            landings_.push_back(std::move(landing));
            changed_.notify_all();
            // The n-th landing passes once released_ has reached n. The wait gives up the mutex
            // meanwhile, which lets waitFor(), landings() and release() in.
            changed_.wait(lock, [&] { return released_ >= landings_.size(); });
        };
    }
    void waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return landings_.size() >= count; });
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        // A number far above any count of landings here, so later deliveries pass without stopping
        // as well.
        released_ = 1000000;
        changed_.notify_all();
    }
    void releaseOne()
    {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    // Returns a copy made under the lock, so a test can look through it while the queue adds more.
    std::vector<FaceDrawer::Landing> landings()
    {
        std::lock_guard lock(mutex_);
        return landings_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FaceDrawer::Landing> landings_;
    std::size_t released_ = 0;
};

} // namespace

TEST_F(FaceDrawerTest, FullJobDrawsTheAppsRowByRowAndLeavesEverythingElseClear)
{
    const auto urls = apps.make("app", 4);
    const auto drawn = FaceDrawer::draw(full("folder", urls), spec());
    ASSERT_TRUE(drawn.image);
    // Three cells of 20 pixels and two gaps of 5 make 70, with the cells starting at 0, 25 and 50.
    EXPECT_EQ(drawn.image->width(), 70u);
    EXPECT_EQ(drawn.id, "folder");
    EXPECT_EQ(drawn.minis, urls);
    EXPECT_EQ(drawn.cellsDrawn, 4);
    EXPECT_FALSE(drawn.patched);
    ASSERT_EQ(drawn.stamps.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        // Without this check, two stamps that both failed to read their bundle could compare equal
        // on the next line.
        EXPECT_NE(drawn.stamps[i].inode, 0u);
        EXPECT_EQ(drawn.stamps[i], IconStamp::of(urls[i]));
    }
    // Cells 0 to 2 on the top row, cell 3 at the left of the middle row.
    for (long cell = 0; cell < 4; ++cell) {
        const auto got = test::cellColour(*drawn.image, placement, cell);
        EXPECT_TRUE(test::near(got, FolderApps::colour(int(cell)))) << "cell " << cell << ": " << got.r << "," << got.g << "," << got.b;
    }
    EXPECT_EQ(test::pixel(*drawn.image, 10, 10)[3], 255);  // top-left: cell 0
    EXPECT_EQ(test::pixel(*drawn.image, 10, 35)[3], 255);  // middle-left: cell 3
    EXPECT_EQ(test::pixel(*drawn.image, 22, 10)[3], 0);    // the gap between cells 0 and 1
    for (long cell = 4; cell < 9; ++cell)
        EXPECT_TRUE(test::isClear(test::cellBytes(*drawn.image, placement, cell))) << cell;
}

TEST_F(FaceDrawerTest, PatchRedrawsOnlyItsCellsAndKeepsTheOthersBitIdentical)
{
    const auto nine = apps.make("app", 9);
    const auto before = FaceDrawer::draw(full("folder", nine), spec());
    ASSERT_TRUE(before.image);

    // The third app replaced.
    auto replaced = nine;
    replaced[2] = apps.make("other", FolderApps::colour(10));
    // A patch names the previous picture, the cells to draw again and the stamps that go with that
    // picture. The list of minis is still the full one.
    FaceDrawer::Job patch{"folder", replaced, before.image, {2}, before.stamps};
    const auto after = FaceDrawer::draw(patch, spec());
    ASSERT_TRUE(after.image);
    EXPECT_TRUE(after.patched);
    EXPECT_EQ(after.cellsDrawn, 1);
    EXPECT_EQ(after.stamps[2], IconStamp::of(replaced[2]));
    EXPECT_EQ(after.stamps[0], before.stamps[0]);
    const auto fresh = FaceDrawer::draw(full("folder", replaced), spec());
    for (long cell = 0; cell < 9; ++cell) {
        SCOPED_TRACE(cell);
        // Cell 2 must match a full drawing of the new list, and the other eight must match the old
        // picture byte for byte.
        const auto& expected = cell == 2 ? *fresh.image : *before.image;
        EXPECT_EQ(test::cellBytes(*after.image, placement, cell), test::cellBytes(expected, placement, cell));
    }
    EXPECT_TRUE(test::near(test::cellColour(*after.image, placement, 2), FolderApps::colour(10)));
    // Outside the cells the picture is copied too.
    EXPECT_EQ(test::pixel(*after.image, 22, 10), test::pixel(*before.image, 22, 10));

    // Shrinking from nine to seven apps clears the two freed cells.
    const std::vector<ns::URL> seven(nine.begin(), nine.begin() + 7);
    // Cells 7 and 8 have no app any more but must still be listed, or their old icons would be
    // copied along. Clearing counts as drawing, hence cellsDrawn 2, and the stamps shrink from
    // nine to seven with the list.
    const auto shrunk = FaceDrawer::draw({"folder", seven, before.image, {7, 8}, before.stamps}, spec());
    ASSERT_TRUE(shrunk.image);
    EXPECT_EQ(shrunk.stamps.size(), 7u);
    EXPECT_EQ(shrunk.cellsDrawn, 2);
    for (long cell = 0; cell < 7; ++cell)
        EXPECT_EQ(test::cellBytes(*shrunk.image, placement, cell), test::cellBytes(*before.image, placement, cell)) << cell;
    EXPECT_TRUE(test::isClear(test::cellBytes(*shrunk.image, placement, 7)));
    EXPECT_TRUE(test::isClear(test::cellBytes(*shrunk.image, placement, 8)));
}

TEST_F(FaceDrawerTest, PreviousPictureOfAnotherSizeIsNotCopied)
{
    const auto urls = apps.make("app", 3);
    const FolderFacePlacement bigger(160, 0.8, 2);
    auto big = spec();
    big.placement = bigger;
    big.pool = IconPool::make("test.big", IconBitmap::bytes(bigger.gridSidePixels()));
    const auto old = FaceDrawer::draw(full("folder", urls), big);
    ASSERT_TRUE(old.image);

    // The old picture doesn't fit this placement, so the patch starts from an empty one and draws
    // only cell 1. It isn't widened to a full drawing: cells 0 and 2 stay clear because the job
    // didn't list them.
    const auto patched = FaceDrawer::draw({"folder", urls, old.image, {1}, old.stamps}, spec());
    ASSERT_TRUE(patched.image);
    EXPECT_TRUE(test::isClear(test::cellBytes(*patched.image, placement, 0)));
    EXPECT_TRUE(test::near(test::cellColour(*patched.image, placement, 1), FolderApps::colour(1)));
    EXPECT_TRUE(test::isClear(test::cellBytes(*patched.image, placement, 2)));
}

TEST_F(FaceDrawerTest, PictureThatCannotBeMadeLandsWithoutImageButWithStamps)
{
    const auto urls = apps.make("app", 2);
    // A grey colour space yields no picture, yet the stamps are still taken, so the caller knows
    // which state of the bundles failed.
    const auto grey = FaceDrawer::draw(full("folder", urls), spec(1, cg::ColorSpace::deviceGray()));
    EXPECT_FALSE(grey.image);
    EXPECT_EQ(grey.stamps.size(), 2u);
    EXPECT_EQ(grey.stamps[1], IconStamp::of(urls[1]));

    auto noRoom = spec();
    // 64 bytes hold only 16 BGRA pixels, while the 70 by 70 picture needs 4900.
    noRoom.pool = IconPool::make("test.small", 64);
    EXPECT_FALSE(FaceDrawer::draw(full("folder", urls), noRoom).image);
}

TEST_F(FaceDrawerTest, JobsInFlightAreNotQueuedAgainUntilFinished)
{
    const auto drawer = FaceDrawer::make();
    HeldDeliveries held;
    held.attach(*drawer);
    const auto urls = apps.make("app", 2);
    const std::vector<FaceDrawer::Job> jobs = {full("a", {urls[0]}), full("b", {urls[1]})};

    drawer->submit(jobs, 1); // no specification yet: nothing
    drawer->setSpec(spec(1));
    drawer->submit(jobs, 2); // another generation: nothing
    // Drains the queue, so the empty list below means that nothing was drawn and not that it is
    // still on its way.
    drawer->queue().sync([] {});
    EXPECT_TRUE(held.landings().empty());

    drawer->submit(jobs, 1);
    held.waitFor(1);
    // Both jobs travel in one batch, whose landing is now blocked, so both ids count as in flight.
    EXPECT_EQ(drawer->inFlightCount(), 2u);
    // While the batch is still landing, the same list queues nothing.
    drawer->submit(jobs, 1);
    held.release();
    drawer->queue().sync([] {});
    ASSERT_EQ(held.landings().size(), 1u);
    const auto first = held.landings()[0];
    EXPECT_EQ(first.generation, 1);
    ASSERT_EQ(first.drawn.size(), 2u);
    EXPECT_EQ(first.drawn[0].id, "a");
    EXPECT_EQ(first.drawn[1].id, "b");
    EXPECT_GE(first.ms, 0);

    // Finishing under another generation releases nothing; under the batch's it does.
    drawer->finish({"a", "b"}, 2);
    // Landing alone doesn't free an id; it stays in flight until finish() names it under the
    // generation of its batch.
    EXPECT_EQ(drawer->inFlightCount(), 2u);
    drawer->finish({"a"}, 1);
    // Only "a" was finished, so of the same two jobs only "a" is drawn again.
    drawer->submit(jobs, 1);
    drawer->queue().sync([] {});
    ASSERT_EQ(held.landings().size(), 2u);
    ASSERT_EQ(held.landings()[1].drawn.size(), 1u);
    EXPECT_EQ(held.landings()[1].drawn[0].id, "a");
}

TEST_F(FaceDrawerTest, NewSpecificationDropsWhatWaitsAndTheRunningBatchKeepsItsGeneration)
{
    const auto drawer = FaceDrawer::make();
    HeldDeliveries held;
    held.attach(*drawer);
    const auto urls = apps.make("app", 2);
    drawer->setSpec(spec(1));
    drawer->submit({full("a", {urls[0]})}, 1);
    held.waitFor(1);
    drawer->submit({full("b", {urls[1]})}, 1); // waits behind the landing batch
    drawer->setSpec(spec(2));                  // and is dropped here
    held.release();
    drawer->queue().sync([] {});
    // Just the batch that was already landing when the specification changed. It still carries
    // generation 1, so a receiver can tell that it is out of date.
    ASSERT_EQ(held.landings().size(), 1u);
    EXPECT_EQ(held.landings()[0].generation, 1);

    // A submit during a run is picked up by the same run after its landing.
    drawer->submit({full("a", {urls[0]})}, 2);
    drawer->submit({full("b", {urls[1]})}, 2); // replaces what waits, unless already taken
    drawer->queue().sync([] {});
    const auto landings = held.landings();
    // Depending on timing, the job for "a" is either replaced while it waits or already taken, so
    // there may be two or three landings. Only the last one is certain.
    ASSERT_GE(landings.size(), 2u);
    EXPECT_EQ(landings.back().generation, 2);
    EXPECT_EQ(landings.back().drawn.back().id, "b");
}

TEST_F(FaceDrawerTest, CheckReportsTheMinisWhoseBundlesChanged)
{
    const auto drawer = FaceDrawer::make();
    const auto urls = apps.make("app", 3);
    // The stamps must be taken before the repaint, or there would be no change to find.
    const std::vector<IconStamp> stamps = {IconStamp::of(urls[0]), IconStamp::of(urls[1]), IconStamp::of(urls[2])};
    FolderApps::repaint(urls[1], FolderApps::colour(5), "2");

    std::mutex mutex;
    std::optional<FaceDrawer::Changed> result;
    // The third entry has a stamp for its first mini only. A mini without a stamp counts as
    // changed, so "short" reports 1 and 2, while "changed" reports only the repainted 1 and "same"
    // is left out.
    drawer->check({{"same", {urls[0], urls[2]}, {stamps[0], stamps[2]}},
                   {"changed", urls, stamps},
                   {"short", urls, {stamps[0]}}},
                  [&](FaceDrawer::Changed changed) {
                      std::lock_guard lock(mutex);
                      result = std::move(changed);
                  });
    // The sync has to come before the lock: holding the mutex here would block the completion, and
    // the queue would never drain.
    drawer->queue().sync([] {});
    std::lock_guard lock(mutex);
    ASSERT_TRUE(result);
    const FaceDrawer::Changed expected = {{"changed", {1}}, {"short", {1, 2}}};
    EXPECT_EQ(*result, expected);
}

TEST_F(FaceDrawerTest, EmptyCheckNeverCallsItsCompletion)
{
    const auto drawer = FaceDrawer::make();
    // Atomic because the completion may run on another thread than the test's.
    std::atomic<int> calls{0};
    drawer->check({}, [&](FaceDrawer::Changed) { ++calls; });
    drawer->queue().sync([] {});
    EXPECT_EQ(calls.load(), 0);
    // A non-empty check with nothing changed still answers.
    const auto urls = apps.make("app", 1);
    // The counter goes up only for an empty result, so the final 1 shows both that the completion
    // ran and that it reported no change.
    drawer->check({{"f", urls, {IconStamp::of(urls[0])}}}, [&](FaceDrawer::Changed changed) {
        if (changed.empty())
            ++calls;
    });
    drawer->queue().sync([] {});
    EXPECT_EQ(calls.load(), 1);
}
