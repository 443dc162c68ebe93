/*
 * Checks the settings application's link to the launcher, first over a notification centre of the
 * test's own and then against launcher processes started from a product bundle. Both sides derive
 * their notification names from one identifier: startPeer gives the launcher viewID, and the link
 * is made from the same text with .settings added, so the two must match for any post to arrive. A
 * peer has to be ready before the link starts, because starting the link sends the request it
 * answers. Answers arrive through the main loop, so expectations wait on it, and TearDown ends the
 * peers.
 */
#include "Corvane_Settings/ViewLink.h"

#include "AppKit/Workspace.h"
#include "Dispatch/Dispatch.h"
#include "SettingsLink/SettingsChange.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Peers run straight from this bundle; the test that needs two products makes copies and leaves
// this one unchanged.
const std::string product = std::string(CORVANE_BINARY_DIR) + "/fixtures/PeerProduct/Corvane.app";

// This path and the launcher's below share the product directory, and that common parent is what
// ties a settings application to its own launchers.
ns::URL settingsApp(const std::string& productPath)
{
    return ns::URL::fileURL(productPath + "/Contents/Helpers/Corvane Settings.app", true);
}

ns::URL launcherApp(const std::string& productPath)
{
    return ns::URL::fileURL(productPath + "/Contents/Library/LoginItems/Corvane.app", true);
}

// Gives an empty string while the file does not exist yet, which lets startPeer poll the log of a
// process that is still coming up.
std::string read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ViewLinkTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // All peers are told to end before the wait begins, so they stop side by side and share a
        // single limit of 10 s.
        for (const auto& app : started)
            app->forceTerminate();
        dispatch::mainLoop().runUntil([&] {
            for (const auto& app : started)
                if (!app->isTerminated())
                    return false;
            return true;
        }, 10);
    }

    // Starts the launcher peer of a product bundle as the workspace would.
    std::shared_ptr<ns::RunningApplication> startPeer(const std::string& productPath, std::vector<std::string> args = {})
    {
        // The peer receives the test's own arguments first, then its identifier and its log path.
        // The function returns after the peer has reported ready, so a request sent afterwards
        // finds a listener.
        ns::OpenConfiguration config;
        config.activates = false;
        // Tests run side by side: each starts a peer of its own, under a name of its own.
        config.createsNewApplicationInstance = true;
        config.arguments = std::move(args);
        config.arguments.push_back("--id");
        config.arguments.push_back(viewID);
        // Each peer logs to a file of its own: the first one is `log`.
        const std::string own = started.empty() ? log : log + "." + std::to_string(started.size());
        config.arguments.push_back("--log");
        config.arguments.push_back(own);
        std::shared_ptr<ns::RunningApplication> app;
        bool done = false;
        // The workspace answers on a queue of its own: the answer is handed to the main thread.
        ns::Workspace::shared()->openApplication(launcherApp(productPath), config,
                                                 [&](std::shared_ptr<ns::RunningApplication> a, std::optional<ns::Error>) {
                                                     dispatch::main().async([&, a = std::move(a)] {
                                                         app = a;
                                                         done = true;
                                                     });
                                                 });
        EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return done; }, 10));
        EXPECT_TRUE(app);
        // A failed launch is reported above but not stored, since TearDown dereferences each
        // entry.
        if (app)
            started.push_back(app);
        // Ready once it has written its first line.
        EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return read(own).find("ready") != std::string::npos; }, 10));
        return app;
    }

    corvane::test::TempDir dir;
    const std::string log = dir.path() + "/peer.log";
    // Distributed notifications reach other processes too, so the process number keeps tests that
    // run at the same time from answering each other.
    const std::string viewID = "gg.velk.corvane.test" + std::to_string(::getpid());
    // The link drops the .settings ending to find the launcher's identifier, so this must stay
    // viewID plus exactly that ending.
    const std::string settingsID = viewID + ".settings";
    std::vector<std::shared_ptr<ns::RunningApplication>> started;
};

} // namespace

