#pragma once
// Internal: the life of one animation on one layer, and the completion blocks waiting for it.

#include <functional>
#include <memory>
#include <vector>

namespace ca {
class Animation;
class Layer;
}

namespace ca::detail {

// One transaction's completion block and the animations it waits for.
struct CompletionGroup {
    std::function<void()> block;
    int pending = 0;
    bool committed = false;
    bool fired = false;

    void animationAdded() { ++pending; }
    void animationEnded();
    void commit();

private:
    void fireIfDone();
};

struct AnimationRun {
    std::shared_ptr<Animation> animation;
    std::vector<std::shared_ptr<CompletionGroup>> groups;
    bool ended = false;

    // Once: tells the waiting completion groups and calls the stop callbacks on the main queue.
    void end(bool finished);
};

// The completion groups that a new animation joins (every open transaction's on this thread);
// opens the implicit transaction when none is open on the main thread.
std::vector<std::shared_ptr<CompletionGroup>> groupsForNewAnimation();
// A completion that waits for every animation added in the innermost open transaction (and
// those nested in it) from now on, whatever completion blocks are set meanwhile.
void addWholeTransactionCompletion(std::function<void()> block);
// Ends the animations whose active period is over on the clock (before-waiting phase, after
// the commit) and keeps one timer for the earliest end still to come.
void endAnimationsDue();
// A layer changed: makes sure a transaction will commit it.
void touchTransaction();
// A layer asks for layout or display at the next commit.
void scheduleLayout(const std::shared_ptr<Layer>& layer);
void scheduleDisplay(const std::shared_ptr<Layer>& layer);

} // namespace ca::detail
