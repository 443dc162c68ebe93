/*
 * Drives an icon drawer through its own queue: a test sets a specification, sends a wish list
 * tagged with a generation, and waits for batches of drawn pictures to come back through the
 * deliver callback. Landings records those batches behind a mutex and can block the callback,
 * which lets a test act while a batch is in flight. The specification goes in before the wish,
 * because a wish for a generation other than the current one is dropped. Other tests call the
 * static draw directly, and two of them use its result as the reference for what a batch must
 * contain. Where a late landing would change the verdict, the drawer's queue is drained before
 * anything is counted.
 */
#include "Icons/IconDrawer.h"

#include "Dispatch/Dispatch.h"
#include "Foundation/UserDefaults.h"
#include "Icons/IconBitmap.h"
#include "Private/IconServices/IconServices.h"

#include "AppBundles.h"
#include "FileSizeLimit.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

using namespace corvane;

namespace {

// Collects landings from the drawer's queue; can hold the drawer inside a delivery, so that a
// test acts while a batch is in flight.
class Landings final {
public:
    void attach(IconDrawer& drawer)
    {
        // The landing is recorded and announced before the wait, so waitFor can see a batch whose
        // delivery is still blocked. The wait gives up lock_, which leaves the test thread free to
        // call keys or release meanwhile. When holding_ is false the condition is true at once and
        // the delivery runs straight through.
        drawer.deliver = [this](IconDrawer::Landing landing) {
            std::unique_lock guard(lock_);
            landings_.push_back(std::move(landing));
            changed_.notify_all();
            changed_.wait(guard, [&] { return !holding_; });
        };
    }
    // Must come before the wish whose batch is to be held: a delivery that has already found
    // holding_ false does not come back to wait.
    void hold()
    {
        std::lock_guard guard(lock_);
        holding_ = true;
    }
    void release()
    {
        std::lock_guard guard(lock_);
        holding_ = false;
        changed_.notify_all();
    }
    // Waits for the drawer's queue to hand over `count` landings in all.
    bool waitFor(std::size_t count)
    {
        std::unique_lock guard(lock_);
        // The count runs over the whole life of the object, so a test that has seen two landings
        // asks for three to await the next. The 30 seconds only bound a failure: the result is
        // then false and the caller's assertion ends the test.
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return landings_.size() >= count; });
    }
    std::vector<IconDrawer::Landing> all()
    {
        // Hands out a copy taken under the lock, so a caller can walk it while the drawer's queue
        // is still appending.
        std::lock_guard guard(lock_);
        return landings_;
    }
    std::vector<std::vector<std::string>> keys()
    {
        // Gives one inner list for each landing, in order of arrival, so a test can check both
        // where the batches are cut and the order inside them.
        std::vector<std::vector<std::string>> out;
        for (const auto& l : all()) {
            out.emplace_back();
            for (const auto& d : l.drawn)
                out.back().push_back(d.key);
        }
        return out;
    }

private:
    // Guards landings_ and holding_; both waits on changed_ use it too.
    std::mutex lock_;
    // Serves two different waiters, the test in waitFor and a held delivery. That is why it is
    // signalled with notify_all: waking a single waiter could pick the one whose condition has not
    // changed.
    std::condition_variable changed_;
    std::vector<IconDrawer::Landing> landings_;
    bool holding_ = false;
};

IconDrawer::Spec specFor(std::int64_t generation, long pixels = 16)
{
    // At scale 1 points and pixels are the same number. The pool's slots are sized from `pixels`,
    // so a test that needs another size passes it here; changing spec.pixels afterwards would
    // leave a pool made for the old size.
    IconDrawer::Spec spec;
    spec.generation = generation;
    spec.points = static_cast<double>(pixels);
    spec.scale = 1;
    spec.pixels = pixels;
    spec.space = cg::ColorSpace::sRGB();
    spec.pool = IconPool::make("gg.test.icons", IconBitmap::bytes(pixels));
    return spec;
}

