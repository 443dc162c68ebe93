/*
 * Runs the updater from check to installed bundle against a real loopback server and judges it by
 * three things: the driver's recorded calls, the delegate's cycle count and error, and the files
 * on disk. Single tests cover the flow, cancelling, settings and start-up; the parameterised ones
 * go through network errors, spoiled downloads, slow servers and steps from HTTPS down to plain
 * HTTP. In most of them the product and the routes are set up first, then the updater is started
 * and a check made. The main loop has to be run in between, since the driver is called on the main
 * thread.
 */
#include "UpdaterFixture.h"
#include "support/Threads.h"

namespace corvane::test {
namespace {

using Answer = RecordingDriver::Answer;

class UpdaterFlow : public UpdaterFixture {
protected:
    std::string goodArchive(const std::string& build = "200")
    {
        return makeArchive(bundleEntries("Corvane.app", productID, build));
    }
    // Registers the launcher as running under a made-up process number. Removing it again must
    // name the same number, 4242.
    std::shared_ptr<ns::RunningApplication> runLauncher()
    {
        ns::RunningApplication::Info info;
        info.pid = 4242;
        info.bundleIdentifier = launcherID;
        info.bundleURL = ns::URL::fileURL(launcherPath, true);
        return ns::Workspace::shared()->addRunningApplication(info);
    }
};

TEST_F(UpdaterFlow, AnUpdateGoesFromCheckToInstalledWithEveryStepOnceAndInOrder)
{
    install();
    offer(goodArchive());
    ASSERT_EQ(start(), std::nullopt);
    // The launcher has to be registered before the update becomes ready, or nothing would hold the
    // installation back.
    runLauncher();
    updater->checkForUpdates();
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return driver->saw("ready"); }, 20));
    // Ready, but the launcher still runs: the reply is let go (as the settings application does
    // when the user installs) and nothing is swapped until the launcher is gone.
    driver->keptReply = nullptr;
    // Gives an installation that started too early the chance to show itself; without this the
    // next two checks would pass simply because nothing had run yet.
    dispatch::mainLoop().runUntilIdle();
    EXPECT_FALSE(driver->saw("installing"));
    EXPECT_EQ(snapshot(productPath).at("Contents/MacOS/Corvane"), "file:old program");
    ns::Workspace::shared()->removeRunningApplication(4242);
    ASSERT_TRUE(runCycle());

    const std::vector<std::string> expected = {"check", "found", "download", "length", "data", "extract",
                                               "extracting", "ready", "installing", "installed"};
    // An exact comparison, so a missing, repeated or misplaced step fails as well. Only runs of
    // data and progress are folded beforehand.
    EXPECT_EQ(driver->kinds(), expected);
    EXPECT_EQ(driver->events[1], "found 200 stage 0 user");
    EXPECT_EQ(driver->offMain, 0);
    EXPECT_EQ(driver->received, driver->lastItem->contentLength);
    EXPECT_EQ(driver->lastProgress, 1.0);
    EXPECT_EQ(delegate->found, std::vector<std::string>{"200"});
    EXPECT_EQ(delegate->cycleError, std::nullopt);
    // "200.0" is the feed's short version; the archive's own property list says "v200". The
    // display text therefore comes from the feed.
    EXPECT_EQ(driver->lastItem->displayVersionString, "200.0");
    // The feed holds the markup escaped, and the item gives it back unescaped exactly once.
    EXPECT_EQ(driver->lastItem->itemDescription, "<p>Better</p>");

    const auto now = snapshot(productPath);
    EXPECT_EQ(now.at("Contents/MacOS/Corvane"), "file:new program 200");
    EXPECT_EQ(now.at("Contents/Current"), "link:MacOS");
    // The old bundle may be deleted after the cycle has ended, so this waits for up to 5 s instead
    // of looking once.
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return !stagingLeft(); }, 5)) << "the old bundle is cleared away";
}

TEST_F(UpdaterFlow, ADownloadWithoutALengthReportsZeroAndStillCountsItsBytes)
{
    install();
    const std::string archive = goodArchive();
    // A chunked answer carries no length header. The feed still announces the size, yet the driver
    // is told 0, because that call reports what the server said.
    offer(archive, {}, Route::Mode::chunked);
    ASSERT_EQ(start(), std::nullopt);
    updater->checkForUpdates();
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return driver->saw("ready"); }, 20));
    EXPECT_TRUE(driver->saw("length 0"));
    EXPECT_EQ(driver->received, archive.size());
}

