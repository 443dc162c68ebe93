/*
 * Registers system-wide key combinations with the Carbon event manager and follows a press back to
 * the action it should run. One shared handler receives the press, picks the instance by the
 * number in the event's identifier and queues that instance's action on the main queue. Tests
 * therefore have to turn the queue, through the test clock, before looking at what ran. Handler,
 * numbering and registrations belong to the whole process, so the fixture clears them before and
 * after a case.
 */
#include "WayIn/GlobalHotKey.h"

#include "Carbon/EventManager.h"
#include "Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using corvane::GlobalHotKey;
using corvane::HotKeyCombo;

// Modifier flags as AppKit events carry them; carbonModifiers() turns them into Carbon's own bits.
constexpr std::uint64_t opt = 0x80000, cmd = 0x100000;
const HotKeyCombo optionSpace{49, opt};
const HotKeyCombo commandF5{96, cmd};

struct GlobalHotKeys : ::testing::Test {
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        GlobalHotKey::resetForTesting();
        carbon::testing::reset();
        // Drained last, so that an action still queued by one case cannot run in the next.
        dispatch::mainLoop().runUntilIdle();
    }
    // A press as the system delivers it, then the main-queue turn that runs the action.
    carbon::OSStatus press(const HotKeyCombo& combo) {
        const auto status = carbon::testing::pressHotKey(combo.keyCode, combo.carbonModifiers());
        // Advancing by 0 runs what is due without moving the time.
        clock.advance(0);
        return status;
    }
    dispatch::TestClock clock;
    std::vector<std::string> ran;
};

TEST_F(GlobalHotKeys, EachPressRunsOnlyItsOwnInstancesActionOnTheMainQueue) {
    auto first = GlobalHotKey::make(), second = GlobalHotKey::make();
    // The numbers start at 1 because reset() restarted the numbering.
    EXPECT_EQ(first->id(), 1u);
    EXPECT_EQ(second->id(), 2u);
    first->action = [&] { ran.push_back("first"); };
    second->action = [&] { ran.push_back("second"); };
    ASSERT_TRUE(first->register_(optionSpace));
    ASSERT_TRUE(second->register_(commandF5));

    const auto regs = carbon::testing::registrations();
    ASSERT_EQ(regs.size(), 2u);
    EXPECT_EQ(regs[0].id.signature, carbon::fourCharCode("crvn"));
    EXPECT_EQ(regs[0].id.id, 1u);
    EXPECT_EQ(regs[0].modifiers, carbon::optionKey);

    // Handled at once, but the action waits for the main queue.
    EXPECT_EQ(carbon::testing::pressHotKey(commandF5.keyCode, commandF5.carbonModifiers()), carbon::noErr);
    EXPECT_TRUE(ran.empty());
    clock.advance(0);
    EXPECT_EQ(ran, (std::vector<std::string>{"second"}));
    press(optionSpace);
    EXPECT_EQ(ran, (std::vector<std::string>{"second", "first"}));
    // Only one Carbon handler serves them all.
    EXPECT_EQ(carbon::testing::installedHandlerCount(), 1u);
}

TEST_F(GlobalHotKeys, RegisteringNoneUnregistersAndSucceeds) {
    auto key = GlobalHotKey::make();
    key->action = [&] { ran.push_back("pressed"); };
    ASSERT_TRUE(key->register_(optionSpace));
    EXPECT_TRUE(key->isRegistered());
    // Success means the request was carried out, not that a combination is held; isRegistered
    // tells that.
    EXPECT_TRUE(key->register_(std::nullopt));
    EXPECT_FALSE(key->isRegistered());
    EXPECT_EQ(key->combo(), std::nullopt);
    EXPECT_TRUE(carbon::testing::registrations().empty());
    press(optionSpace);
    EXPECT_TRUE(ran.empty());
}

TEST_F(GlobalHotKeys, TheSameComboTwiceRegistersAgain) {
    auto key = GlobalHotKey::make();
    key->action = [&] { ran.push_back("pressed"); };
    EXPECT_TRUE(key->register_(optionSpace));
    // Without unregistering first the event manager would refuse the combination as taken.
    EXPECT_TRUE(key->register_(optionSpace));
    EXPECT_EQ(key->combo(), optionSpace);
    EXPECT_EQ(key->status(), carbon::noErr);
    // One registration, not two: the old one was released before the new one was made.
    EXPECT_EQ(carbon::testing::registrations().size(), 1u);
    press(optionSpace);
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(GlobalHotKeys, AFailingRegisterKeepsTheErrorAndLeavesNothingRegistered) {
    auto key = GlobalHotKey::make(), other = GlobalHotKey::make();
    key->action = [&] { ran.push_back("key"); };
    EXPECT_EQ(key->status(), 0);
    ASSERT_TRUE(key->register_(optionSpace));
    // Another instance holds ⌘F5 already: the event manager refuses it.
    ASSERT_TRUE(other->register_(commandF5));
    // The old combination is given up before the new one is tried and is not restored on failure,
    // so the key ends up with neither.
    EXPECT_FALSE(key->register_(commandF5));
    EXPECT_EQ(key->status(), carbon::eventHotKeyExistsErr);
    EXPECT_EQ(key->combo(), std::nullopt);
    EXPECT_FALSE(key->isRegistered());
    press(optionSpace);
    EXPECT_TRUE(ran.empty());
}

TEST_F(GlobalHotKeys, WithoutTheHandlerNothingRegistersUntilALaterInstanceInstallsIt) {
    // Set before the first instance is made, because making one is what tries to install the
    // handler.
    carbon::testing::setInstallError(carbon::paramErr);
    auto first = GlobalHotKey::make();
    EXPECT_FALSE(first->register_(optionSpace));
    EXPECT_EQ(first->status(), 0);  // the event manager was never asked
    // Unregistering needs no handler, so it succeeds even now.
    EXPECT_TRUE(first->register_(std::nullopt));
    carbon::testing::setInstallError(carbon::noErr);
    // Making this instance installs the handler for the others too; it registers nothing itself,
    // yet the older instance can now register.
    auto second = GlobalHotKey::make();
    EXPECT_TRUE(first->register_(optionSpace));
    EXPECT_EQ(carbon::testing::installedHandlerCount(), 1u);
}

TEST_F(GlobalHotKeys, AnUnknownOrUnreadableIdentifierRunsNothing) {
    auto key = GlobalHotKey::make();
    key->action = [&] { ran.push_back("pressed"); };
    ASSERT_TRUE(key->register_(optionSpace));
    const carbon::EventHotKeyID stranger{GlobalHotKey::signature, 99};
    // A number that belongs to no instance still counts as handled; just no action is queued.
    EXPECT_EQ(carbon::testing::sendHotKeyEvent(&stranger), carbon::noErr);
    // An event without an identifier reports the failed parameter lookup to the sender.
    EXPECT_EQ(carbon::testing::sendHotKeyEvent(nullptr), carbon::eventParameterNotFoundErr);
    clock.advance(0);
    EXPECT_TRUE(ran.empty());
    // The signature is not compared: the identifier alone picks the instance.
    const carbon::EventHotKeyID foreign{carbon::fourCharCode("xxxx"), key->id()};
    carbon::testing::sendHotKeyEvent(&foreign);
    clock.advance(0);
    EXPECT_EQ(ran.size(), 1u);
}

} // namespace
