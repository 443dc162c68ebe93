#include "Platform/CommitClock.h"

#include "Dispatch/Dispatch.h"
#include "ObjC/Method.h"
#include "ObjC/Runtime.h"
#include "QuartzCore/MediaTime.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace corvane {

namespace {

// After the commit proper: the layer tree has been handed over.
constexpr std::int64_t postCommitPhase = 2;

struct Hook {
    std::shared_ptr<objc::Class> transaction;
    objc::ClassImplementation implementation;
};

// Looked up once for the life of the process: the class method, then its implementation.
const Hook& hook()
{
    static const Hook h = [] {
        Hook found;
        auto cls = objc::lookUpClass("CATransaction");
        if (!cls)
            return found;
        auto method = cls->classMethod("addCommitHandler:forPhase:");
        if (!method)
            return found;
        found.implementation = method->classImplementation();
        if (found.implementation)
            found.transaction = std::move(cls);
        return found;
    }();
    return h;
}

} // namespace

void CommitClock::afterCommit(std::function<void(double time, bool committed)> work)
{
    if (!work)
        return;
    const auto& h = hook();
    if (!h.transaction) {
        dispatch::main().async([work = std::move(work)] { work(ca::currentMediaTime(), false); });
        return;
    }
    std::function<void()> block = [work] {
        const double time = ca::currentMediaTime();
        if (dispatch::isMainThread())
            work(time, true);
        else
            dispatch::main().async([work, time] { work(time, true); });
    };
    std::vector<ns::Any> arguments{ns::Any::of(std::move(block)), ns::Any(postCommitPhase)};
    // The hook answers NO when it takes no handler (a thread with no transaction to commit);
    // the work must still run once, so it falls back to a later main-queue turn.
    if (h.implementation(*h.transaction, arguments).boolean() == false)
        dispatch::main().async([work = std::move(work)] { work(ca::currentMediaTime(), false); });
}

} // namespace corvane
