/*
 * Drives one update cycle at a time as a state machine: fetch the feed, offer an item, download
 * and verify its archive, unpack it beside the installed bundle, wait for the launcher to quit,
 * then swap the bundles. Cycle state lives in session_ and changes on the main queue, while
 * transfers, hashing and unpacking run on a single worker thread. Worker blocks take copies of
 * what they need and a weak pointer to the updater, and post their results back to main. Each
 * result carries its session's id, so one that arrives after its cycle has ended or been replaced
 * is discarded and its folder removed. A downloaded archive or unpacked bundle outlives its
 * session, which lets a later check for the same build skip the finished stages. start() must
 * succeed before a check can run.
 */
#include "Updater/Updater.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <thread>

#include "AppKit/Workspace.h"
#include "Dispatch/MainLoop.h"
#include "Foundation/Log.h"
#include "Foundation/ProcessInfo.h"
#include "Foundation/UserDefaults.h"
#include "Updater/Feed.h"
#include "Updater/Signature.h"
#include "Updater/Transfer.h"
#include "Updater/UpdaterError.h"

namespace upd {

namespace fs = std::filesystem;

// Lists hold this weakly and the caller holds it strongly through the Observation, so letting the
// Observation go ends the callbacks.
struct Updater::Observer {
    std::function<void(bool)> call;
};

// The updater's serial queue: one thread, started with the first block, that finishes the
// blocks it holds and is joined when the updater goes. Its blocks run libcurl and OpenSSL,
// and OpenSSL's own clean-up of a thread runs as the thread ends, under a lock that its exit
// handler frees when the process exits. A detached thread may still be ending then; a joined
// one has finished before anything after the join, the exit included.
class Updater::Worker final {
public:
    explicit Worker(std::string label) : label_(std::move(label)) {}
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    ~Worker()
    {
        {
            // Set under the lock so the thread cannot test the flag, miss the change and then
            // sleep through the notification.
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wakeup_.notify_one();
        if (!thread_.joinable())
            return;
        // Never reached from the thread itself (its blocks hold the updater weakly), but a
        // thread cannot join itself.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }

    // The thread is created while the mutex is held, so run() cannot look at the deque until the
    // first block is in it and thread_ has been assigned. An updater that never queues a block
    // never starts a thread.
    void async(std::function<void()> block)
    {
        {
            std::lock_guard lock(mutex_);
            blocks_.push_back(std::move(block));
            if (!thread_.joinable()) {
                thread_ = std::thread([this] { run(); });
                // Linux thread names hold 15 bytes.
                ::pthread_setname_np(thread_.native_handle(), label_.substr(0, 15).c_str());
            }
        }
        wakeup_.notify_one();
    }

private:
    // Takes one block at a time in the order queued. The lock is released while a block runs, so
    // async() on the main thread is never held up by a long download.
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wakeup_.wait(lock, [&] { return ending_ || !blocks_.empty(); });
            // An empty deque after the wait means ending_ is set. Blocks still queued at that
            // point are run first, and the thread returns once none is left.
            if (blocks_.empty())
                return;
            auto block = std::move(blocks_.front());
            blocks_.pop_front();
            lock.unlock();
            block();
            block = nullptr;  // its captures go outside the lock
            lock.lock();
        }
    }

