// The folder face cache: what is wanted, what landed, and the requests that keep them in step.

#include "Folders/FolderFaces.h"

#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Icons/IconBitmap.h"
#include "Icons/PressureRelief.h"

#include <algorithm>

namespace corvane {

namespace {
std::vector<long> upTo(std::size_t n)
{
    std::vector<long> cells;
    for (std::size_t i = 0; i < n; ++i)
        cells.push_back(static_cast<long>(i));
    return cells;
}
} // namespace

// Wiring is a separate step because weak_from_this() is still empty inside the constructor; it
// works once make_shared has handed the object to its owner.
std::shared_ptr<FolderFaces> FolderFaces::make()
{
    auto faces = std::make_shared<FolderFaces>();
    faces->wire();
    return faces;
}

FolderFaces::FolderFaces() : drawer_(FaceDrawer::make()) {}

void FolderFaces::wire()
{
    // The landing is moved over to the main queue, where all the cache's state is used. The weak
    // reference lets a landing that comes after the cache is gone be dropped without effect.
    drawer_->deliver = [weak = weak_from_this()](FaceDrawer::Landing landing) {
        dispatch::main().async([weak, landing = std::move(landing)]() mutable {
            dispatch::assertMain();
            if (const auto self = weak.lock())
                self->land(std::move(landing));
        });
    };
}

// land() recognises a page picture by rebuilding this string, so both sides must build it here.
// Face jobs use the bare folder identifier and turn jobs a numbered one.
std::string FolderFaces::pageJobId(long page, const std::string& id)
{
    return "page " + std::to_string(page) + " of " + id;
}

void FolderFaces::listen(Listener listener)
{
    dispatch::assertMain();
    listeners_.push_back(std::move(listener));
}

// A higher number makes landings still under way outdated and existing entries stale, without
// removing their pictures. The new spec goes to the drawer before the callers submit jobs under
// the same number.
void FolderFaces::newGeneration()
{
    generation_ += 1;
    owed_.clear(); // every face is drawn whole again
    if (placement_ && space_ && pool_)
        drawer_->setSpec({generation_, *placement_, space_, pool_, style ? style() : nullptr});
}

bool FolderFaces::configure(const FolderFacePlacement& placement, std::shared_ptr<const cg::ColorSpace> space)
{
    dispatch::assertMain();
    // Spaces are compared by value, and a null on either side counts as a difference, so the cache
    // is then rebuilt.
    const bool sameSpace = space_ && space && *space_ == *space;
    if (placement_ && *placement_ == placement && sameSpace)
        return false;
    placement_ = placement;
    space_ = std::move(space);
    const long side = std::max(placement.gridSidePixels(), 1L);
    // The old pool goes with this; its slots come back as the old pictures are let go.
    pool_ = IconPool::make(poolLabel, IconBitmap::bytes(side));
    // These pictures have the old pixel size and can't serve as a base for patches. The wanted
    // page and the wanted turns stay, so the request below asks for them again at the new size.
    entries_.clear();
    turnPictures_.clear();
    turnJobs_.clear();
    counts_ = {};
    newGeneration();
    request();
    return true;
}

// Replaces one client's list and rebuilds the merged folders. A known client that passes an empty
// list keeps its place, so its rank among the clients is the same when it shows folders again.
void FolderFaces::show(const std::vector<LaunchpadFolder>& folders, const std::string& client)
{
    dispatch::assertMain();
    const auto found = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.name == client; });
    if (found != clients_.end()) {
        if (found->folders == folders)
            return;
        found->folders = folders;
    } else {
        if (folders.empty())
            return;
        clients_.push_back({client, folders});
    }

    // The first client listing a folder decides its value.
    folders_.clear();
    // Clients count in the order they first showed something. If the first lists A and B and the
    // second B and C, the order is A, B, C, and B has the first client's value.
    order_.clear();
    for (const auto& c : clients_)
        for (const auto& folder : c.folders)
            if (folders_.emplace(folder.id, folder).second)
                order_.push_back(folder.id);
    std::erase_if(entries_, [&](const auto& entry) { return !folders_.contains(entry.first); });
    std::erase_if(owed_, [&](const auto& owed) { return !folders_.contains(owed.first); });
    request();
}

