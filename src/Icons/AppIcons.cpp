// The icon cache: clients' lists, wish lists for the drawer, landings, stale marks and the
// memory give-back. The style watch and glass live in AppIconsStyleWatch.cpp, large pictures
// in AppIconsLarge.cpp.

#include "Icons/AppIcons.h"

#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Icons/IconBitmap.h"
#include "Icons/PressureRelief.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace corvane {

std::shared_ptr<AppIcons> AppIcons::make()
{
    dispatch::assertMain();
    // The object must be owned by a shared pointer before wire runs: weak_from_this gives an empty
    // pointer inside the constructor, and the callbacks would then find nobody to call.
    auto icons = std::make_shared<AppIcons>();
    icons->wire();
    icons->observeStyle();
    return icons;
}

AppIcons::AppIcons() : glassEnvironment_(IconGlassEnvironment::make()), drawer_(IconDrawer::make()) {}

AppIcons::~AppIcons()
{
    for (auto& r : observers_) {
        if (r.center && r.token)
            r.center->removeObserver(r.token);
        if (r.distributed)
            ns::DistributedNotificationCenter::defaultCenter()->removeObserver(r.distributed);
    }
    if (glassEnvironment_)
        glassEnvironment_->onChange = nullptr;
}

void AppIcons::wire()
{
    // Weak, because the drawer and the glass environment are held by this object, and a strong
    // capture in their callbacks would keep it alive in a ring.
    std::weak_ptr<AppIcons> weak = weak_from_this();
    // Runs on the drawer's queue: only hop to the main queue.
    drawer_->deliver = [weak](IconDrawer::Landing landing) {
        dispatch::main().async([weak, landing = std::move(landing)] {
            dispatch::assertMain();
            if (auto self = weak.lock())
                self->land(landing);
        });
    };
    if (glassEnvironment_)
        glassEnvironment_->onChange = [weak] {
            if (auto self = weak.lock())
                self->glassChanged();
        };
}

std::string AppIcons::key(const ns::URL& application) { return application.path(); }

cg::Float AppIcons::effectiveScale() const { return scale_ > 0 && std::isfinite(scale_) ? scale_ : 1; }

// Rounded to the nearest pixel and at least 1: 60.3 points at scale 2 give 120.6 and so 121, while
// 0 points give 1.
long AppIcons::iconPixels() const { return std::max(std::lround(points_ * effectiveScale()), 1L); }

void AppIcons::listen(Listener listener)
{
    dispatch::assertMain();
    listeners_.push_back(std::move(listener));
}

// Returns false and keeps the cache when nothing differs; a missing colour space, old or new,
// counts as a difference. Otherwise the order matters: the pools are made before respecify hands
// them to the drawer, and request comes after it to tag the wishes with the new generation.
bool AppIcons::configure(cg::Float points, cg::Float scale, std::shared_ptr<const cg::ColorSpace> space, long miniPixels)
{
    dispatch::assertMain();
    // NaN never equals itself, so a NaN scale compares as unchanged only with a stored NaN.
    const bool sameScale = scale == scale_ || (std::isnan(scale) && std::isnan(scale_));
    if (points == points_ && sameScale && space_ && space && *space_ == *space && miniPixels == miniPixels_)
        return false;
    points_ = points;
    scale_ = scale;
    space_ = std::move(space);
    miniPixels_ = miniPixels;
    // The previous pools live on in the pictures still held.
    pool_ = IconPool::make("gg.velk.corvane.icons", IconBitmap::bytes(iconPixels()));
    masks_ = IconPools::make("gg.velk.corvane.masks");
    entries_.clear();
    walked_ = false;
    batchStats_ = {};
    const bool moved = respecify();
    request();
    if (moved && onRestyle)
        onRestyle();
    return true;
}

IconArt::Style AppIcons::styleObject() const
{
    if (standInTheme_)
        if (auto forced = IconArt::style(*standInTheme_))
            return forced;
    return IconArt::currentStyle();
}