TEST_F(UpdaterFlow, CancellingADownloadEndsTheCycleQuietlyWithNothingUnpacked)
{
    install();
    offer(goodArchive(), {}, Route::Mode::stall);
    driver->cancelDownload = true;
    // The stall timeout lies above the 20 s that runCycle() waits. If cancelling did nothing, the
    // test would fail by waiting too long rather than end through a timeout that looks like
    // success.
    ASSERT_EQ(start([](upd::Settings& s) { s.stallTimeout = 30; }), std::nullopt);
    updater->checkForUpdates();
    ASSERT_TRUE(runCycle());
    // The cancellation is called from within showDownloadInitiated(), so no length or data
    // follows, and the cycle closes with a dismissal instead of an error.
    EXPECT_EQ(driver->kinds(), (std::vector<std::string>{"check", "found", "download", "dismiss"}));
    EXPECT_EQ(delegate->cycleError, std::nullopt);
    EXPECT_FALSE(stagingLeft());
}

TEST_F(UpdaterFlow, CancellingACheckEndsTheCycleQuietly)
{
    install();
    // The feed request hangs, so only the cancellation can end this check in time.
    server->route("/feed.xml", Route{200, "", Route::Mode::stall, ""});
    driver->cancelCheck = true;
    ASSERT_EQ(start([](upd::Settings& s) { s.stallTimeout = 30; }), std::nullopt);
    updater->checkForUpdates();
    ASSERT_TRUE(runCycle());
    EXPECT_EQ(driver->kinds(), (std::vector<std::string>{"check", "dismiss"}));
    EXPECT_EQ(delegate->cycleError, std::nullopt);
    EXPECT_TRUE(updater->canCheckForUpdates());
}

TEST_F(UpdaterFlow, AnInformationOnlyItemIsShownButNothingIsDownloaded)
{
    install();
    // No address, length or digest is needed here, since an information-only item has nothing to
    // fetch. The driver still answers install, and even that must not start a download.
    serveFeed({FeedEntry{"300", "", 0, "", "", "<cv:informationalUpdate/>"}});
    ASSERT_EQ(start(), std::nullopt);
    updater->checkForUpdates();
    ASSERT_TRUE(runCycle());
    EXPECT_EQ(driver->kinds(), (std::vector<std::string>{"check", "found"}));
    EXPECT_TRUE(driver->lastItem->informationOnly);
    EXPECT_TRUE(delegate->found.empty()) << "an item with nothing to install is no valid update";
    EXPECT_EQ(server->requests(), std::vector<std::string>{"/feed.xml"});
}

TEST_F(UpdaterFlow, AReadyUpdateThatWasPutOffComesBackAtStageTwoAndInstallsWhenLetGo)
{
    install();
    offer(goodArchive());
    // Putting the update off at "ready" ends the cycle but keeps the unpacked bundle for the next
    // one.
    driver->onReady = Answer::dismiss;
    ASSERT_EQ(start(), std::nullopt);
    updater->checkForUpdates();
    ASSERT_TRUE(runCycle());
    EXPECT_EQ(snapshot(productPath).at("Contents/MacOS/Corvane"), "file:old program");
    const auto requests = server->requests().size();

    driver->events.clear();
    // This time the reply is dropped unanswered when the update is found. At stage 2 that is
    // enough to install it, with no second "ready".
    driver->onFound = Answer::drop;
    updater->checkForUpdates();
    ASSERT_TRUE(runCycle(2));
    EXPECT_EQ(driver->kinds(), (std::vector<std::string>{"check", "found", "installing", "installed"}));
    EXPECT_EQ(driver->events[1], "found 200 stage 2 user");
    // The unpacked archive is used again: with one feed request more than before, nothing else can
    // have been downloaded.
    EXPECT_EQ(server->requests().size(), requests + 1) << "only the feed is fetched again";
    EXPECT_EQ(snapshot(productPath).at("Contents/MacOS/Corvane"), "file:new program 200");
}

