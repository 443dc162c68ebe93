/*
 * Drives menu bar fades against a simulated window server and a clock moved by hand, then reads
 * back the alphas that were sent. A fade call only plans; the alphas go out as the clock advances,
 * so nearly every test calls fade, advances and inspects the recorded calls. An alpha of -1 in
 * that record stands for removing the override, after which the simulated server reports no alpha
 * for the Space. The later tests cover resending, missing system support, the timing curves and a
 * stepper on its own thread.
 */
#include "WayIn/MenuBarFade.h"
#include "WayIn/SkyLightMenuBar.h"

#include "Platform/ScreenIdentity.h"

#include "AppKit/AppKit.h"
#include "Dispatch/Dispatch.h"
#include "Private/Resolver/Resolver.h"
#include "Private/SkyLight/SkyLightModel.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "macos/AppKit/AppKitFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using corvane::MenuBarCurve;
using corvane::MenuBarFade;
using Resend = MenuBarFade::Resend;

// With control points (0,0) and (1,1) the curve returns its input, so the expected alpha at a
// given time can be worked out by hand.
const MenuBarCurve linear = MenuBarCurve::bezier(0, 0, 1, 1);
constexpr std::uint64_t here = 5, there = 6;

struct MenuBarFades : appkittest::AppKitTest {
    // The base fixture is set up first, and the screen is fetched only then. Symbols are made
    // visible before SkyLightMenuBar is reset, so a symbol hidden by an earlier test has no effect
    // here. The one display owns both Spaces, with `here` as the current one.
    void SetUp() override {
        appkittest::AppKitTest::SetUp();
        priv::unhideAll();
        skylight::reset();
        corvane::SkyLightMenuBar::resetForTesting();
        ns::Screen::setScreensHaveSeparateSpaces(false);
        screen = ns::Screen::main();
        skylight::setDisplays({{corvane::displayUUID(*screen), {here, there}, here}});
    }
    // The fade is stopped while the base fixture still stands, so no tick is left to run into a
    // dismantled environment.
    void TearDown() override {
        fade->stop();
        priv::unhideAll();
        corvane::SkyLightMenuBar::resetForTesting();
        ns::Screen::setScreensHaveSeparateSpaces(false);
        appkittest::AppKitTest::TearDown();
    }
    // The alphas sent, in order, and to which Space.
    std::vector<double> sent(std::uint64_t space = here) const {
        // Removals are kept in the list as -1, so a test can see when an override was handed back
        // as well as what was drawn.
        std::vector<double> alphas;
        for (const auto& call : skylight::menuBarAlphaCalls())
            if (call.space == space) alphas.push_back(call.alpha);
        return alphas;
    }
    // Counts calls to every Space, which catches a stray one that sent() would filter out.
    std::size_t calls() const { return skylight::menuBarAlphaCalls().size(); }

    std::shared_ptr<MenuBarFade> fade = MenuBarFade::make(dispatch::main());
    std::shared_ptr<ns::Screen> screen;
};

TEST_F(MenuBarFades, FadingOutAndBackInEndsWithTheOverrideRemoved) {
    // The arguments after the screen are target alpha, duration, curve, an optional Space, and a
    // delay. Without a Space the display's current one is used.
    fade->fade(screen, 0, 0.25, linear, std::nullopt, 0);
    clock.advance(0.5);
    auto out = sent();
    ASSERT_GE(out.size(), 10u);
    EXPECT_EQ(out.back(), 0);
    // Sorted when read backwards means the alpha never rises on the way out.
    EXPECT_TRUE(std::is_sorted(out.rbegin(), out.rend()));
    // At most one call per refresh of the 120 Hz screen, none repeating an alpha.
    EXPECT_LE(out.size(), 0.5 * 120 + 1);
    EXPECT_EQ(std::adjacent_find(out.begin(), out.end()), out.end());
    EXPECT_EQ(skylight::menuBarAlpha(here), 0);
    // Each alpha on the way is brought to thousandths: finer steps would only add calls,
    // hundredths would show as steps.
    const auto roundedTo = [](double alpha, double unit) { return double(float(std::round(alpha / unit) * unit)); };
    // The helper passes through float before comparing, because a thousandth such as 0.123 has
    // different values as float and as double, and == would then fail.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](double a) { return a == roundedTo(a, 0.001); }));
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [&](double a) { return a != roundedTo(a, 0.01); }));

    fade->fade(screen, 1, 0.2, linear, std::nullopt, 0);
    clock.advance(0.5);
    const auto back = sent();
    EXPECT_EQ(back.back(), -1);
    // The record still holds the first fade's calls, so counting begins after them; that fade
    // could rightly have sent a 1 at its start.
    EXPECT_EQ(std::count(back.begin() + out.size(), back.end(), 1.0), 0);  // never an alpha of 1
    EXPECT_EQ(skylight::menuBarAlpha(here), std::nullopt);
}

