/*
 * Builds a small world around one updater: an installed bundle in a temporary folder, a feed and
 * an archive on a loopback server, and a driver and a delegate that write down what they are told.
 * A test installs the product, puts up a feed, starts the updater, asks for a check and then runs
 * the main loop until the delegate hears the cycle end. The order matters: the installed property
 * list holds the server's address, so the server must be chosen before the product is installed.
 * The feed is signed with a key pair made for each test, and the installed product carries its
 * public half.
 */
#pragma once
// What the updater's tests share: an installed product in a temporary folder, a recording user
// driver, archives made with libarchive's writer, a signed feed, and a loopback server.

#include <archive.h>
#include <sys/sysmacros.h>
#include <archive_entry.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "AppKit/Workspace.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/TestClock.h"
#include "FeedServer.h"
#include "Foundation/DataEncoding.h"
#include "Updater/Feed.h"
#include "Updater/Signature.h"
#include "Updater/Transfer.h"
#include "Updater/Updater.h"
#include "Updater/UpdaterError.h"
#include "support/TempDir.h"
#include "support/TempHome.h"

namespace corvane::test {

namespace fs = std::filesystem;

using Route = peer::FeedServer::Route;
using Transport = peer::FeedServer::Transport;

inline constexpr const char* productID = "gg.velk.corvane";
inline constexpr const char* launcherID = "gg.velk.corvane.launcher";

// Replaces what the path held. The stream is a temporary that closes at the end of the statement,
// so the bytes are in the file when this returns and a caller can hash it at once, as offer()
// does.
inline void writeFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string infoPlist(const std::string& id, const std::string& build, ns::Value::Dictionary extra = {})
{
    // The three fixed keys are set after the caller's, so they win over the same keys in extra.
    // Build "200" gives the short version "v200", which differs from the feed's "200.0", so a test
    // can tell where a version came from.
    extra["CFBundleIdentifier"] = id;
    extra["CFBundleVersion"] = build;
    extra["CFBundleShortVersionString"] = "v" + build;
    const auto data = ns::plist::write(ns::Value(extra), ns::plist::Format::xml);
    return std::string(data->begin(), data->end());
}

// Every file, folder and link below `root` with its bytes or target: equal snapshots mean the
// tree is byte-for-byte the same.
inline std::map<std::string, std::string> snapshot(const std::string& root)
{
    // Sorted by path, so two snapshots compare equal whatever order the folder iterator walks in.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = e.path().lexically_relative(root).string();  // relative() would follow links
        // The link test comes first because is_directory() follows links: Contents/Current would
        // otherwise be recorded as a folder and its target lost. The iterator does not go down
        // into linked folders either, so a link gives one entry.
        if (e.is_symlink())
            out[rel] = "link:" + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            out[rel] = "dir";
        else {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream s;
            // An empty file puts the stream into a failed state here, but str() still gives "", so
            // its entry reads "file:".
            s << in.rdbuf();
            out[rel] = "file:" + s.str();
        }
    }
    return out;
}

// An archive made in memory (pax in gzip, or zip), entry by entry.
struct ArchiveEntry {
    // A good bundle uses the first three kinds; the others let a test pack links and device nodes
    // that a bundle does not normally hold.
    enum class Kind { file, dir, symlink, hardlink, charDevice, fifo } kind = Kind::file;
    std::string path;
    std::string content;  // file bytes, or the link's target
};

enum class ArchiveFormat { tarGzip, tar, zip };