TEST_F(UpdaterFlow, ABackgroundCheckIsSilentWhenNothingIsNewButAUserCheckSaysSo)
{
    install();
    // The build equals the installed 100, so the item is not newer. The other fields only need the
    // right form for the reader to keep the item; nothing is fetched from that address.
    serveFeed({FeedEntry{"100", "https://127.0.0.1/x", 10, std::string(64, 'a'), "c2ln", ""}});
    ASSERT_EQ(start(), std::nullopt);
    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(runCycle());
    EXPECT_TRUE(driver->events.empty()) << testing::PrintToString(driver->events);
    // The delegate hears of the empty result even when the driver is told nothing.
    EXPECT_EQ(delegate->notFound, 1);
    updater->checkForUpdates();
    ASSERT_TRUE(runCycle(2));
    EXPECT_EQ(driver->kinds(), (std::vector<std::string>{"check", "not-found"}));
}

TEST_F(UpdaterFlow, ABackgroundCheckShowsWhatItFindsAsNotAskedFor)
{
    install();
    offer(goodArchive());
    driver->onFound = Answer::dismiss;
    ASSERT_EQ(start(), std::nullopt);
    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(runCycle());
    EXPECT_TRUE(driver->saw("found 200 stage 0 background"));
    // The absence of "check" matters too: a background check must not open the window that a
    // user's check shows.
    EXPECT_FALSE(driver->saw("check"));
}

// The updater's own thread has ended, not merely been told to, by the time the updater is
// gone, even in the middle of a transfer: a thread still ending could meet the process's exit
// handlers (OpenSSL's among them).
TEST_F(UpdaterFlow, TheUpdatersThreadHasEndedOnceTheUpdaterIsGone)
{
    install();
    server->route("/feed.xml", Route{200, "", Route::Mode::stall, ""});
    ASSERT_EQ(start([](upd::Settings& s) { s.stallTimeout = 30; }), std::nullopt);
    updater->checkForUpdatesInBackground();
    // Waits until the server has the request, so that the updater is destroyed in the middle of a
    // transfer and not before one began.
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return !server->requests().empty(); }, 20));
    EXPECT_EQ(corvane::test::liveThreadsNamed("upd.updater"), 1);
    updater.reset();
    // Checked directly after reset() with no loop run between, so the destructor itself must have
    // waited for the thread. The long stall timeout keeps the transfer from ending by itself.
    EXPECT_EQ(corvane::test::liveThreadsNamed("upd.updater"), 0);
}

TEST_F(UpdaterFlow, TheCanCheckFlagIsFalseForTheWholeCycleAndAUserCheckMeanwhileFocusesIt)
{
    install();
    offer(goodArchive());
    // Holding the reply keeps the cycle open at "found" for as long as the test needs.
    driver->onFound = Answer::keep;
    std::vector<bool> seen;
    ASSERT_EQ(start(), std::nullopt);
    auto watch = updater->observeCanCheckForUpdates([&](bool on) { seen.push_back(on); });
    updater->checkForUpdates();
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return driver->saw("found"); }, 20));
    updater->checkForUpdates();
    // Looked at without running the loop, so the second check has to reach the driver before it
    // returns.
    EXPECT_EQ(driver->events.back(), "focus");
    driver->keptReply(upd::UpdateChoice::dismiss);
    ASSERT_TRUE(runCycle());
    // The first value is the state when observing began, then one change for the start and one for
    // the end of the cycle. The second check in the middle adds none.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

TEST_F(UpdaterFlow, TheAutomaticChecksSettingIsAskedOnceObservedAndRunsChecksOnItsInterval)
{
    install();
    serveFeed({});
    // Takes back the answer that SetUp() stored, so that the question is asked at all.
    ns::UserDefaults::standard()->removeObject(upd::automaticChecksKey);
    driver->permission = upd::PermissionResponse{false, false};
    std::vector<bool> seen;
    ASSERT_EQ(start([](upd::Settings& s) { s.checkInterval = 3600; }), std::nullopt);
    auto watch = updater->observeAutomaticallyChecksForUpdates([&](bool on) { seen.push_back(on); });
    dispatch::mainLoop().runUntilIdle();
    dispatch::mainLoop().runUntilIdle();
    // The observer first hears true, the state before the question is answered, and then false
    // from the driver's reply.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    // Two full intervals on the test clock: a timer left running would have made a request by now.
    clock.advance(7200);
    EXPECT_TRUE(server->requests().empty()) << "no automatic check while the setting is off";

    updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
    clock.advance(3600);
    ASSERT_TRUE(runCycle());
    // One interval after switching on there is exactly one request, so nothing missed while the
    // setting was off is made up for.
    EXPECT_EQ(server->requests(), std::vector<std::string>{"/feed.xml"});

    // A second updater in the same home finds the stored answer and does not ask again.
    driver->events.clear();
    ASSERT_EQ(start(), std::nullopt);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_FALSE(driver->saw("permission"));
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
}

