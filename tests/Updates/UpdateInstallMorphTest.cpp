// The install morph: the button and bar looks, the springs and blurred label slides between
// them, the fill by mode and progress, the sweep, inactive windows and reduced motion.

#include "UpdateViewFixture.h"

#include "QuartzCore/AnimationGroup.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/KeyframeAnimation.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/SpringAnimation.h"
#include "Updates/UpdateInstallMorph.h"

#include <cmath>

namespace {

using namespace corvane;
using Fill = UpdateInstallMorph::Fill;

// The place of the install button, at the origin. It is narrower than the morph view, so a test
// can widen it to the full row.
const cg::Rect slot{0, 0, 224, 36};

// Tests the morph alone, without a footer or a model. Every look comes from configure(), which
// takes the look, the labels, the fill, whether to animate, and the slot; the tests then read the
// resulting layers and animations.
class InstallMorph : public updatetest::UpdateViewTest {
public:
    void SetUp() override {
        UpdateViewTest::SetUp();
        window = makeWindow({100, 100, 460, 36});
        morph = UpdateInstallMorph::make({0, 0, 460, 36});
        window->contentView()->addSubview(morph);
        window->makeKeyAndOrderFront();
        dispatch::mainLoop().runUntilIdle();
    }
    void TearDown() override {
        // Reduced motion is a setting of the shared workspace. Left on, it would take the movement
        // out of the tests that follow.
        ns::Workspace::shared()->setAccessibilityDisplayShouldReduceMotion(false);
        UpdateViewTest::TearDown();
    }

    // Not animated, so it gives a still starting point for the change under test.
    void showButton(const std::string& title = "Update Now") { morph->configure(false, title, "", Fill::empty, false, slot); }
    void showBar(bool animated, Fill fill = Fill::empty, const std::string& status = "Downloading…") {
        morph->configure(true, "Update Now", status, fill, animated, slot);
    }
    // The group that slides a label, with its parts by key path.
    static std::shared_ptr<ca::AnimationGroup> slide(const std::shared_ptr<ns::TextField>& label) {
        return std::dynamic_pointer_cast<ca::AnimationGroup>(label->layer()->animation("blurSlide"));
    }
    // Finds one member of the group by its key path, and gives null when the group does not
    // animate that property.
    static std::shared_ptr<ca::BasicAnimation> part(const std::shared_ptr<ca::AnimationGroup>& g, const std::string& key) {
        for (auto& a : g->animations())
            if (auto b = std::dynamic_pointer_cast<ca::BasicAnimation>(a); b && b->keyPath() == key) return b;
        return nullptr;
    }
    // A missing number becomes NAN, which equals nothing, so a comparison with 0 fails instead of
    // passing by accident.
    static double num(const ns::Any& v) { return v.number().value_or(NAN); }

