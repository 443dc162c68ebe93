/*
 * Delayed performs are checked against a hand-driven clock: a runtime class with a counter is
 * registered for each test, selectors are queued on its instances, and advancing the clock shows
 * which of them have run. One method adds 1 and the other adds its argument, so the counter's
 * value tells which calls arrived. The last test uses a weak pointer to see how long a pending
 * perform keeps its target alive.
 */
#include "Dispatch/Dispatch.h"
#include "ObjC/ObjC.h"

#include <gtest/gtest.h>

namespace {

class DelayedPerform : public ::testing::Test {
protected:
    void SetUp() override
    {
        cls = objc::registerClass("CorvaneTicker", "NSObject", {objc::Key::stored("ticks", ns::Any(0))});
        cls->addMethod("tick", "v16@0:8", [](objc::Object& self, std::vector<ns::Any>&) {
            self.setValue("ticks", *self.value("ticks").integer() + 1);
            return ns::Any();
        });
        // The type string gives a void return, 24 bytes of arguments, self at 0, the selector at 8
        // and a 64-bit integer at 16; "tick" takes no argument and so ends at 16.
        cls->addMethod("add:", "v24@0:8q16", [](objc::Object& self, std::vector<ns::Any>& args) {
            self.setValue("ticks", *self.value("ticks").integer() + *args.at(0).integer());
            return ns::Any();
        });
    }
    dispatch::TestClock clock;
    std::shared_ptr<objc::Class> cls;
};

TEST_F(DelayedPerform, RunsOnTheMainQueueAfterItsDelay)
{
    auto target = cls->make();
    objc::performAfterDelay(target, "tick", 0.5);
    objc::performAfterDelay(target, "add:", 1.0, ns::Any(10));
    clock.advance(0.4);
    EXPECT_EQ(target->value("ticks"), ns::Any(0));
    // 0.4 + 0.1 lands on the delay itself, so a perform is due at its time and not only after it.
    clock.advance(0.1);
    EXPECT_EQ(target->value("ticks"), ns::Any(1));
    clock.advance(0.5);
    EXPECT_EQ(target->value("ticks"), ns::Any(11));
}

TEST_F(DelayedPerform, CancellingByTargetOrSelectorStopsOnlyThose)
{
    auto target = cls->make();
    auto bystander = cls->make();
    objc::performAfterDelay(target, "tick", 0.5);
    objc::performAfterDelay(target, "add:", 0.5, ns::Any(10));
    objc::performAfterDelay(bystander, "tick", 0.5);
    // Had this cancelled nothing, the target would reach 11; had it cancelled by target alone, 0.
    objc::cancelPreviousPerformRequests(*target, "tick");
    clock.advance(1);
    EXPECT_EQ(target->value("ticks"), ns::Any(10));
    EXPECT_EQ(bystander->value("ticks"), ns::Any(1));

    int bodies = 0;
    objc::performAfterDelay(target, "tick", 0.5);
    // The class has no "refresh" method: the function given is the body, and cancelling by target
    // must drop it too.
    objc::performAfterDelay(target, "refresh", 0.2, std::function<void()>([&] { ++bodies; }));
    objc::cancelPreviousPerformRequests(*target);
    clock.advance(1);
    EXPECT_EQ(target->value("ticks"), ns::Any(10));
    EXPECT_EQ(bodies, 0);
}

TEST_F(DelayedPerform, HoldsItsTargetUntilItRunsOrIsCancelled)
{
    std::weak_ptr<objc::Object> watched;
    {
        auto target = cls->make();
        watched = target;
        // When the block ends, the pending perform is the target's only owner.
        objc::performAfterDelay(target, "tick", 0.5);
    }
    EXPECT_FALSE(watched.expired());
    clock.advance(0.5);
    EXPECT_TRUE(watched.expired());

    {
        auto target = cls->make();
        watched = target;
        objc::performAfterDelay(target, "tick", 0.5);
        objc::cancelPreviousPerformRequests(*target);
    }
    EXPECT_TRUE(watched.expired()) << "a cancelled perform lets its target go at once";
}

} // namespace