TEST_F(UpdaterFlow, PlainHTTPIsAcceptedOnlyForLoopbackHosts)
{
    // Must come before install(), which writes the server's address into the product.
    useServer(Transport::plain);
    install();
    offer(goodArchive());
    ASSERT_EQ(start(), std::nullopt);
    updater->checkForUpdates();
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return driver->saw("ready"); }, 20));

    // Each address breaks the rule in its own way: plain HTTP to an outside host, a loopback host
    // with another scheme, and a file. All three are refused by start() itself, before any check.
    for (const char* refused : {"http://updates.example.com/feed.xml", "ftp://127.0.0.1/feed.xml", "file:///etc/feed.xml"}) {
        fs::remove_all(productPath);
        install(refused);
        const auto error = start();
        ASSERT_TRUE(error) << refused;
        EXPECT_EQ(error->code, static_cast<std::int64_t>(upd::ErrorCode::configuration));
    }
}

TEST_F(UpdaterFlow, StartingClearsWhatAnEarlierRunLeftUnpackedOrDownloaded)
{
    install();
    // One leftover of each sort: an unpacked bundle beside the product, and a download in the
    // cache folder of the same product identifier.
    const std::string leftover = dir.path() + "/Applications/" + upd::stagingPrefix + "Ab12Cd/Corvane.app/Contents/Info.plist";
    const std::string download = home.path() + "/Library/Caches/" + productID + "/Updates/download-x/update.archive";
    writeFile(leftover, "old");
    writeFile(download, "old");
    ASSERT_EQ(start(), std::nullopt);
    // Clearing may still be under way when start() returns, so the test waits for it, and then
    // makes sure that the installed product was left alone.
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return !stagingLeft() && !fs::exists(download); }, 5));
    EXPECT_TRUE(fs::exists(productPath + "/Contents/Info.plist"));
}

TEST_F(UpdaterFlow, StartingNeedsAFeedAndAWholeKey)
{
    install({}, "c2hvcnQ=");
    const auto error = start();
    ASSERT_TRUE(error);
    // The message must name the property list key at fault, so that a wrong setup can be found
    // from the text alone.
    EXPECT_NE(error->localizedDescription().find(upd::publicKeyKey), std::string::npos);
    EXPECT_FALSE(updater->canCheckForUpdates());
    updater->checkForUpdates();
    // After a failed start a user's check is answered with the error alone; no "check" is shown
    // first.
    EXPECT_EQ(driver->kinds(), std::vector<std::string>{"error"});
}

TEST_F(UpdaterFlow, ARedirectToPlainHTTPOutsideLoopbackIsRefused)
{
    install();
    server->route("/feed.xml", Route{302, "", Route::Mode::normal, "http://updates.example.com/feed.xml"});
    ASSERT_EQ(start(), std::nullopt);
    updater->checkForUpdates();
    ASSERT_TRUE(runCycle());
    ASSERT_TRUE(driver->lastError && driver->lastError->underlying);
    // The reason lies in the underlying error, because the outer one only says in which step the
    // updater failed.
    EXPECT_EQ(driver->lastError->underlying->code, upd::urlcode::secureConnectionRequired);
}