    const std::string label_;
    std::mutex mutex_;  // guards blocks_ and ending_
    std::condition_variable wakeup_;
    std::deque<std::function<void()>> blocks_;
    bool ending_ = false;
    std::thread thread_;
};

namespace {

// Shared by every copy of one reply; the last copy to go, unanswered, reports the drop. Both
// the answer and the drop reach the updater in a later main-queue turn, so a driver answering
// inside its own callback is never re-entered.
struct ReplyToken {
    std::function<void(std::optional<UpdateChoice>)> resolve;
    std::atomic<bool> answered{false};
    void answer(std::optional<UpdateChoice> choice)
    {
        // The exchange lets the first answer win, whether it comes from a copy of the reply or
        // from the destructor, and makes it certain that resolve is moved from just once.
        if (answered.exchange(true))
            return;
        dispatch::main().async([r = std::move(resolve), choice] { r(choice); });
    }
    // Does nothing after a real answer. Otherwise it sends nullopt, which chose() tells apart from
    // an explicit choice. The queued block owns resolve by then, so it does not need this token to
    // survive.
    ~ReplyToken() { answer(std::nullopt); }
};

// With HOME "/home/u" and identifier "org.example.app" this gives
// "/home/u/Library/Caches/org.example.app/Updates". An unset or empty HOME falls back to "/tmp".
std::string cacheFolder(const std::string& identifier)
{
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/Library/Caches/" + identifier + "/Updates";
}

// The pattern must end in "XXXXXX". mkdtemp overwrites those characters in place, hence the
// mutable copy, and creates the folder under the resulting unique name. On failure errno holds the
// reason, which callers put into their error.
std::optional<std::string> makeTempFolder(const std::string& pattern)
{
    std::string path = pattern;
    if (!::mkdtemp(path.data()))
        return std::nullopt;
    return path;
}

// Deleting a large bundle can take long, so it runs on a global queue and not on main or the
// updater's own worker. Failures are ignored; start() sweeps up leftovers on the next run.
void removeInBackground(std::string folder)
{
    if (folder.empty())
        return;
    dispatch::global().async([folder = std::move(folder)] {
        std::error_code ec;
        fs::remove_all(folder, ec);
    });
}

} // namespace

// Returns null when the host, application or driver is missing; the delegate may be absent. The
// object has to be owned by a shared_ptr because the methods call weak_from_this().
std::shared_ptr<Updater> Updater::make(std::shared_ptr<ns::Bundle> host, std::shared_ptr<ns::Bundle> application,
                                       std::shared_ptr<UserDriver> userDriver, std::weak_ptr<UpdaterDelegate> delegate)
{
    if (!host || !application || !userDriver)
        return nullptr;
    return std::make_shared<Updater>(std::move(host), std::move(application), std::move(userDriver), std::move(delegate));
}

Updater::Updater(std::shared_ptr<ns::Bundle> host, std::shared_ptr<ns::Bundle> application,
                 std::shared_ptr<UserDriver> userDriver, std::weak_ptr<UpdaterDelegate> delegate)
    : host_(std::move(host)), application_(std::move(application)), driver_(std::move(userDriver)),
      delegate_(std::move(delegate)), queue_(std::make_unique<Worker>("upd.updater"))
{
    // A stored preference replaces the member's default; with none stored the default stays, and
    // start() asks the user.
    if (auto stored = ns::UserDefaults::standard()->boolForKey(automaticChecksKey))
        automatic_ = *stored;
}

// This body runs before the members are destroyed, so the flag is already up when queue_ joins its
// thread. In the reverse order the join would wait for the whole transfer.
Updater::~Updater()
{
    // A transfer on the queue ends at once; the queue is then joined as it goes.
    if (session_)
        session_->cancelled->store(true);
}

// Checks the whole configuration before it changes a member, so a call that returns a
// configuration error leaves the updater unstarted and may be repeated. Main thread only.
std::optional<ns::Error> Updater::start()
{
    dispatch::assertMain();
    if (started_)
        return makeError(ErrorCode::configuration, "The updater has already started.");
    auto config = [](const std::string& why) { return makeError(ErrorCode::configuration, why); };
    const auto feed = host_->objectForInfoDictionaryKey(feedURLKey);
    if (!feed || !feed->stringValue() || feed->stringValue()->empty())
        return config(std::string("The application has no update feed (") + feedURLKey + ").");
    if (auto refused = checkURL(*feed->stringValue()))
        return config("The update feed's address is refused: " + refused->localizedDescription());
    const auto keyText = host_->objectForInfoDictionaryKey(publicKeyKey);
    const auto key = keyText && keyText->stringValue() ? Signature::publicKey(*keyText->stringValue()) : std::nullopt;
    if (!key)
        return config(std::string("The application has no usable update key (") + publicKeyKey + ").");
    const auto id = host_->bundleIdentifier();
    const auto build = host_->objectForInfoDictionaryKey("CFBundleVersion");
    if (!id || !build || !build->stringValue())
        return config("The application bundle has no identifier or build.");
    // Everything below relies on these copies; worker blocks are later given them by value and
    // never read the bundle themselves.
    feedURL_ = *feed->stringValue();
    publicKey_ = *key;
    identifier_ = *id;
    installedBuild_ = *build->stringValue();
    started_ = true;
    // What an earlier process left unpacked or half downloaded is never resumed across runs.
    std::error_code ec;
    // Staging folders are made beside the installed bundle, so that is where old ones are looked
    // for. If the folder cannot be opened, ec turns the iterator into an end iterator and the loop
    // is skipped.
    for (const auto& e : fs::directory_iterator(fs::path(host_->bundleURL().path()).parent_path(), ec))
        if (e.path().filename().string().starts_with(stagingPrefix))
            removeInBackground(e.path().string());
    // Listed now, removed later: folders this run makes have fresh names and are never hit.
    for (const auto& e : fs::directory_iterator(cacheFolder(identifier_), ec))
        removeInBackground(e.path().string());
    publishCanCheck();
    // The question is put only while no preference is stored. It waits for a later main-queue
    // turn, so start() has returned before the driver is called.
    if (!ns::UserDefaults::standard()->objectForKey(automaticChecksKey)) {
        std::weak_ptr<Updater> weak = weak_from_this();
        dispatch::main().async([weak] {
            auto self = weak.lock();
            if (!self)
                return;
            // Shared by all copies of the reply callback, so only the first response is applied.
            auto token = std::make_shared<std::atomic<bool>>(false);
            self->driver_->showUpdatePermissionRequest(PermissionRequest{}, [weak, token](PermissionResponse response) {
                if (token->exchange(true))
                    return;
                dispatch::main().async([weak, response] {
                    if (auto self = weak.lock()) {
                        ns::UserDefaults::standard()->set(sendsSystemProfileKey, response.sendSystemProfile);
                        self->setAutomaticallyChecksForUpdates(response.automaticUpdateChecks);
                    }
                });
            });
        });
    }
    scheduleAutomaticCheck();
    return std::nullopt;
}

void Updater::setAutomaticallyChecksForUpdates(bool on)
{
    dispatch::assertMain();
    // Stored before the equality test: an answer that matches the current value must still be
    // recorded, or start() would ask again at the next launch.
    ns::UserDefaults::standard()->set(automaticChecksKey, on);
    if (automatic_ == on)
        return;
    automatic_ = on;
    // Walks a copy of the list, since a callback may register another observer and so change the
    // original during the loop.
    for (const auto& weak : std::vector(automaticObservers_))
        if (auto o = weak.lock())
            o->call(on);
    // Also needed when switching off, because the call makes the pending timer stale.
    scheduleAutomaticCheck();
}

// Calls the new observer with the present value before returning, so a caller needs no separate
// first read. Expired entries are cleared here, at each registration, and are merely skipped when
// a change is announced.
Updater::Observation Updater::observe(std::vector<std::weak_ptr<Observer>>& list, std::function<void(bool)> fn, bool now)
{
    auto o = std::make_shared<Observer>(Observer{std::move(fn)});
    std::erase_if(list, [](const auto& w) { return w.expired(); });
    list.push_back(o);
    o->call(now);
    return o;
}

Updater::Observation Updater::observeCanCheckForUpdates(std::function<void(bool)> observer)
{
    return observe(canCheckObservers_, std::move(observer), canCheck_);
}

Updater::Observation Updater::observeAutomaticallyChecksForUpdates(std::function<void(bool)> observer)
{
    return observe(automaticObservers_, std::move(observer), automatic_);
}

// Has to follow each change of session_ or its step that can alter the answer. A ready update
// counts as checkable because beginCheck() may replace it; other steps do not. Observers hear of
// real changes only, not of repeated calls.
void Updater::publishCanCheck()
{
    const bool can = started_ && (!session_ || session_->step == Step::ready);
    if (can == canCheck_)
        return;
    canCheck_ = can;
    for (const auto& weak : std::vector(canCheckObservers_))
        if (auto o = weak.lock())
            o->call(can);
}

// Timers are not cancelled but outnumbered. If a timer was set at turn 3 and this runs again, the
// counter becomes 4, and the old timer finds 4 instead of 3 and does nothing. At most one pending
// timer can therefore start a check.
void Updater::scheduleAutomaticCheck()
{
    const std::uint64_t turn = ++automaticTurn_;
    if (!started_ || !automatic_)
        return;
    std::weak_ptr<Updater> weak = weak_from_this();
    dispatch::main().asyncAfter(settings_.checkInterval, [weak, turn] {
        if (auto self = weak.lock(); self && self->automaticTurn_ == turn)
            self->checkForUpdatesInBackground();
    });
}

void Updater::checkForUpdates() { beginCheck(true); }
void Updater::checkForUpdatesInBackground() { beginCheck(false); }

// Needs a live session, whose id it captures. The returned function only raises a flag, on main,
// which the running transfer polls; the transfer then ends with a cancelled error that leads to
// cancelQuietly(). Once extraction has begun it has no effect.
Cancellation Updater::makeCancellation()
{
    std::weak_ptr<Updater> weak = weak_from_this();
    const std::uint64_t id = session_->id;
    return [weak, id] {
        dispatch::main().async([weak, id] {
            auto self = weak.lock();
            if (self && self->current(id) &&
                (self->session_->step == Step::checking || self->session_->step == Step::downloading))
                self->session_->cancelled->store(true);
        });
    };
}

// Ties a reply to one session and one step. chose() compares both, so a reply that comes late or
// belongs to a replaced session changes nothing.
ChoiceReply Updater::makeReply(Step at)
{
    std::weak_ptr<Updater> weak = weak_from_this();
    const std::uint64_t id = session_->id;
    auto token = std::make_shared<ReplyToken>();
    token->resolve = [weak, id, at](std::optional<UpdateChoice> choice) {
        if (auto self = weak.lock())
            self->chose(id, at, choice);
    };
    return [token](UpdateChoice choice) { token->answer(choice); };
}

void Updater::beginCheck(bool userInitiated)
{
    dispatch::assertMain();
    // A cycle in progress is not restarted: a user's request brings its window forward, and a
    // background request is dropped.
    if (session_ && session_->step != Step::ready) {
        if (userInitiated)
            driver_->showUpdateInFocus();
        return;
    }
    if (!started_) {
        if (userInitiated)
            driver_->showUpdaterError(makeError(ErrorCode::configuration, "The updater has not started."), [] {});
        return;
    }
    // A ready update whose reply is still out gives way to the new cycle, which offers it again.
    session_ = Session{};
    // Ids count up and are not handed out twice in a run, which is what makes results from the
    // previous session recognisable as stale.
    session_->id = nextSession_++;
    session_->userInitiated = userInitiated;
    publishCanCheck();
    if (userInitiated)
        driver_->showUserInitiatedUpdateCheck(makeCancellation());
    std::weak_ptr<Updater> weak = weak_from_this();
    // The capture list is evaluated here on main, including the call to limits(), so the block
    // reads no updater state from the worker thread. The cancelled flag is shared and not copied,
    // so raising it in the session reaches the transfer.
    queue_->async([weak, id = session_->id, cancelled = session_->cancelled, url = feedURL_,
                  limits = limits(settings_.maxFeedBytes, settings_.feedDeadline)] {
        std::string body;
        TransferEvents events;
        // Capturing body by reference works because fetch() runs on this thread and returns before
        // body goes out of scope.
        events.write = [&](const char* p, std::size_t n) {
            body.append(p, n);
            return true;
        };
        events.cancelled = [cancelled] { return cancelled->load(); };
        auto error = fetch(url, limits, events);
        // Parsed here, not on main: a hostile feed's cost is the queue's, never the windows'.
        Feed::Parsed feed = error ? Feed::Parsed{} : Feed::parse(body, limits.maxBytes);
        // The lambda is mutable so that the error and the parsed feed can be moved on; a const
        // capture would be copied.
        dispatch::main().async([weak, id, error = std::move(error), feed = std::move(feed)]() mutable {
            if (auto self = weak.lock())
                self->feedArrived(id, std::move(error), std::move(feed));
        });
    });
}

TransferLimits Updater::limits(std::uint64_t maxBytes, double deadline) const
{
    TransferLimits out;
    out.connectTimeout = settings_.connectTimeout;
    out.stallTimeout = settings_.stallTimeout;
    out.maxBytes = maxBytes;
    out.maxRedirects = settings_.maxRedirects;
    out.caFile = settings_.caFile;
    out.deadline = deadline;
    out.minimumRate = settings_.minimumRate;
    out.rateWindow = settings_.rateWindow;
    // A feed served over HTTPS has its archive served over HTTPS too.
    out.allowsPlainLoopback = isPlainLoopback(feedURL_);
    return out;
}

// Tests the outcomes in order: stale session, cancellation, failed fetch, unreadable feed, nothing
// to offer. Cancellation comes before the general error case so that the user's own cancel is not
// shown as a failure.
void Updater::feedArrived(std::uint64_t id, std::optional<ns::Error> error, Feed::Parsed parsed)
{
    if (!current(id))
        return;
    if (error && error->domain == ns::URLErrorDomain && error->code == ns::URLError::cancelled)
        return cancelQuietly();
    if (error)
        return fail(makeError(ErrorCode::feed, "The update feed could not be fetched: " + error->localizedDescription(),
                              std::make_shared<const ns::Error>(*error)));
    if (!parsed.error.empty())
        return fail(makeError(ErrorCode::feed, "The update feed could not be read: " + parsed.error + "."));
    const auto item = Feed::best(parsed.items, installedBuild_, ns::ProcessInfo::processInfo().operatingSystemVersion());
    if (!item) {
        const ns::Error none = makeError(ErrorCode::noUpdate, "You\u2019re up to date.");
        if (auto d = delegate())
            d->updaterDidNotFindUpdate(none);
        if (session_->userInitiated)
            driver_->showUpdateNotFound(none, [] {});
        // Finding nothing is a normal end, so the cycle finishes without an error although the
        // delegate and driver were given a noUpdate one.
        return finish(std::nullopt);
    }
    Session& s = *session_;
    s.item = *item;
    s.step = Step::choosing;
    // Kept work is reused only for the very build on offer. With build "120" unpacked and "121"
    // offered, the old folder is dropped and the stage falls to 0 unless an archive of "121" is
    // held.
    if (staged_ && staged_->build != item->versionString)
        drop(staged_);
    if (downloaded_ && downloaded_->build != item->versionString)
        drop(downloaded_);
    // 2 means unpacked, 1 means downloaded and verified, 0 means nothing held. The unpacked bundle
    // takes precedence, and chose() uses the number to decide where to resume.
    s.stage = staged_ ? 2 : downloaded_ ? 1 : 0;
    if (!item->informationOnly)
        if (auto d = delegate())
            d->didFindValidUpdate(*item);
    driver_->showUpdateFound(*item, UpdateState{s.stage, s.userInitiated}, makeReply(Step::choosing));
}

// Maps an answer to the next step: install goes to waiting, extraction or download according to
// the stage, and other answers end the cycle. Ending it leaves staged_ and downloaded_ alone, so a
// later check can offer the same build from where it stopped.
void Updater::chose(std::uint64_t id, Step at, std::optional<UpdateChoice> choice)
{
    if (!current(id) || session_->step != at)
        return;
    // An unpacked update's reply let go unanswered means "install once the launcher has quit":
    // the settings application drops its replies when the user chooses to install.
    const bool unpacked = at == Step::ready || session_->stage == 2;
    if (choice == UpdateChoice::install || (!choice && unpacked)) {
        if (unpacked)
            return waitForLauncher();
        // There is nothing to download for an item that only informs, so accepting it ends the
        // cycle.
        if (session_->item.informationOnly)
            return finish(std::nullopt);
        return session_->stage == 1 ? startExtraction() : startDownload();
    }
    finish(std::nullopt);
}

void Updater::startDownload()
{
    Session& s = *session_;
    s.step = Step::downloading;
    const std::string cache = cacheFolder(identifier_);
    std::error_code ec;
    // The result is not examined: if the cache folder could not be made, making the temporary
    // folder inside it fails too and is reported.
    fs::create_directories(cache, ec);
    const auto folder = makeTempFolder(cache + "/download-XXXXXX");
    if (!folder)
        return fail(makeError(ErrorCode::download, "The download folder cannot be made.",
                              std::make_shared<const ns::Error>(ns::Error::posix(errno))));
    driver_->showDownloadInitiated(makeCancellation());
    std::weak_ptr<Updater> weak = weak_from_this();
    // The smaller bound wins. An archive announced as 50 MB under a 200 MB setting is capped at 50
    // MB, so a server that sends more than the feed promised is cut off early.
    const TransferLimits limits =
        this->limits(std::min<std::uint64_t>(settings_.maxArchiveBytes, s.item.contentLength), settings_.downloadDeadline);
    if (s.item.contentLength > settings_.maxArchiveBytes)
        return fail(makeError(ErrorCode::download, "The update is larger than this updater accepts."));
    queue_->async([weak, id = s.id, cancelled = s.cancelled, item = s.item, limits, key = publicKey_, folder = *folder] {
        const std::string archive = folder + "/update.archive";
        // Sends a driver call to main and drops it there if the session has changed meanwhile, so
        // old progress never shows up in a new cycle.
        auto post = [weak, id](auto fn) {
            dispatch::main().async([weak, id, fn = std::move(fn)] {
                if (auto self = weak.lock(); self && self->current(id))
                    fn(*self);
            });
        };
        std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(archive.c_str(), "wbe"), std::fclose);
        std::optional<ns::Error> error;
        // total counts the whole body for the length check below; pending counts the bytes not yet
        // reported to the driver.
        std::uint64_t pending = 0, total = 0;
        if (!file) {
            error = makeError(ErrorCode::download, "The download cannot be written.", std::make_shared<const ns::Error>(ns::Error::posix(errno)));
        } else {
            TransferEvents events;
            events.expectedLength = [&](std::uint64_t length) {
                post([length](Updater& self) { self.driver_->showDownloadDidReceiveExpectedContentLength(length); });
            };
            events.write = [&](const char* p, std::size_t n) {
                // A short write, as on a full disk, returns false and so ends the transfer as a
                // write failure.
                if (std::fwrite(p, 1, n, file.get()) != n)
                    return false;
                total += n;
                pending += n;
                // Batches progress to spare the main queue a block per chunk. With 16 KiB chunks,
                // a 100 KiB body is reported as 64 KiB here and the remaining 36 KiB after the
                // transfer, so the reports add up to the bytes received.
                if (pending >= (64u << 10)) {
                    post([n = pending](Updater& self) { self.driver_->showDownloadDidReceiveData(n); });
                    pending = 0;
                }
                return true;
            };
            events.cancelled = [cancelled] { return cancelled->load(); };
            if (auto e = fetch(item.fileURL, limits, events))
                error = makeError(ErrorCode::download, "The update could not be downloaded: " + e->localizedDescription(),
                                  std::make_shared<const ns::Error>(*e));
            if (pending)
                post([n = pending](Updater& self) { self.driver_->showDownloadDidReceiveData(n); });
            // Buffered bytes may fail to reach the file only now. An earlier error is kept, since
            // it is the cause.
            if (std::fflush(file.get()) != 0 && !error)
                error = makeError(ErrorCode::download, "The download cannot be written.");
        }
        // Closed before hashing, because the digest is computed by opening the archive again by
        // its path.
        file.reset();
        // Nothing is unpacked unless the bytes are exactly the ones the publisher signed.
        if (!error && total != item.contentLength)
            error = makeError(ErrorCode::signature, "The download is " + std::to_string(total) + " bytes, not the " +
                                                        std::to_string(item.contentLength) + " the feed announced.");
        if (!error && item.edSignature.empty())
            error = makeError(ErrorCode::signature, "The update is not signed.");
        if (!error) {
            // Hashes the file on disk, the same one that is unpacked later. Matching the feed's
            // digest is not enough: the signature over that digest must also verify with the key
            // from the host bundle, so a feed cannot vouch for its own archive.
            const auto digest = Signature::sha256File(archive, item.contentLength);
            if (!digest || *digest != item.sha256)
                error = makeError(ErrorCode::signature, "The download does not match the feed's SHA-256.");
            else if (!Signature::verify(*digest, item.edSignature, key))
                error = makeError(ErrorCode::signature, "The update's signature is not valid.");
        }
        // The folder changes hands here: downloaded() takes it over, or, if the updater is gone,
        // the block removes it because no one else knows of it.
        dispatch::main().async([weak, id, error = std::move(error), folder, archive] {
            if (auto self = weak.lock())
                self->downloaded(id, error, folder, archive);
            else
                removeInBackground(folder);
        });
    });
}

