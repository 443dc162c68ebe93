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
    std::shared_ptr<detail::CompletionGroup> completion;
};

struct ThreadState {
    std::vector<Level> stack;
    // Commit handlers belong to the outermost transaction.
    std::array<std::vector<std::function<void()>>, 3> handlers;
    int committingPhase = -1;  // the phase running now, -1 outside a commit
    std::vector<std::weak_ptr<Layer>> needsLayout;
    std::vector<std::weak_ptr<Layer>> needsDisplay;
    std::uint64_t implicitGeneration = 0;
};

thread_local ThreadState state;
std::atomic<int> flushes{0};
std::atomic<int> commits{0};

void commitOutermost();
void commitTop();

// The implicit transaction commits at the end of the main-queue turn that opened it: a block
// posted now runs after everything the current turn does.
void postImplicitCommit() {
    const std::uint64_t generation = state.implicitGeneration;
    dispatch::main().async([generation] {
        if (state.implicitGeneration != generation) return;
        if (state.stack.size() == 1 && state.stack.front().implicit) commitTop();
    });
}

void openImplicit() {
    state.stack.push_back(Level{true, {}, nullptr});
    ++state.implicitGeneration;
    postImplicitCommit();
}

void ensureTransaction() {
    if (state.stack.empty() && dispatch::isMainThread()) openImplicit();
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
    for (auto& g : groups) g->animationEnded();
    groups.clear();
    auto anim = animation;
    if (!anim || (!anim->onStop && !anim->delegate())) return;
    dispatch::main().async([anim, finished] {
        if (anim->delegate()) anim->delegate()->animationDidStop(*anim, finished);
        if (anim->onStop) anim->onStop(finished);
    });
}

std::vector<std::shared_ptr<CompletionGroup>> groupsForNewAnimation() {
    ensureTransaction();
    std::vector<std::shared_ptr<CompletionGroup>> groups;
    for (auto& level : state.stack)
        if (level.completion && !level.completion->committed) groups.push_back(level.completion);
    return groups;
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
    Level level = std::move(state.stack.back());
    state.stack.pop_back();
    if (state.stack.empty()) commitOutermost();
    // An implicit transaction whose turn ended while explicit ones were open commits on the
    // next turn.
    else if (state.stack.size() == 1 && state.stack.front().implicit && !level.implicit) postImplicitCommit();
    if (level.completion) level.completion->commit();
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
        if (it->completion) return it->completion->block;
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
    if (level.completion) {
        // One block per transaction: a second one takes the place of the first.
        level.completion->block = std::move(block);
        return;
    }
    level.completion = std::make_shared<detail::CompletionGroup>();
    level.completion->block = std::move(block);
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
