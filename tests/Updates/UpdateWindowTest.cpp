// The update window and its controller: closing only in the phases that allow it, no
// title-bar buttons, dragging by the background, fitting the content height (rounding,
// animation, reduced motion), showing with and without activation, and a fresh window after
// closing. Writes light and dark pictures of the window for review.

#include "UpdateViewFixture.h"

#include "AppKit/ImageView.h"
#include "Updates/UpdateWindowController.h"

#include <cmath>

namespace {

using namespace corvane;
using Phase = UpdatePromptModel::Phase;
using Action = UpdatePromptModel::Action;

// Draws the icon in code, so the tests need no picture file: a blue disc, inset by 8 percent of
// the side, with nine white squares on it.
std::shared_ptr<ns::Image> appIcon() {
    return ns::Image::make({128, 128}, false, [](const cg::Rect& r) {
        auto gc = ns::GraphicsContext::current();
        // Without a current context there is nothing to draw into, and false reports that to the
        // image.
        if (!gc) return false;
        auto& cg = gc->cgContext();
        cg.setFillColor(cg::Color::srgb(0.25, 0.45, 0.95));
        cg.fillEllipse(r.insetBy(r.width() * 0.08, r.height() * 0.08));
        cg.setFillColor(cg::Color::srgb(1, 1, 1));
        // i % 3 gives the column and i / 3 the row: i = 5 is column 2, row 1, so its square starts
        // at 0.6 of the width and 0.45 of the height.
        for (int i = 0; i < 9; ++i)
            cg.fill(cg::Rect(r.minX() + r.width() * (0.3 + 0.15 * (i % 3)), r.minY() + r.height() * (0.3 + 0.15 * (i / 3)),
                             r.width() * 0.1, r.height() * 0.1));
        return true;
    });
}

// Giving the model a release with notes is what takes the content from the compact 170 points to
// the 600 of the changelog.
UpdatePromptModel::Release release() {
    UpdatePromptModel::Release r;
    r.version = "2.2";
    r.build = "2201";
    r.notes.sections = {{"New Features", {"Folders open and close faster, with their icons drawn ahead of time",
                                           "A new style for the Dock tile"}},
                        {"Fixes", {"Icons no longer flicker when the system style changes", "Badges stay current after sleep",
                                   "The search field keeps its text when the launcher reopens"}},
                        {"Changes & Improvements", {"Page dots can be scrubbed"}},
                        {"Important", {"Restart once after updating"}}};
    return r;
}

class UpdateWindowTest : public updatetest::UpdateViewTest {
public:
    void SetUp() override {
        UpdateViewTest::SetUp();
        model = UpdatePromptModel::make();
        // Actions are only recorded, so pressing a button changes no phase; the tests set each
        // phase themselves.
        model->perform = [this](Action a) { actions.push_back(a); };
        controller = UpdateWindowController::make(model, UpdateApp{"Corvane", "2.1", "2101", appIcon(), {}});
        // Requests to close are counted but not carried out, which is why the window stays up
        // after them.
        controller->onClose = [this] { ++closes; };
    }
    void TearDown() override {
        ns::Workspace::shared()->setAccessibilityDisplayShouldReduceMotion(false);
        controller.reset();
        UpdateViewTest::TearDown();
    }
    // Moves the test clock and then runs the main loop, in that order, so that work falling due in
    // the span is done before the next check. No real time passes.
    void settle(double seconds) {
        clock.advance(seconds);
        dispatch::mainLoop().runUntilIdle();
    }
    // Goes through the application instead of straight to the window, so the key takes the usual
    // route past the buttons. Code 53 is Escape on a Mac keyboard.
    void key(const std::string& characters, std::uint16_t code) {
        ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, characters, code, controller->window));
    }
    // Reads controller->window, so a window must have been made first.
    cg::Rect content() const { return controller->window->contentRectForFrameRect(controller->window->frame()); }

    std::shared_ptr<UpdatePromptModel> model;
    std::shared_ptr<UpdateWindowController> controller;
    std::vector<Action> actions;
    int closes = 0;
};

TEST_F(UpdateWindowTest, CloseRequestsReachOnCloseOnlyInPhasesThatAllowThem) {
    struct Case { Phase phase; bool closes; };
    for (auto c : std::vector<Case>{{Phase::available, true}, {Phase::downloading, false}, {Phase::extracting, false},
                                    {Phase::readyToInstall, true}, {Phase::installing, false}, {Phase::failed, true}}) {
        SCOPED_TRACE(int(c.phase));
        // The window is kept from one case to the next, so after the first pass this also tests
        // that an open window follows the phase.
        model->setPhase(c.phase);
        controller->show(true);
        closes = 0;
        EXPECT_EQ(controller->window->isClosable, c.closes);
        // Escape arrives as cancelOperation: and the close command as performClose:. Both have to
        // obey the phase, hence two requests where closing is allowed and none elsewhere.
        controller->window->performAction("cancelOperation:", nullptr);
        controller->window->performAction("performClose:", nullptr);
        EXPECT_EQ(closes, c.closes ? 2 : 0);
        EXPECT_TRUE(controller->window->isVisible());  // the window never closes itself
    }
}

