#pragma once
// The background half of the folder face cache. The cache hands it a drawing specification
// and, on every request, the whole list of pictures it still wants; the drawer takes every
// waiting job as one batch on the serial queue "gg.velk.corvane.folders", draws the batch's
// pictures in parallel into pool slots and delivers them tagged with their drawing spec's
// generation. It also tells which minis' applications changed on disk since they were drawn.
//
// Jobs stay in flight from the start of their batch until the cache calls finish(); a job with
// an identifier in flight for the same generation is not queued again.

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Image.h"
#include "Dispatch/Lock.h"
#include "Dispatch/Queue.h"
#include "Folders/FolderFacePlacement.h"
#include "Foundation/URL.h"
#include "Icons/IconArt.h"
#include "Icons/IconPool.h"
#include "Icons/IconStamp.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

class FaceDrawer final : public std::enable_shared_from_this<FaceDrawer> {
public:
    struct Job {
        // A folder identifier for a face, "page <n> of <id>" for the page picture, "turn <n>"
        // for a page-turn picture.
        std::string id;
        std::vector<ns::URL> minis;        // in cell order, at most nine
        std::shared_ptr<cg::Image> previous; // the picture to patch; null for a full drawing
        std::vector<long> cells;           // ascending
        std::vector<IconStamp> stamps;     // of the previous picture, by cell
    };

    struct Drawn {
        std::string id;
        std::shared_ptr<cg::Image> image; // null when the picture could not be made
        std::vector<ns::URL> minis;
        std::vector<IconStamp> stamps;    // one per mini
        std::vector<long> cells;          // the job's cells: every cell for a full drawing
        long cellsDrawn = 0;
        bool patched = false;
    };

    struct Spec {
        std::int64_t generation = 0;
        FolderFacePlacement placement{1, 1, 1};
        std::shared_ptr<const cg::ColorSpace> space;
        std::shared_ptr<IconPool> pool;
        IconArt::Style style;
    };

    struct Landing {
        std::int64_t generation = 0;
        std::vector<Drawn> drawn; // in job order
        double ms = 0;
    };

    struct Check {
        std::string id;
        std::vector<ns::URL> minis;
        std::vector<IconStamp> stamps;
    };

    // Folder identifier to the minis whose application changed.
    using Changed = std::map<std::string, std::set<long>>;

    static std::shared_ptr<FaceDrawer> make();

    // Told every batch's results, on the drawer's queue. Set once, right after creation.
    std::function<void(Landing)> deliver;

    dispatch::Queue& queue() { return queue_; }

    // Any thread. A new specification; the waiting list is emptied. A batch being drawn goes
    // on under its old specification and lands under the old generation.
    void setSpec(Spec spec);

    // The complete list of what is still wanted for `generation`; ignored unless that is the
    // specification's. Replaces the waiting list, leaving out identifiers in flight for it.
    void submit(std::vector<Job> jobs, std::int64_t generation);

    // The cache took a landing: those identifiers stop being in flight, unless a newer
    // generation's batch has taken them since.
    void finish(const std::vector<std::string>& ids, std::int64_t generation);

    // Compares the stamps on the drawer's queue, behind any drawing, and calls `done` there
    // (also when nothing changed). An empty list does nothing at all.
    void check(std::vector<Check> checks, std::function<void(Changed)> done);

    // Draws one job. Any thread; run() calls it for every job of a batch.
    static Drawn draw(const Job& job, const Spec& spec);

    // Identifiers in flight now (for the cache's tests and statistics).
    std::size_t inFlightCount();

    FaceDrawer();
    FaceDrawer(const FaceDrawer&) = delete;
    FaceDrawer& operator=(const FaceDrawer&) = delete;

private:
    void run();

    dispatch::Queue queue_;
    dispatch::Lock lock_; // guards spec_, waiting_, inFlight_ and running_
    std::optional<Spec> spec_;
    std::vector<Job> waiting_;
    std::map<std::string, std::int64_t> inFlight_;
    bool running_ = false;
};

} // namespace corvane
