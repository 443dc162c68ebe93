// The command handler in process, on the test clock: configure's rules field by field, the
// ignored commands, and when memory relief is given.

#include "corvane_tilehost/Extras.h"
#include "corvane_tilehost/Output.h"

#include "Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvane;

namespace {

constexpr double nan_ = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Owns a copy of the payload, so a test can compare the text after the sink call has returned.
struct Captured {
    Wire::Message header;
    std::string text;
};

class ExtrasTest : public ::testing::Test {
protected:
    void SetUp() override {
        Extras::resetSharedForTesting();
        // The sink captures this fixture, so TearDown has to replace it before the fixture is
        // destroyed. Messages land in sent in the order they are written.
        Output::setSink([this](const Wire::Message& m, std::span<const std::uint8_t> p) {
            sent.push_back({m, std::string(p.begin(), p.end())});
            return true;
        });
    }
    void TearDown() override {
        Output::setSink({});
        Extras::resetSharedForTesting();
    }

    // Looks the shared object up on each call, so a test that resets it midway never holds on to
    // the earlier one.
    Extras& extras() { return *Extras::shared(); }

    // Values a test leaves out are still sent: configure(0.25) also carries delay 2, ceiling 30,
    // largest 2 and generation 1.
    void configure(double scale, double reliefDelay = 2, double reliefCeiling = 30, double largest = 2,
                   std::uint32_t generation = 1, std::uint32_t flags = 0) {
        Wire::Received h;
        h.command = 1;
        h.generation = generation;
        h.flags = flags;
        h.scale = scale;
        h.reliefDelay = reliefDelay;
        h.reliefCeiling = reliefCeiling;
        h.largest = largest;
        extras().handle(Wire::Command::configure, h, {});
    }
    void load(std::uint32_t slot, const std::string& path) {
        Wire::Received h;
        h.command = 6;
        h.slot = slot;
        h.payloadLength = static_cast<std::uint32_t>(path.size());
        // The span views the caller's string without a terminating zero and is valid only while
        // that string lives.
        extras().handle(Wire::Command::load, h,
                        std::span(reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));
    }
    std::size_t count(Wire::Kind kind) const {
        std::size_t n = 0;
        for (const auto& c : sent) n += c.header.kind == static_cast<std::uint32_t>(kind);
        return n;
    }

    std::vector<Captured> sent;
};

} // namespace

TEST_F(ExtrasTest, ConfigureWithAnUnusableScaleChangesNothingAtAll) {
    dispatch::TestClock clock;
    configure(2, 5, 40, 3, 7);
    // The values lie just outside the accepted ends 0.25 and 8, or are not usable numbers. Every
    // other field differs from the baseline above, so a message applied in part would show up in
    // one of the checks.
    for (double scale : {0.2, 8.5, nan_, inf, -1.0}) {
        configure(scale, 9, 90, 4, 8);
        ASSERT_TRUE(extras().format) << scale;
        EXPECT_EQ(extras().format->generation, 7u) << scale;
        EXPECT_EQ(extras().format->scale, 2.0) << scale;
        EXPECT_EQ(extras().reliefDelay, 5.0) << scale;
        EXPECT_EQ(extras().reliefCeiling, 40.0) << scale;
    }
    configure(0.25);
    EXPECT_EQ(extras().format->scale, 0.25);
    configure(8);
    EXPECT_EQ(extras().format->scale, 8.0);
    EXPECT_TRUE(sent.empty());  // configure never answers
}

// A time outside its range leaves the old value standing and is not clamped. The delay takes 0 to
// 60 and the ceiling 1 to 600, each judged alone: 0.5 changes only the delay, 61 only the ceiling.
TEST_F(ExtrasTest, ConfigureTakesReliefTimesFieldByFieldInsideTheirRanges) {
    struct Case { double value; double delayAfter; double ceilingAfter; };
    // Each row sends the value as both times, starting from delay 2 and ceiling 30.
    const std::vector<Case> cases = {
        {-1, 2, 30}, {0, 0, 30}, {0.5, 0.5, 30}, {1, 1, 1}, {60, 60, 60}, {61, 2, 61},
        {600, 2, 600}, {601, 2, 30}, {nan_, 2, 30}, {inf, 2, 30},
    };
    for (const auto& c : cases) {
        // A refused field keeps what it had, so without this reset the row for 61 would find the
        // delay of 60 left by the row before it, not 2.
        Extras::resetSharedForTesting();
        configure(2, c.value, c.value);
        EXPECT_EQ(extras().reliefDelay, c.delayAfter) << c.value;
        EXPECT_EQ(extras().reliefCeiling, c.ceilingAfter) << c.value;
    }
}

