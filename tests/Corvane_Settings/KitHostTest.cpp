// The kit host: the update flag that follows the controller's state after its first value,
// the Dock badge it drives, and the bundle lookups around the settings application.

#include "Corvane_Settings/KitHost.h"

#include "AppKit/Application.h"
#include "AppKit/DockTile.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/Value.h"
#include "Updater/UpdaterError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Takes the dictionary by value so that it can be moved into the plist. An existing Info.plist is
// replaced as a whole, so keys left out of a second call are gone.
void writeInfo(const std::string& bundle, ns::Value::Dictionary info)
{
    fs::create_directories(bundle + "/Contents");
    ASSERT_TRUE(ns::plist::writeFile(ns::Value(std::move(info)), bundle + "/Contents/Info.plist", ns::plist::Format::xml));
}

// A product bundle with its settings application and launcher.
struct Product {
    // The launcher says 3.0 and 300, the settings application 2.9 and 299, so a version read later
    // tells which bundle it came from. Without launcherShortVersion the launcher keeps its build
    // but has no short version.
    explicit Product(const std::string& root, bool launcherShortVersion = true) : path(root + "/Corvane.app")
    {
        writeInfo(path, {{"CFBundleIdentifier", ns::Value("gg.velk.corvane.product")}, {"CFBundleVersion", ns::Value("300")}});
        ns::Value::Dictionary launcher{{"CFBundleIdentifier", ns::Value("gg.velk.corvane")}, {"CFBundleVersion", ns::Value("300")}};
        if (launcherShortVersion)
            launcher["CFBundleShortVersionString"] = ns::Value("3.0");
        writeInfo(launcherPath(), launcher);
        writeInfo(settingsPath(), {{"CFBundleIdentifier", ns::Value("gg.velk.corvane.settings")},
                                   {"CFBundleVersion", ns::Value("299")},
                                   {"CFBundleShortVersionString", ns::Value("2.9")}});
    }
    std::string launcherPath() const { return path + "/Contents/Library/LoginItems/Corvane.app"; }
    std::string settingsPath() const { return path + "/Contents/Helpers/Corvane Settings.app"; }
    std::shared_ptr<ns::Bundle> settings() const { return ns::Bundle::make(ns::URL::fileURL(settingsPath(), true)); }
    std::string path;
};

// The application object and the remembered view bundle are shared by the whole process, so they
// are cleared around each test; otherwise a badge or a bundle from one test would show up in the
// next.
class KitHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ns::Application::shared()->resetForTesting();
        ns::Application::shared()->dockTile()->setBadgeLabel("");
        KitHost::forgetViewBundleForTesting();
    }
    void TearDown() override { KitHost::forgetViewBundleForTesting(); }

    // A kit over the fixture product with a framework updater that is never started.
    std::shared_ptr<KitHost> makeKit()
    {
        AppUpdaterController::Environment environment;
        environment.settingsBundle = product.settings();
        environment.appInfo = [] { return UpdateApp{"Corvane", "3.0", "300", nullptr, {}}; };
        return KitHost::make(std::move(environment));
    }
    std::string badge() const { return ns::Application::shared()->dockTile()->badgeLabel(); }

    dispatch::TestClock clock;
    // Must stay above product, which writes its bundles into this directory while the members are
    // being constructed.
    corvane::test::TempDir dir;
    Product product{dir.path()};
};

} // namespace

TEST_F(KitHostTest, TheStateCurrentAtStartIsNotDelivered)
{
    // A mark the kit would not set itself: if it survives makeKit(), the initial state was not
    // passed on.
    ns::Application::shared()->dockTile()->setBadgeLabel("7");
    auto kit = makeKit();
    ASSERT_TRUE(kit->updater()->updater()) << "inside a product bundle the controller has an updater";
    EXPECT_EQ(badge(), "7") << "nothing is set until the state changes";
    EXPECT_FALSE(kit->updateAvailable());
}