// Packs the entries in the order given and returns the finished bytes. Names and links are written
// just as they stand, so an archive may hold paths that no ordinary packing tool would choose.
inline std::string makeArchive(const std::vector<ArchiveEntry>& entries, ArchiveFormat format = ArchiveFormat::tarGzip)
{
    std::string out;
    archive* a = archive_write_new();
    if (format == ArchiveFormat::zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        if (format == ArchiveFormat::tarGzip)
            archive_write_add_filter_gzip(a);
    }
    // No padding after the last block: the archive ends where its format does.
    archive_write_set_bytes_in_last_block(a, 1);
    // libarchive hands over its output in blocks through this callback, with the address of out as
    // the user pointer. Returning n says that the whole block was taken; a smaller count would
    // make it offer the rest again.
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* user, const void* buffer, size_t n) -> la_ssize_t {
            static_cast<std::string*>(user)->append(static_cast<const char*>(buffer), n);
            return static_cast<la_ssize_t>(n);
        },
        nullptr);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        // One fixed time for all entries, so that their headers do not depend on when the test
        // runs.
        archive_entry_set_mtime(entry, 1767225600, 0);
        switch (e.kind) {
        case ArchiveEntry::Kind::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // The size has to be known before the header is written, since a tar header comes
            // ahead of its data and libarchive takes no more data than was declared.
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
            break;
        case ArchiveEntry::Kind::dir:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case ArchiveEntry::Kind::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.content.c_str());
            break;
        case ArchiveEntry::Kind::hardlink:
            // A hard link is a regular file entry with a link target and no data of its own;
            // content is the target here, so no size is set.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_hardlink(entry, e.content.c_str());
            break;
        case ArchiveEntry::Kind::charDevice:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_perm(entry, 0666);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        case ArchiveEntry::Kind::fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            archive_entry_set_perm(entry, 0644);
            break;
        }
        archive_write_header(a, entry);
        // For links content is a target and not data, so only files with bytes get a data block.
        // An empty file is complete with its header alone.
        if (e.kind == ArchiveEntry::Kind::file && !e.content.empty())
            archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    // Closing writes what is still held back, such as the end blocks of a tar or the directory of
    // a zip, through the callback. So out is whole only after this line and must outlive it.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// The entries of a good update bundle, under `top`.
inline std::vector<ArchiveEntry> bundleEntries(const std::string& top, const std::string& id, const std::string& build)
{
    using K = ArchiveEntry::Kind;
    // Folders come before what lies in them, and the link's target is relative, so it still holds
    // after the bundle is moved. The program's text carries the build, which lets a snapshot show
    // which version is installed. MacOS has no entry of its own and exists only through the
    // program's path.
    return {{K::dir, top + "/", ""},
            {K::dir, top + "/Contents/", ""},
            {K::file, top + "/Contents/Info.plist", infoPlist(id, build)},
            {K::file, top + "/Contents/MacOS/Corvane", "new program " + build},
            {K::symlink, top + "/Contents/Current", "MacOS"}};
}

// offer() fills in the fields that are left out, while serveFeed() writes entries as they are. A
// test that calls serveFeed() directly must therefore set signature, if only to "", because it is
// read there without a check.
struct FeedEntry {
    std::string build = "200";
    std::string url;
    std::optional<std::uint64_t> length;  // the archive's own length when absent
    std::string sha256;                    // the archive's own digest when empty
    std::optional<std::string> signature;  // a good signature when absent; "" for none
    std::string extra;                     // more elements inside the item
};

// Everything a driver call passes, as one line per call ("found 200 stage 0 user").
class RecordingDriver final : public upd::UserDriver {
public:
    // install and dismiss answer inside the driver call, keep stores the reply for the test to use
    // later, and drop lets it go without an answer.
    enum class Answer { install, dismiss, keep, drop };
    Answer onFound = Answer::install;
    // With the defaults a cycle runs up to "ready" and waits there, since the reply is held in
    // keptReply.
    Answer onReady = Answer::keep;
    bool cancelDownload = false;
    bool cancelCheck = false;
    std::vector<std::string> events;
    std::optional<ns::Error> lastError;
    std::optional<upd::FeedItem> lastItem;
    upd::ChoiceReply keptReply;
    // When absent, the permission question is recorded but gets no answer.
    std::optional<upd::PermissionResponse> permission;
    int offMain = 0;

