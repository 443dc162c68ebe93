#pragma once
// The updater: checks the host bundle's feed, offers what it finds through the user driver,
// downloads and verifies the archive, unpacks it next to the installed bundle and, once the
// launcher's processes are gone, swaps the two bundles in one atomic exchange. Main thread
// only; network and disk work run on the updater's own queue and report back on main.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dispatch/Queue.h"
#include "Foundation/Bundle.h"
#include "Foundation/Error.h"
#include "Updater/Extractor.h"
#include "Updater/Feed.h"
#include "Updater/FeedItem.h"
#include "Updater/Transfer.h"
#include "Updater/UserDriver.h"

namespace upd {

// Info.plist keys of the host bundle.
inline constexpr const char* feedURLKey = "UPDFeedURL";
inline constexpr const char* publicKeyKey = "UPDPublicKey";  // Base64 of the raw Ed25519 key
// The folders an update is unpacked into, beside the installed bundle.
inline constexpr const char* stagingPrefix = ".upd-staging-";
// User-defaults keys of the running application.
inline constexpr const char* automaticChecksKey = "UPDAutomaticChecks";
inline constexpr const char* sendsSystemProfileKey = "UPDSendsSystemProfile";

struct Settings {
    double connectTimeout = 30;
    double stallTimeout = 60;
    // Whole transfers end by these, however the server paces its bytes.
    double feedDeadline = 2 * 60;
    double downloadDeadline = 60 * 60;
    double minimumRate = 1024;  // bytes per second, over each rate window
    double rateWindow = 60;
    std::uint64_t maxFeedBytes = 1 << 20;
    std::uint64_t maxArchiveBytes = std::uint64_t{512} << 20;
    int maxRedirects = 5;
    std::string caFile;  // extra trust anchors for HTTPS (PEM)
    Extractor::Limits extraction;
    double checkInterval = 24 * 60 * 60;  // between automatic background checks
};

class Updater final : public std::enable_shared_from_this<Updater> {
public:
    // `host` is the bundle that is replaced; `application` the one whose processes must be gone
    // first. The driver is held strongly, the delegate weakly.
    static std::shared_ptr<Updater> make(std::shared_ptr<ns::Bundle> host, std::shared_ptr<ns::Bundle> application,
                                         std::shared_ptr<UserDriver> userDriver, std::weak_ptr<UpdaterDelegate> delegate);
    ~Updater();

    // Reads the feed address and public key; an error when either is missing or unusable.
    // Starting twice is an error too.
    std::optional<ns::Error> start();
    bool started() const { return started_; }

    bool canCheckForUpdates() const { return canCheck_; }
    bool automaticallyChecksForUpdates() const { return automatic_; }
    void setAutomaticallyChecksForUpdates(bool on);

    // Each observer hears the current value at once, then every change; it stops when the
    // returned token goes.
    using Observation = std::shared_ptr<void>;
    Observation observeCanCheckForUpdates(std::function<void(bool)> observer);
    Observation observeAutomaticallyChecksForUpdates(std::function<void(bool)> observer);

    // A check the user asked for; results arrive through the driver and the delegate.
    void checkForUpdates();
    // A check without the user: silent unless something is found.
    void checkForUpdatesInBackground();

    // Before start(); tests shorten time-outs and point HTTPS at their own trust anchor.
    void setSettings(Settings settings) { settings_ = std::move(settings); }
    const Settings& settings() const { return settings_; }

    Updater(std::shared_ptr<ns::Bundle> host, std::shared_ptr<ns::Bundle> application,
            std::shared_ptr<UserDriver> userDriver, std::weak_ptr<UpdaterDelegate> delegate);

private:
    enum class Step { checking, choosing, downloading, extracting, ready, waitingForLauncher, installing };
    struct Session {
        std::uint64_t id = 0;
        bool userInitiated = false;
        Step step = Step::checking;
        FeedItem item;
        int stage = 0;
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    };
    // A verified archive or an unpacked bundle kept for a later cycle of the same build.
    struct Kept {
        std::string build;
        std::string path;    // the archive, or the staged bundle
        std::string folder;  // removed with everything in it when dropped
    };
    struct Observer;
    class Worker;
    static Observation observe(std::vector<std::weak_ptr<Observer>>& list, std::function<void(bool)> fn, bool now);

    void beginCheck(bool userInitiated);
    void feedArrived(std::uint64_t id, std::optional<ns::Error> error, Feed::Parsed feed);
    TransferLimits limits(std::uint64_t maxBytes, double deadline) const;
    void chose(std::uint64_t id, Step at, std::optional<UpdateChoice> choice);
    void startDownload();
    void downloaded(std::uint64_t id, std::optional<ns::Error> error, std::string folder, std::string archive);
    void startExtraction();
    void extracted(std::uint64_t id, std::variant<std::string, ns::Error> result, std::string staging);
    void waitForLauncher();
    bool launcherRunning() const;
    void install();
    void fail(ns::Error error);
    void cancelQuietly();
    void finish(std::optional<ns::Error> error);
    void drop(std::optional<Kept>& kept);
    void publishCanCheck();
    void scheduleAutomaticCheck();
    bool current(std::uint64_t id) const { return session_ && session_->id == id; }
    ChoiceReply makeReply(Step at);
    Cancellation makeCancellation();
    std::shared_ptr<UpdaterDelegate> delegate() const { return delegate_.lock(); }

    const std::shared_ptr<ns::Bundle> host_, application_;
    const std::shared_ptr<UserDriver> driver_;
    const std::weak_ptr<UpdaterDelegate> delegate_;
    // The serial queue "upd.updater", joined when the updater goes (see Worker).
    std::unique_ptr<Worker> queue_;
    Settings settings_;
    bool started_ = false;
    bool canCheck_ = false;
    bool automatic_ = true;
    std::string feedURL_;
    ns::Data publicKey_;
    std::string identifier_, installedBuild_;
    std::optional<Session> session_;
    std::uint64_t nextSession_ = 1;
    std::uint64_t automaticTurn_ = 0;
    std::optional<Kept> downloaded_, staged_;
    std::shared_ptr<void> launcherWatch_;
    std::vector<std::weak_ptr<Observer>> canCheckObservers_, automaticObservers_;
};

} // namespace upd
