// The update prompt view: header geometry, texts by phase, the preferred height, and how it
// follows the model (the changelog coming and going, progress reaching only the morph, equal
// notes keeping the user's expansion).

#include "UpdateViewFixture.h"

#include "Updates/UpdatePromptView.h"

namespace {

using namespace corvane;
using Phase = UpdatePromptModel::Phase;

// The default notes matter: two releases built without naming sections have equal notes whatever
// their version, which is how the tests tell a version change from a change of notes.
UpdatePromptModel::Release release(std::string version, std::string build = "2201", std::vector<UpdateReleaseNotes::Section> sections = {
                                       {"New Features", {"Folders open faster"}}, {"Fixes", {"Icons no longer flicker", "Badges stay current"}}}) {
    UpdatePromptModel::Release r;
    r.version = std::move(version);
    r.build = std::move(build);
    r.notes.sections = std::move(sections);
    return r;
}

// Holds the model, view and window for one test. SetUp makes only the model, and the tests call
// make themselves: a state set before make tests the first build of the view, and a state set
// after it tests how the view follows.
class PromptView : public updatetest::UpdateViewTest {
public:
    void SetUp() override {
        UpdateViewTest::SetUp();
        model = UpdatePromptModel::make();
    }
    // In a window, as the update window holds it (its views are layer-backed there).
    void make() {
        // onHeight is attached once the view exists, so heights holds no report made during
        // construction.
        view = UpdatePromptView::make(model, app);
        view->onHeight = [this](double h) { heights.push_back(h); };
        window = makeWindow({100, 100, 500, 600});
        window->contentView()->addSubview(view);
    }
    std::shared_ptr<ns::Window> window;
    std::shared_ptr<UpdatePromptModel> model;
    UpdateApp app{"Corvane", "2.1", "2101", nullptr, {}};
    std::shared_ptr<UpdatePromptView> view;
    std::vector<double> heights;
};

TEST_F(PromptView, TheHeaderCentresTheTextAndTheIconAgainstEachOther) {
    // The two arguments add up to only 36, yet the content is 88 high, so short text does not set
    // the height.
    const auto small = UpdatePromptView::header(20, 16);
    EXPECT_DOUBLE_EQ(small.content, 88);
    EXPECT_DOUBLE_EQ(small.compactHeight, 169.5);
    EXPECT_DOUBLE_EQ(small.iconY, 11.5);
    // With 60 and 37 the text is the taller side: it now starts at 11.5, where the icon stood
    // before, and the icon moves down 6 points to stay centred.
    const auto tall = UpdatePromptView::header(60, 37);
    EXPECT_DOUBLE_EQ(tall.iconY, 17.5);
    EXPECT_DOUBLE_EQ(tall.titleY, 11.5);
}

TEST_F(PromptView, WithoutNotesItIsCompactAndWithThemTheChangelogFillsSixHundred) {
    model->setMessage("Corvane could not check for updates");
    model->setPhase(Phase::failed);
    make();
    EXPECT_EQ(view->changelog, nullptr);
    EXPECT_DOUBLE_EQ(view->preferredHeight(), 169.5);
    view->setFrame({0, 0, 500, 170});
    view->layout();
    // The view is 170 high, but the footer is placed from the preferred 169.5. Its own 36 and the
    // 20 below it make 56, so its top is at 113.5 and not at 114.
    EXPECT_EQ(view->footer->frame(), cg::Rect(20, 169.5 - 56, 460, 36));

    model->setPhase(Phase::available);
    // Leaving the failed phase was not enough, as a changelog needs a release too; this call
    // brings it in.
    model->setRelease(release("2.2"));
    ASSERT_NE(view->changelog, nullptr);
    EXPECT_DOUBLE_EQ(view->preferredHeight(), 600);
    EXPECT_DOUBLE_EQ(heights.back(), 600);
    view->setFrame({0, 0, 500, 600});
    view->layout();
    // The changelog ends at 95.5 + 434.5 = 530, which leaves 14 above the footer at 600 - 56 =
    // 544.
    EXPECT_EQ(view->changelog->frame(), cg::Rect(0, 95.5, 500, 434.5));
    EXPECT_EQ(view->footer->frame(), cg::Rect(20, 544, 460, 36));
    // Below the footer in the subviews.
    const auto& subs = view->subviews();
    EXPECT_LT(std::find(subs.begin(), subs.end(), view->changelog), std::find(subs.begin(), subs.end(), view->footer));
}

TEST_F(PromptView, TextsFollowThePhase) {
    // message and detail go into the model; title and shownDetail are what the labels must show.
    // With the running app at 2.1, an offered 2.1 needs build numbers in both labels, while 2.2
    // does not. An empty detail in the failed phase appears as one space.
    struct Case { const char* name; Phase phase; std::optional<UpdatePromptModel::Release> release; std::string message, detail, title, shownDetail; };
    const std::vector<Case> cases{
        {"available", Phase::available, release("2.2"), "", "", "Corvane 2.2 is available", "You have version 2.1."},
        {"downloading", Phase::downloading, release("2.2"), "", "", "Corvane 2.2 is available", "You have version 2.1."},
        {"ready", Phase::readyToInstall, release("2.2"), "", "", "Corvane 2.2 is ready to install", "Restart Corvane to finish installing."},
        {"installing", Phase::installing, release("2.2"), "", "", "Corvane 2.2 is ready to install", "Restart Corvane to finish installing."},
        {"same version", Phase::available, release("2.1", "2104"), "", "", "Corvane 2.1 (2104) is available", "You have version 2.1 (2101)."},
        {"failed", Phase::failed, release("2.2"), "The update failed", "The disk is full.", "The update failed", "The disk is full."},
        {"failed without detail", Phase::failed, std::nullopt, "The update failed", "", "The update failed", " "},
        {"no release", Phase::available, std::nullopt, "Looking for updates", "", "Looking for updates", "You have version 2.1."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case keeps the texts of the last one out, and make comes after the
        // setters, so the labels are checked as first built.
        model = UpdatePromptModel::make();
        model->setRelease(c.release);
        model->setMessage(c.message);
        model->setDetail(c.detail);
        model->setPhase(c.phase);
        make();
        EXPECT_EQ(view->titleLabel->stringValue(), c.title);
        EXPECT_EQ(view->detailLabel->stringValue(), c.shownDetail);
    }
}

TEST_F(PromptView, AProgressChangeTouchesOnlyTheMorph) {
    model->setRelease(release("2.2"));
    model->setPhase(Phase::downloading);
    make();
    const std::string title = view->titleLabel->stringValue();
    auto changelog = view->changelog;
    // Earlier reports are dropped, so that a single one during the progress change is enough to
    // fail the test.
    heights.clear();
    model->setProgress(0.25);
    EXPECT_EQ(view->footer->morph->progress(), std::optional<double>(0.25));
    EXPECT_DOUBLE_EQ(view->footer->morph->restingProgress, 0.25);
    EXPECT_TRUE(heights.empty());
    EXPECT_EQ(view->titleLabel->stringValue(), title);
    EXPECT_EQ(view->changelog, changelog);
}

TEST_F(PromptView, FailingFadesTheChangelogOutAndANewReleaseFadesOneIn) {
    model->setRelease(release("2.2"));
    make();
    // This reference keeps the old changelog alive after the view drops its own pointer, so its
    // fade and removal can still be watched.
    auto old = view->changelog;
    ASSERT_NE(old, nullptr);
    model->setMessage("The update failed");
    model->setPhase(Phase::failed);
    // The view lets go of its pointer at once, while the old changelog stays a subview until its
    // fade is over. A null changelog therefore does not mean that none is left on screen.
    EXPECT_EQ(view->changelog, nullptr);
    EXPECT_EQ(old->superview(), view);
    EXPECT_NE(old->layer()->animation("opacity"), nullptr);
    EXPECT_DOUBLE_EQ(old->layer()->animation("opacity")->duration(), 0.4);
    // The preferred height shrinks without waiting for the fade to end.
    EXPECT_DOUBLE_EQ(heights.back(), 169.5);
    // 0.41 is just past the fade's 0.4 seconds; the main loop then has to run for the removal to
    // take place.
    clock.advance(0.41);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(old->superview(), nullptr);

    // The release was not cleared, so leaving the failed phase is enough to bring a changelog, and
    // it is a new view instead of the old one brought back.
    model->setPhase(Phase::available);
    ASSERT_NE(view->changelog, nullptr);
    EXPECT_NE(view->changelog, old);
    EXPECT_NE(view->changelog->layer()->animation("opacity"), nullptr);
    // The alpha already has its final value while the opacity animation is attached, so the view
    // stays visible when the animation goes.
    EXPECT_DOUBLE_EQ(view->changelog->alphaValue(), 1);
    EXPECT_DOUBLE_EQ(heights.back(), 600);
}

TEST_F(PromptView, EqualNotesKeepTheUsersExpansionAndNewNotesResetIt) {
    model->setRelease(release("2.2"));
    make();
    view->setFrame({0, 0, 500, 600});
    view->layout();
    auto changelog = view->changelog;
    ASSERT_EQ(changelog->sections.size(), 2u);
    changelog->toggle("Fixes");
    // Taken after the toggle, so finding the same set later shows that the user's choice was kept.
    const auto chosen = changelog->expanded;
    const auto section = changelog->sections[0].view;
    model->setRelease(release("2.2.1"));  // other version, same notes
    EXPECT_EQ(changelog->expanded, chosen);
    // The same section view must survive, which shows that the sections were not rebuilt for a new
    // version with equal notes.
    EXPECT_EQ(changelog->sections[0].view, section);
    model->setRelease(release("2.3", "2301", {{"Important", {"Restart once after updating"}}}));
    // The same changelog object now holds the new notes, so it is refilled in place: the old
    // expansion is gone and the one new section starts open.
    EXPECT_EQ(changelog->expanded, std::set<std::string>{"Important"});
    ASSERT_EQ(changelog->sections.size(), 1u);
}

} // namespace
