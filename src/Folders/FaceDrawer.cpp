// Batches of folder pictures drawn in parallel on the folders queue; stamp checks behind them.

#include "Folders/FaceDrawer.h"

#include "Dispatch/Clock.h"
#include "Dispatch/ConcurrentPerform.h"
#include "Folders/FolderFacePicture.h"
#include "Icons/IconBitmap.h"

#include <mutex>

namespace corvane {

namespace {
// One batch's results, filled from the parallel loop.
class Results final {
public:
    explicit Results(std::size_t n) : slots_(n) {}
    void set(std::size_t i, FaceDrawer::Drawn drawn)
    {
        std::lock_guard guard(lock_);
        slots_[i] = std::move(drawn);
    }
    std::vector<FaceDrawer::Drawn> take()
    {
        std::lock_guard guard(lock_);
        std::vector<FaceDrawer::Drawn> out;
        out.reserve(slots_.size());
        for (auto& slot : slots_)
            if (slot)
                out.push_back(std::move(*slot));
        return out;
    }

private:
    dispatch::Lock lock_;
    std::vector<std::optional<FaceDrawer::Drawn>> slots_;
};
} // namespace

std::shared_ptr<FaceDrawer> FaceDrawer::make() { return std::make_shared<FaceDrawer>(); }

FaceDrawer::FaceDrawer() : queue_("gg.velk.corvane.folders", dispatch::QoS::userInitiated) {}

void FaceDrawer::setSpec(Spec spec)
{
    std::lock_guard guard(lock_);
    spec_ = std::move(spec);
    waiting_.clear();
}

void FaceDrawer::submit(std::vector<Job> jobs, std::int64_t generation)
{
    std::lock_guard guard(lock_);
    if (!spec_ || spec_->generation != generation)
        return;
    waiting_.clear();
    for (auto& job : jobs) {
        const auto flying = inFlight_.find(job.id);
        if (flying != inFlight_.end() && flying->second == generation)
            continue;
        waiting_.push_back(std::move(job));
    }
    if (!waiting_.empty() && !running_) {
        running_ = true;
        queue_.async([self = shared_from_this()] { self->run(); });
    }
}

void FaceDrawer::run()
{
    std::unique_lock guard(lock_);
    while (spec_ && !waiting_.empty()) {
        std::vector<Job> batch = std::move(waiting_);
        waiting_.clear();
        const Spec spec = *spec_;
        for (const auto& job : batch)
            inFlight_[job.id] = spec.generation;
        guard.unlock();

        const auto start = dispatch::uptimeNanoseconds();
        Results results(batch.size());
        dispatch::concurrentPerform(batch.size(), [&](std::size_t i) { results.set(i, draw(batch[i], spec)); });
        const double ms = static_cast<double>(dispatch::uptimeNanoseconds() - start) / 1e6;
        if (deliver)
            deliver(Landing{spec.generation, results.take(), ms});

        guard.lock();
    }
    running_ = false;
}

FaceDrawer::Drawn FaceDrawer::draw(const Job& job, const Spec& spec)
{
    Drawn drawn;
    drawn.id = job.id;
    drawn.minis = job.minis;
    drawn.stamps = job.stamps;
    drawn.stamps.resize(job.minis.size());
    drawn.cellsDrawn = static_cast<long>(job.cells.size());
    drawn.patched = job.previous != nullptr;

    const FolderFacePlacement& placement = spec.placement;
    FolderFacePicture::CellArt art;
    for (const long cell : job.cells) {
        if (cell >= 0 && static_cast<std::size_t>(cell) < job.minis.size()) {
            const ns::URL& app = job.minis[static_cast<std::size_t>(cell)];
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
    for (const auto& id : ids) {
        const auto it = inFlight_.find(id);
        if (it != inFlight_.end() && it->second == generation)
            inFlight_.erase(it);
    }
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
        for (const auto& check : checks)
            for (std::size_t i = 0; i < check.minis.size(); ++i)
                if (i >= check.stamps.size() || !(IconStamp::of(check.minis[i]) == check.stamps[i]))
                    changed[check.id].insert(static_cast<long>(i));
        if (done)
            done(std::move(changed));
    });
}

} // namespace corvane
