/*
 * Holds the update's state and passes each change on to the observers. The setters share one
 * pattern: compare with the stored value, store the new one, then notify, so an observer that
 * reads the model already sees the new value. Writing an equal value stays silent.
 */
#include "Updates/UpdatePromptModel.h"

#include "Dispatch/Dispatch.h"

namespace corvane {

std::shared_ptr<UpdatePromptModel> UpdatePromptModel::make()
{
    return std::make_shared<UpdatePromptModel>(Token{});
}

// If an observer sets another value, that nested change reaches all observers before the outer
// loop goes on, so later observers hear the inner change first. The second bound in the loop
// covers a list that shrinks during a call.
void UpdatePromptModel::notify(Change change)
{
    // Only the observers present at the change are told. Each is called from a copy, so one
    // that appends another observer (and moves the list) is not destroyed while it runs.
    const std::size_t count = observers.size();
    for (std::size_t i = 0; i < count && i < observers.size(); ++i) {
        const Observer observer = observers[i];
        if (observer)
            observer(change);
    }
}

void UpdatePromptModel::setPhase(Phase phase)
{
    dispatch::assertMain();
    const Phase old = phase_;
    phase_ = phase;
    if (old != phase)
        notify(Change::phase(old));
}

void UpdatePromptModel::setRelease(std::optional<Release> release)
{
    dispatch::assertMain();
    // Compared before the move below, which empties the argument.
    const bool changed = release_ != release;
    release_ = std::move(release);
    if (changed)
        notify(Change::content());
}

void UpdatePromptModel::setMessage(std::string message)
{
    dispatch::assertMain();
    const bool changed = message_ != message;
    message_ = std::move(message);
    if (changed)
        notify(Change::content());
}

void UpdatePromptModel::setDetail(std::string detail)
{
    dispatch::assertMain();
    const bool changed = detail_ != detail;
    detail_ = std::move(detail);
    if (changed)
        notify(Change::content());
}

void UpdatePromptModel::setProgress(std::optional<double> progress)
{
    dispatch::assertMain();
    // Going from no value to 0 is a change, while 0.4 to 0.4 is not.
    const bool changed = progress_.has_value() != progress.has_value() || (progress && !(*progress_ == *progress));
    progress_ = progress;
    if (changed)
        notify(Change::progress());
}

bool UpdatePromptModel::showsChangelog() const
{
    // A failure hides the notes although the release stays stored, so leaving the failed phase
    // shows them again.
    return release_.has_value() && phase_ != Phase::failed;
}

} // namespace corvane