// Changes just the order in which faces are asked for. Identifiers without a shown folder are
// passed over in faceJob().
void FolderFaces::prefer(const std::vector<std::string>& ids)
{
    dispatch::assertMain();
    if (ids == preferred_)
        return;
    preferred_ = ids;
    request();
}

// May return a stale picture: after a restyle the old face is served until the new one lands.
std::shared_ptr<cg::Image> FolderFaces::image(const std::string& id) const
{
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : it->second.image;
}

// Cells owed after a recheck don't count here, so a face can be fresh while some of its cells are
// waiting to be redrawn.
bool FolderFaces::isFresh(const LaunchpadFolder& folder) const
{
    const auto it = entries_.find(folder.id);
    return it != entries_.end() && it->second.image && it->second.generation == generation_ &&
           it->second.minis == folder.minis();
}

// Builds the whole job list anew from what is wanted and what has landed: the page first, then
// turns, preferred faces and the rest. Callers change the state and then call this; before the
// first configure() there is no pool and nothing is asked for.
void FolderFaces::request()
{
    if (!pool_)
        return;
    std::vector<FaceDrawer::Job> jobs;
    std::set<std::string> seen;

    if (pageWanted_)
        jobs.push_back({pageJobId(pageWanted_->page, pageWanted_->id), pageWanted_->minis, nullptr,
                        upTo(pageWanted_->minis.size()), {}});

    // The map keeps folder identifiers in ascending order.
    for (const auto& [id, wanted] : turnWanted_) {
        const auto landed = turnPictures_.find(id);
        if (landed != turnPictures_.end() && landed->second.page == wanted.page && landed->second.minis == wanted.minis &&
            landed->second.generation == generation_)
            continue;
        // A turn that was asked for but hasn't landed keeps its job identifier, so repeated
        // requests name the same job rather than a new one.
        std::string jobId;
        for (const auto& [existing, job] : turnJobs_)
            if (job.id == id && job.page == wanted.page && job.minis == wanted.minis) {
                jobId = existing;
                break;
            }
        if (jobId.empty()) {
            // The counter isn't reset when turn jobs are dropped, so a late landing of a dropped
            // job can't be taken for a newer one.
            turnRequests_ += 1;
            jobId = "turn " + std::to_string(turnRequests_);
            turnJobs_[jobId] = {id, wanted.page, wanted.minis};
        }
        jobs.push_back({jobId, wanted.minis, nullptr, upTo(wanted.minis.size()), {}});
    }

    for (const auto& id : preferred_)
        faceJob(id, seen, jobs);
    for (const auto& id : order_)
        faceJob(id, seen, jobs);

    drawer_->submit(std::move(jobs), generation_);
}

// Adds at most one job per folder; `seen` keeps a preferred folder from being added again from the
// general order. A current picture is patched in the cells that differ, anything else is drawn
// whole.
void FolderFaces::faceJob(const std::string& id, std::set<std::string>& seen, std::vector<FaceDrawer::Job>& jobs) const
{
    const auto folder = folders_.find(id);
    if (folder == folders_.end() || !seen.insert(id).second)
        return;
    auto minis = folder->second.minis();
    const auto entry = entries_.find(id);
    if (entry != entries_.end() && entry->second.generation == generation_ && entry->second.image) {
        std::set<long> cells;
        // Owed cells are redrawn even when their minis compare equal, since the recheck reported
        // them as changed.
        if (const auto forced = owed_.find(id); forced != owed_.end())
            cells = forced->second;
        const auto& old = entry->second.minis;
        // The longer list sets the range so that a removed mini's cell is listed too. Going from 5
        // minis to 4 with the first four equal gives cell 4 alone.
        const std::size_t n = std::min<std::size_t>(std::max(old.size(), minis.size()), FolderFacePlacement::count);
        for (std::size_t i = 0; i < n; ++i) {
            const bool inOld = i < old.size(), inNew = i < minis.size();
            if (inOld != inNew || (inOld && !(old[i] == minis[i])))
                cells.insert(static_cast<long>(i));
        }
        if (cells.empty())
            return;
        jobs.push_back({id, std::move(minis), entry->second.image, std::vector<long>(cells.begin(), cells.end()),
                        entry->second.stamps});
        return;
    }
    // The count is read before the move, because the braced list is evaluated left to right and
    // `minis` would already be moved from when upTo() runs.
    const std::size_t n = minis.size();
    jobs.push_back({id, std::move(minis), nullptr, upTo(n), {}});
}

