// The veil: how it fades in and clears (tint, backdrop blur and its capture opacity), how the
// display options and tunables shape it, and the cover's raise and lower.

#include "WelcomeFixture.h"

#include "Welcome/VeilCover.h"
#include "Welcome/WelcomeVeil.h"

#include "CoreGraphics/Color.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/KeyframeAnimation.h"
#include "QuartzCore/MediaTimingFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

using corvane::VeilCover;
using corvane::WelcomeVeil;

// A value that is not a number becomes NAN, which is near nothing, so it fails the comparison
// instead of passing for 0.
std::vector<double> numbers(const std::vector<ns::Any>& values) {
    std::vector<double> out;
    for (const auto& v : values) out.push_back(v.number().value_or(NAN));
    return out;
}

// The size is asserted first to keep the indices in range. A failed assertion leaves this helper
// alone, and the calling test goes on.
void expectNear(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << "at " << i;
}

// This is the strength of the tint's colour, apart from the layer's opacity, which is what the
// fades animate.
double tintAlpha(const WelcomeVeil& veil) { return veil.tint()->backgroundColor()->srgbComponents()[3]; }
// Reads the radius through the filter named veil; without a numeric value there it gives NAN,
// which equals nothing.
double radiusOf(const ca::Layer& layer) { return layer.valueForKeyPath("filters.veil.inputRadius").number().value_or(NAN); }

class Veil : public welcometest::WelcomeTest {
protected:
    std::shared_ptr<ns::Window> over = makeWindow({500, 400, 300, 200});
    std::shared_ptr<VeilCover> cover = VeilCover::make(VeilCover::Look::weighted);
};

// The radius runs from 0 to 28 and one capture pixel is 2, so it reaches one pixel at 2/28, or
// 1/14, of the way. That is the middle key time: the backdrop's opacity climbs until then and
// holds at 1 while the blur goes on growing.
TEST_F(Veil, RaisingTurnsTheBackdropOpaqueOnceTheRadiusReachesOneCapturePixel) {
    // A successful raise returns the number of the display used, here 1; with no screen given it
    // takes the main one.
    ASSERT_EQ(cover->raise(nullptr, over), std::optional<std::uint32_t>(1));
    const auto veil = cover->veil();
    ASSERT_TRUE(veil && veil->backdrop());
    EXPECT_TRUE(veil->isVisible());
    EXPECT_EQ(veil->frame(), ns::Screen::main()->frame());
    // Tint and backdrop are placed in the veil's own coordinates, so they start at 0, 0 and fill
    // the window.
    EXPECT_EQ(veil->tint()->frame(), cg::Rect(0, 0, 1512, 982));
    EXPECT_EQ(veil->backdrop()->frame(), cg::Rect(0, 0, 1512, 982));
    // Raising also lifts the window it is given, and the veil sits exactly one level beneath it.
    EXPECT_EQ(over->level(), WelcomeVeil::levelAbove());
    EXPECT_EQ(veil->level() + 1, over->level());
    EXPECT_DOUBLE_EQ(veil->capturePixel(), 2);

    auto capture = std::dynamic_pointer_cast<ca::KeyframeAnimation>(veil->backdrop()->animation("veil.capture"));
    ASSERT_TRUE(capture);
    expectNear(capture->keyTimes(), {0, 1.0 / 14, 1});
    expectNear(numbers(capture->values()), {0, 1, 1});
    auto fade = std::dynamic_pointer_cast<ca::BasicAnimation>(veil->tint()->animation("veil"));
    ASSERT_TRUE(fade);
    EXPECT_DOUBLE_EQ(fade->duration(), 0.35);
    EXPECT_EQ(*fade->timingFunction(), *ca::MediaTimingFunction::make("easeOut"));
    auto radius = std::dynamic_pointer_cast<ca::BasicAnimation>(veil->backdrop()->animation("veil.radius"));
    ASSERT_TRUE(radius);
    EXPECT_DOUBLE_EQ(radius->fromValue().number().value_or(NAN), 0);
    EXPECT_DOUBLE_EQ(radius->toValue().number().value_or(NAN), 28);
    // The model already holds the end values.
    EXPECT_FLOAT_EQ(veil->tint()->opacity(), 1);
    EXPECT_FLOAT_EQ(veil->backdrop()->opacity(), 1);
    EXPECT_DOUBLE_EQ(radiusOf(*veil->backdrop()), 28);
    EXPECT_DOUBLE_EQ(tintAlpha(*veil), 0.3);

    clock.advance(0.35 / 28);  // just under one capture pixel of radius has passed by then
    EXPECT_LT(veil->backdrop()->presentation()->opacity(), 1);
    // About 0.0625 s have now passed, beyond 1/14 of 0.35 s, which is 0.025 s.
    clock.advance(0.35 * 2 / 14);
    EXPECT_FLOAT_EQ(veil->backdrop()->presentation()->opacity(), 1);
}