// Begins a new generation, which makes the entries drawn so far stale and lets land refuse batches
// still under way, even when it stops early for want of a space or pool. The result tells whether
// the style differs from the one before, so the first style seen reports false.
bool AppIcons::respecify()
{
    ++generation_;
    walked_ = false;
    if (!space_ || !pool_)
        return false;
    auto style = styleObject();
    const IconArt::StyleKey key = IconArt::styleKey(style);
    const bool moved = styleKey_ && !(*styleKey_ == key);
    styleKey_ = key;
    style_ = IconStyle{style};
    look_ = glassLive_ ? IconArt::glassLook(style) : std::nullopt;
    IconDrawer::Spec spec;
    spec.generation = generation_;
    spec.points = points_;
    spec.scale = scale_;
    spec.pixels = iconPixels();
    spec.space = space_;
    spec.pool = pool_;
    spec.style = style;
    spec.glass = look_;
    spec.masks = look_ ? masks_ : nullptr;
    spec.miniPixels = miniPixels_;
    drawer_->setSpec(std::move(spec));
    return moved;
}

// Hands the drawer a fresh wish list: preferred keys that still lack a current picture, in their
// own order, then the other listed ones. Inside a beginChanges bracket it just notes that a
// request is owed.
void AppIcons::request()
{
    if (changing_ > 0) {
        owed_ = true;
        return;
    }
    if (!pool_)
        return;
    std::vector<IconDrawer::Item> items;
    std::set<std::string> taken;
    // The key's URL while it still wants drawing.
    const auto undrawn = [&](const std::string& key) -> const ns::URL* {
        // A current entry first: most keys have one, and it settles them in one look-up.
        if (const auto entry = entries_.find(key); entry != entries_.end() && entry->second.generation == generation_)
            return nullptr;
        const auto url = urls_.find(key);
        return url == urls_.end() ? nullptr : &url->second;
    };
    auto add = [&](const std::string& key, const ns::URL& url, bool shown) {
        // The first mention wins: a preferred key keeps its place and its shown flag when the walk
        // below meets it again.
        if (taken.insert(key).second)
            items.push_back({key, url, shown});
    };
    // After a walk, a listed key wants drawing only if the walk left it undrawn; a key no list
    // holds has no URL and is never drawn. So with few keys left, they alone are looked up.
    const bool fewLeft = walked_ && undrawn_.size() <= 64;
    for (std::size_t i = 0; i < preferred_.size(); ++i) {
        const std::string& key = preferred_[i];
        if (fewLeft && std::find(undrawn_.begin(), undrawn_.end(), key) == undrawn_.end())
            continue;
        if (const auto* url = undrawn(key))
            add(key, *url, i < preferredShown_);
    }
    // Gathers what stays undrawn, preferred keys included, so the next request can look at these
    // instead of the whole order. This holds while nothing current turns stale unnoticed: code
    // that marks entries stale or rebuilds the order has to reset walked_.
    std::vector<std::string> still;
    const auto walk = [&](const std::string& key) {
        if (const auto* url = undrawn(key)) {
            add(key, *url, false);
            still.push_back(key);
        }
    };
    if (walked_)
        for (const auto& key : undrawn_)
            walk(key);
    else
        for (const auto* key : order_)
            walk(*key);
    undrawn_ = std::move(still);
    walked_ = true;
    drawer_->want(std::move(items), generation_);
}

// Turns a whole new list into one small edit by skipping what both lists share at the front and
// the back. From A B C D to A X C D the head is 1 and the tail 2, so one place at index 1 is
// replaced by X.
void AppIcons::show(const std::vector<ns::URL>& apps, const std::string& client)
{
    dispatch::assertMain();
    auto known = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.name == client; });
    if (known == clients_.end()) {
        addClient(client, apps);
        return;
    }
    const auto& before = listOf(*known);
    const std::size_t shorter = std::min(before.size(), apps.size());
    std::size_t head = 0;
    while (head < shorter && before[head] == apps[head])
        ++head;
    if (head == before.size() && head == apps.size())
        return;
    // Capped at what the head left over, so the two stretches cannot overlap: from A A to A the
    // head is 1, the cap 0, and one A is removed at index 1.
    std::size_t tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == apps[apps.size() - 1 - tail])
        ++tail;
    const std::span<const ns::URL> added(apps.begin() + std::ptrdiff_t(head), apps.end() - std::ptrdiff_t(tail));
    replace(*known, head, before.size() - head - tail, added);
}