// Owns folder from here on. It is removed for a stale session or an error, and otherwise handed to
// downloaded_, which must be set before startExtraction() reads the archive's path from it.
void Updater::downloaded(std::uint64_t id, std::optional<ns::Error> error, std::string folder, std::string archive)
{
    if (!current(id)) {
        removeInBackground(folder);
        return;
    }
    if (error) {
        removeInBackground(folder);
        // The download error wraps the transfer's own, so a cancel is recognisable only by the
        // underlying error.
        const auto* under = error->underlying.get();
        if (under && under->domain == ns::URLErrorDomain && under->code == ns::URLError::cancelled)
            return cancelQuietly();
        return fail(*error);
    }
    downloaded_ = Kept{session_->item.versionString, archive, folder};
    startExtraction();
}

// Requires downloaded_ to be filled, either just now by downloaded() or by an earlier cycle when
// the stage is 1.
void Updater::startExtraction()
{
    Session& s = *session_;
    s.step = Step::extracting;
    driver_->showDownloadDidStartExtractingUpdate();
    // Next to the installed bundle, so the final exchange stays on one file system.
    const fs::path installed = host_->bundleURL().path();
    const auto staging = makeTempFolder((installed.parent_path() / (std::string(stagingPrefix) + "XXXXXX")).string());
    if (!staging)
        return fail(makeError(ErrorCode::install, "The update cannot be unpacked beside the application.",
                              std::make_shared<const ns::Error>(ns::Error::posix(errno))));
    std::weak_ptr<Updater> weak = weak_from_this();
    queue_->async([weak, id = s.id, archive = downloaded_->path, staging = *staging, limits = settings_.extraction,
                  identifier = identifier_, build = installedBuild_, offered = s.item.versionString] {
        auto error = Extractor::extract(archive, staging, limits, [weak, id](double f) {
            dispatch::main().async([weak, id, f] {
                if (auto self = weak.lock(); self && self->current(id))
                    self->driver_->showExtractionReceivedProgress(f);
            });
        });
        // The bundle is searched for only if unpacking succeeded. The variant then carries either
        // the bundle's path or the error to extracted().
        std::variant<std::string, ns::Error> result =
            error ? std::variant<std::string, ns::Error>(*error) : Extractor::findBundle(staging, identifier, build, offered);
        dispatch::main().async([weak, id, result = std::move(result), staging] {
            if (auto self = weak.lock())
                self->extracted(id, result, staging);
            else
                removeInBackground(staging);
        });
    });
}

