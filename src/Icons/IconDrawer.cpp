// Batches of icons drawn in parallel on the icon queue; stamp checks behind them.

#include "Icons/IconDrawer.h"

#include "Icons/DrawerBatch.h"

#include "Dispatch/Clock.h"
#include "Dispatch/ConcurrentPerform.h"
#include "Icons/IconBitmap.h"
#include "Platform/Tuning.h"

#include <cmath>
#include <mutex>

namespace corvane {

namespace {
// Drawing always uses a usable scale, while the stored spec keeps what the cache was given.
cg::Float effective(cg::Float scale) { return scale > 0 && std::isfinite(scale) ? scale : 1; }

} // namespace

// The copies of one item's pictures still on their way into the pool files: the icon, its mask
// and its mini mask each have their own, so a failed write loses only that picture.
struct IconDrawer::Behind {
    IconPool::Writes icon, mask, mini;
};

// One item of a batch, drawn, with its pictures still being written.
struct IconDrawer::Pending {
    Drawn drawn;
    std::unique_ptr<Behind> behind;

    // Once every copy is in, the item is what a plain draw would have made: a picture whose
    // write failed is dropped (freeing its slot), as a failed copy gives no picture.
    Drawn finish()
    {
        if (!behind->icon.wait())
            drawn.image.reset();
        const bool mask = behind->mask.wait();
        const bool mini = behind->mini.wait();
        if (drawn.glass && !mask)
            drawn.glass.reset();
        else if (drawn.glass && !mini)
            drawn.glass = IconGlassArt(drawn.glass->mask(), nullptr, drawn.glass->look());
        return std::move(drawn);
    }
};

std::shared_ptr<IconDrawer> IconDrawer::make()
{
    const double tuned = Tuning::value("iconsBatch", defaultBatch, {1, 1000});
    return std::make_shared<IconDrawer>(static_cast<std::size_t>(tuned));
}

IconDrawer::IconDrawer(std::size_t batch)
    : batch_(batch), queue_("gg.velk.corvane.icons", dispatch::QoS::userInitiated)
{
}

void IconDrawer::setSpec(Spec spec)
{
    std::lock_guard guard(lock_);
    spec_ = std::move(spec);
    waiting_.clear();
}

void IconDrawer::want(std::vector<Item> items, std::int64_t generation)
{
    std::lock_guard guard(lock_);
    if (!spec_ || spec_->generation != generation)
        return;
    DrawerBatch::replaceWaiting(waiting_, std::move(items), inFlight_, generation, [](const Item& i) { return i.key; });
    if (!waiting_.empty() && !running_) {
        running_ = true;
        queue_.async([self = shared_from_this()] { self->run(); });
    }
}

void IconDrawer::run()
{
    std::unique_lock guard(lock_);
    for (;;) {
        if (!spec_ || waiting_.empty()) {
            running_ = false;
            return;
        }
        std::size_t shown = 0;
        while (shown < waiting_.size() && waiting_[shown].shown)
            ++shown;
        // Shown icons never share a batch with icons off screen.
        const std::size_t n = std::min(batch_, shown == 0 ? waiting_.size() : shown);
        std::vector<Item> items(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.begin() + n));
        waiting_.erase(waiting_.begin(), waiting_.begin() + n);
        const Spec spec = *spec_;
        DrawerBatch::markInFlight(inFlight_, items, spec.generation, [](const Item& i) { return i.key; });
        guard.unlock();

        // The drawing threads hand their copies to the pool files' writers and go on drawing;
        // the batch lands once everything is written.
        const auto start = dispatch::uptimeNanoseconds();
        auto drawing = DrawerBatch::draw<Pending>(items, [&](const Item& item) {
            auto behind = std::make_unique<Behind>();
            Drawn drawn = draw(item, spec, behind.get());
            return Pending{std::move(drawn), std::move(behind)};
        });
        std::vector<Drawn> drawn;
        drawn.reserve(drawing.drawn.size());
        for (auto& pending : drawing.drawn)
            drawn.push_back(pending.finish());
        drawing.drawn.clear();
        const double ms = static_cast<double>(dispatch::uptimeNanoseconds() - start) / 1e6;
        if (deliver)
            deliver(Landing{spec.generation, std::move(drawn), ms});

        guard.lock();
    }
}

IconDrawer::Drawn IconDrawer::draw(const Item& item, const Spec& spec) { return draw(item, spec, nullptr); }

IconDrawer::Drawn IconDrawer::draw(const Item& item, const Spec& spec, Behind* behind)
{
    IconPool::Writes* const iconWrites = behind ? &behind->icon : nullptr;
    IconPool::Writes* const maskWrites = behind ? &behind->mask : nullptr;
    IconPool::Writes* const miniWrites = behind ? &behind->mini : nullptr;
    Drawn drawn;
    drawn.key = item.key;
    drawn.stamp = IconStamp::of(item.url);
    const cg::Float scale = effective(spec.scale);
    auto icon = IconArt::icon(item.url);
    if (!icon) {
        if (spec.space && spec.pool)
            if (auto art = IconArt::workspaceIcon(item.url, spec.pixels))
                drawn.image = IconBitmap::draw(*art, spec.pixels, spec.space, spec.pool, iconWrites);
        return drawn;
    }
    if (auto art = IconArt::render(icon, spec.points, scale, spec.style, false); art && spec.space && spec.pool)
        drawn.image = IconBitmap::draw(*art, spec.pixels, spec.space, spec.pool, iconWrites);
    if (spec.glass && spec.masks) {
        if (auto maskArt = IconArt::render(icon, spec.points, scale, spec.style, true)) {
            const IconGlassBlend blend = spec.glass->blend();
            if (auto mask = IconBitmap::mask(*maskArt, blend, spec.space, *spec.masks, spec.pixels, maskWrites)) {
                std::shared_ptr<cg::Image> mini;
                if (spec.miniPixels > 0)
                    mini = IconBitmap::mask(*maskArt, blend, spec.space, *spec.masks, spec.miniPixels, miniWrites);
                drawn.glass = IconGlassArt(std::move(mask), std::move(mini), *spec.glass);
            }
        }
    }
    drawn.unsupported = IconArt::isUnsupported(icon);
    return drawn;
}

void IconDrawer::recheck(std::vector<Check> checks, std::function<void(std::vector<std::string>)> onStale)
{
    if (checks.empty())
        return;
    queue_.async([checks = std::move(checks), onStale = std::move(onStale)] {
        std::vector<std::string> stale;
        for (const auto& check : checks)
            if (!(IconStamp::of(check.url) == check.stamp))
                stale.push_back(check.key);
        if (onStale)
            onStale(std::move(stale));
    });
}

void IconDrawer::landed(const std::vector<std::string>& keys, std::int64_t generation)
{
    std::lock_guard guard(lock_);
    DrawerBatch::release(inFlight_, keys, generation);
}

} // namespace corvane
