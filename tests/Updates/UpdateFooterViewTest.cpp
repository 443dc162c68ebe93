// The update footer: the buttons of each phase, the install morph standing in for the install
// button, the leading button's fades, the restarting spinner, and the keys.

#include "UpdateViewFixture.h"

#include "QuartzCore/SpringAnimation.h"
#include "Updates/UpdateFooterView.h"

#include <cmath>

namespace {

using namespace corvane;
using Phase = UpdatePromptModel::Phase;
using Action = UpdatePromptModel::Action;

// The model's perform callback only records the actions. A click therefore never changes the phase
// by itself, and each test moves the model on with setPhase() where the real updater would.
class Footer : public updatetest::UpdateViewTest {
public:
    void SetUp() override {
        UpdateViewTest::SetUp();
        model = UpdatePromptModel::make();
        model->perform = [this](Action a) { actions.push_back(a); };
    }
    void TearDown() override {
        ns::Workspace::shared()->setAccessibilityDisplayShouldReduceMotion(false);
        UpdateViewTest::TearDown();
    }

    // A footer in a key window, fed by the model as the prompt view feeds it.
    void build(Phase phase = Phase::available) {
        // The phase is set before the footer exists, so the footer is built straight into that
        // phase with no transition to animate.
        model->setPhase(phase);
        window = makeWindow({100, 100, 460, 36});
        footer = UpdateFooterView::make(model, UpdateApp{"Corvane", "2.1", "2101", nullptr, {}});
        footer->setFrame({0, 0, 460, 36});
        window->contentView()->addSubview(footer);
        // The observer stays in the model after a later build() replaces the footer. The weak
        // pointer lets the old footer go, and its observer then does nothing. The model is held as
        // a plain pointer because it owns the observer, and a shared one would form a cycle.
        std::weak_ptr<UpdateFooterView> weak = footer;
        model->observers.push_back([weak, m = model.get()](UpdatePromptModel::Change c) {
            auto f = weak.lock();
            if (!f) return;
            if (c.kind == UpdatePromptModel::Change::Kind::phase) f->phaseChanged(c.from, m->phase());
            if (c.kind == UpdatePromptModel::Change::Kind::progress) f->morph->setProgress(m->progress());
        });
        // The window has to be key for the key presses to reach the footer's buttons.
        window->makeKeyAndOrderFront();
        settle(0);
    }
    void settle(double seconds) {
        clock.advance(seconds);
        dispatch::mainLoop().runUntilIdle();
    }
    // Goes through the application, so a key finds its button by key equivalent as a typed one
    // would. The key codes used are 53 for Escape and 36 for Return.
    void press(const std::string& characters, std::uint16_t keyCode) {
        ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, characters, keyCode, window));
    }
    // Tests for a direct child, which tells a button that is still fading out from one that has
    // left.
    bool inFooter(const std::shared_ptr<ns::View>& v) const { return v && v->superview() == footer; }

    std::shared_ptr<UpdatePromptModel> model;
    std::vector<Action> actions;
    std::shared_ptr<ns::Window> window;
    std::shared_ptr<UpdateFooterView> footer;
};