// Takes over the staging folder under the same rule as downloaded(): it is removed when stale or
// failed, and kept in staged_ otherwise.
void Updater::extracted(std::uint64_t id, std::variant<std::string, ns::Error> result, std::string staging)
{
    if (!current(id)) {
        removeInBackground(staging);
        return;
    }
    // A refused archive is never offered again; a good one is not needed once unpacked.
    drop(downloaded_);
    if (auto* error = std::get_if<ns::Error>(&result)) {
        removeInBackground(staging);
        return fail(*error);
    }
    // The path names the bundle to be swapped in, while the folder is the whole staging directory
    // that is deleted afterwards.
    staged_ = Kept{session_->item.versionString, std::get<std::string>(result), staging};
    session_->step = Step::ready;
    session_->stage = 2;
    // Reaching ready makes a new check possible again, so observers are told before the driver
    // shows the prompt.
    publishCanCheck();
    driver_->showReadyToInstallAndRelaunch(makeReply(Step::ready));
}

// A match on either the standardized path or the bundle identifier counts, so a copy of the
// application running from another place also holds the installation back. Terminated entries
// still in the list are ignored.
bool Updater::launcherRunning() const
{
    const std::string path = application_->bundleURL().standardized().path();
    const auto id = application_->bundleIdentifier();
    for (const auto& app : ns::Workspace::shared()->runningApplications()) {
        if (app->isTerminated())
            continue;
        if ((app->bundleURL() && app->bundleURL()->standardized().path() == path) || (id && app->bundleIdentifier() == id))
            return true;
    }
    return false;
}