// Network failures reach the driver as the updater's error with the URL-loading error beneath.
struct NetworkCase {
    // Without this GoogleTest would print the case as raw bytes in its messages.
    friend void PrintTo(const NetworkCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    Transport transport;
    // missing stands for no extra set-up. It serves both the server without a feed and the
    // untrusted certificate, where the connection fails before any route counts.
    enum { refused, stall, missing, redirectLoop, oversize } what;
    std::int64_t code;
};

class UpdaterNetwork : public UpdaterFlow, public ::testing::WithParamInterface<NetworkCase> {};

TEST_P(UpdaterNetwork, MapsToItsURLErrorCode)
{
    const NetworkCase& c = GetParam();
    // Replaces the server from SetUp(), so the address is read only after this line.
    useServer(c.transport);
    std::string url = server->url("/feed.xml");
    if (c.what == NetworkCase::refused)
        url = "https://127.0.0.1:" + std::to_string(peer::FeedServer::closedPort()) + "/feed.xml";
    if (c.what == NetworkCase::stall)
        server->route("/feed.xml", Route{200, "", Route::Mode::stall, ""});
    // The feed redirects to its own address, so following it can end only by a limit on the number
    // of redirects.
    if (c.what == NetworkCase::redirectLoop)
        server->route("/feed.xml", Route{302, "", Route::Mode::normal, url});
    // 1,048,577 blanks, one byte over 1 MiB. Sent chunked, the answer announces no size, so the
    // excess shows only by counting what arrives.
    if (c.what == NetworkCase::oversize)
        server->route("/feed.xml", Route{200, std::string((1 << 20) + 1, ' '), Route::Mode::chunked, ""});
    install(url);
    // Only the stall case gets the short timeout; in the others it could end a slow handshake too
    // early and give the wrong code.
    ASSERT_EQ(start([&](upd::Settings& s) {
                  if (c.what == NetworkCase::stall)
                      s.stallTimeout = 0.3;
              }),
              std::nullopt);
    updater->checkForUpdates();
    ASSERT_TRUE(runCycle());
    ASSERT_TRUE(driver->lastError);
    EXPECT_EQ(driver->lastError->code, static_cast<std::int64_t>(upd::ErrorCode::feed));
    ASSERT_TRUE(driver->lastError->underlying);
    EXPECT_EQ(driver->lastError->underlying->domain, ns::URLErrorDomain);
    EXPECT_EQ(driver->lastError->underlying->code, c.code) << driver->lastError->underlying->localizedDescription();
    EXPECT_EQ(delegate->cycleError->code, driver->lastError->code);
}

INSTANTIATE_TEST_SUITE_P(Errors, UpdaterNetwork,
                         ::testing::Values(NetworkCase{"RefusedConnection", Transport::tls, NetworkCase::refused, ns::URLError::cannotConnectToHost},
                                           NetworkCase{"Stall", Transport::tls, NetworkCase::stall, ns::URLError::timedOut},
                                           NetworkCase{"UntrustedCertificate", Transport::untrustedTLS, NetworkCase::missing, upd::urlcode::serverCertificateUntrusted},
                                           NetworkCase{"NotFound", Transport::tls, NetworkCase::missing, upd::urlcode::badServerResponse},
                                           NetworkCase{"RedirectLoop", Transport::tls, NetworkCase::redirectLoop, upd::urlcode::httpTooManyRedirects},
                                           NetworkCase{"OversizeFeed", Transport::tls, NetworkCase::oversize, upd::urlcode::dataLengthExceedsMaximum}),
                         [](const auto& info) { return std::string(info.param.name); });

// A download that is not exactly what the publisher signed is refused before anything is
// unpacked.
struct TrustCase {
    friend void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    // Changes the entry before offer() fills in the rest, so just the spoiled field is wrong. A
    // null function leaves the entry good, and the fault then lies in the way the archive is sent.
    std::function<void(FeedEntry&, const std::string& archive)> spoil;
    Route::Mode mode;
    upd::ErrorCode code;
};

class UpdaterTrust : public UpdaterFlow, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(UpdaterTrust, RefusesTheDownloadBeforeExtracting)
{
    const TrustCase& c = GetParam();
    install();
    // Taken after installing, so that the last check can show that a refused download changed no
    // byte of the product.
    const auto before = snapshot(productPath);
    const std::string archive = goodArchive();
    FeedEntry entry;
    if (c.spoil)
        c.spoil(entry, archive);
    offer(archive, entry, c.mode);
    ASSERT_EQ(start(), std::nullopt);
    updater->checkForUpdates();
    ASSERT_TRUE(runCycle());
    ASSERT_TRUE(driver->lastError) << testing::PrintToString(driver->events);
    EXPECT_EQ(driver->lastError->code, static_cast<std::int64_t>(c.code)) << driver->lastError->localizedDescription();
    EXPECT_TRUE(driver->saw("download"));
    // The prefix covers "extracting" too, so no step of unpacking may have been reported.
    EXPECT_FALSE(driver->saw("extract"));
    EXPECT_FALSE(stagingLeft());
    EXPECT_EQ(snapshot(productPath), before);
}

// The code tells when the fault is found. An archive one byte shorter than announced arrives in
// full and fails the later check, hence signature. One that is a byte longer is stopped during the
// transfer, hence download; it is sent chunked so that no header gives its length away. An empty
// signature leaves the attribute out of the feed altogether.
INSTANTIATE_TEST_SUITE_P(Downloads, UpdaterTrust,
                         ::testing::Values(
                             TrustCase{"BadSignature",
                                       [](FeedEntry& e, const std::string&) {
                                           // A well-formed signature, but by another key and over
                                           // another digest, so it fails in the check itself and
                                           // not for its form.
                                           auto other = upd::Signature::makeKeyPair();
                                           e.signature = upd::Signature::sign(std::string(64, 'a'), other->privateKey);
                                       },
                                       Route::Mode::normal, upd::ErrorCode::signature},
                             TrustCase{"Unsigned", [](FeedEntry& e, const std::string&) { e.signature = ""; },
                                       Route::Mode::normal, upd::ErrorCode::signature},
                             TrustCase{"WrongHash", [](FeedEntry& e, const std::string&) { e.sha256 = std::string(64, 'b'); },
                                       Route::Mode::normal, upd::ErrorCode::signature},
                             TrustCase{"ConnectionCutShort", nullptr, Route::Mode::shortBody, upd::ErrorCode::download},
                             TrustCase{"ShorterThanAnnounced",
                                       [](FeedEntry& e, const std::string& archive) { e.length = archive.size() + 1; },
                                       Route::Mode::normal, upd::ErrorCode::signature},
                             TrustCase{"LongerThanAnnounced",
                                       [](FeedEntry& e, const std::string& archive) { e.length = archive.size() - 1; },
                                       Route::Mode::chunked, upd::ErrorCode::download}),
                         [](const auto& info) { return std::string(info.param.name); });

// A server that trickles its bytes, or sends steadily but without end, is cut off by the
// minimum rate or the overall deadline: the cycle ends as timed out, and the updater's queue
// is free for the next check at once.
struct SlowCase {
    friend void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool download;  // the archive is slow, not the feed
    bool byRate;    // cut by the minimum rate; else by the deadline
};

class UpdaterSlowServer : public UpdaterFlow, public ::testing::WithParamInterface<SlowCase> {};

TEST_P(UpdaterSlowServer, IsCutOffAndTheNextCheckRunsAtOnce)
{
    const SlowCase& c = GetParam();
    install();
    // Noise that gzip cannot shrink makes an archive whose steady transfer outlasts the deadline.
    std::string noise(c.byRate ? 0 : 400 << 10, '\0');
    // A fixed seed gives the same noise in every run. The sum wraps at 32 bits, and the shift
    // keeps the top byte because the low bits of such a generator repeat after short periods.
    std::uint32_t x = 12345;
    for (auto& ch : noise)
        ch = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    auto entries = bundleEntries("Corvane.app", productID, "200");
    if (!noise.empty())
        entries.push_back({ArchiveEntry::Kind::file, "Corvane.app/Contents/Resources/noise", noise});
    const std::string archive = makeArchive(entries);
    // Sets up a complete good offer first; the slow route below then replaces either the feed or
    // the archive and leaves the other as it was.
    offer(archive);
    Route slow{200, archive, Route::Mode::trickle, ""};
    // 900 KiB stays below the 1 MiB that the oversize case goes beyond, so an endless feed is cut
    // by time and not by size.
    if (!c.download)
        slow.body = std::string(c.byRate ? 200 << 10 : 900 << 10, ' ');
    // A byte every 50 ms for the rate (the whole body would take far longer than the test
    // waits); 8 KiB every 10 ms for the deadline, well above the rate but still over a second.
    slow.pace = c.byRate ? 1 : 8192;
    slow.paceMillis = c.byRate ? 50 : 10;
    server->route(c.download ? "/update.tgz" : "/feed.xml", slow);
    ASSERT_EQ(start([&](upd::Settings& s) {
                  // Each case leaves only one limit within reach: the deadline cases set the rate
                  // to 0, and the rate cases have 60 s deadlines that the test would not wait for.
                  s.minimumRate = c.byRate ? 1000 : 0;
                  s.rateWindow = 0.5;
                  s.feedDeadline = c.byRate || c.download ? 60 : 0.3;
                  s.downloadDeadline = c.byRate || !c.download ? 60 : 0.3;
                  // The noise alone unpacks to 409,600 bytes, far over the fixture's limit of
                  // 8192, and the second check has to get as far as "ready".
                  s.extraction.maxBytes = 1 << 20;
              }),
              std::nullopt);
    updater->checkForUpdates();
    ASSERT_TRUE(runCycle());
    ASSERT_TRUE(driver->lastError) << testing::PrintToString(driver->events);
    EXPECT_EQ(driver->lastError->code, static_cast<std::int64_t>(c.download ? upd::ErrorCode::download : upd::ErrorCode::feed));
    ASSERT_TRUE(driver->lastError->underlying);
    EXPECT_EQ(driver->lastError->underlying->domain, ns::URLErrorDomain);
    EXPECT_EQ(driver->lastError->underlying->code, ns::URLError::timedOut) << driver->lastError->underlying->localizedDescription();
    EXPECT_EQ(delegate->cycleError->code, driver->lastError->code);
    EXPECT_FALSE(stagingLeft());

    // Puts both routes back to normal speed. The limits stay as they were, so the same updater
    // must now get through within them.
    offer(archive);
    // Without this, events of the first cycle would still be in the list when the second is
    // judged.
    driver->events.clear();
    updater->checkForUpdates();
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return driver->saw("ready"); }, 20)) << testing::PrintToString(driver->events);
}