// Takes in one batch: the page, then turns, then faces. State is updated completely before
// listeners and the page receiver run, so they see the new pictures.
void FolderFaces::land(FaceDrawer::Landing landing)
{
    std::vector<std::string> ids;
    ids.reserve(landing.drawn.size());
    for (const auto& drawn : landing.drawn)
        ids.push_back(drawn.id);
    if (landing.generation != generation_) {
        // Outdated: the pictures go (their slots return) and the drawer forgets the jobs.
        drawer_->finish(ids, landing.generation);
        return;
    }

    std::set<std::string> changed;
    bool again = false;
    PageLanded pageReceiver;
    std::shared_ptr<cg::Image> pageImage;
    bool pageArrived = false;

    if (pageWanted_) {
        const std::string wantedId = pageJobId(pageWanted_->page, pageWanted_->id);
        const auto result = std::find_if(landing.drawn.begin(), landing.drawn.end(),
                                         [&](const FaceDrawer::Drawn& d) { return d.id == wantedId; });
        if (result != landing.drawn.end()) {
            if (result->minis == pageWanted_->minis) {
                pagePicture_ = PagePicture{pageWanted_->id, pageWanted_->page, result->minis, result->image, generation_};
                pageWanted_.reset();
                // The receiver is taken out here and called at the end, so it runs once and may
                // itself want another page.
                pageReceiver = std::exchange(pageLanded_, nullptr);
                pageImage = result->image;
                pageArrived = true;
            } else {
                // Drawn for apps that were asked for before: the page stays wanted and is asked
                // for again with the apps wanted now.
                again = true;
            }
        }
    }

    for (const auto& drawn : landing.drawn) {
        const auto job = turnJobs_.find(drawn.id);
        if (job == turnJobs_.end())
            continue;
        // A copy, because erasing the job ends the life of what the iterator points to.
        const TurnJob done = job->second;
        turnJobs_.erase(job);
        const auto wanted = turnWanted_.find(done.id);
        // The wish may have changed while the job ran, so page and minis must both still match. A
        // null image is stored as well, which keeps request() from asking for it again in this
        // generation.
        if (wanted != turnWanted_.end() && wanted->second.page == done.page && wanted->second.minis == drawn.minis) {
            turnPictures_[done.id] = {done.page, drawn.minis, drawn.image, generation_};
            changed.insert(done.id);
        }
    }

    for (auto& drawn : landing.drawn) {
        const auto folder = folders_.find(drawn.id);
        if (folder == folders_.end())
            continue;
        Entry& entry = entries_[drawn.id];
        // Without a new picture the old one stays, under the new minis and stamps.
        if (drawn.image)
            entry.image = drawn.image;
        entry.generation = generation_;
        entry.minis = drawn.minis;
        entry.stamps = drawn.stamps;
        changed.insert(drawn.id);
        counts_.minis += static_cast<std::size_t>(std::max(drawn.cellsDrawn, 0L));
        if (drawn.patched)
            counts_.patched += static_cast<std::size_t>(std::max(drawn.cellsDrawn, 0L));
        // The folder's minis changed while this job drew; the next request patches the difference.
        if (!(folder->second.minis() == drawn.minis))
            again = true;
        // A patch settles just the cells it drew, a whole drawing settles all of them. With 2 and
        // 5 owed and a patch of cell 2, cell 5 stays owed and is asked for again.
        if (const auto owed = owed_.find(drawn.id); owed != owed_.end()) {
            if (drawn.patched)
                for (const long cell : drawn.cells)
                    owed->second.erase(cell);
            else
                owed->second.clear();
            if (owed->second.empty())
                owed_.erase(owed);
            else
                again = true; // refused while this job drew: ask for them now
        }
    }

    counts_.batches += 1;
    counts_.last = landing.drawn.size();
    counts_.lastMs = landing.ms;
    counts_.ms += landing.ms;

    // Released before anything asks again, so a job of the same identifier can be queued.
    drawer_->finish(ids, landing.generation);

    if (!changed.empty())
        for (const auto& listener : listeners_)
            if (listener)
                listener(changed);
    if (again)
        request();

    // Entries exist only for shown folders, so equal sizes mean that each folder has one. Memory
    // is given back once no stale face is left, and after a delay.
    const bool allCurrent =
        entries_.size() == order_.size() &&
        std::all_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.second.generation == generation_; });
    if (allCurrent)
        dispatch::main().asyncAfter(giveBackDelay, [] { PressureRelief::relieve(); });

    if (pageArrived && pageReceiver)
        pageReceiver(std::move(pageImage));
}