TEST_F(Veil, LoweringKeepsTheBackdropOpaqueUntilTheLastCapturePixelThenDropsTheVeil) {
    cover->raise(nullptr, over);
    clock.advance(0.5);
    const auto veil = cover->veil();
    int cleared = 0;
    cover->lower([&] { ++cleared; });
    // The cover counts as lowered from the start of the clearing, though the veil is still on
    // screen.
    EXPECT_FALSE(cover->isRaised());
    // Clicks pass through the veil while it clears, so a fading veil does not block what is
    // beneath.
    EXPECT_TRUE(veil->ignoresMouseEvents());

    auto capture = std::dynamic_pointer_cast<ca::KeyframeAnimation>(veil->backdrop()->animation("veil.capture"));
    ASSERT_TRUE(capture);
    // The mirror image of raising: the backdrop holds at 1 until the last 1/14, then drops to 0.
    expectNear(capture->keyTimes(), {0, 13.0 / 14, 1});
    expectNear(numbers(capture->values()), {1, 1, 0});
    auto fade = veil->tint()->animation("veil");
    ASSERT_TRUE(fade);
    EXPECT_DOUBLE_EQ(fade->duration(), 0.8);
    EXPECT_EQ(*fade->timingFunction(), *ca::MediaTimingFunction::make(0.3, 0, 0.2, 1));

    // The clearing takes 0.8 s. At 0.79 s the callback must not have run and the cover must still
    // hold the veil; at 0.81 s both have changed.
    clock.advance(0.79);
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(cover->veil(), veil);
    clock.advance(0.02);
    EXPECT_EQ(cleared, 1);
    // The cover has let go of the veil; the local pointer keeps the object alive for the checks
    // that follow.
    EXPECT_FALSE(cover->veil());
    EXPECT_FALSE(veil->isVisible());
    EXPECT_FLOAT_EQ(veil->tint()->opacity(), 0);
}

struct LookCase {
    const char* name;
    VeilCover::Look look;
    double blur;            // the tunable radius
    bool reduceTransparency;
    // Whether a backdrop is expected at all.
    bool backdrop;
    // The expected alpha of the tint's colour.
    double alpha;
};