INSTANTIATE_TEST_SUITE_P(Transfers, UpdaterSlowServer,
                         ::testing::Values(SlowCase{"FeedByTheByte", false, true}, SlowCase{"EndlessFeed", false, false},
                                           SlowCase{"ArchiveByTheByte", true, true}, SlowCase{"EndlessArchive", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdaterFlow, AFeedWithAnElementOfThousandsOfAttributesIsRefused)
{
    install();
    std::string tag = "<item";
    // Every attribute has its own name, because a repeated one would make the XML malformed and
    // the feed would be refused for that instead. The whole tag is about 209 KB, so the size limit
    // is not what stops it.
    for (int i = 0; i < 20000; ++i)
        tag += " a" + std::to_string(i) + "=\"v\"";
    server->route("/feed.xml", Route{200, "<rss version=\"2.0\"><channel>" + tag + "/></channel></rss>", Route::Mode::normal, ""});
    ASSERT_EQ(start(), std::nullopt);
    updater->checkForUpdates();
    ASSERT_TRUE(runCycle());
    ASSERT_TRUE(driver->lastError);
    EXPECT_EQ(driver->lastError->code, static_cast<std::int64_t>(upd::ErrorCode::feed));
    // The message has to speak of attributes, which tells this refusal from any other error in
    // reading the feed.
    EXPECT_NE(driver->lastError->localizedDescription().find("attributes"), std::string::npos) << driver->lastError->localizedDescription();
}

// Plain HTTP on the loopback address is for a feed that starts there; an HTTPS feed never
// goes on to it, by a redirect or by its archive's address, where any local user could listen.
struct DowngradeCase {
    friend void PrintTo(const DowngradeCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    enum { redirectFeed, plainArchive, plainRedirect } what;
    // Whether the step must be refused; if not, the update has to reach "ready" by way of the
    // plain server.
    bool refused;
};

class UpdaterDowngrade : public UpdaterFlow, public ::testing::WithParamInterface<DowngradeCase> {};

TEST_P(UpdaterDowngrade, NeverLeavesHTTPSForPlainLoopback)
{
    const DowngradeCase& c = GetParam();
    if (c.what == DowngradeCase::plainRedirect)
        useServer(Transport::plain);
    // A second server beside the fixture's, with its own list of requests, so the test can see
    // whether the updater ever turned to it.
    peer::FeedServer plain(Transport::plain, dir.path());
    ASSERT_TRUE(plain.running());
    install();
    const std::string archive = goodArchive();
    offer(archive);
    if (c.what == DowngradeCase::redirectFeed) {
        // A valid, empty feed: if the redirect were followed, the check would simply find nothing
        // new, and the missing error would give it away.
        plain.route("/feed.xml", Route{200, "<rss version=\"2.0\"><channel/></rss>", Route::Mode::normal, ""});
        server->route("/feed.xml", Route{302, "", Route::Mode::normal, plain.url("/feed.xml")});
    } else if (c.what == DowngradeCase::plainArchive) {
        plain.route("/update.tgz", Route{200, archive, Route::Mode::normal, ""});
        FeedEntry entry;
        entry.url = plain.url("/update.tgz");
        // The second offer replaces the feed with one whose archive address is on the plain
        // server. The archive there is genuine and its signature good, so only the address can be
        // the reason to refuse it.
        offer(archive, entry);
    } else {
        server->route("/update.tgz", Route{302, "", Route::Mode::normal, plain.url("/update.tgz")});
        plain.route("/update.tgz", Route{200, archive, Route::Mode::normal, ""});
    }
    ASSERT_EQ(start(), std::nullopt);
    updater->checkForUpdates();
    if (!c.refused) {
        EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return driver->saw("ready"); }, 20)) << testing::PrintToString(driver->events);
        // Only the archive was asked of the second server; the feed came from the first, which is
        // plain HTTP as well in this case.
        EXPECT_EQ(plain.requests(), std::vector<std::string>{"/update.tgz"});
        return;
    }
    ASSERT_TRUE(runCycle());
    ASSERT_TRUE(driver->lastError && driver->lastError->underlying) << testing::PrintToString(driver->events);
    EXPECT_EQ(driver->lastError->underlying->code, upd::urlcode::secureConnectionRequired);
    // An error alone would not be enough: the refusal must come before the plain server receives a
    // request.
    EXPECT_TRUE(plain.requests().empty()) << "nothing is asked of the plain server";
    EXPECT_FALSE(driver->saw("extract"));
}

