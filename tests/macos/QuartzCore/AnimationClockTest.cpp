// Animations on the clock: where their ends come from, pausing, completion blocks and the
// durations animations take when they bring none.

#include "Dispatch/Dispatch.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/Transaction.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using ca::Layer;
using ca::Transaction;

// Runs from 0 to 1, so the opacity shown is the elapsed share of the duration: 0.4 s into one
// second shows 0.4. The duration is passed on unchecked, and tests below use 0 and a negative one
// on purpose.
std::shared_ptr<ca::BasicAnimation> fade(double duration) {
    auto a = ca::BasicAnimation::make("opacity");
    a->setFromValue(ns::Any(0.0));
    a->setToValue(ns::Any(1.0));
    a->setDuration(duration);
    return a;
}

// Local time is the parent's time scaled by the speed plus the offset. With speed 0 only the
// offset is left, so setting it to the present local time freezes the layer there. That time has
// to be read first, while the layer still runs.
void pause(Layer& layer) {
    const double at = layer.convertTime(ca::currentMediaTime(), nullptr);
    layer.setSpeed(0);
    layer.setTimeOffset(at);
}

// The offset is saved before it is cleared, and the begin time is cleared before the conversion,
// which would otherwise count it in. Example: paused at local time 1000.4 and resumed at 1005.4,
// the layer gets a begin time of 5.0, so its local time goes on from 1000.4.
void resume(Layer& layer) {
    const double paused = layer.timeOffset();
    layer.setSpeed(1);
    layer.setTimeOffset(0);
    layer.setBeginTime(0);
    layer.setBeginTime(layer.convertTime(ca::currentMediaTime(), nullptr) - paused);
}

// Pausing the animated layer itself or any ancestor holds the animation where it is; the
// clock keeps moving (it used to spin for ever on an end timer set in the past), and after
// resuming the animation runs out the time it had left.
TEST(AnimationClock, APausedLayerHoldsItsAnimationAndEndsItsRemainingTimeAfterResuming) {
    // 0 pauses the animated layer itself, 1 its parent and 2 its grandparent; the expected numbers
    // are the same for the three.
    for (const int pausedLevel : {0, 1, 2}) {
        dispatch::TestClock clock;
        auto root = Layer::make(), middle = Layer::make(), layer = Layer::make();
        root->addSublayer(middle);
        middle->addSublayer(layer);
        Layer* const paused = pausedLevel == 0 ? layer.get() : pausedLevel == 1 ? middle.get() : root.get();
        std::optional<double> stoppedAt;
        auto a = fade(1.0);
        // Records when the end is reported and expects a normal finish: being paused must not
        // count as being cut short.
        a->onStop = [&](bool finished) {
            EXPECT_TRUE(finished);
            stoppedAt = ca::currentMediaTime();
        };
        layer->add(a, "fade");
        clock.advance(0.4);
        EXPECT_NEAR(layer->presentation()->opacity(), 0.4, 1e-6) << pausedLevel;

        pause(*paused);
        clock.advance(5.0);
        // The clock starts at 1000, so 0.4 and 5.0 seconds later it reads 1005.4, although the
        // layer stands still.
        EXPECT_DOUBLE_EQ(clock.now(), 1005.4);
        EXPECT_NEAR(layer->presentation()->opacity(), 0.4, 1e-6) << pausedLevel;
        EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"fade"}) << pausedLevel;
        EXPECT_FALSE(stoppedAt) << pausedLevel;

        resume(*paused);
        // 0.4 s were played before the pause, so another 0.5 s leads to 0.9 and leaves 0.1 s to
        // go.
        clock.advance(0.5);
        EXPECT_NEAR(layer->presentation()->opacity(), 0.9, 1e-6) << pausedLevel;
        EXPECT_FALSE(stoppedAt) << pausedLevel;
        clock.advance(0.2);
        ASSERT_TRUE(stoppedAt) << pausedLevel;
        // One second of playing plus five of pause after 1000. The clock itself has gone on to
        // 1006.1, so this also shows that the end is reported at its own time and not at the end
        // of the advance.
        EXPECT_NEAR(*stoppedAt, 1006.0, 1e-9) << pausedLevel;
        EXPECT_TRUE(layer->animationKeys().empty()) << pausedLevel;
    }
}