TEST_F(MenuBarFades, ASecondFadeStartsFromTheAlphaLastDrawn) {
    fade->fade(screen, 0, 0.25, linear, std::nullopt, 0);
    // 0.1 s of 0.25 s on the linear curve leaves an alpha near 1 - 0.4 = 0.6. The two ASSERTs
    // confirm the first fade was really caught midway, without which the rest would prove nothing.
    clock.advance(0.1);
    const double drawn = sent().back();
    ASSERT_GT(drawn, 0.2);
    ASSERT_LT(drawn, 0.9);
    const auto before = sent().size();
    fade->fade(screen, 0.5, 0.2, linear, std::nullopt, 0);
    clock.advance(0.5);
    const auto all = sent();
    // No jump to 1 or to the first fade's target: every later alpha lies between.
    for (auto it = all.begin() + before; it != all.end(); ++it) {
        EXPECT_GE(*it, std::min(drawn, 0.5));
        EXPECT_LE(*it, std::max(drawn, 0.5));
    }
    EXPECT_EQ(all.back(), 0.5);
}

TEST_F(MenuBarFades, ADelayedFadeHoldsFullAlphaUntilItsStart) {
    // Before anything was drawn a fade starts from 1.
    fade->fade(screen, 0, 0.2, linear, std::nullopt, 0.1);
    // Several refreshes pass within the delay, yet the 1 is recorded once because an unchanged
    // alpha isn't sent again. At 0.15 s the fade is 0.05 s into its 0.2 s, so the alpha has
    // dropped to about 0.75.
    clock.advance(0.09);
    EXPECT_EQ(sent(), (std::vector<double>{1}));
    clock.advance(0.06);
    EXPECT_GT(sent().size(), 1u);
    EXPECT_LT(sent().back(), 1);
}

TEST_F(MenuBarFades, ADurationOfZeroJumpsOnTheFirstTick) {
    fade->fade(screen, 0.25, 0, linear, std::nullopt, 0);
    clock.advance(1.0 / 60);
    EXPECT_EQ(sent(), (std::vector<double>{0.25}));
}

TEST_F(MenuBarFades, AScreenWithoutItsOwnMenuBarOnlyRemovesTheOverride) {
    auto second = ns::Screen::defaultBuiltIn();
    second.displayID = 2;
    second.frame = {1512, 0, 1920, 1080};
    second.builtIn = false;
    ns::Screen::setScreens({ns::Screen::defaultBuiltIn(), second});
    const auto outside = ns::Screen::screens()[1];
    EXPECT_FALSE(MenuBarFade::hasMenuBar(*outside));
    EXPECT_TRUE(MenuBarFade::hasMenuBar(*ns::Screen::screens()[0]));

    fade->fade(ns::Screen::screens()[0], 0, 0, linear, std::nullopt, 0);
    clock.advance(0.1);
    ASSERT_EQ(sent(), (std::vector<double>{0}));
    // This screen has no menu bar of its own, so the requested 0 is never sent; the call just
    // withdraws the override left on the first screen's Space.
    fade->fade(outside, 0, 0, linear, std::nullopt, 0);
    clock.advance(0.1);
    EXPECT_EQ(sent(), (std::vector<double>{0, -1}));
    EXPECT_EQ(calls(), 2u);

    // The same screen object now has a menu bar, so the answer follows the current setting and
    // isn't fixed when the screen is made.
    ns::Screen::setScreensHaveSeparateSpaces(true);
    EXPECT_TRUE(MenuBarFade::hasMenuBar(*outside));
}

TEST_F(MenuBarFades, MovingToAnotherSpaceHandsTheOldOneBackFirst) {
    fade->fade(screen, 0.5, 0, linear, here, 0);
    clock.advance(0.1);
    // The target is again 0.5, but the new Space hasn't received it, so it must be sent there. The
    // model's current Space is still `here`, which shows that an explicit Space takes precedence.
    fade->fade(screen, 0.5, 0, linear, there, 0);
    clock.advance(0.1);
    EXPECT_EQ(sent(here), (std::vector<double>{0.5, -1}));
    EXPECT_EQ(sent(there), (std::vector<double>{0.5}));
}

