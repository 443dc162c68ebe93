/*
 * Checks hot keys from registration to handler. A test installs record() on the application's
 * event target, registers a key combination and simulates a press; record() notes the identifier
 * found in the event and returns the status the test chose. Handlers, registrations and forced
 * errors outlive a single test, so the fixture resets them before and after each one.
 */
#include "Carbon/Carbon.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct EventManager : ::testing::Test {
    void SetUp() override { carbon::testing::reset(); }
    void TearDown() override { carbon::testing::reset(); }
};

// A global because the handler is a plain function that can't capture anything. The fixture does
// not empty it, so a test that looks at it has to clear it first.
std::vector<std::uint32_t> seen;

// The user data points to the status to return, so one function can play both a handler that takes
// the event and one that declines it. An event without an identifier is answered with the error
// from the lookup and leaves no trace in seen.
carbon::OSStatus record(carbon::EventHandlerCallRef, carbon::EventRef event, void* answer) {
    carbon::EventHotKeyID id;
    const auto status = carbon::getEventParameter(event, carbon::kEventParamDirectObject, carbon::typeEventHotKeyID,
                                                  nullptr, sizeof id, nullptr, &id);
    if (status != carbon::noErr) return status;
    seen.push_back(id.id);
    return *static_cast<carbon::OSStatus*>(answer);
}

const carbon::EventTypeSpec pressed{carbon::kEventClassKeyboard, carbon::kEventHotKeyPressed};

TEST_F(EventManager, APressReachesTheNewestHandlerThatTakesIt) {
    seen.clear();
    // The handlers are given the addresses of these two, so they have to live until the last press
    // of the test.
    carbon::OSStatus declines = carbon::eventNotHandledErr, takes = carbon::noErr;
    carbon::EventHandlerRef older = nullptr, newer = nullptr;
    ASSERT_EQ(carbon::installEventHandler(carbon::getApplicationEventTarget(), record, 1, &pressed, &takes, &older),
              carbon::noErr);
    ASSERT_EQ(carbon::installEventHandler(carbon::getApplicationEventTarget(), record, 1, &pressed, &declines, &newer),
              carbon::noErr);
    carbon::EventHotKeyRef key = nullptr;
    ASSERT_EQ(carbon::registerEventHotKey(49, carbon::optionKey, {carbon::fourCharCode("test"), 7},
                                          carbon::getApplicationEventTarget(), 0, &key),
              carbon::noErr);

    // The newer handler declines, so the older one is asked too.
    EXPECT_EQ(carbon::testing::pressHotKey(49, carbon::optionKey), carbon::noErr);
    // One press gives two entries: the newer handler records 7 and declines, then the older one
    // records 7 and takes it.
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{7, 7}));
    // Another combination, or the same one once unregistered, reaches no one.
    EXPECT_EQ(carbon::testing::pressHotKey(49, carbon::cmdKey), carbon::eventNotHandledErr);
    EXPECT_EQ(carbon::unregisterEventHotKey(key), carbon::noErr);
    // The reference is spent after the first call, so a second one is reported as an error and not
    // ignored.
    EXPECT_EQ(carbon::unregisterEventHotKey(key), carbon::eventHotKeyInvalidErr);
    EXPECT_EQ(carbon::testing::pressHotKey(49, carbon::optionKey), carbon::eventNotHandledErr);
    // Still the two entries from the first press: the later presses reached neither handler.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(EventManager, ACombinationTakenTwiceIsRefused) {
    carbon::EventHotKeyRef first = nullptr, second = nullptr;
    const auto target = carbon::getApplicationEventTarget();
    ASSERT_EQ(carbon::registerEventHotKey(49, carbon::optionKey, {1, 1}, target, 0, &first), carbon::noErr);
    // The identifier differs from the first, so it is the key with its modifiers that may be
    // registered only once. The failed call leaves the reference null and adds no registration.
    EXPECT_EQ(carbon::registerEventHotKey(49, carbon::optionKey, {1, 2}, target, 0, &second),
              carbon::eventHotKeyExistsErr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(carbon::testing::registrations().size(), 1u);
}

TEST_F(EventManager, AnEventWithoutAnIdentifierAnswersParameterNotFound) {
    seen.clear();
    carbon::OSStatus takes = carbon::noErr;
    carbon::installEventHandler(carbon::getApplicationEventTarget(), record, 1, &pressed, &takes, nullptr);
    // The handler does run here, and its error becomes the result of sending the event.
    EXPECT_EQ(carbon::testing::sendHotKeyEvent(nullptr), carbon::eventParameterNotFoundErr);
    EXPECT_TRUE(seen.empty());
    // A released event is another type, which the handler did not ask for.
    const carbon::EventHotKeyID id{1, 3};
    EXPECT_EQ(carbon::testing::sendHotKeyEvent(&id, carbon::kEventHotKeyReleased), carbon::eventNotHandledErr);
}

TEST_F(EventManager, ForcedErrorsFailInstallAndRegister) {
    carbon::testing::setInstallError(carbon::paramErr);
    carbon::EventHandlerRef handler = nullptr;
    // Null user data is harmless to record() only because the installation fails and no event is
    // sent.
    EXPECT_EQ(carbon::installEventHandler(carbon::getApplicationEventTarget(), record, 1, &pressed, nullptr, &handler),
              carbon::paramErr);
    EXPECT_EQ(carbon::testing::installedHandlerCount(), 0u);
    // The fixture's reset left no registrations, so this combination is free and the error can
    // only be the forced one.
    carbon::testing::setRegisterError(carbon::eventHotKeyExistsErr);
    carbon::EventHotKeyRef key = nullptr;
    EXPECT_EQ(carbon::registerEventHotKey(1, 0, {}, carbon::getApplicationEventTarget(), 0, &key),
              carbon::eventHotKeyExistsErr);
    EXPECT_EQ(key, nullptr);
}

} // namespace
