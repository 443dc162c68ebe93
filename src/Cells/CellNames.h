#pragma once
// The grid's name-drawing state, made with the view: the timings of the last drawings, the
// grey-alpha tint filter of the name atlas (absent on a system without it, and then atlases are
// drawn in full colour), the generation that outdates atlases still being drawn, the pending
// page requests and the serial queue that draws the names of pages other than the shown one.
// Main thread only, its release included; the queue's jobs get copies and hold it weakly, and
// its release waits for the one job being drawn, so no drawing outlives the grid.

#include "Dispatch/Queue.h"
#include "Names/NameAtlas.h"
#include "ObjC/Object.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class CellNames final {
public:
    static constexpr const char* queueLabel = "gg.velk.corvane.names";

    // Whether the grid still holds a page.
    using Accept = std::function<bool(long)>;
    // Hands a page's atlas to the grid; none when the page's names drew nothing.
    using Deliver = std::function<void(std::optional<NameAtlas::Page>)>;

    static std::shared_ptr<CellNames> make() { return std::make_shared<CellNames>(); }
    CellNames();
    ~CellNames();
    CellNames(const CellNames&) = delete;
    CellNames& operator=(const CellNames&) = delete;

    NameAtlas::Format format() const { return filter ? NameAtlas::Format::greyAlpha : NameAtlas::Format::bgra; }

    // On the queue: draws one page's atlas serially and hands it to `finish` on the main queue.
    // A job whose grid has gone (`live` false) draws nothing.
    static void draw(std::vector<NameAtlas::Job> jobs, bool bgra, double scale, std::weak_ptr<CellNames> names,
                     std::shared_ptr<const std::atomic<bool>> live, long generation, long page, long request,
                     Accept accept, Deliver deliver);
    // On the main thread: uses a background atlas only while it is still the page's newest
    // request of this generation and the grid still holds the page.
    void finish(long generation, long page, long request, const Accept& accept, const Deliver& deliver,
                std::optional<NameAtlas::Page> atlas, double drawMs);
    // Whether a pending page lies in the kept range, both ends included.
    static bool keeps(long page, long lower, long upper) { return lower <= page && page <= upper; }

    double shownMs = 0;
    double shownDrawMs = 0;
    double aroundMs = 0;
    std::shared_ptr<objc::Object> filter;
    long generation = 0;
    std::map<long, long> pending; // page -> request number
    long requests = 0;
    dispatch::Queue queue;
    // Cleared when this goes, so the jobs still queued end at once instead of outliving it.
    std::shared_ptr<std::atomic<bool>> live = std::make_shared<std::atomic<bool>>(true);
};

} // namespace corvane