std::vector<IconDrawer::Item> items(const std::vector<ns::URL>& urls, std::size_t shown)
{
    // The path doubles as the key, and the first `shown` entries are flagged as shown: five URLs
    // with shown = 3 flag indices 0, 1 and 2.
    std::vector<IconDrawer::Item> out;
    for (std::size_t i = 0; i < urls.size(); ++i)
        out.push_back({urls[i].path(), urls[i], i < shown});
    return out;
}

std::vector<std::string> keysOf(const std::vector<IconDrawer::Item>& list, std::size_t from, std::size_t to)
{
    // Takes the half-open range [from, to). Nothing checks `to` against the size of the list, so
    // it must not exceed it.
    std::vector<std::string> out;
    for (std::size_t i = from; i < to; ++i)
        out.push_back(list[i].key);
    return out;
}

} // namespace

TEST(IconDrawer, ShownIconsLandFirstInBatchesOfTheirOwn)
{
    struct Case {
        std::size_t count, shown;
        std::vector<std::pair<std::size_t, std::size_t>> batches; // [from, to) of the wish list
    };
    // Batches hold up to 35 icons, and shown and hidden icons are cut separately. Of 80 icons with
    // 50 shown, the shown ones give 35 and 15, then the 30 hidden ones give a batch of their own;
    // the 15 are not topped up with hidden icons. With none shown, 40 icons give 35 and 5.
    const std::vector<Case> cases = {
        {5, 3, {{0, 3}, {3, 5}}},
        {80, 50, {{0, 35}, {35, 50}, {50, 80}}},
        {40, 0, {{0, 35}, {35, 40}}},
    };
    test::AppBundles apps;
    for (const auto& c : cases) {
        auto drawer = IconDrawer::make();
        Landings landings;
        landings.attach(*drawer);
        // The cases share one AppBundles, so the count in the prefix keeps the bundles of one case
        // apart from those of another.
        auto list = items(apps.make("app" + std::to_string(c.count) + "-", int(c.count)), c.shown);
        drawer->setSpec(specFor(1));
        drawer->want(list, 1);
        ASSERT_TRUE(landings.waitFor(c.batches.size()));
        const auto got = landings.keys();
        // waitFor is content with more landings than asked for; this catches a batch too many that
        // has arrived by now.
        ASSERT_EQ(got.size(), c.batches.size()) << c.count << " items, " << c.shown << " shown";
        for (std::size_t b = 0; b < got.size(); ++b)
            EXPECT_EQ(got[b], keysOf(list, c.batches[b].first, c.batches[b].second));
        for (const auto& l : landings.all()) {
            EXPECT_EQ(l.generation, 1);
            for (const auto& d : l.drawn)
                EXPECT_TRUE(d.image) << d.key;
        }
    }
}

TEST(IconDrawer, AWishForAnotherGenerationIsIgnored)
{
    test::AppBundles apps;
    auto drawer = IconDrawer::make();
    Landings landings;
    landings.attach(*drawer);
    // Three wishes, of which one can succeed: generation 0 has no specification at all, 3 meets a
    // specification of generation 4, and 4 matches it.
    drawer->want(items(apps.make("a", 2), 0), 0); // no specification yet
    drawer->setSpec(specFor(4));
    drawer->want(items(apps.make("b", 2), 0), 3);
    drawer->want(items(apps.make("c", 1), 0), 4);
    ASSERT_TRUE(landings.waitFor(1));
    // Runs the queue dry before counting, so that a landing for one of the ignored wishes cannot
    // slip in after the check.
    dispatch::mainLoop().runUntilDrained(drawer->queue(), 30);
    const auto got = landings.keys();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::vector<std::string>{apps.root() + "/c0.app"}));
}

