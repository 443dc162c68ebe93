// Batches of folder pictures drawn in parallel on the folders queue; stamp checks behind them.

#include "Folders/FaceDrawer.h"

#include "Icons/DrawerBatch.h"

#include "Dispatch/Clock.h"
#include "Dispatch/ConcurrentPerform.h"
#include "Folders/FolderFacePicture.h"
#include "Icons/IconBitmap.h"

#include <mutex>

namespace corvane {


// submit() uses shared_from_this(), which needs a shared pointer that owns the drawer, so one made
// on the stack would fail there.
std::shared_ptr<FaceDrawer> FaceDrawer::make() { return std::make_shared<FaceDrawer>(); }

FaceDrawer::FaceDrawer() : queue_("gg.velk.corvane.folders", dispatch::QoS::userInitiated) {}

void FaceDrawer::setSpec(Spec spec)
{
    std::lock_guard guard(lock_);
    spec_ = std::move(spec);
    // run() pairs whatever is waiting with the current specification, so jobs left from the old
    // generation would be drawn under the wrong one.
    waiting_.clear();
}

void FaceDrawer::submit(std::vector<Job> jobs, std::int64_t generation)
{
    std::lock_guard guard(lock_);
    if (!spec_ || spec_->generation != generation)
        return;
    DrawerBatch::replaceWaiting(waiting_, std::move(jobs), inFlight_, generation, [](const Job& j) { return j.id; });
    if (!waiting_.empty() && !running_) {
        // Set under the lock before run() is queued, so there is at most one run() at a time; a
        // submit during a batch just refills waiting_ for its loop.
        running_ = true;
        queue_.async([self = shared_from_this()] { self->run(); });
    }
}

void FaceDrawer::run()
{
    std::unique_lock guard(lock_);
    while (spec_ && !waiting_.empty()) {
        std::vector<Job> batch = std::move(waiting_);
        // A moved-from vector has no promised content, so it is emptied explicitly.
        waiting_.clear();
        const Spec spec = *spec_;
        DrawerBatch::markInFlight(inFlight_, batch, spec.generation, [](const Job& j) { return j.id; });
        // Drawing and delivery happen unlocked: other threads can submit meanwhile, and deliver
        // may call finish() or submit() without a deadlock.
        guard.unlock();

        auto drawing = DrawerBatch::draw<Drawn>(batch, [&](const Job& job) { return draw(job, spec); });
        if (deliver)
            deliver(Landing{spec.generation, std::move(drawing.drawn), drawing.milliseconds});

        guard.lock();
    }
    // Cleared under the same lock that saw the list empty, so a submit is either seen by the loop
    // or starts a new run.
    running_ = false;
}

FaceDrawer::Drawn FaceDrawer::draw(const Job& job, const Spec& spec)
{
    Drawn drawn;
    drawn.id = job.id;
    drawn.minis = job.minis;
    drawn.stamps = job.stamps;
    // Cells that are not redrawn keep their old stamps; when a folder shrinks from nine minis to
    // four, the last five stamps are cut off.
    drawn.stamps.resize(job.minis.size());
    drawn.cells = job.cells;
    drawn.cellsDrawn = static_cast<long>(job.cells.size());
    drawn.patched = job.previous != nullptr;

    const FolderFacePlacement& placement = spec.placement;
    FolderFacePicture::CellArt art;
    for (const long cell : job.cells) {
        if (cell >= 0 && static_cast<std::size_t>(cell) < job.minis.size()) {
            const ns::URL& app = job.minis[static_cast<std::size_t>(cell)];
            // The stamp is read before the art. If the application changes in between, the stamp
            // is the older of the two and the next check reports the mini again.
            drawn.stamps[static_cast<std::size_t>(cell)] = IconStamp::of(app);
            art[cell] = IconArt::art(app, placement.artPoints(), placement.scale, spec.style).image;
        } else {
            // Past the last app (the folder shrank): the cell is cleared.
            art[cell] = nullptr;
        }
    }
    drawn.image = FolderFacePicture::picture(art, job.previous, placement, spec.space, spec.pool);
    return drawn;
}

void FaceDrawer::finish(const std::vector<std::string>& ids, std::int64_t generation)
{
    std::lock_guard guard(lock_);
    DrawerBatch::release(inFlight_, ids, generation);
}

std::size_t FaceDrawer::inFlightCount()
{
    std::lock_guard guard(lock_);
    return inFlight_.size();
}

void FaceDrawer::check(std::vector<Check> checks, std::function<void(Changed)> done)
{
    if (checks.empty())
        return;
    queue_.async([checks = std::move(checks), done = std::move(done)] {
        Changed changed;
        // A mini without a stamp counts as changed: with three minis and two stamps, index 2 is
        // reported. Folders with no change get no entry.
        for (const auto& check : checks)
            for (std::size_t i = 0; i < check.minis.size(); ++i)
                if (i >= check.stamps.size() || !(IconStamp::of(check.minis[i]) == check.stamps[i]))
                    changed[check.id].insert(static_cast<long>(i));
        if (done)
            done(std::move(changed));
    });
}

} // namespace corvane