// The transfer keeps the rule by itself, whatever its caller allows.
TEST(Transfer, FollowsARedirectToPlainLoopbackOnlyFromPlainLoopback)
{
    TempDir dir;
    peer::FeedServer tls(Transport::tls, dir.path()), plain(Transport::plain, dir.path()), other(Transport::plain, dir.path());
    plain.route("/feed.xml", Route{200, "plain", Route::Mode::normal, ""});
    tls.route("/feed.xml", Route{302, "", Route::Mode::normal, plain.url("/feed.xml")});
    other.route("/feed.xml", Route{302, "", Route::Mode::normal, plain.url("/feed.xml")});
    upd::TransferLimits limits;
    // The TLS server's certificate has to be accepted, so that the first fetch gets as far as the
    // redirect and fails there.
    limits.caFile = tls.caFile();
    std::string body;
    upd::TransferEvents events;
    events.write = [&](const char* p, std::size_t n) {
        body.append(p, n);
        // Returning true lets the transfer go on after each block.
        return true;
    };
    const auto refused = upd::fetch(tls.url("/feed.xml"), limits, events);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, upd::urlcode::secureConnectionRequired);
    // Checked before the second fetch, which does reach this server.
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(upd::fetch(other.url("/feed.xml"), limits, events), std::nullopt);
    // Both fetches write to the same body, so this also shows that the refused one delivered
    // nothing.
    EXPECT_EQ(body, "plain");
}

// The last case is the counterpart of the other two: a feed that begins on plain loopback may be
// redirected within it, so the rule forbids the step down and not loopback itself.
INSTANTIATE_TEST_SUITE_P(Redirects, UpdaterDowngrade,
                         ::testing::Values(DowngradeCase{"HTTPSFeedRedirectedToLoopbackHTTP", DowngradeCase::redirectFeed, true},
                                           DowngradeCase{"HTTPSFeedWithItsArchiveOnLoopbackHTTP", DowngradeCase::plainArchive, true},
                                           DowngradeCase{"LoopbackHTTPFeedRedirectedWithinLoopbackHTTP", DowngradeCase::plainRedirect, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane::test