    bool saw(const std::string& prefix) const
    {
        // Only a match at the very start counts. A short prefix covers longer kinds as well:
        // "extract" also finds "extracting 0.500000", so its absence rules out both.
        return std::any_of(events.begin(), events.end(), [&](const auto& e) { return e.rfind(prefix, 0) == 0; });
    }
    // The calls in order with repeats of data and progress folded into one.
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> out;
        for (const auto& e : events) {
            // An event without a space is its own kind: find() gives npos and substr() then takes
            // the whole text.
            const std::string kind = e.substr(0, e.find(' '));
            // Only neighbouring repeats of data and progress fold: "data 10", "data 20", "extract"
            // become data, extract. Any other call made twice stays visible twice, so a comparison
            // with an expected list also catches doubled steps.
            if (out.empty() || out.back() != kind || (kind != "data" && kind != "extracting"))
                out.push_back(kind);
        }
        return out;
    }

    void showUpdatePermissionRequest(const upd::PermissionRequest&, upd::PermissionReply reply) override
    {
        note("permission");
        if (permission)
            reply(*permission);
    }
    void showUserInitiatedUpdateCheck(upd::Cancellation cancellation) override
    {
        note("check");
        if (cancelCheck)
            cancellation();
    }
    void showUpdateFound(const upd::FeedItem& item, const upd::UpdateState& state, upd::ChoiceReply reply) override
    {
        lastItem = item;
        // Recorded before the answer is given, because the reply may lead straight to further
        // driver calls and their events must come later in the list.
        note("found " + item.versionString + " stage " + std::to_string(state.stage) + (state.userInitiated ? " user" : " background"));
        answer(onFound, std::move(reply));
    }
    void showUpdateReleaseNotes(const ns::Data&) override { note("notes"); }
    void showUpdateReleaseNotesFailedToDownload(const ns::Error&) override { note("notes-failed"); }
    void showUpdateNotFound(const ns::Error&, upd::Acknowledgement ack) override
    {
        note("not-found");
        ack();
    }
    void showUpdaterError(const ns::Error& error, upd::Acknowledgement ack) override
    {
        lastError = error;
        note("error " + std::to_string(error.code));
        ack();
    }
    void showDownloadInitiated(upd::Cancellation cancellation) override
    {
        note("download");
        if (cancelDownload)
            cancellation();
    }
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) override { note("length " + std::to_string(length)); }
    void showDownloadDidReceiveData(std::uint64_t length) override
    {
        // Adds up over the driver's whole life; clearing events does not reset it.
        received += length;
        note("data " + std::to_string(length));
    }
    void showDownloadDidStartExtractingUpdate() override { note("extract"); }
    void showExtractionReceivedProgress(double progress) override
    {
        lastProgress = progress;
        note("extracting " + std::to_string(progress));
    }
    void showReadyToInstallAndRelaunch(upd::ChoiceReply reply) override
    {
        note("ready");
        answer(onReady, std::move(reply));
    }
    void showInstallingUpdate(bool, std::function<void()>) override { note("installing"); }
    void showUpdateInstalledAndRelaunched(bool relaunched, upd::Acknowledgement ack) override
    {
        note(std::string("installed") + (relaunched ? " relaunched" : ""));
        ack();
    }
    void showUpdateInFocus() override { note("focus"); }
    void dismissUpdateInstallation() override { note("dismiss"); }

    std::uint64_t received = 0;
    // Stays at -1 until the first report, so that no progress at all differs from a report of 0.
    double lastProgress = -1;

private:
    void note(std::string e)
    {
        // Wrong threads are counted here rather than reported on the spot; TearDown() turns any
        // count above zero into a failure of the test.
        if (!dispatch::isMainThread())
            ++offMain;
        events.push_back(std::move(e));
    }
    // The reply is taken by value, so with drop it is destroyed unanswered when this returns.
    void answer(Answer a, upd::ChoiceReply reply)
    {
        switch (a) {
        case Answer::install: reply(upd::UpdateChoice::install); break;
        case Answer::dismiss: reply(upd::UpdateChoice::dismiss); break;
        case Answer::keep: keptReply = std::move(reply); break;
        case Answer::drop: break;
        }
    }
};

