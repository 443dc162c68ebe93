/*
 * Checks when layer transactions commit and when their completion blocks and commit handlers run.
 * Time is driven by a test clock that starts at media time 1000 and moves when a test advances it,
 * so the moment of a callback can be checked without real waiting. The tests add fades or change
 * properties inside explicit or implicit transactions, then advance the clock or drain the main
 * loop and look at counters filled by the callbacks. Those callbacks capture locals by reference
 * and so must have run, or be dropped, before the test body ends.
 */
#include "CoreGraphics/Context.h"
#include "Dispatch/Dispatch.h"
#include "ObjC/ObjC.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Classes.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/Transaction.h"

#include <gtest/gtest.h>

namespace {

using ca::Layer;
using ca::Transaction;

std::shared_ptr<ca::BasicAnimation> fade(double duration) {
    auto a = ca::BasicAnimation::make("opacity");
    a->setFromValue(ns::Any(0.0));
    a->setToValue(ns::Any(1.0));
    a->setDuration(duration);
    return a;
}

class Transactions : public ::testing::Test {
protected:
    // Declared before the layer so that it is destroyed after it: a layer that goes away ends its
    // animations, and the clock should still be there then.
    dispatch::TestClock clock;
    std::shared_ptr<Layer> layer = Layer::make();
};

TEST_F(Transactions, CompletionWaitsForEveryAnimationAddedInside) {
    std::vector<double> ran;
    Transaction::begin();
    // Records the time of the call, not just the fact, so the test can tell the end of the longer
    // fade from the end of the advance.
    Transaction::setCompletionBlock([&] { ran.push_back(ca::currentMediaTime()); });
    layer->add(fade(0.3), "short");
    layer->add(fade(0.5), "long");
    Transaction::commit();
    // At 0.45 the 0.3 s fade is over but the 0.5 s one is not, so the block must still be waiting.
    clock.advance(0.45);
    EXPECT_TRUE(ran.empty());
    clock.advance(0.1);
    ASSERT_EQ(ran.size(), 1u);
    // The clock has moved on to 1000.55, but the block saw 1000.5: callbacks run at their due time
    // within an advance.
    EXPECT_NEAR(ran[0], 1000.5, 1e-9);
    clock.advance(1);
    EXPECT_EQ(ran.size(), 1u);
}

// With no animation to wait for, the block is queued on the main loop, so the caller of commit
// never sees it run before commit returns.
TEST_F(Transactions, CompletionRunsSoonAfterCommitWhenNothingWasAdded) {
    int ran = 0;
    Transaction::begin();
    Transaction::setCompletionBlock([&] { ++ran; });
    Transaction::commit();
    EXPECT_EQ(ran, 0);  // never inside the commit itself
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(ran, 1);
}

TEST_F(Transactions, RemovingOrReplacingCountsAsEnding) {
    int removedDone = 0, replacedDone = 0;
    Transaction::begin();
    Transaction::setCompletionBlock([&] { ++removedDone; });
    layer->add(fade(2), "flyIn");
    Transaction::commit();
    Transaction::begin();
    Transaction::setCompletionBlock([&] { ++replacedDone; });
    layer->add(fade(2), "glow");
    Transaction::commit();
    clock.advance(0.5);
    // Both fades have 1.5 s left here. Removal by key ends the first, and adding another animation
    // under the same key ends the second.
    layer->removeAnimation("flyIn");
    layer->add(fade(3), "glow");  // outside the second transaction: it does not hold the block
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(removedDone, 1);
    EXPECT_EQ(replacedDone, 1);
    // Draining the loop does not move the clock, so both blocks ran without waiting for the fades'
    // full duration.
    EXPECT_NEAR(ca::currentMediaTime(), 1000.5, 1e-9);
}

TEST_F(Transactions, ALayerThatGoesAwayEndsItsAnimations) {
    int done = 0;
    // Starts as true, so that the final check passes just when onStop was called with false.
    bool finished = true;
    {
        // The inner scope destroys the layer 0.1 s into a 5 s fade. The counters live outside it
        // because the callbacks run during or after that destruction.
        auto doomed = Layer::make();
        Transaction::begin();
        Transaction::setCompletionBlock([&] { ++done; });
        auto a = fade(5);
        a->onStop = [&](bool f) { finished = f; };
        doomed->add(a, "fade");
        Transaction::commit();
        clock.advance(0.1);
    }
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(finished);
}

TEST_F(Transactions, NestedTransactionsInheritAndOuterBlocksWaitForInnerAnimations) {
    int outerDone = 0;
    Transaction::begin();
    Transaction::setDisableActions(true);
    Transaction::setCompletionBlock([&] { ++outerDone; });
    Transaction::begin();
    // The inner transaction starts with the outer one's setting. Changing it afterwards affects
    // the inner one alone, and the outer value is back after the inner commit.
    EXPECT_TRUE(Transaction::disableActions());
    Transaction::setDisableActions(false);
    layer->add(fade(1), "inner");
    Transaction::commit();
    EXPECT_TRUE(Transaction::disableActions());
    Transaction::commit();
    // The outer block also waits for the inner fade of 1 s: it is still held at 0.9 and has run by
    // 1.1.
    clock.advance(0.9);
    EXPECT_EQ(outerDone, 0);
    clock.advance(0.2);
    EXPECT_EQ(outerDone, 1);
}

TEST_F(Transactions, TheImplicitTransactionCommitsAtTheEndOfTheTurn) {
    // The counter is shared by the whole process, so the test compares differences and not
    // absolute values.
    const int commits = Transaction::commitCount();
    dispatch::main().async([&] {
        Transaction::setDisableActions(true);
        layer->setOpacity(0.5f);
        // No begin was called; using the transaction opened an implicit one, which the main loop
        // commits after this block.
        EXPECT_EQ(Transaction::depth(), 1);
        EXPECT_TRUE(layer->animationKeys().empty());
    });
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(Transaction::depth(), 0);
    EXPECT_EQ(Transaction::commitCount(), commits + 1);
    dispatch::main().asyncAfter(0.01, [&] {
        // A later turn has a fresh implicit transaction: actions are on again.
        EXPECT_EQ(Transaction::depth(), 0);
        layer->setOpacity(1);
        EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"opacity"});
    });
    clock.advance(0.01);
    EXPECT_EQ(Transaction::depth(), 0);
    EXPECT_EQ(Transaction::commitCount(), commits + 2);
}