// Installs at once if the launcher is not running; otherwise the swap is put off until a change in
// the running applications shows it gone. Leaving ready also stops a new check from replacing this
// session.
void Updater::waitForLauncher()
{
    session_->step = Step::waitingForLauncher;
    publishCanCheck();
    if (!launcherRunning())
        return install();
    std::weak_ptr<Updater> weak = weak_from_this();
    const std::uint64_t id = session_->id;
    launcherWatch_ = ns::Workspace::shared()->observeRunningApplications([weak, id](const ns::Workspace::Change&) {
        auto self = weak.lock();
        if (self && self->current(id) && self->session_->step == Step::waitingForLauncher && !self->launcherRunning()) {
            // Dropped before installing so that further changes to the running applications do not
            // call back into a finished wait.
            self->launcherWatch_.reset();
            self->install();
        }
    });
}

void Updater::install()
{
    session_->step = Step::installing;
    const auto d = delegate();
    // Asked before the swap; without a delegate the application is relaunched.
    const bool relaunch = d ? d->updaterShouldRelaunchApplication() : true;
    driver_->showInstallingUpdate(true, [] {});
    if (!staged_)
        return fail(makeError(ErrorCode::install, "The unpacked update is gone."));
    const std::string installed = host_->bundleURL().path();
    // One system call swaps the two folders: the installed bundle is either the old one or the
    // new one, never a half of each, and the old one stays whole until the swap is done.
    if (::renameat2(AT_FDCWD, staged_->path.c_str(), AT_FDCWD, installed.c_str(), RENAME_EXCHANGE) != 0) {
        // Saved first, because drop() starts other work that may overwrite errno before the
        // message is built.
        const int err = errno;
        drop(staged_);
        return fail(makeError(ErrorCode::install, std::string("The update could not replace the application: ") + std::strerror(err) + ".",
                              std::make_shared<const ns::Error>(ns::Error::posix(err))));
    }
    removeInBackground(staged_->folder);  // now holds the old bundle
    staged_.reset();
    // Reads the build afresh from disk, so the next check in this process compares against the
    // version just installed. If it cannot be read, the earlier value stays.
    if (auto fresh = ns::Bundle::make(host_->bundleURL()))
        if (auto build = fresh->objectForInfoDictionaryKey("CFBundleVersion"); build && build->stringValue())
            installedBuild_ = *build->stringValue();
    if (relaunch) {
        ns::OpenConfiguration configuration;
        configuration.activates = false;
        configuration.addsToRecentItems = false;
        ns::Workspace::shared()->openApplication(application_->bundleURL(), configuration, [](auto, auto) {});
    }
    driver_->showUpdateInstalledAndRelaunched(relaunch, [] {});
    finish(std::nullopt);
}

