#include "QuartzCore/Transaction.h"

#include "Dispatch/Dispatch.h"
#include "QuartzCore/Animation.h"
#include "QuartzCore/AnimationRun.h"
#include "QuartzCore/Layer.h"

#include <array>
#include <atomic>
#include <map>
#include <optional>
#include <vector>

namespace ca {

namespace {

constexpr double defaultAnimationDuration = 0.25;

struct Level {
    bool implicit = false;
    std::map<std::string, ns::Any, std::less<>> values;
    // Every completion block set in this transaction, in the order set; each waits for the
    // animations added while it was the current one.
    std::vector<std::shared_ptr<detail::CompletionGroup>> completions;
    // The current block: unset, set to none (null), or a group.
    std::optional<std::shared_ptr<detail::CompletionGroup>> current;
    // Blocks that wait for every animation of the transaction (an animation group's own).
    std::vector<std::shared_ptr<detail::CompletionGroup>> whole;
};

struct ThreadState {
    std::vector<Level> stack;
    // Commit handlers belong to the outermost transaction.
    std::array<std::vector<std::function<void()>>, 3> handlers;
    int committingPhase = -1;  // the phase running now, -1 outside a commit
    std::vector<std::weak_ptr<Layer>> needsLayout;
    std::vector<std::weak_ptr<Layer>> needsDisplay;
};

thread_local ThreadState state;
std::atomic<int> flushes{0};
std::atomic<int> commits{0};

void commitOutermost();
void commitTop();

void beforeWaiting();

// The implicit transaction commits in the main loop's before-waiting phase, after the views'
// update pass, so what a view's layout() changes lands in the same commit.
void observeTurns() {
    static const std::uint64_t observer [[maybe_unused]] =
        dispatch::mainLoop().addBeforeWaitingObserver(dispatch::beforewaiting::layerCommit, [] { beforeWaiting(); });
}

void openImplicit() {
    state.stack.push_back(Level{true, {}, {}, std::nullopt, {}});
}

void beforeWaiting() {
    if (state.stack.size() == 1 && state.stack.front().implicit) commitTop();
    detail::endAnimationsDue();
}

void ensureTransaction() {
    if (!dispatch::isMainThread()) return;
    observeTurns();
    if (state.stack.empty()) openImplicit();
}

const ns::Any* lookUp(std::string_view key) {
    for (auto it = state.stack.rbegin(); it != state.stack.rend(); ++it) {
        auto found = it->values.find(key);
        if (found != it->values.end()) return &found->second;
    }
    return nullptr;
}

void runPhase(int phase) {
    state.committingPhase = phase;
    // Handlers may add handlers of later phases to this same commit.
    auto handlers = std::move(state.handlers[phase]);
    state.handlers[phase].clear();
    for (auto& h : handlers)
        if (h) h();
}

void layoutAndDisplay() {
    for (int round = 0; round < 8 && !state.needsLayout.empty(); ++round) {
        auto layers = std::move(state.needsLayout);
        state.needsLayout.clear();
        for (auto& weak : layers)
            if (auto layer = weak.lock()) layer->layoutIfNeeded();
    }
    auto layers = std::move(state.needsDisplay);
    state.needsDisplay.clear();
    for (auto& weak : layers)
        if (auto layer = weak.lock()) layer->displayIfNeeded();
}

void commitOutermost() {
    ++commits;
    runPhase(static_cast<int>(Transaction::Phase::preLayout));
    layoutAndDisplay();
    runPhase(static_cast<int>(Transaction::Phase::preCommit));
    runPhase(static_cast<int>(Transaction::Phase::postCommit));
    state.committingPhase = -1;
}

} // namespace

namespace detail {

void CompletionGroup::animationEnded() {
    if (pending > 0) --pending;
    fireIfDone();
}

void CompletionGroup::commit() {
    committed = true;
    fireIfDone();
}

void CompletionGroup::fireIfDone() {
    if (fired || !committed || pending > 0) return;
    fired = true;
    if (!block) return;
    dispatch::main().async(std::move(block));
    block = nullptr;
}

void AnimationRun::end(bool finished) {
    if (ended) return;
    ended = true;
    // The stop callbacks are posted before the completion blocks they may lead to, so a
    // completion sees what the stops did.
    if (auto anim = animation; anim && (anim->onStop || anim->delegate())) {
        dispatch::main().async([anim, finished] {
            if (anim->delegate()) anim->delegate()->animationDidStop(*anim, finished);
            if (anim->onStop) anim->onStop(finished);
        });
    }
    auto waiting = std::move(groups);
    groups.clear();
    for (auto& g : waiting) g->animationEnded();
}

std::vector<std::shared_ptr<CompletionGroup>> groupsForNewAnimation() {
    ensureTransaction();
    std::vector<std::shared_ptr<CompletionGroup>> groups;
    for (auto& level : state.stack) {
        for (auto& g : level.whole)
            if (!g->committed) groups.push_back(g);
        if (level.current && *level.current && !(*level.current)->committed) groups.push_back(*level.current);
    }
    return groups;
}

void addWholeTransactionCompletion(std::function<void()> block) {
    if (!block) return;
    ensureTransaction();
    if (state.stack.empty()) {
        dispatch::main().async(std::move(block));
        return;
    }
    auto group = std::make_shared<CompletionGroup>();
    group->block = std::move(block);
    state.stack.back().whole.push_back(group);
    state.stack.back().completions.push_back(std::move(group));
}

void touchTransaction() { ensureTransaction(); }

void scheduleLayout(const std::shared_ptr<Layer>& layer) {
    ensureTransaction();
    state.needsLayout.push_back(layer);
}

void scheduleDisplay(const std::shared_ptr<Layer>& layer) {
    ensureTransaction();
    state.needsDisplay.push_back(layer);
}

} // namespace detail

void Transaction::begin() { state.stack.push_back(Level{}); }

void Transaction::commit() {
    // Only the run loop (or flush) commits the implicit transaction.
    if (state.stack.empty() || state.stack.back().implicit) return;
    commitTop();
}

namespace {
void commitTop() {
    // The outermost transaction stays open through its commit: what layout, display and the
    // handlers change belongs to it, not to a new implicit transaction.
    if (state.stack.size() == 1) {
        if (state.committingPhase >= 0) return;  // a flush from inside the commit
        commitOutermost();
    }
    Level level = std::move(state.stack.back());
    state.stack.pop_back();
    // The blocks go in the order they were set; those with nothing to wait for run next turn.
    for (auto& g : level.completions) g->commit();
}
} // namespace

void Transaction::flush() {
    ++flushes;
    if (state.stack.size() == 1 && state.stack.front().implicit) commitTop();
}

int Transaction::flushCount() { return flushes.load(); }

bool Transaction::disableActions() {
    const ns::Any* v = lookUp("disableActions");
    if (!v) return false;
    if (auto b = v->as<bool>()) return *b;
    return v->number().value_or(0) != 0;
}

void Transaction::setDisableActions(bool on) { setValue("disableActions", ns::Any(on)); }

double Transaction::animationDuration() {
    const ns::Any* v = lookUp("animationDuration");
    if (!v) return defaultAnimationDuration;
    return v->number().value_or(defaultAnimationDuration);
}

void Transaction::setAnimationDuration(double seconds) { setValue("animationDuration", ns::Any(seconds)); }

std::shared_ptr<MediaTimingFunction> Transaction::animationTimingFunction() {
    const ns::Any* v = lookUp("animationTimingFunction");
    if (!v) return nullptr;
    if (auto f = v->as<std::shared_ptr<MediaTimingFunction>>()) return *f;
    return nullptr;
}

void Transaction::setAnimationTimingFunction(std::shared_ptr<MediaTimingFunction> f) {
    setValue("animationTimingFunction", ns::Any::of(std::move(f)));
}

std::function<void()> Transaction::completionBlock() {
    for (auto it = state.stack.rbegin(); it != state.stack.rend(); ++it)
        if (it->current) return *it->current ? (*it->current)->block : std::function<void()>{};
    return {};
}

void Transaction::setCompletionBlock(std::function<void()> block) {
    ensureTransaction();
    if (state.stack.empty()) {
        // Off the main thread without a transaction there is nothing to wait for.
        if (block) dispatch::main().async(std::move(block));
        return;
    }
    auto& level = state.stack.back();
    // A later block does not replace an earlier one: each runs, once, after the animations
    // added while it was current. A null block only stops the earlier one from covering more.
    if (!block) {
        level.current = std::shared_ptr<detail::CompletionGroup>{};
        return;
    }
    auto group = std::make_shared<detail::CompletionGroup>();
    group->block = std::move(block);
    level.completions.push_back(group);
    level.current = std::move(group);
}

ns::Any Transaction::value(const std::string& key) {
    if (key == "disableActions") return ns::Any(disableActions());
    if (key == "animationDuration") return ns::Any(animationDuration());
    const ns::Any* v = lookUp(key);
    return v ? *v : ns::Any();
}

void Transaction::setValue(const std::string& key, ns::Any value) {
    ensureTransaction();
    if (state.stack.empty()) return;
    state.stack.back().values[key] = std::move(value);
}

bool Transaction::addCommitHandler(std::function<void()> handler, int phase) {
    if (phase < 0 || phase > 2 || !handler) return false;
    ensureTransaction();
    if (state.stack.empty()) return false;
    state.handlers[static_cast<std::size_t>(phase)].push_back(std::move(handler));
    return true;
}

int Transaction::depth() { return static_cast<int>(state.stack.size()); }
int Transaction::commitCount() { return commits.load(); }

} // namespace ca
