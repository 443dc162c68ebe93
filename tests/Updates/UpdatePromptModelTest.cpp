/*
 * Checks the state behind the update prompt: a setter stores a new value and then tells the
 * observers, in list order, what kind of change it was. Setting an equal value tells nobody, and a
 * phase change carries the old phase while the model already holds the new one. Several tests
 * attach a Recorder, drive the setters and compare the whole list of changes, so a missing, extra
 * or misplaced notification fails. Requests from buttons go the other way, through the replaceable
 * perform function, which can be called before anyone sets it.
 */
#include "Updates/UpdatePromptModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace corvane {
namespace {

using Model = UpdatePromptModel;
using Phase = Model::Phase;
using Change = Model::Change;

// Logs notifications for later comparison. Its observer captures a pointer to the recorder itself,
// so the recorder must stay in place and outlive the last notification from the model it is
// attached to.
struct Recorder {
    std::vector<Change> changes;
    // What the observer saw of the model when told: the new state must already be stored.
    std::vector<Phase> phasesSeen;

    void attach(const std::shared_ptr<Model>& model)
    {
        // The model owns its observer list, so a shared pointer captured here would make the model
        // own itself and keep it from being freed.
        std::weak_ptr<Model> weak = model;
        model->observers.push_back([this, weak](Change c) {
            changes.push_back(c);
            if (auto m = weak.lock())
                phasesSeen.push_back(m->phase());
        });
    }
};

// Builds a fresh value on each call, so two calls with the same arguments are equal in content
// without being the same object; the equality checks rely on that.
Model::Release release(std::string version = "2.1", std::optional<ns::Date> date = ns::Date{700000000})
{
    return {version, "210", date, UpdateReleaseNotes("<h2>New</h2><li>Faster</li>", std::nullopt)};
}

TEST(UpdatePromptModel, StartsAvailableWithNothingSet)
{
    const auto model = Model::make();
    EXPECT_EQ(model->phase(), Phase::available);
    EXPECT_EQ(model->release(), std::nullopt);
    EXPECT_EQ(model->message(), "");
    EXPECT_EQ(model->detail(), "");
    EXPECT_EQ(model->progress(), std::nullopt);
    EXPECT_TRUE(model->observers.empty());
    model->perform(Model::Action::install);  // does nothing until the driver sets it
}

TEST(UpdatePromptModel, PhaseChangesNotifyOnceWithTheOldPhase)
{
    const auto model = Model::make();
    Recorder r;
    r.attach(model);
    model->setPhase(Phase::available);  // same phase: nobody told
    model->setPhase(Phase::downloading);
    model->setPhase(Phase::downloading);
    model->setPhase(Phase::extracting);
    model->setPhase(Phase::failed);
    // Five calls give three changes, since the first and third repeat the current phase. Each
    // change names the phase that was left, so this list lags one step behind phasesSeen.
    EXPECT_EQ(r.changes, (std::vector<Change>{Change::phase(Phase::available), Change::phase(Phase::downloading),
                                              Change::phase(Phase::extracting)}));
    EXPECT_EQ(r.phasesSeen, (std::vector<Phase>{Phase::downloading, Phase::extracting, Phase::failed}));
}

TEST(UpdatePromptModel, ContentNotifiesOnlyOnADifference)
{
    const auto model = Model::make();
    Recorder r;
    r.attach(model);
    model->setRelease(std::nullopt);
    model->setRelease(release());
    model->setRelease(release());  // equal: versions, build, date and notes
    model->setRelease(release("2.1", std::nullopt));
    model->setRelease(release("2.1", std::nullopt));
    model->setRelease(Model::Release{"2.1", "210", std::nullopt, UpdateReleaseNotes("- other", "markdown")});
    model->setMessage("");
    model->setMessage("Couldn\u2019t update Corvane");
    model->setMessage("Couldn\u2019t update Corvane");
    model->setDetail("The network went away.");
    model->setDetail("The network went away.");
    model->setRelease(std::nullopt);
    // The six are the first release, the one without a date, the one with other notes, the
    // message, the detail and the release being cleared. Clearing a release that is not there, an
    // empty message over an empty one and the repeats add nothing.
    EXPECT_EQ(r.changes, std::vector<Change>(6, Change::content()));
}

TEST(UpdatePromptModel, ProgressNotifiesOnANewValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto model = Model::make();
    Recorder r;
    r.attach(model);
    model->setProgress(std::nullopt);  // none after none
    model->setProgress(0.0);
    model->setProgress(0.5);
    model->setProgress(0.5);  // same number
    model->setProgress(std::nullopt);
    model->setProgress(nan);
    model->setProgress(nan);  // not a number always counts as a change
    // 0.0, 0.5, none and the two not-a-number values make five. NaN compares unequal even to
    // itself, so the second one is reported again.
    EXPECT_EQ(r.changes, std::vector<Change>(5, Change::progress()));
    EXPECT_TRUE(std::isnan(*model->progress()));
}

TEST(UpdatePromptModel, ObserversAreCalledInOrderAndLateOnesMissEarlierChanges)
{
    const auto model = Model::make();
    std::vector<std::string> log;
    model->observers.push_back([&](Change) { log.push_back("first"); });
    model->observers.push_back([&](Change) { log.push_back("second"); });
    model->setPhase(Phase::downloading);
    Recorder late;
    late.attach(model);
    EXPECT_TRUE(late.changes.empty());
    model->setProgress(0.25);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "first", "second"}));
    EXPECT_EQ(late.changes, std::vector<Change>{Change::progress()});
}