TEST(IconDrawer, ANewWishListReplacesTheWaitingOneAndKeysInFlightAreNotDrawnTwice)
{
    test::AppBundles apps;
    // With a batch size of 2, six icons need three batches, so four keys are still waiting while
    // the first delivery is held.
    auto drawer = std::make_shared<IconDrawer>(2);
    Landings landings;
    landings.attach(*drawer);
    const auto urls = apps.make("app", 6);
    auto list = items(urls, 0);
    drawer->setSpec(specFor(1));
    landings.hold();
    drawer->want(list, 1);
    ASSERT_TRUE(landings.waitFor(1)); // the drawer now waits inside the first delivery

    // The first batch (0, 1) is in flight: it is left out; the new order decides what follows.
    drawer->want({list[5], list[0], list[4], list[1]}, 1);
    landings.release();
    ASSERT_TRUE(landings.waitFor(2));
    // If the new list were added to the old one instead of replacing it, keys 2 and 3 would land
    // later; draining gives them the time to show up.
    dispatch::mainLoop().runUntilDrained(drawer->queue(), 30);
    auto got = landings.keys();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], keysOf(list, 0, 2));
    // The second wish was 5, 0, 4, 1. Without 0 and 1, which were in flight, 5 and 4 remain in
    // that order and fill one batch of 2.
    EXPECT_EQ(got[1], (std::vector<std::string>{list[5].key, list[4].key}));

    // Once the cache took the landing, the keys may be asked for again.
    drawer->landed(got[0], 1);
    // Key 0 was part of the first landing, so this wish depends on the landed call above having
    // ended its time in flight.
    drawer->want({list[0]}, 1);
    ASSERT_TRUE(landings.waitFor(3));
    EXPECT_EQ(landings.keys()[2], (std::vector<std::string>{list[0].key}));
}

TEST(IconDrawer, AKeyInFlightForAnOlderGenerationIsQueuedAgain)
{
    test::AppBundles apps;
    // A batch of 35 takes both icons at once, so each generation gives exactly one landing.
    auto drawer = std::make_shared<IconDrawer>(35);
    Landings landings;
    landings.attach(*drawer);
    auto list = items(apps.make("app", 2), 0);
    drawer->setSpec(specFor(1));
    landings.hold();
    drawer->want(list, 1);
    ASSERT_TRUE(landings.waitFor(1));
    // The specification moves on while generation 1 is blocked in its delivery. Both keys are in
    // flight, but for the old generation, so the next wish must queue them again instead of
    // leaving them out.
    drawer->setSpec(specFor(2));
    drawer->want(list, 2);
    landings.release();
    ASSERT_TRUE(landings.waitFor(2));
    const auto all = landings.all();
    // A landing carries the generation it was drawn for, not the one in force when it arrives, so
    // a receiver can tell old pictures from new.
    EXPECT_EQ(all[0].generation, 1);
    EXPECT_EQ(all[1].generation, 2);
    EXPECT_EQ(all[1].drawn.size(), 2u);
}

TEST(IconDrawer, TheBatchSizeComesFromTheTunableWithinItsBounds)
{
    test::TempHome home;
    // A fraction is cut off, so 7.9 gives 7, and the text "12" is read as a number. 0 and 1001 are
    // out of range and "many" is no number: these fall back to 35 and are not moved to the nearest
    // bound.
    const std::vector<std::pair<ns::Value, std::size_t>> cases = {
        {ns::Value(1), 1}, {ns::Value(7.9), 7}, {ns::Value(0), 35}, {ns::Value(1001), 35},
        {ns::Value("many"), 35}, {ns::Value("12"), 12},
    };
    for (const auto& [value, batch] : cases) {
        ns::UserDefaults::standard()->set("corvane.iconsBatch", value);
        // A new drawer is made after each write, so that it takes up the value just stored.
        EXPECT_EQ(IconDrawer::make()->batch(), batch);
    }
}

TEST(IconDrawer, EveryIconLandsOnItsOwnWithABatchOfOne)
{
    test::TempHome home;
    ns::UserDefaults::standard()->set("corvane.iconsBatch", ns::Value(1));
    test::AppBundles apps;
    auto drawer = IconDrawer::make();
    Landings landings;
    landings.attach(*drawer);
    drawer->setSpec(specFor(1));
    // One shown and two hidden icons: with a batch of one, neither group may be joined, so three
    // landings arrive.
    drawer->want(items(apps.make("app", 3), 1), 1);
    ASSERT_TRUE(landings.waitFor(3));
    for (const auto& l : landings.all())
        EXPECT_EQ(l.drawn.size(), 1u);
}

