// The pinch watch and System Settings, which writes the switch from a process of its own.

#include "WayIn/SystemPinch.h"

#include <gtest/gtest.h>

#include "Dispatch/MainLoop.h"
#include "Dispatch/TestClock.h"
#include "Foundation/UserDefaults.h"
#include "support/TempHome.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;

// Nothing in this process reads the domain after the switch is turned off elsewhere: the
// watch hears it all the same, and once.
TEST(SystemPinchWatch, HearsTheSwitchTurnedOffInAnotherProcess)
{
    test::TempHome home;
    dispatch::TestClock clock;
    const SystemPinch::Key key = SystemPinch::Key::forRelease(GlassRelease::macOS26);
    auto pinch = SystemPinch::make(key, [] { return ns::Value(std::int64_t(2)); });
    int changes = 0;
    pinch->onChange = [&] { ++changes; };
    pinch->watch(true);
    ASSERT_TRUE(pinch->isOn());

    const pid_t child = ::fork();
    if (child == 0) {
        // As a process of its own: none of this one's copies or observers.
        ns::UserDefaults::resetForTesting();
        ::_exit(ns::UserDefaults::suite(key.domain)->set(key.name, ns::Value(false)) ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return changes > 0; }, 20));
    clock.advance(1);  // the late look finds nothing new
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(pinch->isOn());
    pinch->watch(false);
}
