/*
 * Keeps a per-thread stack of animation groups in step with layer transactions: beginning a group
 * opens a transaction, ending it commits one. The duration and timing setters store their value on
 * the context and pass it to the open transaction only for the innermost group. Backing layers ask
 * backingLayersAnimate, which weighs the stack against the animator depth.
 */
#include "AppKit/AnimationContext.h"

#include "QuartzCore/AnimationRun.h"
#include "QuartzCore/Transaction.h"

#include <vector>

namespace ns {

namespace {
thread_local std::vector<std::unique_ptr<AnimationContext>> groups;
// A count rather than a flag, so that leaving a nested AnimatorScope does not switch off the one
// around it.
thread_local int animatorDepth = 0;
} // namespace

void AnimationContext::beginGrouping() {
    ca::Transaction::begin();
    auto g = std::make_unique<AnimationContext>();
    ca::Transaction::setAnimationDuration(g->duration());
    groups.push_back(std::move(g));
}

void AnimationContext::endGrouping() {
    // An end without a matching begin must not commit a transaction that no group here opened.
    if (groups.empty()) return;
    groups.pop_back();
    ca::Transaction::commit();
}

void AnimationContext::runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
                                         std::function<void()> completion) {
    beginGrouping();
    // Set first, for the whole group: it waits for every animation the changes add, whatever
    // completion blocks they set on the transaction themselves.
    if (completion) ca::detail::addWholeTransactionCompletion(std::move(completion));
    if (changes) changes(*groups.back());
    endGrouping();
}

AnimationContext& AnimationContext::current() {
    if (groups.empty()) {
        // One context per thread serves every call made outside a group, so values set on it stay
        // for later calls.
        thread_local AnimationContext outside;
        return outside;
    }
    return *groups.back();
}

bool AnimationContext::isInGroup() { return !groups.empty(); }

void AnimationContext::setDuration(double seconds) {
    duration_ = seconds;
    if (isInGroup() && this == groups.back().get()) ca::Transaction::setAnimationDuration(seconds);
}

void AnimationContext::setTimingFunction(std::shared_ptr<ca::MediaTimingFunction> f) {
    timing_ = std::move(f);
    if (isInGroup() && this == groups.back().get()) ca::Transaction::setAnimationTimingFunction(timing_);
}

void AnimationContext::setCompletionHandler(std::function<void()> c) {
    if (isInGroup() && this == groups.back().get()) ca::detail::addWholeTransactionCompletion(std::move(c));
}

bool AnimationContext::backingLayersAnimate() {
    // A group of no length changes at once, through the animator too.
    if (isInGroup() && !(groups.back()->duration_ > 0)) return false;
    if (animatorDepth > 0) return true;
    return isInGroup() && groups.back()->allowsImplicit_;
}

AnimationContext::AnimatorScope::AnimatorScope() { ++animatorDepth; }
AnimationContext::AnimatorScope::~AnimatorScope() { --animatorDepth; }

} // namespace ns