TEST(UpdatePromptModel, AnObserverAddedDuringANotificationHearsOnlyLaterChanges)
{
    const auto model = Model::make();
    int added = 0;
    int heardByAdded = 0;
    model->observers.push_back([&](Change) {
        // Adds on the first notification only. Growing the list can move its storage, so the model
        // must not hold iterators or references into it across a call to an observer.
        if (added++ == 0)
            for (int i = 0; i < 64; ++i)  // enough to move the list while this one runs
                model->observers.push_back([&](Change) { ++heardByAdded; });
    });
    model->setPhase(Phase::downloading);
    EXPECT_EQ(heardByAdded, 0);
    model->setPhase(Phase::extracting);
    EXPECT_EQ(heardByAdded, 64);
}

TEST(UpdatePromptModel, ShowsChangelogOnlyWithAReleaseAndNotFailed)
{
    const auto model = Model::make();
    EXPECT_FALSE(model->showsChangelog());
    model->setPhase(Phase::failed);
    EXPECT_FALSE(model->showsChangelog());
    // A release alone is not enough while the phase is still failed, so the two conditions are
    // shown to matter separately.
    model->setRelease(release());
    EXPECT_FALSE(model->showsChangelog());
    for (const Phase p : {Phase::available, Phase::downloading, Phase::extracting, Phase::readyToInstall,
                          Phase::installing}) {
        model->setPhase(p);
        EXPECT_TRUE(model->showsChangelog());
    }
}

TEST(UpdatePromptModel, FailureTextsOutliveTheFailure)
{
    const auto model = Model::make();
    model->setMessage("Couldn\u2019t update Corvane");
    model->setDetail("The disk is full.");
    model->setPhase(Phase::failed);
    // Neither a new release nor leaving the failed phase clears the texts; a caller that wants
    // them gone must set them itself.
    model->setRelease(release("3.0"));
    model->setPhase(Phase::available);
    EXPECT_EQ(model->message(), "Couldn\u2019t update Corvane");
    EXPECT_EQ(model->detail(), "The disk is full.");
}

TEST(UpdatePromptModel, PerformCarriesTheButtonsAction)
{
    const auto model = Model::make();
    std::vector<Model::Action> asked;
    model->perform = [&](Model::Action a) { asked.push_back(a); };
    model->perform(Model::Action::remindLater);
    model->perform(Model::Action::acknowledge);
    EXPECT_EQ(asked, (std::vector<Model::Action>{Model::Action::remindLater, Model::Action::acknowledge}));
}

} // namespace
} // namespace corvane