TEST(IconDrawer, StampChecksNameTheChangedApplications)
{
    test::AppBundles apps;
    auto drawer = IconDrawer::make();
    const auto urls = apps.make("app", 3);
    // The stamps are taken before one bundle is replaced, so exactly that check holds a stamp that
    // no longer fits its bundle.
    std::vector<IconDrawer::Check> checks;
    for (const auto& url : urls)
        checks.push_back({url.path(), url, IconStamp::of(url)});
    test::AppBundles::replaceByCopy(urls[1]);

    std::mutex lock;
    std::condition_variable done;
    // Being optional, it tells "no answer yet" from an answer with an empty list, which the wait
    // below could not do with a plain vector.
    std::optional<std::vector<std::string>> stale;
    drawer->recheck(checks, [&](std::vector<std::string> keys) {
        std::lock_guard guard(lock);
        stale = std::move(keys);
        done.notify_all();
    });
    std::unique_lock guard(lock);
    ASSERT_TRUE(done.wait_for(guard, std::chrono::seconds(30), [&] { return stale.has_value(); }));
    EXPECT_EQ(*stale, (std::vector<std::string>{urls[1].path()}));
    guard.unlock();

    // An empty list of checks gets no callback at all, not an empty answer. The drain makes sure a
    // late call would be noticed.
    bool called = false;
    drawer->recheck({}, [&](std::vector<std::string>) { called = true; });
    dispatch::mainLoop().runUntilDrained(drawer->queue(), 30);
    EXPECT_FALSE(called);
}

TEST(IconDrawer, DrawsGlassMasksAndMinisOnlyWithALookAndMaskPools)
{
    test::AppBundles apps;
    const auto url = apps.make("Glassy");
    IconDrawer::Spec spec = specFor(1, 32);
    const IconDrawer::Item item{url.path(), url, true};
    // The specification has neither a look nor mask pools here. Glass needs both, so adding only
    // the look in the next step still gives none.
    EXPECT_FALSE(IconDrawer::draw(item, spec).glass);

    spec.glass = IconGlassLook(false, true, IconGlassRecipe::Tint{0.2, 0.4, 0.8}, GlassRelease::macOS26);
    EXPECT_FALSE(IconDrawer::draw(item, spec).glass) << "no mask pools";
    spec.masks = IconPools::make("gg.test.masks");
    spec.miniPixels = 12;
    const auto drawn = IconDrawer::draw(item, spec);
    ASSERT_TRUE(drawn.image);
    ASSERT_TRUE(drawn.glass);
    // The mask has the size of the picture, spec.pixels = 32, while the mini takes its size from
    // miniPixels = 12.
    EXPECT_EQ(drawn.glass->mask()->width(), 32u);
    ASSERT_TRUE(drawn.glass->mini());
    EXPECT_EQ(drawn.glass->mini()->width(), 12u);
    EXPECT_EQ(drawn.glass->look(), *spec.glass);
    EXPECT_EQ(drawn.stamp, IconStamp::of(url));

    // Without a background mask the picture still comes, without glass.
    iconservices::Switches sw;
    sw.backgroundSettable = false;
    iconservices::setSwitches(sw);
    const auto plain = IconDrawer::draw(item, spec);
    // The switches outlast this draw, so they are put back straight after the one call that needs
    // them; later draws then find the background settable again.
    iconservices::resetForTesting();
    EXPECT_TRUE(plain.image);
    EXPECT_FALSE(plain.glass);
}