// Reads the session before finish() clears it, so it must be called with a live session. From the
// choosing step on, errors are shown even in a background cycle, because the user has seen the
// offer by then.
void Updater::fail(ns::Error error)
{
    // A background check stays silent until it has something to show.
    if (session_->userInitiated || session_->step != Step::checking)
        driver_->showUpdaterError(error, [] {});
    finish(std::move(error));
}

// Closes the driver's window and ends the cycle without an error, so the delegate does not take a
// cancel for a failure.
void Updater::cancelQuietly()
{
    driver_->dismissUpdateInstallation();
    finish(std::nullopt);
}

// The kind is read before the reset that destroys it. The session is gone and the new state
// published before the delegate is called, so the delegate sees an idle updater. Scheduling comes
// last and starts the interval from the end of this cycle.
void Updater::finish(std::optional<ns::Error> error)
{
    const auto kind = session_->userInitiated ? UpdaterDelegate::CheckKind::updates : UpdaterDelegate::CheckKind::updatesInBackground;
    session_.reset();
    launcherWatch_.reset();
    publishCanCheck();
    if (auto d = delegate())
        d->didFinishUpdateCycle(kind, error);
    scheduleAutomaticCheck();
}

// Takes the member by reference so that removing the folder and emptying the slot go together; a
// slot left filled would offer files that are being deleted. An empty slot is fine.
void Updater::drop(std::optional<Kept>& kept)
{
    if (kept)
        removeInBackground(kept->folder);
    kept.reset();
}

} // namespace upd