TEST(ViewLink, TheSettingsIdentifierNamesTheLauncher)
{
    const auto link = ViewLink::make(std::string("gg.velk.corvane.settings"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->viewID(), "gg.velk.corvane");
    EXPECT_EQ(link->names().request, "gg.velk.corvane.settings.request");
    EXPECT_EQ(link->names().lift, "gg.velk.corvane.settings.lift");
    // No values exist until a launcher has answered, which callers can tell from an answer made of
    // defaults.
    EXPECT_FALSE(link->values());
    // Refused are an identifier without the ending, the ending with nothing before it, and an
    // empty text.
    for (const char* bad : {"gg.velk.corvane", ".settings", ""})
        EXPECT_FALSE(ViewLink::make(std::string(bad))) << bad;
    EXPECT_FALSE(ViewLink::make(std::nullopt));
}

TEST(ViewLink, ValuesShowAndLiftPostsReachTheClosures)
{
    // A centre of the test's own keeps these posts away from launchers and tests in other
    // processes.
    auto center = ns::DistributedNotificationCenter::make();
    auto link = ViewLink::make(std::string("gg.velk.corvane.settings"), center);
    std::vector<SettingsValues> received;
    std::vector<SettingsPane> shown;
    int lifts = 0;
    link->onValues = [&](const SettingsValues& v) { received.push_back(v); };
    link->onShow = [&](SettingsPane p) { shown.push_back(p); };
    link->onLift = [&] { ++lifts; };
    link->start();
    // The second start must not register again: three observers, for values, show and lift, and
    // not six. Doubled observers would also deliver each post twice.
    link->start();
    EXPECT_EQ(link->observerCount(), 3u);

    const auto& names = link->names();
    center->deliverAsFromAnotherProcess({names.values, std::nullopt, std::nullopt});
    center->deliverAsFromAnotherProcess({names.values, std::nullopt, ns::Value::Dictionary{}});
    SettingsValues dark;
    dark.darkDockIcon = true;
    center->deliverAsFromAnotherProcess({names.values, std::nullopt, dark.dictionary()});
    // Pane names are matched exactly: about is accepted, About with a capital is dropped, and so
    // is a post without a name. One entry in shown is therefore expected from three posts.
    center->deliverAsFromAnotherProcess({names.show, std::string("about"), std::nullopt});
    center->deliverAsFromAnotherProcess({names.show, std::string("About"), std::nullopt});
    center->deliverAsFromAnotherProcess({names.show, std::nullopt, std::nullopt});
    center->deliverAsFromAnotherProcess({names.lift, std::nullopt, std::nullopt});
    // The lift post was sent last and serves as the end mark. The drain after it lets any surplus
    // delivery arrive before the counts are compared.
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return lifts == 1; }, 10));
    dispatch::mainLoop().runUntilIdle();

    // No dictionary: ignored. An empty one: all defaults. Every accepted post is delivered.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], SettingsValues());
    EXPECT_TRUE(received[1].darkDockIcon);
    EXPECT_EQ(link->values(), received[1]);
    EXPECT_EQ(shown, (std::vector<SettingsPane>{SettingsPane::about}));
}

TEST_F(ViewLinkTest, TheLauncherPeerAnswersTheRequestAndEveryChange)
{
    startPeer(product);
    auto link = ViewLink::make(settingsID);
    int posts = 0;
    link->onValues = [&](const SettingsValues&) { ++posts; };
    link->start();
    // The first post is the peer's answer to the request that start sent; no change has been made
    // yet, so it carries the defaults.
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return posts == 1; }, 10)) << read(log);
    EXPECT_EQ(link->values(), SettingsValues());

    SettingsChange change = SettingsChange::DockIcon{"native"};
    // The change goes out as a plain notification. The peer applies it and answers with its
    // values, so the second post shows the whole round trip.
    ns::DistributedNotificationCenter::defaultCenter()->post(link->names().set, std::nullopt, change.dictionary());
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return posts == 2; }, 10));
    EXPECT_EQ(link->values()->dockIcon, "native");
    // The two log lines stand directly one after the other, so the peer saw one request and then
    // the change, with nothing in between.
    EXPECT_NE(read(log).find("request\nset dockIcon"), std::string::npos) << read(log);

    // Starts with a different pane, so the wait below can end only when the peer's post has really
    // arrived.
    SettingsPane seen = SettingsPane::settings;
    link->onShow = [&](SettingsPane p) { seen = p; };
    ns::DistributedNotificationCenter::defaultCenter()->post(viewID + ".peer.command", std::string("show:launchpad"));
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return seen == SettingsPane::launchpad; }, 10));
}