TEST(IconDrawer, AScaleOfZeroOrNaNDrawsAtScaleOne)
{
    test::AppBundles apps;
    const auto url = apps.make("Scaled");
    // NaN needs a case of its own: it compares false with every number, so a check such as scale
    // <= 0 would catch 0 and let NaN through.
    for (double scale : {0.0, std::nan("")}) {
        IconDrawer::Spec spec = specFor(1, 20);
        spec.scale = scale;
        const auto drawn = IconDrawer::draw({url.path(), url, false}, spec);
        ASSERT_TRUE(drawn.image) << scale;
        EXPECT_EQ(drawn.image->width(), 20u);
    }
}

TEST(IconDrawer, BatchesLandWithEveryPictureWrittenAsAPlainDrawMakesIt)
{
    // More icons than one pool file holds, with glass masks and minis: every picture a batch
    // delivers must hold its pixels at the moment of delivery, in whichever file its slot is.
    test::AppBundles apps;
    const auto urls = apps.make("app", 140);
    IconDrawer::Spec spec = specFor(1, 24);
    spec.glass = IconGlassLook(false, true, IconGlassRecipe::Tint{0.2, 0.4, 0.8}, GlassRelease::macOS26);
    spec.masks = IconPools::make("gg.test.masks");
    spec.miniPixels = 10;
    // A missing picture becomes empty data, so it can be compared like the others; glass may be
    // present while its mini is null.
    auto bytes = [](const std::shared_ptr<cg::Image>& image) {
        return image ? image->dataProvider()->copyData() : ns::Data{};
    };
    // Holds copies of the bytes made during the delivery. Reading the pictures only after the wait
    // would hide pixels that were written too late.
    struct Seen {
        std::string key;
        ns::Data image, mask, mini;
    };
    std::mutex lock;
    std::condition_variable done;
    std::vector<Seen> seen;
    std::vector<IconDrawer::Landing> kept; // so the pool's files stay
    auto drawer = IconDrawer::make();
    drawer->deliver = [&](IconDrawer::Landing landing) {
        std::lock_guard guard(lock);
        for (const auto& d : landing.drawn)
            seen.push_back({d.key, bytes(d.image), d.glass ? bytes(d.glass->mask()) : ns::Data{},
                            d.glass ? bytes(d.glass->mini()) : ns::Data{}});
        kept.push_back(std::move(landing));
        done.notify_all();
    };
    drawer->setSpec(spec);
    drawer->want(items(urls, 0), 1);
    {
        std::unique_lock guard(lock);
        // Counts pictures rather than landings, so the test does not depend on how the 140 icons
        // are divided into batches.
        ASSERT_TRUE(done.wait_for(guard, std::chrono::seconds(30), [&] { return seen.size() >= urls.size(); }));
    }
    // Once the queue is drained no delivery can be running, so the checks below read `seen`
    // without the lock.
    dispatch::mainLoop().runUntilDrained(drawer->queue(), 30);
    EXPECT_EQ(spec.pool->stats().files, 2u);

    // The copy shares its pools with spec, so both are replaced: the reference pictures must not
    // come from the pools under test.
    IconDrawer::Spec plainSpec = spec;
    plainSpec.pool = IconPool::make("gg.test.plain", IconBitmap::bytes(24));
    plainSpec.masks = IconPools::make("gg.test.plain-masks");
    ASSERT_EQ(seen.size(), urls.size());
    for (const auto& s : seen) {
        const auto plain = IconDrawer::draw({s.key, ns::URL::fileURL(s.key, true), false}, plainSpec);
        ASSERT_TRUE(plain.image && plain.glass && plain.glass->mini()) << s.key;
        EXPECT_EQ(s.image, bytes(plain.image)) << s.key;
        EXPECT_EQ(s.mask, bytes(plain.glass->mask())) << s.key;
        EXPECT_EQ(s.mini, bytes(plain.glass->mini())) << s.key;
    }
}