TEST(AnimationClock, AnAnimationEndsAtItsOwnTimeWithOneTimerForTheEarliestEnd) {
    dispatch::TestClock clock;
    auto layer = Layer::make();
    std::vector<std::pair<std::string, double>> stops;
    // Added in the order c, a, b, which is not the order of their ends, so the expected a, b, c
    // can only result from the durations.
    for (const auto& [key, duration] : std::vector<std::pair<std::string, double>>{{"c", 0.75}, {"a", 0.25}, {"b", 0.5}}) {
        auto a = fade(duration);
        // The key is copied into the callback, because the loop's variable is gone by the time the
        // animation stops.
        a->onStop = [&stops, key = key](bool) { stops.emplace_back(key, ca::currentMediaTime()); };
        layer->add(a, key);
    }
    // Moves no time but runs the waiting turn, so that the end timer is set up before the queue is
    // counted.
    clock.advance(0);
    // One end timer waits on the main queue, not one per animation.
    EXPECT_EQ(dispatch::mainLoop().pendingCount(), 1u);
    clock.advance(1);
    const std::vector<std::pair<std::string, double>> expected = {{"a", 1000.25}, {"b", 1000.5}, {"c", 1000.75}};
    ASSERT_EQ(stops.size(), expected.size());
    for (std::size_t i = 0; i < stops.size(); ++i) {
        EXPECT_EQ(stops[i].first, expected[i].first);
        EXPECT_NEAR(stops[i].second, expected[i].second, 1e-9) << stops[i].first;
    }
    // With the last animation gone, no timer may be left behind.
    EXPECT_EQ(dispatch::mainLoop().pendingCount(), 0u);
}

TEST(AnimationClock, EveryCompletionBlockRunsOnceAfterTheAnimationsAddedWhileItWasCurrent) {
    dispatch::TestClock clock;
    auto layer = Layer::make();
    std::vector<std::pair<std::string, double>> ran;
    // Makes a block that records its name and the seconds since the start at 1000. The name is
    // copied into the block, which runs long after this call has returned.
    const auto note = [&](std::string name) {
        return [&ran, name] { ran.emplace_back(name, ca::currentMediaTime() - 1000); };
    };
    // A block covers the animations added from the time it is set until the next one is set:
    // "first" waits for a, "second" for b, and c runs under none. "third" covers nothing and so
    // runs at the commit, ahead of the others.
    Transaction::begin();
    Transaction::setCompletionBlock(note("first"));
    layer->add(fade(0.3), "a");
    Transaction::setCompletionBlock(note("second"));
    layer->add(fade(0.6), "b");
    Transaction::setCompletionBlock(nullptr);  // covers no more, drops nothing
    layer->add(fade(1.0), "c");
    Transaction::setCompletionBlock(note("third"));  // nothing added after it
    Transaction::commit();
    clock.advance(2);
    const std::vector<std::pair<std::string, double>> expected = {{"third", 0}, {"first", 0.3}, {"second", 0.6}};
    ASSERT_EQ(ran.size(), expected.size());
    for (std::size_t i = 0; i < ran.size(); ++i) {
        EXPECT_EQ(ran[i].first, expected[i].first);
        // A deadline is cut to whole nanoseconds, as on the platform: 0.3 s is 299,999,999 ns.
        EXPECT_NEAR(ran[i].second, expected[i].second, 2e-9) << ran[i].first;
    }
}

// Setting a second block must not drop the first, be it in an explicit transaction or in the
// implicit one of a turn. The work is queued on the main queue so that there is a turn to end.
TEST(AnimationClock, TwoCompletionBlocksInOneTransactionBothRunInOrder) {
    for (const bool explicitTransaction : {true, false}) {
        dispatch::TestClock clock;
        std::vector<std::string> ran;
        dispatch::main().async([&] {
            if (explicitTransaction) Transaction::begin();
            Transaction::setCompletionBlock([&] { ran.push_back("one"); });
            Transaction::setCompletionBlock([&] { ran.push_back("two"); });
            if (explicitTransaction) Transaction::commit();
        });
        clock.advance(1);
        EXPECT_EQ(ran, (std::vector<std::string>{"one", "two"})) << explicitTransaction;
    }
}

