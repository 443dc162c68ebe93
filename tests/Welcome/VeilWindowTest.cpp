// The onboarding window base: how it closes (Escape, Command-W, the Window menu's Close),
// that onClose runs once, and how it is placed on and follows its display.

#include "WelcomeFixture.h"

#include "Welcome/VeilWindow.h"

#include "AppKit/TextField.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using corvane::VeilWindow;

// Exercises VeilWindow against the test application, its key events and its list of screens. Tests
// that need a window on screen get one from shown(), whose onClose counts into closes, so a test
// can tell one close from two. It must be the key window before a key is typed, because type()
// sends to the key window. The placement tests make their own window instead, since they set up
// the screens before calling place().
class VeilWindowTest : public welcometest::WelcomeTest {
protected:
    std::shared_ptr<VeilWindow> shown() {
        auto w = VeilWindow::make("Card", ns::VisualEffectMaterial::popover, 464, 340, 25);
        w->onClose = [this] { ++closes; };
        w->place(nullptr);
        w->makeKeyAndOrderFront();
        return w;
    }
    int closes = 0;
};

TEST_F(VeilWindowTest, EscapeCommandWAndCloseEachCloseItOnce) {
    struct Case {
        const char* name;
        std::function<void(VeilWindow&)> close;
    };
    const std::vector<Case> cases{
        {"Escape", [](VeilWindow&) { type("\x1b", 0, 53); }},
        {"Command-W", [](VeilWindow&) { type("w", ns::modifierflag::command, 13); }},
        {"the Window menu's Close", [](VeilWindow&) { ns::Application::shared()->sendAction("performClose:", nullptr, nullptr); }},
        {"close twice", [](VeilWindow& w) { w.close(); w.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All four cases run on one fixture object, so without this reset the second case would
        // already start at 1.
        closes = 0;
        auto w = shown();
        // The typed keys and the untargeted performClose: both depend on the key window, so a
        // failure here would make the rest of the case meaningless.
        ASSERT_EQ(ns::Application::shared()->keyWindow(), w);
        c.close(*w);
        EXPECT_TRUE(w->isClosed());
        EXPECT_EQ(closes, 1);
        // Closing a window that is already closed must leave the count at 1, whichever way it was
        // closed first.
        w->close();
        EXPECT_EQ(closes, 1);
    }
}

TEST_F(VeilWindowTest, CommandShiftWAndOtherCommandKeysPassOn) {
    auto w = shown();
    for (auto [key, flags] : std::vector<std::pair<std::string, std::uint64_t>>{
             {"w", ns::modifierflag::command | ns::modifierflag::shift},
             {"w", ns::modifierflag::command | ns::modifierflag::option},
             {"q", ns::modifierflag::command}}) {
        // Asked directly, so that the return value shows whether the window claims the key. "q" is
        // sent with key code 13 too, the code used for "w" above, so a window that went by the
        // code alone would fail here.
        EXPECT_FALSE(w->performKeyEquivalent(*ns::Event::key(ns::EventType::keyDown, key, 13, w, flags))) << key << flags;
    }
    EXPECT_FALSE(w->isClosed());
    EXPECT_EQ(closes, 0);
}

TEST_F(VeilWindowTest, IsAClearCardWithAHiddenTitleBarOverItsMaterial) {
    auto w = shown();
    EXPECT_EQ(w->styleMask(), ns::windowstyle::titled | ns::windowstyle::closable | ns::windowstyle::fullSizeContentView);
    EXPECT_EQ(w->collectionBehavior(), 0x1301u);
    EXPECT_FALSE(w->isMovable());
    EXPECT_FALSE(w->isOpaque());
    EXPECT_FALSE(w->isReleasedWhenClosed());
    for (int button : {0, 1, 2}) EXPECT_TRUE(w->isStandardButtonHidden(button));
    EXPECT_EQ(w->contentView(), w->effect());
    EXPECT_EQ(w->effect()->material(), ns::VisualEffectMaterial::popover);
    EXPECT_TRUE(w->effect()->maskImage());
    EXPECT_TRUE(w->canvas()->isFlipped());
    EXPECT_EQ(w->canvas()->frame(), cg::Rect(0, 0, 464, 340));
    auto heading = w->addHeading("Hello", {32, 190, 400, 50});
    EXPECT_EQ(heading->superview(), w->canvas());
    EXPECT_EQ(heading->frame(), cg::Rect(32, 190, 400, 50));
    EXPECT_EQ(heading->alignment(), ct::TextAlignment::center);
}

TEST_F(VeilWindowTest, IsCentredOnItsScreenAndFollowsItUntilSetFree) {
    auto left = ns::Screen::defaultBuiltIn();
    auto right = ns::Screen::defaultBuiltIn();
    right.displayID = 5;
    // The odd width puts the centred x on a half point: 1512 + 960.5 - 232 is 2240.5, which rounds
    // up to 2241.
    right.frame = {1512, 0, 1921, 1081};
    ns::Screen::setScreens({left, right});
    auto w = VeilWindow::make("Card", ns::VisualEffectMaterial::popover, 464, 341, 25);
    w->place(ns::Screen::withDisplayID(5));
    EXPECT_EQ(w->displayNumber(), 5u);
    // round(1512 + 960.5 - 232) and round(540.5 - 170.5)
    EXPECT_EQ(w->frame().origin, cg::Point(2241, 370));

    // Only the screen list changes and place() is not called again: x becomes 1512 + 500 - 232 =
    // 1780, and y 200 + 400 - 170.5 = 429.5, rounded to 430.
    right.frame = {1512, 200, 1000, 800};
    ns::Screen::setScreens({left, right});
    EXPECT_EQ(w->frame().origin, cg::Point(1780, 430));
    // With its display gone, the window moves to the one that is left and takes its number.
    ns::Screen::setScreens({left});
    EXPECT_EQ(w->frame().origin, cg::Point(524, 321));  // round(756 - 232), round(491 - 170.5)
    EXPECT_EQ(w->displayNumber(), 1u);

    w->setIsFree(true);
    EXPECT_TRUE(w->isMovable());
    EXPECT_TRUE(w->isMovableByWindowBackground());
    EXPECT_EQ(w->level(), cg::windowLevelForKey(cg::WindowLevelKey::normal));
    // The remaining screen starts at x 1512, so the old origin is now outside it; a free window
    // stays there all the same.
    ns::Screen::setScreens({right});
    EXPECT_EQ(w->frame().origin, cg::Point(524, 321));
}

TEST_F(VeilWindowTest, WithoutAnyScreenPlacingLeavesTheFrameAlone) {
    auto w = VeilWindow::make("Card", ns::VisualEffectMaterial::popover, 464, 340, 25);
    const auto before = w->frame();
    ns::Screen::setScreens({});
    w->place(nullptr);
    EXPECT_EQ(w->frame(), before);
    EXPECT_EQ(w->displayNumber(), 0u);
}

} // namespace