TEST_F(Footer, EachPhaseShowsItsButtons) {
    // No value means that the button must not exist. The empty install title is different: the
    // button is there, but blank beneath the spinner and its words.
    struct Case { Phase phase; std::optional<std::string> leading; std::optional<std::string> install; bool morph; bool restarting; };
    const std::vector<Case> cases{
        {Phase::available, "Remind Me Later", "Update Now", false, false},
        {Phase::downloading, "Cancel", std::nullopt, true, false},
        {Phase::extracting, std::nullopt, std::nullopt, true, false},
        {Phase::readyToInstall, "Remind Me Later", "Restart Now", false, false},
        {Phase::installing, "Remind Me Later", "", false, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(int(c.phase));
        build(c.phase);
        ASSERT_EQ(footer->leading != nullptr, c.leading.has_value());
        if (c.leading) {
            EXPECT_EQ(footer->leading->title(), *c.leading);
            // Two buttons of 224 points and a gap of 12 fill the row of 460, so the install button
            // starts at 236.
            EXPECT_EQ(footer->leading->frame(), cg::Rect(0, 0, 224, 36));
            EXPECT_EQ(footer->leading->keyEquivalent(), "\x1b");
            EXPECT_EQ(footer->leading->tintProminence(), ns::TintProminence::none);
            // While restarting it is too late to put the update off, so the leading button stays
            // visible but disabled.
            EXPECT_EQ(footer->leading->isEnabled(), !c.restarting);
        }
        ASSERT_EQ(footer->install != nullptr, c.install.has_value());
        if (c.install) {
            EXPECT_EQ(footer->install->title(), *c.install);
            EXPECT_EQ(footer->install->frame(), cg::Rect(236, 0, 224, 36));
            EXPECT_EQ(footer->install->keyEquivalent(), "\r");
            EXPECT_EQ(footer->install->tintProminence(), ns::TintProminence::primary);
            EXPECT_EQ(footer->install->bezelStyle(), ns::BezelStyle::glass);
            EXPECT_EQ(footer->install->borderShape(), ns::BorderShape::capsule);
            EXPECT_EQ(footer->install->controlSize(), ns::ControlSize::extraLarge);
        }
        EXPECT_EQ(!footer->morph->isHidden(), c.morph);
        EXPECT_EQ(footer->restarting.has_value(), c.restarting);
        if (c.morph) {
            EXPECT_TRUE(footer->morph->isBar);
        }
    }
}

TEST_F(Footer, UpdateNowMorphsIntoTheBarAndAsksToInstall) {
    build();
    auto button = footer->install;
    button->performClick();
    // The model is still in the available phase here. The bar and the "Cancel" button checked
    // below are the footer's own immediate answer to the click.
    EXPECT_EQ(actions, std::vector<Action>{Action::install});
    EXPECT_EQ(footer->install, nullptr);
    EXPECT_FALSE(inFooter(button));
    EXPECT_FALSE(footer->morph->isHidden());
    EXPECT_TRUE(footer->morph->isBar);
    EXPECT_EQ(footer->morph->status->stringValue(), "Downloading…");
    EXPECT_EQ(footer->morph->fillMode, UpdateInstallMorph::Fill::empty);
    // It shrinks from the button's place.
    auto shrink = std::dynamic_pointer_cast<ca::SpringAnimation>(footer->morph->track->animation("bounds"));
    ASSERT_NE(shrink, nullptr);
    EXPECT_EQ(*shrink->fromValue().as<cg::Rect>(), cg::Rect(0, 0, 224, 36));
    ASSERT_NE(footer->leading, nullptr);
    EXPECT_EQ(footer->leading->title(), "Cancel");
    // Cancel works before the download phase has been announced.
    footer->leading->performClick();
    EXPECT_EQ(actions.back(), Action::cancel);
}

TEST_F(Footer, PreparingDropsCancelAndStretchesTheBarOverTheRow) {
    build();
    footer->install->performClick();
    // The click already showed this look, so the phase change only confirms it.
    model->setPhase(Phase::downloading);
    settle(0.5);
    model->setProgress(0.5);
    // Half of the 224 points of the bar's slot.
    EXPECT_DOUBLE_EQ(footer->morph->fill->frame().size.width, 112);
    auto cancel = footer->leading;
    ASSERT_NE(cancel, nullptr);
    // Extracting cannot be cancelled, so the leading button goes and the bar takes over its place
    // too: the slot grows from 224 to 460.
    model->setPhase(Phase::extracting);
    EXPECT_EQ(footer->leading, nullptr);
    EXPECT_EQ(footer->morph->slot(), cg::Rect(0, 0, 460, 36));
    EXPECT_EQ(footer->morph->status->stringValue(), "Preparing to install…");
    ASSERT_EQ(footer->morph->leaving.size(), 1u);
    EXPECT_EQ(footer->morph->leaving[0]->stringValue(), "Downloading…");
    EXPECT_NE(footer->morph->track->animation("bounds"), nullptr);
    // "Cancel" fades out over 0.1 s, answers no Escape meanwhile, and then goes.
    auto fade = cancel->layer()->animation("opacity");
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->duration(), 0.1);
    // The fading button is still in the view tree. If it kept its key equivalent, this Escape
    // would record a cancel for a phase that has none.
    press("\x1b", 53);
    EXPECT_EQ(actions, std::vector<Action>{Action::install});
    EXPECT_TRUE(inFooter(cancel));
    // Just past the 0.1 s of the fade.
    settle(0.11);
    EXPECT_FALSE(inFooter(cancel));
}