    std::shared_ptr<ns::Window> window;
    std::shared_ptr<UpdateInstallMorph> morph;
};

TEST_F(InstallMorph, TheButtonShrinksIntoABarWhileTheTitleRisesAwayAndTheStatusFollows) {
    showButton();
    EXPECT_EQ(morph->track->frame(), slot);
    // Half the height of 36, which makes the track a capsule.
    EXPECT_DOUBLE_EQ(morph->track->cornerRadius(), 18);
    auto oldTitle = morph->title;
    ASSERT_NE(oldTitle, nullptr);

    // The clock stands still unless a test advances it, so this is exactly the time at which
    // configure() starts its animations.
    const double start = ca::currentMediaTime();
    showBar(true);
    // The groove: 6 points high, its bottom 4.5 above the slot's bottom, empty.
    EXPECT_EQ(morph->track->frame(), cg::Rect(0, 25.5, 224, 6));
    // Again half the height, now of the 6 point groove, so the ends stay round.
    EXPECT_DOUBLE_EQ(morph->track->cornerRadius(), 3);
    EXPECT_DOUBLE_EQ(morph->fill->frame().size.width, 0);
    for (const char* key : {"bounds", "position", "cornerRadius"}) {
        auto s = std::dynamic_pointer_cast<ca::SpringAnimation>(morph->track->animation(key));
        ASSERT_NE(s, nullptr) << key;
        // For a mass of 1 this stiffness, about 439, gives the spring a natural period of 0.3 s.
        EXPECT_DOUBLE_EQ(s->stiffness(), std::pow(2 * M_PI / 0.3, 2)) << key;
    }
    auto grow = std::dynamic_pointer_cast<ca::SpringAnimation>(morph->track->animation("bounds"));
    EXPECT_EQ(*grow->fromValue().as<cg::Rect>(), cg::Rect(0, 0, 224, 36));

    // The title gives up its role at once and lives on in the leaving list only for as long as it
    // slides out.
    ASSERT_EQ(morph->title, nullptr);
    ASSERT_EQ(morph->leaving.size(), 1u);
    auto out = slide(oldTitle);
    ASSERT_NE(out, nullptr);
    EXPECT_DOUBLE_EQ(out->duration(), 0.1);
    EXPECT_DOUBLE_EQ(out->beginTime(), start);
    // Away is upwards, so the offset is negative, and the blur grows to 4 while the label fades.
    EXPECT_DOUBLE_EQ(num(part(out, "transform.translation.y")->toValue()), -8);
    EXPECT_DOUBLE_EQ(num(part(out, "filters.blur.inputRadius")->toValue()), 4);
    EXPECT_DOUBLE_EQ(num(part(out, "opacity")->toValue()), 0);

    ASSERT_NE(morph->status, nullptr);
    EXPECT_EQ(morph->status->stringValue(), "Downloading…");
    // The status line spans the whole 460 points of the view plus 2 on each side, though the bar's
    // slot is only 224 wide.
    EXPECT_EQ(morph->status->frame(), cg::Rect(-2, 4.5, 464, 15));
    auto in = slide(morph->status);
    ASSERT_NE(in, nullptr);
    EXPECT_DOUBLE_EQ(in->duration(), 0.16);
    // The status starts 0.08 s in, while the title is still leaving until 0.1 s, so the two
    // overlap briefly and the slot is never without a label.
    EXPECT_NEAR(in->beginTime(), start + 0.08, 1e-9);
    EXPECT_DOUBLE_EQ(num(part(in, "transform.translation.y")->fromValue()), 8);
    EXPECT_DOUBLE_EQ(num(part(in, "filters.blur.inputRadius")->fromValue()), 4);

    // The title leaves its superview when its slide ends, and the next layout forgets it.
    clock.advance(0.12);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(oldTitle->superview(), nullptr);
    // Called directly, as this is where labels that have lost their superview are dropped from the
    // list.
    morph->layoutLabels(std::nullopt);
    EXPECT_TRUE(morph->leaving.empty());
    // Now at 0.32 s, past the end of the status slide at 0.24 s. The blur filter must be gone, so
    // that the resting text is not filtered.
    clock.advance(0.2);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_TRUE(morph->status->layer()->filters().empty());
}

TEST_F(InstallMorph, TheFillFollowsItsModeAndClampsItsProgress) {
    // No width stands for the sweep, where the fill has a fixed size and moves instead of growing.
    struct Case { const char* name; Fill fill; std::optional<double> progress; double resting; std::optional<double> width; };
    // Live takes the progress, clamped to 0 through 1: 0.25 gives 56 of 224 points, and 1.3 gives
    // 224. Full and empty ignore it, and held uses the resting progress, so 0.5 gives 112.
    const std::vector<Case> cases{
        {"empty", Fill::empty, 0.5, 1, 0},
        {"live", Fill::live, 0.25, 1, 56},
        {"live over", Fill::live, 1.3, 1, 224},
        {"live under", Fill::live, -0.2, 1, 0},
        {"live without value sweeps", Fill::live, std::nullopt, 1, std::nullopt},
        {"full", Fill::full, 0.1, 0.2, 224},
        {"held", Fill::held, std::nullopt, 0.5, 112},
        {"indeterminate", Fill::indeterminate, 0.5, 1, std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the button look first, where setProgress() leaves the resting progress alone.
        // The value planted on the next line therefore survives until the bar is shown.
        showButton();
        morph->restingProgress = c.resting;
        morph->setProgress(c.progress);
        showBar(false, c.fill);
        if (c.width) {
            EXPECT_DOUBLE_EQ(morph->fill->frame().size.width, *c.width);
            EXPECT_EQ(morph->fill->animation("sweep"), nullptr);
            // A sweep width of 0 records that no sweep is running.
            EXPECT_DOUBLE_EQ(morph->sweepWidth, 0);
        } else {
            // The sweeping piece is three tenths of the track, 67.2 points.
            EXPECT_DOUBLE_EQ(morph->fill->frame().size.width, 0.3 * 224);
            EXPECT_NE(morph->fill->animation("sweep"), nullptr);
        }
    }
}

TEST_F(InstallMorph, TheSweepCrossesTheTrackEveryPeriodAndIsOnlyRebuiltForANewWidth) {
    // Live with no progress set yet, which is shown as a sweep.
    showBar(false, Fill::live);
    auto sweep = std::dynamic_pointer_cast<ca::KeyframeAnimation>(morph->fill->animation("sweep"));
    ASSERT_NE(sweep, nullptr);
    EXPECT_EQ(sweep->keyPath(), "position.x");
    // 64 steps make a trip there and back, with the turn at value 32.
    ASSERT_EQ(sweep->values().size(), 65u);
    // These are the centres of the moving piece. Half its width is 0.15 of the track, so 33.6 and
    // 190.4 are the points where it just touches the two ends.
    EXPECT_DOUBLE_EQ(num(sweep->values()[0]), 0.15 * 224);
    EXPECT_DOUBLE_EQ(num(sweep->values()[32]), 0.85 * 224);
    EXPECT_DOUBLE_EQ(num(sweep->values()[64]), 0.15 * 224);
    EXPECT_DOUBLE_EQ(sweep->duration(), 1.6);
    EXPECT_TRUE(std::isinf(sweep->repeatCount()));
    EXPECT_DOUBLE_EQ(morph->sweepWidth, 224);
    // The same width keeps the running sweep; a progress value stops it.
    morph->setProgress(std::nullopt);
    // It must be the same animation object, since a replaced one would make the sweep jump back to
    // its start.
    EXPECT_EQ(morph->fill->animation("sweep"), sweep);
    morph->setProgress(0.4);
    EXPECT_EQ(morph->fill->animation("sweep"), nullptr);
    // The last known progress is kept, and this is the value that the held fill rests on.
    EXPECT_DOUBLE_EQ(morph->restingProgress, 0.4);
}

TEST_F(InstallMorph, ProgressInTheButtonLookChangesNothing) {
    showButton();
    const cg::Rect before = morph->fill->frame();
    morph->setProgress(0.4);
    // In the button look the fill is the button's whole colour. Taking over 0.4 here would leave a
    // button that is only partly filled.
    EXPECT_DOUBLE_EQ(morph->restingProgress, 1);
    EXPECT_EQ(morph->fill->frame(), before);
    EXPECT_EQ(morph->fill->frame().size.width, 224);
}

TEST_F(InstallMorph, AnInactiveWindowKeepsOnlyTheButtonsTintedTrackButTheBarsFill) {
    showButton();
    dispatch::mainLoop().runUntilIdle();
    EXPECT_FLOAT_EQ(morph->fill->opacity(), 1);
    EXPECT_EQ(morph->title->textColor()->systemName(), std::nullopt);  // white
    // Losing key status is all that changes, with no new configure(), so the morph has to follow
    // the window by itself.
    window->resignKeyWindow();
    dispatch::mainLoop().runUntilIdle();
    // The solid fill goes, leaving a faint track, and the title changes to the label colour
    // because white would not be readable on it.
    EXPECT_FLOAT_EQ(morph->fill->opacity(), 0);
    EXPECT_NEAR(morph->track->backgroundColor()->alpha(), 0.1, 1e-9);
    EXPECT_EQ(morph->title->textColor()->systemName(), std::optional<std::string>("labelColor"));
    showBar(false, Fill::full);
    // The window is still inactive, but the bar's fill shows progress and so stays visible.
    EXPECT_FLOAT_EQ(morph->fill->opacity(), 1);
}

TEST_F(InstallMorph, ReducedMotionFadesTheLabelsButMovesAndBlursNothing) {
    // Set before the change of look, as the animations are made during configure().
    ns::Workspace::shared()->setAccessibilityDisplayShouldReduceMotion(true);
    showButton();
    auto oldTitle = morph->title;
    showBar(true);
    for (const char* key : {"bounds", "position", "cornerRadius"}) EXPECT_EQ(morph->track->animation(key), nullptr) << key;
    // Both labels keep their slide group, with the movement and blur parts running from 0 to 0.
    // Only the opacity part has different ends, which leaves a plain crossfade.
    for (auto& label : {oldTitle, morph->status}) {
        auto g = slide(label);
        ASSERT_NE(g, nullptr);
        auto move = part(g, "transform.translation.y");
        EXPECT_DOUBLE_EQ(num(move->fromValue()), 0);
        EXPECT_DOUBLE_EQ(num(move->toValue()), 0);
        EXPECT_DOUBLE_EQ(num(part(g, "filters.blur.inputRadius")->fromValue()), 0);
        EXPECT_DOUBLE_EQ(num(part(g, "filters.blur.inputRadius")->toValue()), 0);
        EXPECT_NE(num(part(g, "opacity")->fromValue()), num(part(g, "opacity")->toValue()));
    }
    // A moved slot slides no label either.
    morph->configure(true, "Update Now", "Downloading…", Fill::empty, true, {0, 0, 460, 36});
    EXPECT_EQ(morph->status->layer()->animation("slot"), nullptr);
}

TEST_F(InstallMorph, AMovedSlotSlidesEveryLabelFromItsOldPlace) {
    showButton();
    const cg::Rect wide{0, 0, 460, 36};
    // The look and the slot change in one call, so the title leaves and moves at the same time.
    morph->configure(true, "Update Now", "Downloading…", Fill::empty, true, wide);
    // The leaving title moves from the old slot's centre to the new one's.
    ASSERT_EQ(morph->leaving.size(), 1u);
    auto title = morph->leaving[0];
    auto s = std::dynamic_pointer_cast<ca::SpringAnimation>(title->layer()->animation("slot"));
    ASSERT_NE(s, nullptr);
    // Additive, so the offset is added to the title's other movement instead of replacing it.
    EXPECT_TRUE(s->isAdditive());
    // The offset is the old place minus the new one. The centres are 112 and 230, so it starts at
    // -118 and runs out to nothing.
    EXPECT_DOUBLE_EQ(num(s->fromValue()), UpdateInstallMorph::titleFrame(*title, slot).minX() -
                                               UpdateInstallMorph::titleFrame(*title, wide).minX());
    // The frame is already the final one, and the slide only makes up the difference on screen.
    EXPECT_EQ(title->frame(), UpdateInstallMorph::titleFrame(*title, wide));
    // The status line keeps its x (both slots start at 0), so it takes no slide.
    EXPECT_EQ(morph->status->layer()->animation("slot"), nullptr);
}

TEST_F(InstallMorph, AnIdenticalConfigureKeepsItsLabelsAndAnimatesNothing) {
    showButton();
    showBar(true, Fill::live);
    // Two seconds are enough for the springs and label slides to end, so what is left is the
    // lasting state.
    clock.advance(2);
    dispatch::mainLoop().runUntilIdle();
    auto status = morph->status;
    // The prefixes keep equal key names on different layers apart. The repeating sweep is among
    // the keys, as live has no progress here.
    auto keys = [&] {
        std::vector<std::string> all = morph->track->animationKeys();
        for (auto& k : morph->fill->animationKeys()) all.push_back("fill." + k);
        for (auto& k : status->layer()->animationKeys()) all.push_back("status." + k);
        return all;
    };
    const auto before = keys();
    // It asks for an animated change, but nothing differs, so no label may be replaced and no
    // spring added.
    showBar(true, Fill::live);
    EXPECT_EQ(morph->status, status);
    EXPECT_TRUE(morph->leaving.empty());
    EXPECT_EQ(keys(), before);
}

TEST_F(InstallMorph, TheMorphTakesNoClicks) {
    showButton();
    // The point lies inside the slot, on the visible button. The answer is still null, since the
    // morph only stands in for a button and has no action of its own.
    EXPECT_EQ(morph->hitTest({100, 10}), nullptr);
}

} // namespace
