/*
 * Keeps one remembered front application under a lock and does its workspace reads and hides on a
 * serial queue. A remembered read clears the old value at once and stores the new one later; a
 * generation number, raised by each such read and by `forget`, lets a late result see that it is
 * outdated. Hides go to the same queue, so they run after reads queued earlier.
 */
#include "Launch/LaunchHide.h"

#include "AppKit/Workspace.h"
#include "Dispatch/Lock.h"

#include <mutex>
#include <unistd.h>

namespace corvane::LaunchHide {

namespace {

struct State {
    dispatch::UnfairLock lock;  // guards generation and front
    int generation = 0;
    std::optional<ModifiedClick::Front> front;
};

// Never destroyed: queued reads may still store into it while the process exits.
State& state()
{
    static State* const s = new State();
    return *s;
}

std::optional<ModifiedClick::Front> readFrontmost()
{
    auto app = ns::Workspace::shared()->frontmostApplication();
    if (!app)
        return std::nullopt;
    return ModifiedClick::Front{app->processIdentifier(), app->bundleIdentifier()};
}

void hidePid(std::int32_t pid)
{
    queue().async([pid] {
        // Looked up when the work runs, as the process may have quit since it was queued.
        if (auto app = ns::Workspace::shared()->applicationWithPid(pid))
            app->hide();
    });
}

} // namespace

dispatch::Queue& queue()
{
    static auto* const q = new dispatch::Queue("gg.velk.corvane.launch-hide", dispatch::QoS::userInitiated);
    return *q;
}

void readFront()
{
    auto& s = state();
    int noted = 0;
    {
        std::lock_guard lock(s.lock);
        noted = ++s.generation;
        s.front.reset();
    }
    queue().async([noted] {
        auto read = readFrontmost();
        auto& s = state();
        std::lock_guard lock(s.lock);
        // If two reads are started as generations 1 and 2, the first finds 2 here and drops its
        // result.
        if (s.generation == noted)
            s.front = std::move(read);
    });
}

std::optional<ModifiedClick::Front> front()
{
    auto& s = state();
    std::lock_guard lock(s.lock);
    return s.front;
}

void forget()
{
    auto& s = state();
    std::lock_guard lock(s.lock);
    ++s.generation;
    s.front.reset();
}

void readFront(std::function<void(std::optional<ModifiedClick::Front>)> then)
{
    queue().async([then = std::move(then)] {
        // Leaves the generation alone, so a remembered read in progress still counts.
        auto read = readFrontmost();
        dispatch::main().async([then, read] {
            if (then)
                then(read);
        });
    });
}

void perform(const ModifiedClick::Hide& hide, std::optional<std::int32_t> opened)
{
    const std::int32_t own = ::getpid();
    using H = ModifiedClick::Hide;
    if (const auto* f = std::get_if<H::FrontApp>(&hide.value)) {
        // Nothing is hidden when the open gave no process, the front was unknown, or the front is
        // the opened app or this process.
        if (!opened || !f->pid || *f->pid == *opened || *f->pid == own)
            return;
        hidePid(*f->pid);
    } else if (const auto* c = std::get_if<H::ClickedItself>(&hide.value)) {
        hidePid(c->pid);
    } else if (std::holds_alternative<H::Others>(hide.value)) {
        if (!opened)
            return;
        const std::int32_t keep = *opened;
        queue().async([keep, own] {
            for (auto& app : ns::Workspace::shared()->runningApplications()) {
                const auto pid = app->processIdentifier();
                // Apps without the regular activation policy, such as menu bar agents, stay as
                // they are.
                if (pid == keep || pid == own || app->activationPolicy() != ns::ActivationPolicy::regular || app->isHidden())
                    continue;
                app->hide();
            }
        });
    }
}

} // namespace corvane::LaunchHide