// Keeps one wanted page at a time. The receiver is called at once when the picture is there,
// otherwise from land(), possibly with a null image.
void FolderFaces::wantPage(long page, const LaunchpadFolder& folder, PageLanded landed)
{
    dispatch::assertMain();
    if (page <= 0) {
        if (landed)
            landed(image(folder.id));
        return;
    }
    auto apps = folder.page(page);
    if (pagePicture_ && pagePicture_->id == folder.id && pagePicture_->page == page && pagePicture_->minis == apps &&
        pagePicture_->generation == generation_) {
        if (landed)
            landed(pagePicture_->image);
        return;
    }
    // The latest receiver replaces the one before, which is then not called, even when the same
    // page is already on its way.
    pageLanded_ = std::move(landed);
    if (pageWanted_ && pageWanted_->id == folder.id && pageWanted_->page == page && pageWanted_->minis == apps)
        return;
    pageWanted_ = PageWanted{folder.id, page, std::move(apps)};
    request();
}

// Compares no minis, unlike wantPage(), since only the identifier is known here.
std::shared_ptr<cg::Image> FolderFaces::pageImage(long page, const std::string& id) const
{
    if (page < 1)
        return image(id);
    if (pagePicture_ && pagePicture_->id == id && pagePicture_->page == page && pagePicture_->generation == generation_)
        return pagePicture_->image;
    return nullptr;
}

// A page job still running can land later; with nothing wanted, its picture is ignored.
void FolderFaces::forgetPage()
{
    dispatch::assertMain();
    pageWanted_.reset();
    pagePicture_.reset();
    pageLanded_ = nullptr;
}

void FolderFaces::wantTurns(const std::vector<Turn>& turns)
{
    dispatch::assertMain();
    std::map<std::string, TurnWanted> wanted;
    for (const auto& turn : turns) {
        if (turn.page <= 0)
            continue;
        auto apps = turn.folder.page(turn.page);
        if (apps.empty())
            continue;
        // A later turn for the same folder replaces an earlier one.
        wanted[turn.folder.id] = {turn.page, std::move(apps)};
    }
    const auto same = [](const TurnWanted& a, const TurnWanted& b) { return a.page == b.page && a.minis == b.minis; };
    if (wanted.size() == turnWanted_.size() &&
        std::equal(wanted.begin(), wanted.end(), turnWanted_.begin(),
                   [&](const auto& a, const auto& b) { return a.first == b.first && same(a.second, b.second); }))
        return;
    turnWanted_ = std::move(wanted);
    // Pictures that still match stay whatever their generation, so an old style can be shown until
    // its replacement lands.
    std::erase_if(turnPictures_, [&](const auto& picture) {
        const auto it = turnWanted_.find(picture.first);
        return it == turnWanted_.end() || it->second.page != picture.second.page || !(it->second.minis == picture.second.minis);
    });
    request();
}

// An absent result means the page's picture hasn't landed for these apps. A present null means
// there is no picture to wait for on an empty page, or that the face itself has none yet.
std::optional<std::shared_ptr<cg::Image>> FolderFaces::picture(long page, const LaunchpadFolder& folder) const
{
    if (page < 1)
        return image(folder.id);
    const auto apps = folder.page(page);
    if (apps.empty())
        return std::shared_ptr<cg::Image>();
    // Any generation: turn pictures go with a new geometry, and after a restyle the old one
    // serves until the new one lands.
    const auto it = turnPictures_.find(folder.id);
    if (it != turnPictures_.end() && it->second.page == page && it->second.minis == apps)
        return it->second.image;
    return std::nullopt;
}