TEST_F(KitHostTest, TheFlagFollowsEveryChangeOnceAndBadgesTheDock)
{
    auto kit = makeKit();
    std::vector<bool> told;
    std::vector<std::string> badges;
    kit->setOnUpdateAvailable([&](bool on) {
        told.push_back(on);
        // The badge is read inside the closure, which shows that the Dock is already up to date
        // when the closure is told.
        badges.push_back(badge());
    });
    ASSERT_EQ(told, std::vector<bool>{false}) << "a new closure hears the current flag at once";
    // Forgets the immediate call, so that the lists below hold changes only.
    told.clear();
    badges.clear();

    const auto& controller = kit->updater();
    controller->markUpdateAvailable("3.1", "310");
    controller->markUpdateAvailable("3.1", "310");  // the same state again: told once
    EXPECT_TRUE(kit->updateAvailable());
    // Takes the update back. The second, equal call must not be told either, so four calls leave
    // just true and false in the list.
    controller->updaterDidNotFindUpdate(ns::Error(upd::ErrorDomain, 8, std::string("None.")));
    controller->updaterDidNotFindUpdate(ns::Error(upd::ErrorDomain, 8, std::string("None.")));
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_EQ(badges, (std::vector<std::string>{"1", ""}));
    EXPECT_FALSE(kit->updateAvailable());

    controller->markUpdateAvailable("3.1", "310");
    bool late = false;
    kit->setOnUpdateAvailable([&](bool on) { late = on; });
    EXPECT_TRUE(late) << "a closure set while an update is available hears true at once";

    // The kit going first stops the watch: the controller carries on alone.
    std::weak_ptr<KitHost> weak = kit;
    // Keeps the controller alive beyond the kit. The kit must still expire, so nothing it handed
    // to the controller may own it.
    auto keep = kit->updater();
    kit.reset();
    EXPECT_TRUE(weak.expired());
    keep->updaterDidNotFindUpdate(ns::Error(upd::ErrorDomain, 8, std::string("None.")));
    // The controller has lost its update, but with the kit gone nobody clears the badge.
    EXPECT_EQ(badge(), "1");
}

TEST_F(KitHostTest, TheLauncherGivesVersionAndBuildWithZeroForWhatIsMissing)
{
    const Product plain(dir.path() + "/Plain", false);
    struct Case {
        const char* name;
        std::shared_ptr<ns::Bundle> settings;
        std::string bundle, version, build;
    };
    const Product noLauncher(dir.path() + "/NoLauncher");
    // Removes the launcher's whole bundle, which leaves the settings application as the one to
    // report.
    fs::remove_all(noLauncher.launcherPath());
    const Product anonymous(dir.path() + "/Anonymous");
    // Overwrites the launcher's plist with a short version alone. Without an identifier the
    // launcher does not count, and a 9.9 in the result would show that it was used.
    writeInfo(anonymous.launcherPath(), {{"CFBundleShortVersionString", ns::Value("9.9")}});
    const std::vector<Case> cases = {
        {"the launcher", product.settings(), product.launcherPath(), "3.0", "300"},
        {"no short version", plain.settings(), plain.launcherPath(), "0", "300"},
        {"no launcher: the settings application", noLauncher.settings(), noLauncher.settingsPath(), "2.9", "299"},
        {"a launcher without identifier", anonymous.settings(), anonymous.settingsPath(), "2.9", "299"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto view = KitHost::viewBundle(c.settings);
        // Both paths are brought to normal form, so that only the place counts and not the
        // spelling.
        EXPECT_EQ(fs::path(view->bundleURL().path()).lexically_normal(), fs::path(c.bundle).lexically_normal());
        EXPECT_EQ(KitHost::version(*view), c.version);
        EXPECT_EQ(KitHost::build(*view), c.build);
    }
}

TEST_F(KitHostTest, TheProductBundleIsTheSettingsApplicationsGrandparentWhenItIsAnApp)
{
    // From Corvane.app/Contents/Helpers/Corvane Settings.app the product is three steps up.
    EXPECT_EQ(fs::path(KitHost::outerAppURL(product.settings()->bundleURL()).path()).lexically_normal(),
              fs::path(product.path).lexically_normal());
    // Here three steps up is the temporary directory, which is no application, so the URL comes
    // back unchanged.
    writeInfo(dir.path() + "/Loose/Helpers/Corvane Settings.app", {});
    const ns::URL loose = ns::URL::fileURL(dir.path() + "/Loose/Helpers/Corvane Settings.app", true);
    EXPECT_EQ(KitHost::outerAppURL(loose), loose);
}

TEST_F(KitHostTest, TheLauncherFoundFirstIsKeptAfterTheProductMoves)
{
    // viewBundle() without an argument starts from the main bundle, which for this test is the
    // fixture's settings application.
    ns::Bundle::setMain(product.settings());
    const auto first = KitHost::viewBundle();
    EXPECT_EQ(KitHost::viewVersion(), "3.0");
    const UpdateApp app = KitHost::appInfo();
    EXPECT_EQ(app.name, "Corvane");
    EXPECT_EQ(app.version, "3.0");
    EXPECT_EQ(app.build, "300");
    ASSERT_TRUE(app.icon);
    EXPECT_EQ(app.icon->size(), (cg::Size{128, 128}));

    // After the rename the old paths lead nowhere, so a fresh lookup could not find the launcher.
    // The same pointer and build show that the first result is kept.
    fs::rename(dir.path() + "/Corvane.app", dir.path() + "/Moved.app");
    EXPECT_EQ(KitHost::viewBundle(), first);
    EXPECT_EQ(KitHost::viewBuild(), "300");
    // The fixture does not reset the main bundle, and the directory behind this one goes with the
    // test.
    ns::Bundle::setMain(nullptr);
}
