#pragma once
// The icon cache's background drawer. The cache hands it a drawing specification and, on every
// request, the complete list of icons it still wants; the drawer takes waiting items in
// batches on the serial queue "gg.velk.corvane.icons" (shown items first, in batches of their
// own), draws each batch with a parallel loop into pool slots (the copies go to each pool file's
// writer, so drawing and writing overlap) and delivers the results tagged with the generation
// of their drawing spec once all are written. It also checks bundle stamps on request.

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Image.h"
#include "Dispatch/Lock.h"
#include "Dispatch/Queue.h"
#include "Foundation/URL.h"
#include "Icons/IconArt.h"
#include "Icons/IconGlassArt.h"
#include "Icons/IconGlassLook.h"
#include "Icons/IconPool.h"
#include "Icons/IconPools.h"
#include "Icons/IconStamp.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class IconDrawer final : public std::enable_shared_from_this<IconDrawer> {
public:
    struct Item {
        std::string key;
        ns::URL url;
        bool shown = false; // on screen now
    };

    struct Spec {
        std::int64_t generation = 0;
        cg::Float points = 0;
        cg::Float scale = 0; // as the cache stores it; drawing uses the effective scale
        long pixels = 1;
        std::shared_ptr<const cg::ColorSpace> space;
        std::shared_ptr<IconPool> pool;
        IconArt::Style style;
        std::optional<IconGlassLook> glass; // absent: no glass masks
        std::shared_ptr<IconPools> masks;
        long miniPixels = 0; // 0 or less: no mini masks
    };

    struct Drawn {
        std::string key;
        std::shared_ptr<cg::Image> image;
        std::optional<IconGlassArt> glass;
        bool unsupported = false;
        IconStamp stamp;
    };

    struct Landing {
        std::int64_t generation = 0;
        std::vector<Drawn> drawn; // in batch order
        double ms = 0;
    };

    struct Check {
        std::string key;
        ns::URL url;
        IconStamp stamp; // the one stored with the drawn icon
    };

    static constexpr double defaultBatch = 35;

    // Reads the tunable batch size ("iconsBatch", 1...1000, default 35) once.
    static std::shared_ptr<IconDrawer> make();

    // Told every batch's results, on the drawer's queue. Set once, before the first wish list.
    std::function<void(Landing)> deliver;

    std::size_t batch() const { return batch_; }
    dispatch::Queue& queue() { return queue_; }

    // A new specification; the waiting list is emptied. Items already taken into a batch are
    // drawn with the drawing spec they were taken with and land under its generation.
    void setSpec(Spec spec);

    // Main thread. The cache's complete wish list for `generation`; ignored when that is not the
    // specification's. Replaces the waiting list, leaving out keys in flight for this generation.
    void want(std::vector<Item> items, std::int64_t generation);

    // Main thread. Queues stamp checks behind any drawing; `onStale` gets the keys whose bundles
    // changed, in list order, on the drawer's queue (also when none did). An empty list does
    // nothing at all.
    void recheck(std::vector<Check> checks, std::function<void(std::vector<std::string>)> onStale);

    // Main thread. The cache took a landing of `generation`: those keys stop being in flight.
    void landed(const std::vector<std::string>& keys, std::int64_t generation);

    // Draws one item with a specification: its stamp first, then the icon and, with a glass look
    // and mask pools, its glass masks. Any thread; the benchmark's plain loop calls it too.
    static Drawn draw(const Item& item, const Spec& spec);

    explicit IconDrawer(std::size_t batch);
    IconDrawer(const IconDrawer&) = delete;
    IconDrawer& operator=(const IconDrawer&) = delete;

private:
    struct Behind;
    struct Pending;
    // draw() with the pool copies queued to the files' writers when `behind` is given.
    static Drawn draw(const Item& item, const Spec& spec, Behind* behind);
    void run();

    const std::size_t batch_;
    dispatch::Queue queue_;
    dispatch::Lock lock_; // guards spec_, waiting_, inFlight_ and running_
    std::optional<Spec> spec_;
    std::vector<Item> waiting_;
    std::map<std::string, std::int64_t> inFlight_;
    bool running_ = false;
};

} // namespace corvane