TEST(IconDrawer, APictureWhoseWriteFailedLandsAsNothingAsAPlainDrawGivesIt)
{
    // Under a file size limit a pool that has a file already refuses every copy, while a pool
    // without one makes anonymous memory and takes them. Each case gives a file to the pool of
    // one picture: that picture's write fails. A batch must deliver what a plain draw gives:
    // no picture for it, never a slot of unwritten pixels.
    struct Case {
        const char* name;
        bool iconFails, maskFails, miniFails;
    };
    const std::vector<Case> cases = {
        {"the app's picture", true, false, false},
        {"its glass mini", false, false, true},
        {"its glass mask", false, true, false},
        {"nothing", false, false, false},
    };
    test::AppBundles apps;
    const auto url = apps.make("Written");
    const IconDrawer::Item item{url.path(), url, true};
    auto bytes = [](const std::shared_ptr<cg::Image>& image) {
        return image ? image->dataProvider()->copyData() : ns::Data{};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct Side {
            IconDrawer::Spec spec;
            std::vector<std::shared_ptr<cg::DataProvider>> files; // one held slot keeps a file
        };
        // Each call builds its own pools, so the batch and the plain draw start from the same
        // state and cannot use up each other's slots.
        const auto side = [&] {
            Side made{specFor(1, 24), {}};
            made.spec.glass = IconGlassLook(false, true, IconGlassRecipe::Tint{0.2, 0.4, 0.8}, GlassRelease::macOS26);
            made.spec.masks = IconPools::make("gg.test.masks");
            made.spec.miniPixels = 10;
            const std::uint8_t byte = 1;
            if (c.iconFails)
                made.files.push_back(made.spec.pool->provider(&byte, 1));
            // The mask pools are told apart by pixel size: 24 is the size of the mask and 10 that
            // of the mini, so one of the two can be made to fail alone.
            if (c.maskFails)
                made.files.push_back(made.spec.masks->pool(24)->provider(&byte, 1));
            if (c.miniFails)
                made.files.push_back(made.spec.masks->pool(10)->provider(&byte, 1));
            return made;
        };
        Side batch = side(), plain = side();
        Landings landings;
        auto drawer = IconDrawer::make();
        landings.attach(*drawer);
        IconDrawer::Drawn drawn, twin;
        {
            // The files exist already, since side() ran before the limit. The wait for the landing
            // stays inside this scope, because the batch must be drawn while the limit holds.
            const test::FileSizeLimit limit(1);
            ASSERT_TRUE(limit.set());
            drawer->setSpec(batch.spec);
            drawer->want({item}, 1);
            ASSERT_TRUE(landings.waitFor(1));
            twin = IconDrawer::draw(item, plain.spec);
        }
        dispatch::mainLoop().runUntilDrained(drawer->queue(), 30);
        ASSERT_EQ(landings.all().size(), 1u);
        ASSERT_EQ(landings.all()[0].drawn.size(), 1u);
        drawn = landings.all()[0].drawn[0];

        // The plain draw is first checked against the case itself; otherwise both sides could be
        // wrong in the same way and still agree.
        EXPECT_EQ(bool(twin.image), !c.iconFails);
        // A failed mask takes the whole glass with it, mini included, while a failed mini leaves
        // the glass with its mask. A failed app picture affects neither.
        EXPECT_EQ(bool(twin.glass), !c.maskFails);
        EXPECT_EQ(twin.glass && twin.glass->mini(), !c.maskFails && !c.miniFails);
        EXPECT_EQ(bool(drawn.image), bool(twin.image));
        EXPECT_EQ(bool(drawn.glass), bool(twin.glass));
        EXPECT_EQ(drawn.glass && drawn.glass->mini(), twin.glass && twin.glass->mini());
        EXPECT_EQ(bytes(drawn.image), bytes(twin.image));
        if (drawn.glass && twin.glass) {
            EXPECT_EQ(bytes(drawn.glass->mask()), bytes(twin.glass->mask()));
            EXPECT_EQ(bytes(drawn.glass->mini()), bytes(twin.glass->mini()));
        }
        // A refused picture gave its slot back: only the slot that made the file is held.
        if (c.iconFails) {
            EXPECT_EQ(batch.spec.pool->stats().held, 1u);
        }
    }
}