// An unknown client ignores the position and simply gets the added list. For a known one the range
// is trimmed to the list: with 5 entries, at 4 and removing 3 becomes removing 1, and a position
// past the end appends.
void AppIcons::edit(const std::string& client, std::size_t at, std::size_t removing, std::span<const ns::URL> added)
{
    dispatch::assertMain();
    auto known = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.name == client; });
    if (known == clients_.end()) {
        addClient(client, added);
        return;
    }
    const std::size_t size = known->inOrder ? order_.size() : known->apps.size();
    at = std::min(at, size);
    removing = std::min(removing, size - at);
    const auto urlAt = [&](std::size_t i) -> const ns::URL& {
        return known->inOrder ? urls_.find(*order_[i])->second : known->apps[i];
    };
    bool same = removing == added.size();
    for (std::size_t i = 0; same && i < removing; ++i)
        same = urlAt(at + i) == added[i];
    if (!same)
        replace(*known, at, removing, added);
}

void AppIcons::addClient(const std::string& client, std::span<const ns::URL> apps)
{
    if (apps.empty())
        return;
    clients_.push_back({client, std::vector<ns::URL>(apps.begin(), apps.end())});
    rekey();
    request();
}

// Tries to edit the shared order in place first, and falls back to changing the client's own list
// and keying everything again. The fallback relies on splice leaving the order and map untouched
// when it returns false, since listOf may still read from them.
void AppIcons::replace(Client& client, std::size_t at, std::size_t removing, std::span<const ns::URL> added)
{
    const std::size_t size = client.inOrder ? order_.size() : client.apps.size();
    // The order holds every client's keys: only a lone client's list can be edited in it.
    if (clients_.size() == 1 && splice(size, at, removing, added)) {
        // The order now reads as the edited list.
        client.apps.clear();
        client.inOrder = true;
        request();
        return;
    }
    auto& list = listOf(client);
    const auto first = list.begin() + std::ptrdiff_t(at);
    list.insert(list.erase(first, first + std::ptrdiff_t(removing)), added.begin(), added.end());
    rekey();
    request();
}

// A list kept as the order is written back into the client. This has to happen before the order or
// the URL map changes, as the lookups go through both.
std::vector<ns::URL>& AppIcons::listOf(Client& client)
{
    if (client.inOrder) {
        client.apps.clear();
        client.apps.reserve(order_.size());
        for (const auto* key : order_)
            client.apps.push_back(urls_.find(*key)->second);
        client.inOrder = false;
    }
    return client.apps;
}

// Edits the order, URL map, entries and undrawn keys together, or changes nothing and returns
// false; the refusals come before the first erase.
bool AppIcons::splice(std::size_t size, std::size_t at, std::size_t removing, std::span<const ns::URL> after)
{
    // Only a list without repeats maps one to one onto the order.
    if (order_.size() != size)
        return false;
    const auto gone = order_.begin() + std::ptrdiff_t(at), goneEnd = gone + std::ptrdiff_t(removing);
    std::vector<std::string> added;
    added.reserve(after.size());
    for (const auto& url : after)
        added.push_back(key(url));
    // A key the new part repeats, or one that stays elsewhere in the list, makes a repeat: the
    // whole list is keyed again.
    std::set<std::string_view> fresh;
    // Replacing B in A B C by C is refused, as C stays at its own place; replacing B by B passes,
    // because the known key lies in the part that goes.
    for (const auto& k : added)
        if (!fresh.insert(k).second ||
            (urls_.count(k) && std::none_of(gone, goneEnd, [&](const std::string* g) { return *g == k; })))
            return false;

    // Copies, because erasing a map node also destroys the key string the order points to.
    std::vector<std::string> removed;
    removed.reserve(removing);
    for (auto g = gone; g != goneEnd; ++g)
        removed.push_back(**g);
    // The gone keys' places point into the map until they are replaced below.
    for (const auto& k : removed)
        urls_.erase(k);
    std::vector<const std::string*> keys;
    keys.reserve(added.size());
    // Map nodes do not move, so the key's address stays good for the order through later inserts
    // and erases of other keys.
    for (std::size_t i = 0; i < added.size(); ++i)
        keys.push_back(&urls_.emplace(added[i], after[i]).first->first);
    // A key that was removed and added again keeps its entry, and with it the picture.
    for (const auto& k : removed)
        if (!urls_.count(k))
            entries_.erase(k);
    // The keys still to draw after the last walk: gone keys leave them; added keys, standing
    // together in the order, are the only ones when none were left, else the next walk looks again.
    if (walked_) {
        // Filtering compares the undrawn keys with the removed ones pair by pair; beyond 4096
        // pairs, say 100 by 50, one full walk later replaces it.
        if (undrawn_.size() * removed.size() > 4096)
            walked_ = false;
        else
            std::erase_if(undrawn_, [&](const std::string& k) { return std::find(removed.begin(), removed.end(), k) != removed.end(); });
        if (!added.empty()) {
            if (undrawn_.empty())
                undrawn_ = added;
            else
                walked_ = false;
        }
    }
    order_.insert(order_.erase(gone, goneEnd), keys.begin(), keys.end());
    return true;
}