// The implicit transaction commits at the end of the turn, after the layout the turn asked
// for, so what layout changes lands in the same commit and the turn's completion waits for it.
TEST(AnimationClock, ChangesMadeInLayoutJoinTheCommitOfTheTurnThatAskedForIt) {
    dispatch::TestClock clock;
    auto host = Layer::make(), child = Layer::make();
    host->addSublayer(child);
    host->onLayout = [&](Layer&) { child->setOpacity(0.5f); };  // an implicit fade
    // Flushes what building the layers left waiting, so that the count taken next rises by the one
    // commit under test.
    clock.advance(0);
    const int commits = Transaction::commitCount();
    std::optional<double> done;
    dispatch::main().async([&] {
        Transaction::setCompletionBlock([&] { done = ca::currentMediaTime() - 1000; });
        // Only asks for layout. The fade starts later in the turn, when `onLayout` runs, and the
        // completion block set above must still cover it.
        host->setNeedsLayout();
    });
    // Runs the turn and its commit without moving time, so the fade has been added but cannot be
    // over.
    clock.advance(0);
    EXPECT_EQ(Transaction::commitCount(), commits + 1);
    EXPECT_EQ(child->animationKeys(), std::vector<std::string>{"opacity"});
    EXPECT_FALSE(done);
    clock.advance(1);
    ASSERT_TRUE(done);
    // The default duration, counted from 1000: a completion at 0 would mean that the block had not
    // waited for the fade.
    EXPECT_NEAR(*done, 0.25, 1e-9);
}

// Brings an action without a duration for the position and has no opinion on other keys, so it can
// be set on the layer in the whole table without disturbing the cases about bounds or added
// animations.
class Answering : public ca::LayerDelegate {
public:
    std::optional<std::shared_ptr<ca::Animation>> actionForLayer(Layer&, const std::string& key) override {
        if (key != "position") return std::nullopt;
        auto a = ca::BasicAnimation::make("position");
        a->setDuration(0);
        return a;
    }
};

// An animation without a duration of its own (0 or less) takes the transaction's, else 0.25 s,
// whether it is added by hand or comes as an action.
TEST(AnimationClock, AnimationsWithoutADurationTakeTheTransactions) {
    // `change` starts the animation, `key` is where it is then found, and `duration` is what it
    // should have ended up with.
    struct Case {
        const char* name;
        std::optional<double> transactionDuration;
        std::function<void(Layer&)> change;
        std::string key;
        double duration;
    };
    // Returns a change that adds the animation by hand, past the action lookup.
    const auto explicitAdd = [](double d) {
        return [d](Layer& l) { l.add(fade(d), "fade"); };
    };
    const auto fromDictionary = [](Layer& l) {
        auto a = ca::BasicAnimation::make("bounds");
        a->setDuration(0);
        l.setActions({{"bounds", a}});
        l.setBounds({0, 0, 10, 10});
    };
    const std::vector<Case> cases = {
        {"explicit zero, no transaction duration", std::nullopt, explicitAdd(0), "fade", 0.25},
        {"explicit zero, transaction 0.8", 0.8, explicitAdd(0), "fade", 0.8},
        {"explicit negative, transaction 0.8", 0.8, explicitAdd(-1), "fade", 0.8},
        {"explicit 0.4 keeps its own", 0.8, explicitAdd(0.4), "fade", 0.4},
        {"actions dictionary, transaction 0.6", 0.6, fromDictionary, "bounds", 0.6},
        {"actions dictionary, no transaction duration", std::nullopt, fromDictionary, "bounds", 0.25},
        {"delegate, transaction 1.5", 1.5, [](Layer& l) { l.setPosition({5, 5}); }, "position", 1.5},
        {"delegate, no transaction duration", std::nullopt, [](Layer& l) { l.setPosition({5, 5}); }, "position", 0.25},
    };
    auto delegate = std::make_shared<Answering>();
    for (const auto& c : cases) {
        // A new clock per case, created before the layer, so that no case inherits the time or
        // waiting timers of the one before.
        dispatch::TestClock clock;
        auto layer = Layer::make();
        layer->setDelegate(delegate);
        // The change is made inside the transaction, after its duration is set if the case has
        // one. Without one, the same path must end at 0.25 s.
        Transaction::begin();
        if (c.transactionDuration) Transaction::setAnimationDuration(*c.transactionDuration);
        c.change(*layer);
        Transaction::commit();
        auto added = layer->animation(c.key);
        ASSERT_TRUE(added) << c.name;
        // The duration is read from the animation found on the layer, so the replacement shows
        // there: a 0 added under 0.8 reads 0.8.
        EXPECT_DOUBLE_EQ(added->duration(), c.duration) << c.name;
        // Brackets the end: 0.01 s before it the animation is still there, and 0.01 s after it,
        // the 0.02 further on, it is gone. The duration thus governs the running animation and is
        // not merely reported.
        clock.advance(c.duration - 0.01);
        EXPECT_TRUE(layer->animation(c.key)) << c.name;
        clock.advance(0.02);
        EXPECT_FALSE(layer->animation(c.key)) << c.name;
    }
}

} // namespace