void FolderFaces::forgetTurns()
{
    dispatch::assertMain();
    turnWanted_.clear();
    turnPictures_.clear();
    turnJobs_.clear();
}

// Drops the pictures but keeps the folders, the pool and the wanted turns, so refill() can ask for
// them again. A wanted page is forgotten together with its receiver. The new generation turns away
// jobs still running.
void FolderFaces::letGo()
{
    dispatch::assertMain();
    entries_.clear();
    pageWanted_.reset();
    pagePicture_.reset();
    pageLanded_ = nullptr;
    turnPictures_.clear();
    turnJobs_.clear();
    counts_ = {};
    newGeneration();
    drawer_->submit({}, generation_);
}

void FolderFaces::refill()
{
    dispatch::assertMain();
    request();
}

// Unlike configure(), this keeps the pool and the old pictures, which stay on show while each face
// is drawn whole in the new style.
void FolderFaces::restyle()
{
    dispatch::assertMain();
    if (!pool_)
        return;
    restyles_ += 1;
    newGeneration();
    request();
}

void FolderFaces::recheck()
{
    dispatch::assertMain();
    std::vector<FaceDrawer::Check> checks;
    // Stale entries are left out because they are due to be drawn whole anyway.
    for (const auto& [id, entry] : entries_)
        if (entry.generation == generation_)
            checks.push_back({id, entry.minis, entry.stamps});
    drawer_->check(std::move(checks), [weak = weak_from_this(), generation = generation_](FaceDrawer::Changed changed) {
        dispatch::main().async([weak, generation, changed = std::move(changed)] {
            dispatch::assertMain();
            const auto self = weak.lock();
            // A generation that began during the check has cleared the owed cells and redraws
            // everything, so the old findings no longer apply.
            if (!self || self->generation_ != generation || changed.empty())
                return;
            for (const auto& [id, cells] : changed)
                if (self->folders_.contains(id))
                    self->owed_[id].insert(cells.begin(), cells.end());
            self->request();
        });
    });
}

FolderFaces::Stats FolderFaces::stats() const
{
    Stats s;
    s.faces = order_.size();
    for (const auto& [id, entry] : entries_)
        (entry.generation == generation_ ? s.drawn : s.stale) += 1;
    s.waiting = s.faces >= s.drawn ? s.faces - s.drawn : 0;
    s.minis = counts_.minis;
    s.patched = counts_.patched;
    s.pixels = placement_ ? placement_->gridSidePixels() : 0;
    s.miniPixels = placement_ ? placement_->miniPixels : 0;
    if (pool_)
        s.pool = pool_->stats();
    s.batches = counts_.batches;
    s.lastBatch = counts_.last;
    s.lastBatchMs = counts_.lastMs;
    s.drawMs = counts_.ms;
    s.restyles = restyles_;
    // Shifted by one so that 0 can mean no page picture; page 1 is reported as 2.
    s.pagePicture = pagePicture_ ? pagePicture_->page + 1 : 0;
    for (const auto& [id, picture] : turnPictures_)
        if (picture.image)
            s.turned += 1;
    s.turnedBytes = placement_ ? s.turned * IconBitmap::bytes(placement_->gridSidePixels()) : 0;
    // The same test as in request(), so this counts the turns that it would still ask for.
    for (const auto& [id, wanted] : turnWanted_) {
        const auto it = turnPictures_.find(id);
        if (it == turnPictures_.end() || it->second.page != wanted.page || !(it->second.minis == wanted.minis) ||
            it->second.generation != generation_)
            s.turnedWaiting += 1;
    }
    return s;
}

FolderMenuIcon FolderFaces::menuIcon(const std::string& id) const
{
    FolderMenuIcon icon;
    icon.minis = image(id);
    if (placement_ && placement_->platePixels > 0)
        icon.share = placement_->gridRect().size.width / placement_->platePoints();
    return icon;
}

} // namespace corvane