TEST_F(Footer, ReadyToInstallGrowsTheBarBackAndTheRealButtonReplacesItLater) {
    build();
    footer->install->performClick();
    model->setPhase(Phase::downloading);
    model->setPhase(Phase::extracting);
    // Lets the earlier morphs finish, so that the times below count from readyToInstall alone.
    settle(0.5);
    model->setPhase(Phase::readyToInstall);
    // The morph stands in as a "Restart Now" button in the slot beside the leading button.
    EXPECT_FALSE(footer->morph->isHidden());
    EXPECT_FALSE(footer->morph->isBar);
    EXPECT_EQ(footer->morph->title->stringValue(), "Restart Now");
    EXPECT_EQ(footer->morph->slot(), cg::Rect(236, 0, 224, 36));
    // No real button yet: two "Restart Now" looks would otherwise lie on top of each other in the
    // same slot.
    EXPECT_EQ(footer->install, nullptr);
    auto later = footer->leading;
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->title(), "Remind Me Later");
    EXPECT_DOUBLE_EQ(later->alphaValue(), 0);
    // The leading button waits 0.15 s before it fades in. One millisecond earlier it is still
    // transparent with no animation.
    settle(0.149);
    EXPECT_EQ(later->layer()->animation("opacity"), nullptr);
    // Now at 0.151 s, the fade has started. The alpha is already 1, and the animation covers the
    // way there.
    settle(0.002);
    auto fadeIn = later->layer()->animation("opacity");
    ASSERT_NE(fadeIn, nullptr);
    EXPECT_DOUBLE_EQ(fadeIn->duration(), 0.16);
    EXPECT_DOUBLE_EQ(later->alphaValue(), 1);
    EXPECT_TRUE(footer->installStandIn);
    settle(0.149);
    EXPECT_FALSE(footer->installStandIn);
    EXPECT_TRUE(footer->morph->isHidden());
    ASSERT_NE(footer->install, nullptr);
    EXPECT_EQ(footer->install->title(), "Restart Now");
    EXPECT_EQ(footer->install->frame(), cg::Rect(236, 0, 224, 36));
}

TEST_F(Footer, PressingUpdateNowAgainKeepsTheMorphPastTheStandInTime) {
    build();
    footer->install->performClick();
    model->setPhase(Phase::downloading);
    // Going back from downloading also grows the bar into a button, this time with the title of
    // the available phase.
    model->setPhase(Phase::available);  // cancelled
    EXPECT_TRUE(footer->installStandIn);
    EXPECT_FALSE(footer->morph->isBar);
    EXPECT_EQ(footer->leading->title(), "Remind Me Later");
    settle(0.31);
    ASSERT_NE(footer->install, nullptr);
    EXPECT_EQ(footer->install->title(), "Update Now");
}