TEST_F(ViewLinkTest, MalformedValuesTakeTheirDefaults)
{
    // The peer answers with values that cannot be read as they stand. The link still accepts the
    // answer, and the fields checked below hold their defaults.
    startPeer(product, {"--answer", "malformed"});
    auto link = ViewLink::make(settingsID);
    link->start();
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return link->values().has_value(); }, 10));
    EXPECT_EQ(link->values()->dockIcon, "corvane");
    EXPECT_EQ(link->values()->closesAfter, SettingsValues::defaultClosesAfter);
    EXPECT_TRUE(link->values()->showsDock);
}

// `./dev run` shows the peer's demo home in the Launchpad pane's preview: the values carry its
// first page, which must decode whole (one bad slot would discard the page).
TEST_F(ViewLinkTest, TheDemoPeerAnswersWithTheFirstPageOfADemoHome)
{
    startPeer(product, {"--demo", "/demo/Applications"});
    auto link = ViewLink::make(settingsID);
    link->start();
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return link->values().has_value(); }, 10)) << read(log);
    const auto& page = link->values()->openingPage;
    ASSERT_TRUE(page);
    EXPECT_EQ(page->page, 0);
    EXPECT_EQ(page->count, 2);
    int apps = 0, empty = 0;
    std::vector<OpeningPage::Folder> folders;
    // A slot is empty or holds an app or a folder, and the counts below cover all of them: 12
    // apps, 1 empty place and 1 folder make 14 slots.
    for (const auto& slot : page->slots) {
        if (!slot)
            ++empty;
        else if (const auto* app = std::get_if<OpeningPage::App>(&*slot)) {
            ++apps;
            // The path must follow from the name: an app called Notes would have to lie at
            // /demo/Applications/Notes.app.
            EXPECT_EQ(app->path, "/demo/Applications/" + app->name + ".app");
        } else
            folders.push_back(std::get<OpeningPage::Folder>(*slot));
    }
    EXPECT_EQ(apps, 12);
    EXPECT_EQ(empty, 1);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].name, "Utilities");
    EXPECT_EQ(folders[0].apps.size(), 2u);
    // The empty place lies between apps, where the preview shows it.
    ASSERT_TRUE(page->slots.size() >= 2);
    // With one empty slot in all and both ends filled, the gap can only be inside the page.
    EXPECT_TRUE(page->slots.back().has_value());
    EXPECT_TRUE(page->slots.front().has_value());
}

TEST_F(ViewLinkTest, OnlyThisProductsLaunchersAreRunningViews)
{
    // Two copies of the product of this test's own (other tests run peers from the fixture),
    // each with its running launcher.
    const std::string mineProduct = dir.path() + "/Mine/Corvane.app";
    const std::string other = dir.path() + "/Other/Corvane.app";
    // The copies have the same contents and identifiers, and both peers below are started under
    // the same viewID, so only the path of the bundle can tell their launchers apart.
    for (const auto& copy : {mineProduct, other}) {
        fs::create_directories(fs::path(copy).parent_path());
        fs::copy(product, copy, fs::copy_options::recursive);
    }
    EXPECT_TRUE(ViewLink::runningViews(settingsApp(mineProduct)).empty());
    // Called with no launcher running, to show that an empty list is accepted.
    ViewLink::terminateRunningViews(settingsApp(mineProduct));  // nothing to do

    const auto mine = startPeer(mineProduct);
    const auto theirs = startPeer(other);
    const auto views = ViewLink::runningViews(settingsApp(mineProduct));
    ASSERT_EQ(views.size(), 1u);
    // The process number proves that the launcher found is the one from this copy; a count of one
    // alone would also fit the other.
    EXPECT_EQ(views.front()->processIdentifier(), mine->processIdentifier());

    ViewLink::terminateRunningViews(settingsApp(mineProduct));
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return mine->isTerminated(); }, 10));
    // Checked only after this copy's launcher has ended, so the request to terminate has
    // demonstrably taken effect by then and the other launcher was left out of it.
    EXPECT_FALSE(theirs->isTerminated());
}
