/*
 * Checks the two halves of the reflow code: the diff between an old and a new list of slot keys,
 * and the spring that animates the moves. The diff is tested as a table of small lists, each with
 * the moves, arrivals and departures expected from it. The spring tests read the tuning from user
 * defaults under a temporary home, and depend on the stored values being written before the first
 * read.
 */
#include "Cells/CellReflow.h"

#include "Foundation/UserDefaults.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "support/FreshTunables.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <map>

using namespace corvane;

namespace {

using Keys = CellReflow::Keys;
using Slots = std::map<std::string, long>;

// A null name stands for an empty slot, so the position in the list is the slot number.
Keys keys(std::initializer_list<const char*> names)
{
    Keys out;
    for (const char* name : names)
        out.push_back(name ? std::optional<std::string>(name) : std::nullopt);
    return out;
}

// Puts the entries in key order, so that results compare with the tables and print the same way
// each run.
Slots sorted(const std::unordered_map<std::string, long>& slots)
{
    return Slots(slots.begin(), slots.end());
}

} // namespace

TEST(CellReflow, TheDiffTellsMovesArrivalsAndDepartures)
{
    // A move holds the key, its old slot and its new one, and moves are compared in order of new
    // slot. Arrivals map to new slots, departures to old ones.
    struct Case {
        const char* name;
        Keys old, now;
        std::vector<CellReflow::Move> moves;
        Slots arrived, departed;
    };
    // Repeated keys are the subtle part. From a, b, a to b, a, the old a counts at slot 2, so its
    // move is 2 to 1. From a, b to a, b, a, the a at slot 0 stays and the one at 2 gives a move
    // from 0 to 2.
    const std::vector<Case> cases = {
        {"empty old: everything arrives", {}, keys({"a", nullptr, "b"}), {}, {{"a", 0}, {"b", 2}}, {}},
        {"empty new: everything departs with its old slot", keys({"a", nullptr, "b"}), {}, {}, {}, {{"a", 0}, {"b", 2}}},
        {"unchanged slots give nothing", keys({"a", "b"}), keys({"a", "b"}), {}, {}, {}},
        {"a swap gives two moves", keys({"a", "b"}), keys({"b", "a"}), {{"b", 1, 0}, {"a", 0, 1}}, {}, {}},
        {"a removal mid-list slides the later keys back",
         keys({"a", "b", "c", "d"}),
         keys({"a", "c", "d"}),
         {{"c", 2, 1}, {"d", 3, 2}},
         {},
         {{"b", 1}}},
        {"a key twice in the old list counts at its last slot",
         keys({"a", "b", "a"}),
         keys({"b", "a"}),
         {{"b", 1, 0}, {"a", 2, 1}},
         {},
         {}},
        {"a repeated old key that departs keeps its last slot", keys({"a", "x", "a"}), keys({"x"}), {{"x", 1, 0}}, {},
         {{"a", 2}}},
        {"a key twice in the new list arrives at its last slot", keys({"b"}), keys({"n", "b", "n"}), {{"b", 0, 1}},
         {{"n", 2}}, {}},
        {"a key twice in the new list moves for each slot that differs", keys({"a", "b"}), keys({"a", "b", "a"}),
         {{"a", 0, 2}}, {}, {}},
        {"empty slots shift nothing", keys({"a", nullptr, "b"}), keys({"a", nullptr, "b", nullptr}), {}, {}, {}},
        {"filling an empty slot moves only the key that moved", keys({"a", nullptr, "b"}), keys({"a", "b"}),
         {{"b", 2, 1}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = CellReflow::diff(c.old, c.now);
        EXPECT_EQ(d.moves, c.moves);
        EXPECT_EQ(sorted(d.arrived), c.arrived);
        EXPECT_EQ(sorted(d.departed), c.departed);
    }
}

TEST(CellReflow, TheDefaultSpringHasTheTunedFeel)
{
    test::TempHome home;
    const auto spring = CellReflow::spring("position", ns::Any(1.0), ns::Any());
    EXPECT_EQ(spring->keyPath(), "position");
    EXPECT_EQ(spring->mass(), 1);
    // With a mass of 1, this stiffness and the damping below give a damping ratio of 22.048 / (2 *
    // sqrt(168.211)) = 0.85. Being under 1, the spring overshoots slightly, by about 0.6%, and has
    // all but settled when the 0.67 seconds end.
    EXPECT_EQ(spring->stiffness(), 168.21126723892476);
    EXPECT_EQ(spring->damping(), 22.048368699758548);
    EXPECT_EQ(spring->initialVelocity(), 0);
    EXPECT_EQ(spring->duration(), 0.67);
    EXPECT_EQ(spring->fillMode(), ca::FillMode::backwards);
    ASSERT_TRUE(spring->timingFunction());
    EXPECT_EQ(*spring->timingFunction(), *ca::MediaTimingFunction::linear());
    EXPECT_EQ(spring->fromValue(), ns::Any(1.0));
    EXPECT_TRUE(spring->toValue().isEmpty()) << "an absent end stays unset";
    EXPECT_FALSE(spring->isAdditive());
}

TEST(CellReflow, StoredTuningIsBoundedAndReadOnce)
{
    test::TempHome home;
    test::FreshTunables fresh;
    auto defaults = ns::UserDefaults::standard();
    ASSERT_TRUE(defaults->set("corvane.reflowDuration", 10));  // out of bounds
    ASSERT_TRUE(defaults->set("corvane.reflowStiffness", 300)); // inside
    ASSERT_TRUE(defaults->set("corvane.reflowDamping", 0.01));  // out of bounds
    // A stored number outside its bounds gives way to the built-in value and is not pulled to the
    // nearest bound: 10 becomes 0.67, not 5, and 0.01 doesn't become 0.1.
    EXPECT_EQ(CellReflow::duration(), 0.67);
    EXPECT_EQ(CellReflow::stiffness(), 300);
    EXPECT_EQ(CellReflow::damping(), 22.048368699758548);

    // Both new numbers are within bounds, so only the earlier read can explain why they have no
    // effect.
    defaults->set("corvane.reflowStiffness", 400);
    defaults->set("corvane.reflowDuration", 1);
    EXPECT_EQ(CellReflow::stiffness(), 300) << "a running process keeps what it read";
    EXPECT_EQ(CellReflow::spring("opacity", {}, {})->duration(), 0.67);
}
