#pragma once
// Batches layer changes (CATransaction): nested begin/commit per thread, an implicit
// transaction on the main thread that commits in the main loop's before-waiting phase, the
// values that shape implicit animations, completion blocks and commit handlers.
//
// Values set in a nested transaction hide the outer ones until it commits; unset ones are
// read from the enclosing transactions. A completion block covers the animations added to
// layers while it was the transaction's current block (in it or in one nested in it); it runs
// on the main queue once all of them have ended (finished, removed or replaced), or on the
// next turn after the commit when none was added. Setting another block does not drop the
// earlier one: every non-null block runs, once, in the order set when they end together.

#include "Foundation/Any.h"
#include "QuartzCore/MediaTimingFunction.h"

#include <functional>
#include <memory>
#include <string>

namespace ca {

class Transaction final {
public:
    Transaction() = delete;

    // Phases of a commit, in the order their handlers run.
    enum class Phase { preLayout = 0, preCommit = 1, postCommit = 2 };

    static void begin();
    // Commits the innermost transaction; the outermost one runs the commit proper: handlers
    // of phase preLayout, layout and display of the layers that asked, preCommit handlers,
    // postCommit handlers. A commit without a begin does nothing.
    static void commit();
    // Commits the implicit transaction now when no explicit one is open; counted either way.
    static void flush();
    static int flushCount();

    static bool disableActions();
    static void setDisableActions(bool on);
    // Default 0.25 s.
    static double animationDuration();
    static void setAnimationDuration(double seconds);
    // Null: the default curve for implicit animations.
    static std::shared_ptr<MediaTimingFunction> animationTimingFunction();
    static void setAnimationTimingFunction(std::shared_ptr<MediaTimingFunction> f);
    static std::function<void()> completionBlock();
    static void setCompletionBlock(std::function<void()> block);
    // The keyed form: "disableActions", "animationDuration", "animationTimingFunction" and any
    // other key.
    static ns::Any value(const std::string& key);
    static void setValue(const std::string& key, ns::Any value);

    // The private +addCommitHandler:forPhase:. The handler runs in that phase of the commit of
    // the outermost transaction open now (the implicit one when none is); a handler added while
    // that phase has already passed runs with the next commit. Phases outside 0...2 are refused.
    static bool addCommitHandler(std::function<void()> handler, int phase);
    static bool addCommitHandler(std::function<void()> handler, Phase phase) {
        return addCommitHandler(std::move(handler), static_cast<int>(phase));
    }

    // Open transactions on this thread, the implicit one included.
    static int depth();
    // Outermost commits made so far in this process.
    static int commitCount();
};

// A transaction open for one scope with implicit actions off, so every layer change inside it
// lands as set: `ca::ActionsOff quiet;` then change layers.
class ActionsOff final {
public:
    ActionsOff()
    {
        Transaction::begin();
        Transaction::setDisableActions(true);
    }
    ~ActionsOff() { Transaction::commit(); }
    ActionsOff(const ActionsOff&) = delete;
    ActionsOff& operator=(const ActionsOff&) = delete;
};

} // namespace ca
