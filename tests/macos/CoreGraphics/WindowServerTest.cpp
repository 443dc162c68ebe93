/*
 * Feeds window lists, idle times and session values into the windowserver setters and checks what
 * the query functions then report. The recorded state is shared by the whole process, so the tests
 * go through the Recorded fixture, which clears it after each one. A query made before anything is
 * recorded has its own answer, absent or zero, and the tests pin that down before they call a
 * setter.
 */
#include "CoreGraphics/WindowServer.h"

#include <gtest/gtest.h>

using namespace cg;

namespace {
struct Recorded : testing::Test {
    // Clearing happens in the destructor, so it also runs when an assertion ends the test early.
    // Without it, one test's windows would break another's check that nothing is recorded.
    ~Recorded() override { windowserver::reset(); }
    static WindowInfo window(WindowID number, std::int32_t layer, std::string name, Rect bounds, bool onScreen = true) {
        WindowInfo w;
        w.number = number;
        w.layer = layer;
        w.name = std::move(name);
        w.bounds = bounds;
        w.onScreen = onScreen;
        return w;
    }
    // The order is front to back and carries meaning: the numbers are deliberately not sorted,
    // with 7 last. One window is off screen and one sits on a far negative layer, so each filter
    // has something to drop.
    static std::vector<WindowInfo> windows() {
        return {
            window(40, 25, "Menubar", Rect(0, 0, 1512, 33)),
            window(41, 0, "Hidden", Rect(0, 0, 10, 10), false),
            window(42, 0, "Document", Rect(100, 100, 400, 300)),
            window(7, -2147483623, "Wallpaper-", Rect(0, 0, 1512, 982)),
        };
    }
    // Both the list and each window's number are dereferenced unchecked, so pass a list that is
    // known to be present.
    static std::vector<std::int64_t> numbers(const std::optional<ns::Value>& list) {
        std::vector<std::int64_t> out;
        for (const ns::Value& w : *list->arrayValue()) out.push_back(*w[windowkey::number].integerValue());
        return out;
    }
};
} // namespace

TEST_F(Recorded, WindowListIsAbsentUntilRecorded) {
    EXPECT_FALSE(windowListCopyWindowInfo(windowListOptionOnScreenOnly));
    // An empty recorded list differs from none: the query now gives a value that holds an empty
    // array.
    windowserver::setWindows(std::vector<WindowInfo>{});
    ASSERT_TRUE(windowListCopyWindowInfo(windowListOptionOnScreenOnly));
    EXPECT_TRUE(windowListCopyWindowInfo(windowListOptionOnScreenOnly)->arrayValue()->empty());
}

TEST_F(Recorded, OnScreenWindowsComeFrontToBackWithTheirKeys) {
    windowserver::setWindows(windows());
    const auto list = windowListCopyWindowInfo(windowListOptionOnScreenOnly, nullWindowID);
    EXPECT_EQ(numbers(list), (std::vector<std::int64_t>{40, 42, 7}));
    // Index 2 is the wallpaper because the hidden window has already been filtered out.
    const ns::Value& wallpaper = (*list->arrayValue())[2];
    EXPECT_EQ(*wallpaper[windowkey::layer].integerValue(), -2147483623);
    EXPECT_EQ(*wallpaper[windowkey::name].stringValue(), "Wallpaper-");
    EXPECT_EQ(Rect::make(wallpaper[windowkey::bounds]), Rect(0, 0, 1512, 982));
    EXPECT_EQ(numbers(windowListCopyWindowInfo(windowListOptionAll)), (std::vector<std::int64_t>{40, 41, 42, 7}));
    EXPECT_EQ(numbers(windowListCopyWindowInfo(windowListOptionOnScreenOnly | windowListExcludeDesktopElements)),
              (std::vector<std::int64_t>{40, 42}));
    // Relative to window 42 this keeps the window itself and what lies behind it. The menu bar is
    // in front and drops out.
    EXPECT_EQ(numbers(windowListCopyWindowInfo(windowListOptionOnScreenBelowWindow | windowListOptionIncludingWindow, 42)),
              (std::vector<std::int64_t>{42, 7}));
}

TEST_F(Recorded, IdleTimeAndSessionAreWhatWasRecorded) {
    EXPECT_EQ(eventSourceSecondsSinceLastEventType(EventSourceStateID::combinedSessionState, anyInputEventType), 0);
    windowserver::setSecondsSinceLastEvent(12.5);
    EXPECT_EQ(eventSourceSecondsSinceLastEventType(EventSourceStateID::combinedSessionState, anyInputEventType), 12.5);
    double clock = 3;
    // The source is asked at query time. It holds clock by reference, so the answer is 4, set
    // after registration, and it replaces the fixed 12.5.
    windowserver::setSecondsSinceLastEventSource([&] { return clock; });
    clock = 4;
    EXPECT_EQ(eventSourceSecondsSinceLastEventType(EventSourceStateID::hidSystemState, 1), 4);
    EXPECT_FALSE(sessionCopyCurrentDictionary());
    windowserver::setSessionDictionary(ns::Value(ns::Value::Dictionary{{"CGSSessionScreenIsLocked", ns::Value(true)}}));
    EXPECT_EQ((*sessionCopyCurrentDictionary())["CGSSessionScreenIsLocked"], ns::Value(true));
}