// A finite largest is clamped, so with scale 2 a 1 becomes 2 and a 12 becomes 8. One that is not
// finite falls back to the scale, which is why infinity gives 2 and not 8.
TEST_F(ExtrasTest, ConfigureKeepsTheLargestScaleBetweenScaleAndEight) {
    struct Case { double scale, largest, want; };
    const std::vector<Case> cases = {
        {2, 1, 2}, {2, 3, 3}, {2, 12, 8}, {2, inf, 2}, {2, -inf, 2}, {2, nan_, 2}, {8, 8, 8}, {0.5, 0.25, 0.5},
    };
    for (const auto& c : cases) {
        configure(c.scale, 2, 30, c.largest, 3);
        ASSERT_TRUE(extras().format);
        EXPECT_EQ(extras().format->largest, c.want) << c.scale << " " << c.largest;
        EXPECT_EQ(extras().format->generation, 3u);
    }
}

TEST_F(ExtrasTest, IgnoredCommandsWriteNothingAndOweNoRelief) {
    dispatch::TestClock clock;
    // With a delay of 0, relief that was wrongly owed would be given during the advance below and
    // show up in sent.
    configure(2, 0);
    Wire::Received h;
    h.slot = 9;
    extras().handle(Wire::Command::unload, h, {});  // unknown slot
    h.scale = 1;
    extras().handle(Wire::Command::snapshot, h, {});  // unknown slot
    // The next test loads the same path into slot 4 and gets a failure message, so the silence
    // here comes from the slot number.
    load(0, "/no/such/Tile.docktileplugin");           // slot 0 is never a slot
    clock.advance(10);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(extras().reliefOwedSince);
}

TEST_F(ExtrasTest, AFailedLoadIsReportedOnceAndReliefFollowsTheQuietDelay) {
    dispatch::TestClock clock;
    load(4, "/no/such/Tile.docktileplugin");
    // The failure is reported inside the load call, before the clock has moved.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header.kind, 3u);
    EXPECT_EQ(sent[0].header.slot, 4u);
    EXPECT_EQ(sent[0].text, "no bundle");
    EXPECT_TRUE(extras().slots.empty());
    // No configure was sent, so the starting delay of 2 s applies: nothing at 1.9 s, relief by 2.1
    // s.
    clock.advance(1.9);
    EXPECT_EQ(count(Wire::Kind::relieved), 0u);
    clock.advance(0.2);
    EXPECT_EQ(count(Wire::Kind::relieved), 1u);
    EXPECT_FALSE(extras().reliefOwedSince);
    EXPECT_FALSE(extras().relief);
    EXPECT_EQ(sent.back().header.slot, 0u);
}

TEST_F(ExtrasTest, ReliefIsGivenAtOnceWhenOwedPastTheCeiling) {
    dispatch::TestClock clock;
    configure(2, 2, 30);
    // Owed events 1.5 s apart never leave the 2 s of quiet that relief waits for...
    double elapsed = 0;
    // Twenty rounds run. The last owed event in the loop comes at 28.5 s, still under the ceiling,
    // and elapsed ends at exactly 30.
    while (elapsed < 29.9) {
        extras().oweRelief();
        clock.advance(1.5);
        elapsed += 1.5;
        ASSERT_EQ(count(Wire::Kind::relieved), 0u) << elapsed;
    }
    // ...until the first one that comes 30 s or more after relief became owed.
    extras().oweRelief();
    // No time passes here, so this relief cannot come from the quiet delay, which would need 2 s
    // more.
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(count(Wire::Kind::relieved), 1u);
    // Afterwards the clock starts again from the next owed event.
    extras().oweRelief();
    // Had the first owed time been kept, the event above would already be past the ceiling and
    // relief would come at once instead of after 2 s.
    clock.advance(1.9);
    EXPECT_EQ(count(Wire::Kind::relieved), 1u);
    clock.advance(0.2);
    EXPECT_EQ(count(Wire::Kind::relieved), 2u);
}
