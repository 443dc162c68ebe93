// Space arrival on the test clock: the behaviour stays on until `time` after the last
// presentation, goes off once, touches no other flag, and a window gone early leaves nothing.

#include "SettingsFixture.h"

#include "Settings/SpaceArrival.h"

namespace {

using corvane::SpaceArrival;

constexpr std::uint64_t fullScreenAuxiliary = 1 << 8, fullScreenDisallowsTiling = 1 << 12;

class SpaceArrivalTest : public appkittest::AppKitTest {
protected:
    void SetUp() override {
        AppKitTest::SetUp();
        window = makeWindow();
        window->setCollectionBehavior(fullScreenAuxiliary | fullScreenDisallowsTiling);
    }
    bool moves() const { return window->collectionBehavior() & SpaceArrival::moveToActiveSpace; }
    std::uint64_t others() const { return window->collectionBehavior() & ~SpaceArrival::moveToActiveSpace; }

    std::shared_ptr<ns::Window> window;
    std::shared_ptr<SpaceArrival> arrival = SpaceArrival::make(1.0);
};

TEST_F(SpaceArrivalTest, TwoPresentationsWithinTheTimeKeepTheBehaviourUntilTheTimeAfterTheSecond) {
    EXPECT_EQ(arrival->ending(), nullptr);
    arrival->arrive(window);
    EXPECT_TRUE(moves());
    clock.advance(0.6);
    const auto cancelled = arrival->ending();
    arrival->arrive(window);
    EXPECT_TRUE(cancelled->isCancelled());
    const auto second = arrival->ending();
    clock.advance(0.6);  // 1.2 s after the first arrival
    EXPECT_TRUE(moves());
    clock.advance(0.39);
    EXPECT_TRUE(moves());
    clock.advance(0.02);
    EXPECT_FALSE(moves());
    // The first removal was cancelled, so the flag set again afterwards stays.
    window->setCollectionBehavior(window->collectionBehavior() | SpaceArrival::moveToActiveSpace);
    clock.advance(2);
    EXPECT_TRUE(moves());
    EXPECT_FALSE(second->isCancelled());
    EXPECT_EQ(arrival->ending(), second);  // the ran item stays until the next arrival
}

TEST_F(SpaceArrivalTest, TheOtherFlagsAreUntouchedBeforeDuringAndAfter) {
    const std::uint64_t flags = fullScreenAuxiliary | fullScreenDisallowsTiling;
    EXPECT_EQ(others(), flags);
    arrival->arrive(window);
    EXPECT_EQ(others(), flags);
    clock.advance(1.01);
    EXPECT_FALSE(moves());
    EXPECT_EQ(window->collectionBehavior(), flags);
}

TEST_F(SpaceArrivalTest, AWindowThatHadTheBehaviourLosesItAfterTheTime) {
    window->setCollectionBehavior(SpaceArrival::moveToActiveSpace);
    arrival->arrive(window);
    clock.advance(1.01);
    EXPECT_EQ(window->collectionBehavior(), 0u);
}

TEST_F(SpaceArrivalTest, AWindowReleasedEarlyLeavesNothingToDo) {
    arrival->arrive(window);
    std::weak_ptr<ns::Window> weak = window;
    window->close();
    window.reset();
    ns::Application::shared()->resetForTesting();
    EXPECT_TRUE(weak.expired());
    clock.advance(1.01);
    SUCCEED();
}

} // namespace