// Joins the clients' lists in the order the clients came, the first mention of a key deciding its
// place and URL: A B and B C give A B C. Entries of keys no list holds any more go, the rest keep
// their pictures.
void AppIcons::rekey()
{
    // A list kept as the order is written out first: the order is about to be replaced.
    for (auto& c : clients_)
        listOf(c);
    std::map<std::string, ns::URL> urls;
    std::vector<const std::string*> order;
    for (const auto& c : clients_)
        for (const auto& url : c.apps) {
            const auto [at, isNew] = urls.emplace(key(url), url);
            if (isNew)
                order.push_back(&at->first);
        }
    // Swapped, so the order goes on pointing at the same nodes.
    urls_.swap(urls);
    order_ = std::move(order);
    walked_ = false;
    std::erase_if(entries_, [&](const auto& e) { return !urls_.count(e.first); });
}

void AppIcons::beginChanges()
{
    dispatch::assertMain();
    ++changing_;
}

// Brackets nest, and a surplus call is ignored. However many requests were held back, the
// outermost end makes a single one.
void AppIcons::endChanges()
{
    dispatch::assertMain();
    if (changing_ <= 0)
        return;
    --changing_;
    if (changing_ == 0 && owed_) {
        owed_ = false;
        request();
    }
}

void AppIcons::prefer(const std::vector<ns::URL>& apps, std::size_t shown)
{
    std::vector<std::string> keys;
    keys.reserve(apps.size());
    for (const auto& url : apps)
        keys.push_back(key(url));
    prefer(std::vector<std::string_view>(keys.begin(), keys.end()), shown);
}

void AppIcons::prefer(const std::vector<std::string_view>& keys, std::size_t shown)
{
    dispatch::assertMain();
    if (shown == preferredShown_ && std::equal(keys.begin(), keys.end(), preferred_.begin(), preferred_.end()))
        return;
    // Assigned in place, so the strings already there keep their storage.
    preferred_.resize(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        preferred_[i].assign(keys[i]);
    preferredShown_ = shown;
    request();
}

void AppIcons::refill()
{
    dispatch::assertMain();
    request();
}

// Drops the pictures and asks for none: the new generation makes land refuse a batch still being
// drawn, and an empty wish list goes out in place of a request. A later refill walks the whole
// order again.
void AppIcons::letGo()
{
    dispatch::assertMain();
    entries_.clear();
    batchStats_ = {};
    respecify();
    drawer_->want({}, generation_);
}

void AppIcons::recheck()
{
    dispatch::assertMain();
    restyleIfMoved();
    // Unsupported icons get another chance: marked stale, they are left out of the stamp checks
    // below and picked up by the request at the end.
    for (auto& [k, entry] : entries_)
        if (entry.unsupported) {
            entry.generation = -1;
            walked_ = false;
        }
    std::vector<IconDrawer::Check> checks;
    for (const auto& [k, entry] : entries_)
        if (entry.generation == generation_)
            if (const auto url = urls_.find(k); url != urls_.end())
                checks.push_back({k, url->second, entry.stamp});
    std::weak_ptr<AppIcons> weak = weak_from_this();
    // Remembered so that markStale can drop an answer that arrives after the generation has moved
    // on.
    const std::int64_t generation = generation_;
    drawer_->recheck(std::move(checks), [weak, generation](std::vector<std::string> stale) {
        dispatch::main().async([weak, generation, stale = std::move(stale)] {
            dispatch::assertMain();
            if (auto self = weak.lock())
                self->markStale(stale, generation);
        });
    });
    request();
}

void AppIcons::markStale(const std::vector<std::string>& keys, std::int64_t generation)
{
    if (generation != generation_ || keys.empty())
        return;
    for (const auto& k : keys)
        if (auto entry = entries_.find(k); entry != entries_.end()) {
            entry->second.generation = -1;
            walked_ = false;
        }
    request();
}

// Takes a finished batch on the main queue: stores the pictures, tells the listeners which keys
// changed and reports the batch back to the drawer. A batch of an older generation is reported
// back too, but its pictures are dropped.
void AppIcons::land(const IconDrawer::Landing& landing)
{
    std::vector<std::string> keys;
    keys.reserve(landing.drawn.size());
    for (const auto& d : landing.drawn)
        keys.push_back(d.key);
    if (landing.generation != generation_) {
        drawer_->landed(keys, landing.generation);
        return;
    }
    std::set<std::string> changed;
    for (const auto& d : landing.drawn) {
        if (!urls_.count(d.key))
            continue;
        Entry entry;
        if (d.image) {
            entry.image = d.image;
            entry.glass = d.glass;
        } else if (const auto old = entries_.find(d.key); old != entries_.end()) {
            // Not drawn: the previous picture stays shown.
            entry.image = old->second.image;
            entry.glass = old->second.glass;
        }
        // Set even when no picture came, so request does not ask for a failed key over and over.
        entry.generation = generation_;
        entry.unsupported = d.unsupported;
        entry.stamp = d.stamp;
        entries_[d.key] = std::move(entry);
        changed.insert(d.key);
    }
    batchStats_.batches += 1;
    batchStats_.last = landing.drawn.size();
    batchStats_.lastMs = landing.ms;
    batchStats_.ms += landing.ms;
    if (!changed.empty()) {
        // A copy: a listener may add listeners.
        const auto listeners = listeners_;
        for (const auto& l : listeners)
            if (l)
                l(changed);
    }
    // Entries are kept just for listed keys, so equal counts with none stale mean nothing is left
    // to draw.
    const bool allCurrent = std::all_of(entries_.begin(), entries_.end(),
                                        [&](const auto& e) { return e.second.generation == generation_; });
    if (allCurrent && entries_.size() == order_.size())
        scheduleGiveBack();
    drawer_->landed(keys, landing.generation);
}

// One delay at a time: batches that land while it runs neither restart nor add to it.
void AppIcons::scheduleGiveBack()
{
    if (givingBack_)
        return;
    givingBack_ = true;
    std::weak_ptr<AppIcons> weak = weak_from_this();
    dispatch::main().asyncAfter(giveBackDelay, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->givingBack_ = false;
        PressureRelief::relieve();
    });
}

