#pragma once
// Runs work right after Core Animation has committed the current transaction, with the media
// time of that commit, through the private commit-handler hook of CATransaction (looked up once
// per process). Without the hook the work runs on a later main-queue turn instead.

#include <functional>

namespace corvane::CommitClock {

// `work(time, committed)` runs once, on the main thread: committed is true when time is the
// commit's own media time, false when it is only the time of a later main-queue turn.
void afterCommit(std::function<void(double time, bool committed)> work);

} // namespace corvane::CommitClock