TEST_F(Veil, TheLookDecidesTheBackdropAndTheTintsBlack) {
    // A radius of 0 drops the backdrop but leaves the tint at 0.3, whereas reduced transparency
    // drops it and darkens the tint to 0.8 in its place. The clear look has neither backdrop nor
    // tint, whatever the option says.
    const std::vector<LookCase> cases{
        {"weighted", VeilCover::Look::weighted, 28, false, true, 0.3},
        {"blurred", VeilCover::Look::blurred, 28, false, true, 0.3},
        {"clear", VeilCover::Look::clear, 28, false, false, 0},
        {"no radius", VeilCover::Look::weighted, 0, false, false, 0.3},
        {"reduce transparency", VeilCover::Look::weighted, 28, true, false, 0.8},
        {"clear under reduce transparency", VeilCover::Look::clear, 28, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tunable and the options are set before the cover is made and raised, so the new veil
        // is built from them.
        tune("welcomeBlur", c.blur);
        options(false, c.reduceTransparency);
        auto made = VeilCover::make(c.look);
        ASSERT_TRUE(made->raise(nullptr, over));
        EXPECT_EQ(bool(made->veil()->backdrop()), c.backdrop);
        EXPECT_DOUBLE_EQ(tintAlpha(*made->veil()), c.alpha);
        // Only the weighted look fades in; the others are up at once.
        EXPECT_EQ(bool(made->veil()->tint()->animation("veil")), c.look == VeilCover::Look::weighted);
        EXPECT_FLOAT_EQ(made->veil()->tint()->opacity(), 1);
        // Each case has its own cover, so its veil is taken down before the next one goes up.
        made->veil()->dismiss();
    }
}

TEST_F(Veil, ReduceTransparencyRemovesTheBlurWhileUpAndTurningItOffRestoresItAtTheWeight) {
    cover->raise(nullptr, over);
    // Goes well past the 0.35 s fade, so the option changes on a veil at its full weight.
    clock.advance(1);
    const auto veil = cover->veil();
    // The veil that is up reacts to the option itself; nothing raises it again.
    options(false, true);
    EXPECT_FALSE(veil->backdrop());
    EXPECT_DOUBLE_EQ(tintAlpha(*veil), 0.8);
    options(false, false);
    ASSERT_TRUE(veil->backdrop());
    EXPECT_DOUBLE_EQ(tintAlpha(*veil), 0.3);
    // The restored backdrop comes back at full opacity and radius at once and does not fade in a
    // second time.
    EXPECT_FLOAT_EQ(veil->backdrop()->opacity(), 1);
    EXPECT_DOUBLE_EQ(radiusOf(*veil->backdrop()), 28);
    // Sublayers run from back to front, so the first is the rearmost. A backdrop put back on top
    // would cover the tint.
    EXPECT_EQ(veil->root()->layer()->sublayers().front(), veil->backdrop());
}

TEST_F(Veil, ReduceMotionCrossFadesInAQuarterSecondAtTheFullRadius) {
    options(true, false);
    cover->raise(nullptr, over);
    const auto veil = cover->veil();
    auto radius = std::dynamic_pointer_cast<ca::BasicAnimation>(veil->backdrop()->animation("veil.radius"));
    ASSERT_TRUE(radius);
    EXPECT_DOUBLE_EQ(radius->duration(), 0.25);
    // From and to are both 28: the blur does not grow, and only opacity changes.
    EXPECT_DOUBLE_EQ(radius->fromValue().number().value_or(NAN), 28);
    EXPECT_DOUBLE_EQ(radius->toValue().number().value_or(NAN), 28);
    auto capture = std::dynamic_pointer_cast<ca::KeyframeAnimation>(veil->backdrop()->animation("veil.capture"));
    // With no growing radius there is no capture pixel to wait for, so the usual hold at 1 is gone
    // and the opacity runs plainly from 0 to 1.
    expectNear(numbers(capture->values()), {0, 1});
    EXPECT_DOUBLE_EQ(veil->tint()->animation("veil")->duration(), 0.25);

    clock.advance(0.125);
    // Half way through, backdrop and tint must be equally far along, as in a simple cross-fade.
    EXPECT_NEAR(veil->backdrop()->presentation()->opacity(), veil->tint()->presentation()->opacity(), 1e-6);
    int cleared = 0;
    // Lowered in the middle of the fade in, the clearing still takes its full quarter second,
    // hence the 0.26 s below.
    cover->lower([&] { ++cleared; });
    EXPECT_DOUBLE_EQ(veil->tint()->animation("veil")->duration(), 0.25);
    clock.advance(0.26);
    EXPECT_EQ(cleared, 1);
}

TEST_F(Veil, TunableDurationsOutOfBoundsKeepTheirDefaults) {
    struct Case { double veilIn; double expected; };
    // A value out of bounds is not clamped to the nearest bound: both 10 and 0.001 give the
    // default 0.35, while 1.5 is accepted as it is.
    for (const Case& c : std::vector<Case>{{10, 0.35}, {0.001, 0.35}, {1.5, 1.5}}) {
        tune("welcomeVeilIn", c.veilIn);
        auto made = VeilCover::make(VeilCover::Look::weighted);
        made->raise(nullptr, over);
        EXPECT_DOUBLE_EQ(made->veil()->tint()->animation("veil")->duration(), c.expected) << c.veilIn;
        made->veil()->dismiss();
    }
}

TEST_F(Veil, RaisingARaisedCoverReturnsNothingAndChangesNothing) {
    cover->raise(nullptr, over);
    // Remembered so that a second raise which restarted the veil would show as a different run.
    const int run = cover->veil()->run();
    auto other = makeWindow({0, 0, 100, 100});
    EXPECT_EQ(cover->raise(nullptr, other), std::nullopt);
    EXPECT_EQ(cover->veil()->run(), run);
    // The window passed to the refused raise is not lifted either.
    EXPECT_NE(other->level(), WelcomeVeil::levelAbove());
}

TEST_F(Veil, RaisingDuringTheClearingTakesTheSameVeilBackFromItsPresentWeight) {
    cover->raise(nullptr, over);
    clock.advance(1);
    const auto veil = cover->veil();
    int cleared = 0;
    cover->lower([&] { ++cleared; });
    // Half of the 0.8 s clearing.
    clock.advance(0.4);
    const float shown = veil->tint()->presentation()->opacity();
    // The opacity has to be clearly between 0 and 1, or the check of the starting value below
    // could not tell a fade taken up midway from one started at either end.
    ASSERT_GT(shown, 0.05f);
    ASSERT_LT(shown, 0.95f);
    EXPECT_EQ(cover->raise(nullptr, over), std::optional<std::uint32_t>(1));
    EXPECT_EQ(cover->veil(), veil);
    auto fade = std::dynamic_pointer_cast<ca::BasicAnimation>(veil->tint()->animation("veil"));
    // The new fade starts from the opacity on screen at that moment, so the veil does not jump.
    EXPECT_NEAR(fade->fromValue().number().value_or(NAN), shown, 1e-6);
    EXPECT_FALSE(veil->ignoresMouseEvents());
    clock.advance(2);
    // The callback belonged to the clearing that was cut short, so it must not run, even long
    // after that would have ended.
    EXPECT_EQ(cleared, 0);
    EXPECT_TRUE(veil->isVisible());
}

TEST_F(Veil, WithoutAnyScreenNothingIsRaisedAndLoweringFinishesAtOnce) {
    ns::Screen::setScreens({});
    EXPECT_EQ(cover->raise(nullptr, over), std::nullopt);
    EXPECT_FALSE(cover->veil());
    int cleared = 0;
    // With no veil to clear, the callback runs inside lower itself; the clock is not advanced
    // here.
    cover->lower([&] { ++cleared; });
    EXPECT_EQ(cleared, 1);
}

TEST_F(Veil, WithoutTheBackdropClassTheVeilOnlyDims) {
    // Has to come before the raise, which is when the veil builds its backdrop.
    objc::unregisterClass("CABackdropLayer");
    cover->raise(nullptr, over);
    EXPECT_FALSE(cover->veil()->backdrop());
    // The tint keeps its usual 0.3; the darker 0.8 belongs to the reduced transparency option, not
    // to a missing backdrop.
    EXPECT_DOUBLE_EQ(tintAlpha(*cover->veil()), 0.3);
    EXPECT_TRUE(cover->veil()->tint()->animation("veil"));
}

TEST_F(Veil, TheVeilFollowsItsDisplayAndFallsBackToTheMainScreen) {
    auto left = ns::Screen::defaultBuiltIn();
    auto right = ns::Screen::defaultBuiltIn();
    // Both screens start as copies of the built-in one, so the second needs its own number to be
    // told apart.
    right.displayID = 7;
    right.frame = {1512, 0, 1920, 1080};
    right.backingScaleFactor = 1;
    ns::Screen::setScreens({left, right});
    ASSERT_EQ(cover->raise(ns::Screen::withDisplayID(7), over), std::optional<std::uint32_t>(7));
    const auto veil = cover->veil();
    EXPECT_EQ(veil->frame(), cg::Rect(1512, 0, 1920, 1080));
    // At a backing scale of 1 the capture pixel is 4, against 2 on the built-in screen, so the key
    // times of the fade depend on the display.
    EXPECT_DOUBLE_EQ(veil->capturePixel(), 4);

    // The same display changes place and size while the veil is up, and the veil and its tint must
    // follow without a new raise.
    right.frame = {1512, 100, 2560, 1440};
    ns::Screen::setScreens({left, right});
    EXPECT_EQ(veil->frame(), cg::Rect(1512, 100, 2560, 1440));
    EXPECT_EQ(veil->tint()->frame(), cg::Rect(0, 0, 2560, 1440));
    // Display 7 is gone, so the veil moves to the remaining screen and reports that screen's
    // number.
    ns::Screen::setScreens({left});
    EXPECT_EQ(veil->frame(), cg::Rect(0, 0, 1512, 982));
    EXPECT_EQ(veil->displayNumber(), 1u);
}

} // namespace