std::shared_ptr<cg::Image> AppIcons::image(const ns::URL& application) const { return image(key(application)); }

// Stale entries still answer with the old picture until a new one lands; an unknown key gives
// null.
std::shared_ptr<cg::Image> AppIcons::image(const std::string& key) const
{
    dispatch::assertMain();
    const auto entry = entries_.find(key);
    return entry == entries_.end() ? nullptr : entry->second.image;
}

std::optional<IconGlassArt> AppIcons::glass(const ns::URL& application) const
{
    dispatch::assertMain();
    const auto entry = entries_.find(key(application));
    return entry == entries_.end() ? std::nullopt : entry->second.glass;
}

// Gives 0 when no size is set, NaN included, else at least 1: a factor of 0.5 at 64 points and
// scale 2 gives 64.
long AppIcons::pixels(double factor) const
{
    if (!(points_ > 0))
        return 0;
    return std::max(std::lround(factor * points_ * effectiveScale()), 1L);
}

AppIcons::Stats AppIcons::stats() const
{
    dispatch::assertMain();
    Stats s;
    s.apps = order_.size();
    for (const auto& [k, entry] : entries_) {
        if (entry.generation == generation_)
            ++s.drawn;
        else
            ++s.stale;
        if (!entry.image)
            ++s.missing;
        if (entry.unsupported)
            ++s.unsupported;
        if (entry.glass) {
            ++s.masks;
            if (s.maskPixels == 0 && entry.glass->mask())
                s.maskPixels = static_cast<long>(entry.glass->mask()->width());
        }
    }
    s.waiting = s.apps >= s.drawn ? s.apps - s.drawn : 0;
    // The floor is 0 here, unlike in iconPixels, so an unset size shows as 0.
    s.pixels = std::max(std::lround(points_ * effectiveScale()), 0L);
    if (pool_)
        s.pool = pool_->stats();
    s.batches = batchStats_.batches;
    s.lastBatch = batchStats_.last;
    s.lastBatchMs = batchStats_.lastMs;
    s.drawMs = batchStats_.ms;
    s.restyles = restyles_;
    s.glass = look_;
    s.glassLive = glassLive_;
    if (masks_)
        s.maskPool = masks_->stats();
    if (glassEnvironment_)
        s.environment = glassEnvironment_->values();
    return s;
}

} // namespace corvane