TEST_F(MenuBarFades, InputResendsAtMostOnceASecondAndOnlyWhileFaded) {
    fade->input();
    EXPECT_EQ(calls(), 0u);
    fade->fade(screen, 0.5, 0, linear, std::nullopt, 0);
    clock.advance(0.1);
    const auto landed = calls();
    // The first input after landing is sent at once, the one 0.5 s later is dropped, and the one a
    // full second after the first is sent again. Only the two that went out are counted.
    fade->input();
    clock.advance(0.5);
    fade->input();
    EXPECT_EQ(calls(), landed + 1);
    clock.advance(0.5);
    fade->input();
    EXPECT_EQ(calls(), landed + 2);
    EXPECT_EQ(sent().back(), 0.5);
    EXPECT_EQ(fade->sentCounts()[Resend::input], 2);
}

TEST_F(MenuBarFades, NothingIsResentWhileAFadeRuns) {
    fade->fade(screen, 0, 1, linear, std::nullopt, 0);
    clock.advance(0.1);
    const auto before = calls();
    // A refused resend is still recorded as the last one, with `sent` false, but leaves the
    // counter alone.
    fade->resend(Resend::channel);
    EXPECT_EQ(calls(), before);
    EXPECT_EQ(fade->sentCounts()[Resend::channel], 0);
    ASSERT_TRUE(fade->lastResend());
    EXPECT_EQ(fade->lastResend()->cause, Resend::channel);
    EXPECT_FALSE(fade->lastResend()->sent);

    // This brings the total to 1.1 s, past the end of the 1 s fade, so the same request now goes
    // out.
    clock.advance(1);
    fade->resend(Resend::channel);
    EXPECT_TRUE(fade->lastResend()->sent);
    EXPECT_EQ(fade->sentCounts()[Resend::channel], 1);
}

TEST_F(MenuBarFades, AnApplicationQuittingResendsAndOneLaunchingDoesNot) {
    fade->fade(screen, 0.5, 0, linear, std::nullopt, 0);
    clock.advance(0.1);
    const auto landed = calls();
    ns::RunningApplication::Info info;
    info.pid = 4242;
    info.localizedName = "Notes";
    ns::Workspace::shared()->addRunningApplication(info);
    // Advancing by 0 lets pending work run without moving time, so a changed call count can't come
    // from the clock.
    clock.advance(0);
    EXPECT_EQ(calls(), landed);
    ns::Workspace::shared()->removeRunningApplication(4242);
    clock.advance(0);
    EXPECT_EQ(calls(), landed + 1);
    EXPECT_EQ(fade->sentCounts()[Resend::appQuit], 1);

    // Once the menu bar is back, no one watches.
    fade->fade(screen, 1, 0, linear, std::nullopt, 0);
    clock.advance(0.1);
    ns::Workspace::shared()->addRunningApplication(info);
    ns::Workspace::shared()->removeRunningApplication(4242);
    clock.advance(0);
    EXPECT_EQ(fade->sentCounts()[Resend::appQuit], 1);
}

TEST_F(MenuBarFades, ThePollerCountsApartAndStopRemovesTheOverride) {
    auto poll = fade->poller();
    poll();
    EXPECT_EQ(calls(), 0u);
    fade->fade(screen, 0.3, 0, linear, std::nullopt, 0);
    clock.advance(0.1);
    // Two polls at the same instant both go out: the once-a-second limit on input doesn't apply to
    // the poller.
    poll();
    poll();
    auto counts = fade->sentCounts();
    EXPECT_EQ(counts[Resend::poll], 2);
    EXPECT_EQ(counts[Resend::input], 0);
    fade->stop();
    EXPECT_EQ(sent().back(), -1);
    EXPECT_EQ(skylight::menuBarAlpha(here), std::nullopt);
    // The poller may be called after stop(), and must not bring back the alpha that was just
    // removed.
    poll();
    EXPECT_EQ(sent().back(), -1);
}

TEST_F(MenuBarFades, WithoutTheWindowServerFunctionsTheFeatureIsOff) {
    priv::hideSymbol("SLSManagedDisplayGetCurrentSpace");
    // The reset has to follow the hiding, so that availability is judged with the symbol gone.
    corvane::SkyLightMenuBar::resetForTesting();
    EXPECT_FALSE(MenuBarFade::isAvailable());
    fade->fade(screen, 0, 0.2, linear, std::nullopt, 0);
    clock.advance(0.5);
    fade->input();
    EXPECT_EQ(calls(), 0u);
}