class RecordingDelegate final : public upd::UpdaterDelegate {
public:
    bool relaunch = false;
    // Counts finished cycles over the whole test and is what runCycle() waits on.
    int cycles = 0;
    // Holds the outcome of the latest cycle only; a quiet end sets it back to empty.
    std::optional<ns::Error> cycleError;
    std::vector<std::string> found;
    int notFound = 0;
    bool updaterShouldRelaunchApplication() override { return relaunch; }
    void didFindValidUpdate(const upd::FeedItem& item) override { found.push_back(item.versionString); }
    void updaterDidNotFindUpdate(const ns::Error&) override { ++notFound; }
    void didFinishUpdateCycle(CheckKind, const std::optional<ns::Error>& error) override
    {
        ++cycles;
        cycleError = error;
    }
};

// An installed product (build 100) with its launcher login item, a signing key, and a loopback
// server; the feed lives at "/feed.xml".
class UpdaterFixture : public ::testing::Test {
protected:
    TempHome home;
    TempDir dir;
    dispatch::TestClock clock;
    std::unique_ptr<peer::FeedServer> server;
    upd::Signature::KeyPair keys = *upd::Signature::makeKeyPair();
    // The initialisers run in the order of declaration: this path needs dir above it, and
    // launcherPath needs this one. On destruction the updater goes first, before the server and
    // the folders it works with.
    std::string productPath = dir.path() + "/Applications/Corvane.app";
    std::string launcherPath = productPath + "/Contents/Library/LoginItems/Corvane.app";
    std::shared_ptr<RecordingDriver> driver = std::make_shared<RecordingDriver>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<upd::Updater> updater;

    void SetUp() override
    {
        // The workspace is shared by the whole process, so applications that an earlier test added
        // must not carry over.
        ns::Workspace::shared()->resetForTesting();
        ns::Workspace::shared()->setScansProcesses(false);
        // The permission question has its own test; everywhere else it is already answered.
        ns::UserDefaults::standard()->set(upd::automaticChecksKey, true);
        useServer(Transport::tls);
    }
    void TearDown() override
    {
        EXPECT_EQ(driver->offMain, 0) << "every driver call runs on the main thread";
        // The updater goes while the server still answers, and then the main queue is emptied, so
        // blocks still waiting there run while the driver and the delegate exist.
        updater.reset();
        if (server)
            server->stop();
        dispatch::mainLoop().runUntilIdle();
    }

    void useServer(Transport transport)
    {
        // The new server replaces the one from SetUp(), and routes and addresses of the old one
        // are void. Call this before install(), which stores the address.
        server = std::make_unique<peer::FeedServer>(transport, dir.path());
        ASSERT_TRUE(server->running());
    }

    // Writes the installed product with `feedURL` (the server's feed when empty).
    void install(std::string feedURL = {}, std::optional<std::string> key = std::nullopt)
    {
        ns::Value::Dictionary extra;
        extra[upd::feedURLKey] = feedURL.empty() ? server->url("/feed.xml") : feedURL;
        extra[upd::publicKeyKey] = key.value_or(ns::base64Encode(keys.publicKey));
        writeFile(productPath + "/Contents/Info.plist", infoPlist(productID, "100", extra));
        writeFile(productPath + "/Contents/MacOS/Corvane", "old program");
        writeFile(launcherPath + "/Contents/Info.plist", infoPlist(launcherID, "100"));
        // create_symlink() throws when the link already exists, so a test that installs twice must
        // remove the product folder in between.
        fs::create_symlink("MacOS", productPath + "/Contents/Current");
    }