TEST_F(UpdateWindowTest, EscapeClosesWhenNoButtonTakesItAndOnlyWhereClosingIsAllowed) {
    model->setMessage("The update failed");
    model->setPhase(Phase::failed);
    controller->show(true);
    // In the failed phase Escape is not tied to a button, so it falls through to the window and
    // becomes a request to close.
    key("\x1b", 53);
    EXPECT_EQ(closes, 1);
    // While installing the leading button is disabled and the window may not close.
    model->setRelease(release());
    model->setPhase(Phase::readyToInstall);
    model->setPhase(Phase::installing);
    key("\x1b", 53);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(actions.empty());
    // While downloading, Escape is the "Cancel" button's.
    model->setPhase(Phase::downloading);
    key("\x1b", 53);
    // The key is used up by the button: it gives the cancel action and does not count as a close
    // as well.
    EXPECT_EQ(actions, std::vector<Action>{Action::cancel});
    EXPECT_EQ(closes, 1);
}

TEST_F(UpdateWindowTest, TheWindowHasNoTitleBarButtonsAndMovesByItsBackground) {
    controller->show(true);
    auto w = controller->window;
    // AppKit numbers the standard buttons 0 for close, 1 for minimise and 2 for zoom.
    for (int b : {0, 1, 2}) EXPECT_TRUE(w->isStandardButtonHidden(b)) << b;
    EXPECT_EQ(w->identifier(), "update");
    EXPECT_EQ(w->title(), "Software Update");
    EXPECT_DOUBLE_EQ(w->cornerRadius(), 26);
    EXPECT_FALSE(w->isOpaque());
    EXPECT_TRUE(w->canBecomeKeyWindow());
    const cg::Point before = w->frame().origin;
    // The icon sits at (11.5, 11.5) from the top-left, on the window's background.
    const cg::Point onIcon{50, w->frame().height() - 50};
    auto app = ns::Application::shared();
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, onIcon, w));
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDragged, {onIcon.x + 40, onIcon.y - 10}, w));
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseUp, {onIcon.x + 40, onIcon.y - 10}, w));
    EXPECT_EQ(w->frame().origin, cg::Point(before.x + 40, before.y - 10));
}

TEST_F(UpdateWindowTest, TheContentHeightIsRoundedUpAndANearbyRequestChangesNothing) {
    // Makes the window without showing it, so its first height is set at once with no animation to
    // wait for.
    auto w = controller->makeWindow();
    // Made centred, fitted to the compact prompt at once.
    EXPECT_EQ(content().size, cg::Size(500, 170));
    auto screen = w->screen()->frame();
    EXPECT_NEAR(w->frame().midX(), screen.midX(), 0.5);
    w->fit(433.2);
    EXPECT_EQ(content().size, cg::Size(500, 434));
    const cg::Rect frame = w->frame();
    // Rounded up, 434.3 would be 435, but it is within a point of the present 434 and is left
    // alone; otherwise small layout differences would keep nudging the window.
    w->fit(434.3);
    EXPECT_EQ(w->frame(), frame);
    w->fit(0);
    w->fit(-3);
    // NaN fails every ordered comparison, so a test for heights of zero or less would not catch it
    // by itself.
    w->fit(NAN);
    EXPECT_EQ(w->frame(), frame);
}

TEST_F(UpdateWindowTest, AHeightChangeOnScreenAnimatesKeepingTopAndCentreAndJumpsUnderReducedMotion) {
    controller->show(true);
    auto w = controller->window;
    // Frames are measured from the bottom left, so keeping the top still while growing by 430
    // means lowering the origin by 430.
    const double top = w->frame().maxY(), mid = w->frame().midX();
    model->setRelease(release());  // the changelog: 600
    // The height is unchanged right after the call because the clock has not moved; at 0.2 seconds
    // it is on its way, and by 0.45 it has arrived.
    EXPECT_EQ(content().height(), 170);
    settle(0.2);
    EXPECT_GT(content().height(), 170);
    EXPECT_LT(content().height(), 600);
    settle(0.25);
    EXPECT_EQ(content().size, cg::Size(500, 600));
    EXPECT_DOUBLE_EQ(w->frame().maxY(), top);
    EXPECT_DOUBLE_EQ(w->frame().midX(), mid);

    ns::Workspace::shared()->setAccessibilityDisplayShouldReduceMotion(true);
    // The failed phase goes back to the compact height although the release is still set. With
    // reduced motion this happens within the call, so no settle is needed.
    model->setPhase(Phase::failed);
    EXPECT_EQ(content().height(), 170);
    EXPECT_DOUBLE_EQ(w->frame().maxY(), top);
}