TEST_F(MenuBarFades, ADisplayWithoutACurrentSpaceStopsTheFade) {
    fade->fade(screen, 0.5, 0, linear, std::nullopt, 0);
    clock.advance(0.1);
    skylight::setDisplays({});
    // With no display listed there is no Space to fade on. The override on the old Space is still
    // removed, and just once, although the clock runs on for 0.5 s.
    fade->fade(screen, 0, 0.2, linear, std::nullopt, 0);
    clock.advance(0.5);
    EXPECT_EQ(sent(), (std::vector<double>{0.5, -1}));
}

// value() takes the fraction of the duration and the elapsed seconds. Béziers use the first and
// clamp it to 0 to 1; springs go by the second, which is why the other argument is given an
// unrelated value.
TEST(MenuBarCurve, EvaluatesBeziersAndSprings) {
    EXPECT_NEAR(MenuBarCurve::bezier(0, 0, 1, 1).value(0.3, 9), 0.3, 1e-6);
    const auto easeOut = ca::MediaTimingFunction::easeOut();
    const auto curve = MenuBarCurve::from(*easeOut);
    for (double x : {0.1, 0.5, 0.9}) EXPECT_NEAR(curve.value(x, 0), easeOut->evaluate(x), 1e-5) << x;
    EXPECT_EQ(curve.value(-1, 0), 0);
    EXPECT_NEAR(curve.value(2, 0), 1, 1e-9);

    struct Case {
        const char* what;
        MenuBarCurve spring;
        double elapsed;
        double expected;
    };
    // The natural frequency is the root of the stiffness, 10 for unit mass, so critical damping is
    // 2 * 10 = 20. Damping of 2 gives a ratio of 0.1, hence the root of 0.99, and 60 gives a ratio
    // of 3.
    const double w = 10;  // stiffness 100
    const std::vector<Case> cases = {
        {"not started", MenuBarCurve::spring(100, 10), 0, 0},
        {"no stiffness", MenuBarCurve::spring(0, 10), 0.1, 1},
        {"critical", MenuBarCurve::spring(100, 20), 0.1, 1 - std::exp(-w * 0.1) * (1 + w * 0.1)},
        {"under-damped overshoots", MenuBarCurve::spring(100, 2), 0.35,
         1 - std::exp(-0.1 * w * 0.35) * (std::cos(w * std::sqrt(0.99) * 0.35) +
                                          (0.1 / std::sqrt(0.99)) * std::sin(w * std::sqrt(0.99) * 0.35))},
        {"over-damped settles", MenuBarCurve::spring(100, 60), 10, 1},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.spring.value(0.5, c.elapsed), c.expected, 1e-6) << c.what;
    // The value here is about 1.69: an overshoot is passed on unclamped, so callers must expect
    // progress beyond 1.
    EXPECT_GT(MenuBarCurve::spring(100, 2).value(0, 0.35), 1);
}

// Each cause must survive the trip to its text and back, and the lookup is case-sensitive.
TEST(MenuBarFade, ResendCausesTravelAsTheirRawValues) {
    for (Resend cause : MenuBarFade::allResends())
        EXPECT_EQ(MenuBarFade::resendNamed(MenuBarFade::rawValue(cause)), cause);
    EXPECT_EQ(MenuBarFade::rawValue(Resend::appQuit), "app-quit");
    EXPECT_EQ(MenuBarFade::resendNamed("App-quit"), std::nullopt);
}

} // namespace

namespace {

// The product's shape: the stepper on a thread of its own, ticking while the main thread plans.
TEST_F(MenuBarFades, TheStepperRunsOnItsOwnThread) {
    dispatch::Queue thread("test.menuBarFade", dispatch::QoS::userInteractive);
    auto threaded = MenuBarFade::make(thread);
    threaded->fade(screen, 0, 0.1, linear, std::nullopt, 0);
    // Each refresh, let the stepper's thread finish its tick before moving the clock on.
    for (int i = 0; i < 40 && skylight::menuBarAlpha(here) != 0.0; ++i) {
        // The 0.1 s fade needs about 12 refreshes; the limit of 40 ends the loop if 0 never
        // arrives. Before the first tick there is no alpha, which also compares unequal to 0.0 and
        // keeps the loop going.
        clock.advance(1.0 / 120);
        dispatch::mainLoop().runUntilDrained(thread, 1);
    }
    EXPECT_EQ(skylight::menuBarAlpha(here), 0.0);
    // The thread isn't drained again before the check, so the override must be gone by the time
    // stop() returns.
    threaded->stop();
    EXPECT_EQ(skylight::menuBarAlpha(here), std::nullopt);
}

} // namespace