    // Makes the updater over the installed product and starts it; settings shortened for tests.
    std::optional<ns::Error> start(std::function<void(upd::Settings&)> adjust = {})
    {
        // A second call replaces the updater but keeps the home, the product and the driver, much
        // like launching the application again.
        updater = upd::Updater::make(ns::Bundle::make(ns::URL::fileURL(productPath, true)),
                                     ns::Bundle::make(ns::URL::fileURL(launcherPath, true)), driver, delegate);
        upd::Settings settings;
        settings.caFile = server->caFile();
        settings.connectTimeout = 5;
        // Long enough that a TLS handshake on a loaded machine under a sanitizer never looks
        // stalled; the stall cases shorten it themselves.
        settings.stallTimeout = 5;
        // Small limits that a good bundle of five short entries stays well within. A test with a
        // larger archive has to raise maxBytes through adjust, which runs last and so wins over
        // every value set here.
        settings.extraction.maxEntries = 20;
        settings.extraction.maxBytes = 8192;
        if (adjust)
            adjust(settings);
        updater->setSettings(settings);
        return updater->start();
    }

    // Serves `archive` at "/update.tgz" and a feed offering it.
    void offer(const std::string& archive, FeedEntry entry = {}, Route::Mode mode = Route::Mode::normal)
    {
        server->route("/update.tgz", Route{200, archive, mode, ""});
        if (entry.url.empty())
            entry.url = server->url("/update.tgz");
        if (!entry.length)
            entry.length = archive.size();
        const std::string path = dir.file("archive.bin");
        writeFile(path, archive);
        // The digest of the archive's real bytes, whatever the entry claims about them.
        const std::string digest = *upd::Signature::sha256File(path);
        if (entry.sha256.empty())
            entry.sha256 = digest;
        // Signs the real digest and not entry.sha256, so a test that spoils the hash still has a
        // good signature and fails on the hash alone.
        if (!entry.signature)
            entry.signature = *upd::Signature::sign(digest, keys.privateKey);
        serveFeed({entry});
    }

    void serveFeed(const std::vector<FeedEntry>& entries)
    {
        std::string items;
        for (const auto& e : entries) {
            // Values go into the XML unescaped, so extra can add whole elements, and the
            // description is escaped by hand. An empty list gives a valid feed without items.
            items += "<item><title>Corvane</title><pubDate>Tue, 01 Dec 2026 10:00:00 +0000</pubDate>"
                     "<cv:version>" + e.build + "</cv:version><cv:shortVersionString>" + e.build + ".0</cv:shortVersionString>"
                     "<description cv:format=\"html\">&lt;p&gt;Better&lt;/p&gt;</description>" + e.extra +
                     "<enclosure url=\"" + e.url + "\" length=\"" + std::to_string(e.length.value_or(0)) +
                     "\" type=\"application/gzip\" cv:sha256=\"" + e.sha256 + "\"" +
                     (e.signature->empty() ? "" : " cv:edSignature=\"" + *e.signature + "\"") + "/></item>";
        }
        server->route("/feed.xml", Route{200, std::string("<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:cv=\"") +
                                                  upd::Feed::namespaceURI + "\"><channel><title>Corvane</title>" + items +
                                                  "</channel></rss>", Route::Mode::normal, ""});
    }

    // Serves the main queue until the cycle ends (the delegate hears its end) or 20 s pass.
    bool runCycle(int cycles = 1)
    {
        // The number is a total since the test began, not a count from now: after one finished
        // cycle, the next is awaited with runCycle(2).
        return dispatch::mainLoop().runUntil([&] { return delegate->cycles >= cycles; }, 20);
    }

    bool stagingLeft() const
    {
        // Staging folders are looked for beside the product, so the product must have been
        // installed before this is called.
        for (const auto& e : fs::directory_iterator(fs::path(productPath).parent_path()))
            if (e.path().filename().string().rfind(upd::stagingPrefix, 0) == 0)
                return true;
        return false;
    }
};

} // namespace corvane::test