TEST_F(UpdateWindowTest, ShowingWithoutActivationOrdersFrontWithoutMakingKey) {
    controller->show(false);
    auto w = controller->window;
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isKeyWindow());
    const cg::Rect frame = w->frame();
    // Stands for a user who has moved the window: showing it again must neither centre it anew nor
    // give it the focus.
    w->setFrameOrigin({20, 30});
    controller->show(false);  // already on screen: nothing changes
    EXPECT_EQ(w->frame().origin, cg::Point(20, 30));
    EXPECT_FALSE(w->isKeyWindow());
    controller->show(true);
    EXPECT_TRUE(w->isKeyWindow());
    // Activation reuses the window already on screen; a second one would lose its place.
    EXPECT_EQ(controller->window, w);
    (void)frame;
}

TEST_F(UpdateWindowTest, AfterClosingANewWindowFollowsTheCurrentPhase) {
    controller->show(true);
    // Weak references let the test watch the objects without keeping them alive. If the window,
    // its prompt and the controller held each other in a cycle, these would not expire after the
    // close.
    std::weak_ptr<UpdateWindow> first = controller->window;
    std::weak_ptr<UpdatePromptView> firstPrompt = controller->window->prompt;
    controller->close();
    EXPECT_FALSE(controller->hasWindow());
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(firstPrompt.expired());
    // Changed while there is no window to be told, so the next one has to read the model's present
    // state when it is made, and have its full height without an animation.
    model->setRelease(release());
    model->setPhase(Phase::downloading);
    controller->show(false);
    ASSERT_TRUE(controller->hasWindow());
    EXPECT_FALSE(controller->window->isClosable);
    EXPECT_EQ(content().height(), 600);
    model->setPhase(Phase::readyToInstall);
    // The new window also follows later changes, not just the state it was made with.
    EXPECT_TRUE(controller->window->isClosable);
}

TEST_F(UpdateWindowTest, TheWindowIsDrawnInLightAndDarkForReview) {
    struct Shot { const char* name; Phase phase; bool notes; };
    // Two phases only: the renderer's behind-window blur makes each picture cost about a second.
    for (auto shot : std::vector<Shot>{{"available", Phase::available, true}, {"downloading", Phase::downloading, true}}) {
        // Each picture gets its own model and controller, so phase, progress and button state from
        // the one before cannot show in it.
        model = UpdatePromptModel::make();
        controller = UpdateWindowController::make(model, UpdateApp{"Corvane", "2.1", "2101", appIcon(), {}});
        model->setRelease(shot.notes ? std::optional(release()) : std::nullopt);
        model->setMessage("Corvane could not install the update");
        model->setDetail("The update’s signature could not be checked.");
        if (shot.phase == Phase::downloading) {
            controller->show(true);
            controller->window->prompt->footer->install->performClick();
            // Set by hand after the click, since no driver stands behind this model to start a
            // download.
            model->setPhase(Phase::downloading);
            model->setProgress(0.42);
        } else {
            if (shot.phase == Phase::readyToInstall) model->setPhase(Phase::downloading);
            model->setPhase(shot.phase);
            controller->show(true);
        }
        // One second is well past the 0.45 in which a height change ends, so the picture shows the
        // window at rest.
        settle(1);
        for (auto [appearance, look] : {std::pair{ns::Appearance::aqua(), "light"}, std::pair{ns::Appearance::darkAqua(), "dark"}}) {
            SCOPED_TRACE(std::string(shot.name) + " " + look);
            // The same window changes its appearance in place, so the dark picture also shows that
            // its colours follow the switch.
            controller->window->setAppearance(appearance);
            settle(0.5);
            // The name joins phase and look, as in "update-window-available-light.png", so the
            // four pictures do not overwrite one another.
            const std::string path = updatetest::picturePath(std::string("update-window-") + shot.name + "-" + look + ".png");
            ASSERT_TRUE(controller->window->writeSnapshotPNG(path));
            EXPECT_TRUE(std::filesystem::exists(path));
        }
        controller->close();
    }
}

} // namespace