TEST_F(Transactions, FlushCommitsTheImplicitTransactionAtOnce) {
    std::vector<int> order;
    // Opens the implicit transaction that the rest of the test works on.
    Transaction::setDisableActions(true);
    Transaction::addCommitHandler([&] { order.push_back(1); }, Transaction::Phase::postCommit);
    const int flushes = Transaction::flushCount();
    Transaction::commit();  // unbalanced: the implicit transaction is not the caller's to commit
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(Transaction::depth(), 1);
    Transaction::flush();
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_EQ(Transaction::depth(), 0);
    EXPECT_EQ(Transaction::flushCount(), flushes + 1);
    dispatch::mainLoop().runUntilIdle();
}

TEST_F(Transactions, CommitHandlersRunInPhaseOrderThroughTheRuntime) {
    auto cls = objc::lookUpClass("CATransaction");
    ASSERT_TRUE(cls);
    auto method = cls->classMethod("addCommitHandler:forPhase:");
    ASSERT_TRUE(method);
    auto imp = method->classImplementation();
    std::vector<std::string> order;
    // Calls the runtime method with boxed arguments. The tag is captured by copy because the
    // parameter is gone by the time the handler runs at commit.
    auto add = [&](std::string tag, int phase) {
        std::vector<ns::Any> args{ns::Any::of(std::function<void()>([&order, tag] { order.push_back(tag); })),
                                  ns::Any(phase)};
        return imp(*cls, args);
    };
    Transaction::begin();
    layer->setOpacity(0.3f);
    // Handlers are added out of phase order on purpose. They must run by phase 0, 1, 2, and within
    // one phase in the order of adding, so "post" comes before "nested-post".
    add("post", 2);
    add("layout", 0);
    add("pre", 1);
    // An unknown phase returns false and the handler is dropped, as its tag is absent from the
    // final order.
    EXPECT_EQ(add("bad", 7).boolean(), false);
    Transaction::begin();
    add("nested-post", 2);  // belongs to the outermost commit
    Transaction::commit();
    EXPECT_TRUE(order.empty());
    Transaction::commit();
    EXPECT_EQ(order, (std::vector<std::string>{"layout", "pre", "post", "nested-post"}));
    // Without a transaction the handler waits for the end of the turn.
    order.clear();
    add("later", 2);
    EXPECT_TRUE(order.empty());
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(order, std::vector<std::string>{"later"});

    // Hiding a selector changes global runtime state, so it has to be undone before the test ends.
    objc::hideSelector("CATransaction", "addCommitHandler:forPhase:");
    EXPECT_FALSE(cls->responds("addCommitHandler:forPhase:"));
    objc::unhideAll();
    EXPECT_TRUE(cls->responds("addCommitHandler:forPhase:"));
}

TEST_F(Transactions, LayersThatAskAreLaidOutAndDrawnAtCommit) {
    int layouts = 0;
    layer->onLayout = [&](Layer&) { ++layouts; };
    layer->onDraw = [](cg::Context& c) {
        c.setFillColor(1, 0, 0, 1);
        c.fill(cg::Rect(0, 0, 4, 2));
    };
    Transaction::begin();
    Transaction::setDisableActions(true);
    // Drawing uses points while the contents use pixels: 4 by 2 points at a contents scale of 2
    // make an image of 8 by 4.
    layer->setBounds({0, 0, 4, 2});
    layer->setContentsScale(2);
    layer->setNeedsLayout();
    layer->setNeedsDisplay();
    EXPECT_EQ(layouts, 0);
    Transaction::commit();
    EXPECT_EQ(layouts, 1);
    // Holding the first image keeps its address in use, so the later inequality really shows a new
    // image.
    auto image = layer->contentsImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 8u);
    EXPECT_EQ(image->height(), 4u);
    // A redraw outside a disabling transaction replaces the contents without a cross-fade.
    layer->setNeedsDisplay();
    layer->displayIfNeeded();
    EXPECT_NE(layer->contentsImage(), image);
    EXPECT_TRUE(layer->animationKeys().empty());
    dispatch::mainLoop().runUntilIdle();
}

} // namespace