TEST_F(Footer, RestartNowPressedTwiceInstallsOnceAndTheSpinnerStaysWhileInstalling) {
    build(Phase::readyToInstall);
    auto button = footer->install;
    button->performClick();
    // The first click disables the button, so neither the second click nor Return may ask for
    // another installation.
    button->performClick();
    press("\r", 36);
    EXPECT_EQ(actions, std::vector<Action>{Action::install});
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->title(), "");
    EXPECT_FALSE(footer->leading->isEnabled());
    ASSERT_TRUE(footer->restarting);
    // The title is emptied because these two views, a spinner and a label, are drawn in its place.
    auto [spinner, words] = *footer->restarting;
    EXPECT_EQ(words->stringValue(), "Restart Now");
    EXPECT_TRUE(spinner->isAnimating());
    // The spinner and the words, 6 points apart, are centred together in the button.
    const double tw = ns::size(words->attributedStringValue()).width;
    // The group is 16 points of spinner, 6 of gap and the text, and its left edge is rounded to
    // half points. With a text width of 81.3 it is 103.3 wide, the margin is 60.35, which rounds
    // to 60.5, and the spinner starts at 296.5.
    EXPECT_DOUBLE_EQ(spinner->frame().minX(), 236 + std::floor(2 * ((224 - (tw + 22)) / 2) + 0.5) / 2);
    // A spinner of 16 points centred in the height of 36 leaves 10 above it.
    EXPECT_DOUBLE_EQ(spinner->frame().minY(), 10);
    EXPECT_DOUBLE_EQ(words->frame().minX(), spinner->frame().minX() + 20);
    EXPECT_NE(words->layer()->animation("restart"), nullptr);
    // The model only now catches up with the click. The footer must keep the same spinner, label
    // and button, or the running animation would start over.
    model->setPhase(Phase::installing);
    ASSERT_TRUE(footer->restarting);
    EXPECT_EQ(footer->restarting->first, spinner);
    EXPECT_EQ(footer->restarting->second, words);
    EXPECT_EQ(footer->install, button);
}

TEST_F(Footer, FailedShowsOneOKAtTheRightEdgeRebuiltWithoutAnimation) {
    // A failure can arrive in any of these phases, and whatever each one has on screen must be
    // gone afterwards.
    for (Phase from : {Phase::available, Phase::downloading, Phase::extracting, Phase::readyToInstall, Phase::installing}) {
        SCOPED_TRACE(int(from));
        build(from);
        // Pressed first, so that the failure arrives in the middle of the morph.
        if (from == Phase::available) footer->install->performClick();
        model->setPhase(Phase::failed);
        EXPECT_EQ(footer->leading, nullptr);
        EXPECT_EQ(footer->install, nullptr);
        EXPECT_FALSE(footer->restarting);
        EXPECT_TRUE(footer->morph->isHidden());
        ASSERT_EQ(footer->buttons.size(), 1u);
        auto ok = footer->buttons[0];
        EXPECT_EQ(ok->title(), "OK");
        // The OK button gets its place in layout, so this has to run before its frame is read.
        footer->layoutSubtreeIfNeeded();
        EXPECT_EQ(ok->frame(), cg::Rect(236, 0, 224, 36));
        // Only the OK button and the hidden morph are left; nothing fades.
        EXPECT_EQ(footer->subviews().size(), 2u);
        // Left-over animations would show views of the old phase fading under the error.
        for (auto& v : footer->subviews()) EXPECT_TRUE(v->layer()->animationKeys().empty());
        ok->performClick();
        EXPECT_EQ(actions.back(), Action::acknowledge);
        // Resets the model and the recorded actions, so the next round starts as a fresh one
        // would.
        model->setPhase(Phase::available);
        actions.clear();
    }
}

TEST_F(Footer, EscapePressesTheLeadingButtonAndReturnTheInstallButtonOrOK) {
    build();
    press("\x1b", 53);
    EXPECT_EQ(actions, std::vector<Action>{Action::remindLater});
    // The Escape before was only recorded and changed no phase, so the install button is still
    // there to take Return.
    press("\r", 36);
    EXPECT_EQ(actions.back(), Action::install);
    // The same key now belongs to the OK button, as the install button is gone.
    model->setPhase(Phase::failed);
    press("\r", 36);
    EXPECT_EQ(actions.back(), Action::acknowledge);
    // Three key presses gave three actions, so no key reached two buttons.
    EXPECT_EQ(actions.size(), 3u);
}

} // namespace