#include "Welcome/VeilWindow.h"

namespace {

// The onboarding stays up when the application hides (the settings window goes), and readers
// meet the card over the veil, never the veil itself.
TEST_F(Veil, TheVeilAndItsCardStayWhenTheApplicationHidesAndReadersSkipTheVeil) {
    auto app = ns::Application::shared();
    auto card = corvane::VeilWindow::make("Card", ns::VisualEffectMaterial::popover, 464, 340, 25);
    card->place(nullptr);
    card->makeKeyAndOrderFront();
    // An ordinary window for contrast: it hides with the application, while the card and the veil
    // stay.
    over->orderFront();
    ASSERT_TRUE(cover->raise(nullptr, card));
    const auto veil = cover->veil();
    EXPECT_FALSE(veil->canHide());
    EXPECT_FALSE(card->canHide());
    EXPECT_FALSE(veil->isAccessibilityElement());

    app->hide();
    EXPECT_TRUE(veil->isVisible());
    EXPECT_TRUE(card->isVisible());
    EXPECT_FALSE(over->isVisible());
    using Objects = std::vector<std::shared_ptr<objc::Object>>;
    // The hidden window drops out of the list, and the veil is absent though it is still visible.
    EXPECT_EQ(app->accessibilityChildren(), (Objects{card}));

    app->unhide();
    EXPECT_TRUE(over->isVisible());
    // The ordinary window is back after the card, and the veil is still left out.
    EXPECT_EQ(app->accessibilityChildren(), (Objects{card, over}));
}

} // namespace
