// The built CorvaneDockMenu bundle in a Dock: a real Dock peer process loads a copy of it from
// inside a product bundle made here, hands it a tile, opens its menu and chooses from it.

#include "DockMenu/DockMenuList.h"
#include "DockMenu/DockMenuTiles.h"
#include "DockMenuPlugIn/DockMenuPlugIn.h"
#include "TileIcon/TileIconChoice.h"

#include "CoreGraphics/Context.h"
#include "Dispatch/MainLoop.h"
#include "Foundation/DistributedNotificationCenter.h"
#include "Foundation/Value.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using App = DockMenuList::App;
using Folder = DockMenuList::Folder;

// The tests copy files out of this built bundle and never load it in place, because each one needs
// its own identifier and a product folder around it.
const std::string built = std::string(CORVANE_BINARY_DIR) + "/Corvane.app/Contents/PlugIns/CorvaneDockMenu.docktileplugin";
const std::string peerProgram = std::string(CORVANE_BINARY_DIR) + "/bin/DockPeer";

// One Dock peer process with its standard input and output on pipes.
class DockPeer final {
public:
    // Starts the peer with `home` as its HOME, so the files a test writes below that folder are
    // the ones the peer finds. If a pipe can't be made, both streams stay null and send() answers
    // with no lines.
    explicit DockPeer(const std::string& home)
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        // The child takes the read end of `in` as its input and the write end of `out` as its
        // output, and each side closes the ends it doesn't use. If the parent kept out[1] open,
        // fgets in send() would never see the end of the file after the peer died, and the test
        // would hang.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::setenv("HOME", home.c_str(), 1);
            ::execl(peerProgram.c_str(), "DockPeer", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // From here the streams own the descriptors, so fclose in the destructor is what closes
        // the pipes.
        to_ = ::fdopen(in[1], "w");
        from_ = ::fdopen(out[0], "r");
    }
    // The order matters: the peer is told to quit and its input is closed before waitpid. Waiting
    // first would block on a peer that is itself still waiting for a command.
    ~DockPeer()
    {
        if (to_) {
            std::fputs("quit\n", to_);
            std::fclose(to_);
        }
        if (from_)
            std::fclose(from_);
        int status = 0;
        if (pid_ > 0)
            ::waitpid(pid_, &status, 0);
    }

    // The answer's lines, without the closing "ok".
    std::vector<std::string> send(const std::string& command)
    {
        std::vector<std::string> lines;
        if (!to_ || !from_)
            return lines;
        // A stream on a pipe is buffered, so without the flush the command would stay here while
        // both processes wait for each other.
        std::fputs((command + "\n").c_str(), to_);
        std::fflush(to_);
        char buffer[8192];
        while (std::fgets(buffer, sizeof buffer, from_)) {
            std::string line(buffer);
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            if (line == "ok")
                return lines;
            lines.push_back(line);
        }
        // Reached when the output ends before an "ok". The extra line makes the caller's
        // comparison fail with a readable reason.
        lines.push_back("(the peer ended)");
        return lines;
    }
    // For commands whose answer is a single line. An answer of "ok" alone gives an empty string,
    // and further lines are dropped.
    std::string one(const std::string& command)
    {
        const auto lines = send(command);
        return lines.empty() ? "" : lines.front();
    }

private:
    // Stays -1 until the fork, and the destructor waits only for a positive value. A waitpid on -1
    // would wait for any child of the test program.
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

// Appends the number with its highest byte first, as the icns format wants it: 516 (0x204) becomes
// the bytes 00 00 02 04.
void put32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xff));
}

class DockPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so a missing build shows
        // up as this one message.
        ASSERT_TRUE(fs::exists(built + "/Contents/MacOS/CorvaneDockMenu")) << "build CorvaneDockMenu first";
        fs::create_directories(home);
    }
    void TearDown() override
    {
        // Ends the programs that app() made and a test started, which would otherwise sleep on for
        // up to 30 seconds. A program that never ran has no marker, so reading the number fails
        // and it is passed over. The check for a positive number matters because kill() treats
        // zero and negative values as process groups.
        for (const auto& marker : markers) {
            std::ifstream in(marker);
            pid_t pid = 0;
            if (in >> pid && pid > 0)
                ::kill(pid, SIGKILL);
        }
    }

    // A copy of the built bundle at Product.app/Contents/PlugIns/, under `identifier`.
    std::string install(const std::string& identifier)
    {
        const std::string bundle = product + "/Contents/PlugIns/CorvaneDockMenu.docktileplugin";
        fs::create_directories(bundle + "/Contents/MacOS");
        fs::copy_file(built + "/Contents/MacOS/CorvaneDockMenu", bundle + "/Contents/MacOS/CorvaneDockMenu",
                      fs::copy_options::overwrite_existing);
        // The built Info.plist is kept except for the identifier, since that is the value from
        // which the plug-in works out its launcher.
        auto info = ns::plist::readFile(built + "/Contents/Info.plist");
        EXPECT_TRUE(info && info->isDictionary());
        (*info->dictionaryValue())["CFBundleIdentifier"] = ns::Value(identifier);
        EXPECT_TRUE(ns::plist::writeFile(*info, bundle + "/Contents/Info.plist"));
        return bundle;
    }

    // The classic style's picture inside the product (an orange square), and the choice of it.
    void chooseTraditional()
    {
        // The picture goes where the plug-in will look from its own place inside the same product
        // bundle, so install() and this method must share `product`.
        const std::string rocket = product + "/Contents/Helpers/Corvane Settings.app/Contents/Resources/LaunchpadYosemite.icns";
        fs::create_directories(fs::path(rocket).parent_path());
        auto ctx = cg::Context::make(nullptr, 128, 128, 8, 512, cg::ColorSpace::sRGB(), 8194);
        ctx->setFillColor(1, 0.5, 0, 1);
        ctx->fill(cg::Rect(0, 0, 128, 128));
        auto png = std::make_shared<ns::Data>();
        auto dest = cg::ImageDestination::make(png, "public.png");
        dest->addImage(ctx->makeImage());
        ASSERT_TRUE(dest->finalize());
        // An icns file is an 8-byte header with the total length, then blocks that each have an
        // 8-byte header of their own. Both lengths count their headers: a PNG of 500 bytes gives
        // 516 for the file and 508 for the "ic07" block, the type for a 128-pixel picture.
        std::string icns = "icns";
        put32(icns, static_cast<std::uint32_t>(16 + png->size()));
        icns += "ic07";
        put32(icns, static_cast<std::uint32_t>(8 + png->size()));
        icns.append(png->begin(), png->end());
        std::ofstream(rocket, std::ios::binary) << icns;
        ASSERT_TRUE(TileIconChoice(TileIconChoice::Style::traditional, false).write(dockIcon()));
    }

    // Both paths lie below `home`, which the peer gets as HOME, in a folder named after the
    // launcher's identifier. That identifier is "gg.velk.corvane.tile.dockmenu" without its
    // ".tile.dockmenu".
    ns::URL dockIcon() const { return ns::URL::fileURL(home + "/Library/Application Support/gg.velk.corvane/DockIcon.plist"); }
    ns::URL dockMenu() const { return ns::URL::fileURL(home + "/Library/Application Support/gg.velk.corvane/DockMenu.plist"); }

    // An app bundle whose program notes its process identifier, then waits.
    std::string app(const std::string& name)
    {
        const std::string bundle = dir.file("Apps/" + name + ".app");
        fs::create_directories(bundle + "/Contents/MacOS");
        ns::plist::writeFile(ns::Value(ns::Value::Dictionary{{"CFBundleIdentifier", ns::Value("gg.velk.test." + name)},
                                                             {"CFBundleExecutable", ns::Value(name)}}),
                             bundle + "/Contents/Info.plist");
        // The script writes its number to a ".part" file and then renames it, so a test that waits
        // for the marker to exist never reads a half-written one. The exec keeps the shell's
        // process identifier, so the number in the marker is also that of the sleep that TearDown
        // kills.
        const std::string marker = dir.file(name + ".pid");
        markers.push_back(marker);
        const std::string exe = bundle + "/Contents/MacOS/" + name;
        std::ofstream(exe) << "#!/bin/sh\necho $$ > '" << marker << ".part' && mv '" << marker << ".part' '" << marker << "'\nexec sleep 30\n";
        fs::permissions(exe, fs::perms::owner_all);
        return bundle;
    }

    // A failed ASSERT in a helper like this one records the failure but returns only from the
    // helper; the test itself goes on.
    void list(const std::vector<DockMenuList::Row>& rows) { ASSERT_TRUE(DockMenuList(rows).write(dockMenu())); }

    // Posts through the bus as another process would, then lets the peer see everything
    // posted before.
    void postAndSync(DockPeer& peer, const std::string& name)
    {
        const auto& center = ns::DistributedNotificationCenter::defaultCenter();
        ASSERT_TRUE(center->isConnected()) << "the tests run under a session bus";
        // The sync message must be posted second, because it stands for everything posted ahead of
        // it.
        center->post(name);
        center->post("gg.velk.corvane.tests.dockpeer.sync");
        EXPECT_EQ(peer.one("sync"), "synced");
    }

    // This folder is in the build tree and not in the test's temporary folder, so the pictures
    // aren't tied to the life of the test.
    static std::string picturePath(const std::string& name)
    {
        const std::string folder = std::string(CORVANE_BINARY_DIR) + "/pictures";
        fs::create_directories(folder);
        return folder + "/" + name;
    }

    // Must be declared before `product` and `home`: members are initialised in this order, and
    // both call dir.file().
    test::TempDir dir;
    std::string product = dir.file("Corvane.app");
    std::string home = dir.file("home");
    std::vector<std::string> markers;
};

TEST_F(DockPeerTest, TheProductsIdentifierGivesTheLaunchersTileDrawnAndAMenu)
{
    const std::string bundle = install("gg.velk.corvane.tile.dockmenu");
    chooseTraditional();
    list({App("gg.velk.test.Alpha", "Alpha", app("Alpha"))});
    DockPeer peer(home);
    ASSERT_EQ(peer.one("load " + bundle), "loaded");
    EXPECT_EQ(peer.one("tile"), "tile view=yes displays=1");

    // The tile shows the classic picture of the product three folders above the plug-in.
    const std::string png = picturePath("dockmenu-tile.png");
    // The peer saves the tile as a PNG and the test reads it back, so the check is on pixels that
    // were really drawn. The centre has to be the orange of chooseTraditional(), with a little
    // room for rounding on the way.
    ASSERT_EQ(peer.one("png " + png), "png yes");
    const auto source = cg::ImageSource::make(ns::URL::fileURL(png));
    const auto image = source ? source->createImageAtIndex(0) : nullptr;
    ASSERT_TRUE(image);
    const auto centre = image->pixel(image->width() / 2, image->height() / 2);
    ASSERT_TRUE(centre);
    EXPECT_NEAR((*centre)[0], 1.0, 0.02);
    EXPECT_NEAR((*centre)[1], 0.5, 0.02);
    EXPECT_NEAR((*centre)[2], 0.0, 0.02);

    // The first line counts the top-level items. Each item line then holds, between tabs, its
    // depth, its title, 1 for an app or 0 for a folder's title, the path of its picture and, last,
    // an icon number that is empty when there is a path.
    const auto menu = peer.send("menu");
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0], "menu 1");
    EXPECT_EQ(menu[1], "item\t0\tAlpha\t1\t" + dir.file("Apps/Alpha.app") + "\t");
}

TEST_F(DockPeerTest, AnIdentifierWithoutTheTileSuffixGivesNoMenuAndNoTile)
{
    const std::string bundle = install("gg.velk.corvane.dockmenu");
    chooseTraditional();
    list({App("a", "Alpha", app("Alpha"))});
    // The list and the choice lie in the folder that dropping ".dockmenu" alone would name.
    DockPeer peer(home);
    // The bundle still loads under this identifier; what it lacks is a launcher, so it offers
    // neither a view nor a menu.
    ASSERT_EQ(peer.one("load " + bundle), "loaded");
    EXPECT_EQ(peer.one("tile"), "tile view=no displays=0");
    EXPECT_EQ(peer.one("menu"), "menu none");
}

TEST_F(DockPeerTest, EachOpeningReadsTheListAgain)
{
    const std::string bundle = install("gg.velk.corvane.tile.dockmenu");
    const std::string alpha = app("Alpha"), beta = app("Beta");
    list({App("a", "Alpha", alpha)});
    DockPeer peer(home);
    ASSERT_EQ(peer.one("load " + bundle), "loaded");
    EXPECT_EQ(peer.send("menu"), (std::vector<std::string>{"menu 1", "item\t0\tAlpha\t1\t" + alpha + "\t"}));
    // Written as Beta, Alpha but expected as Alpha, Beta: the menu orders its items by title and
    // not by their place in the file.
    list({App("b", "Beta", beta), App("a", "Alpha", alpha)});
    EXPECT_EQ(peer.send("menu"),
              (std::vector<std::string>{"menu 2", "item\t0\tAlpha\t1\t" + alpha + "\t", "item\t0\tBeta\t1\t" + beta + "\t"}));
    // With the file gone the menu goes too, which shows that the rows read earlier aren't kept.
    fs::remove(dockMenu().path());
    EXPECT_EQ(peer.one("menu"), "menu none");
}

TEST_F(DockPeerTest, ATileTakenAwayIsLeftUndrawnAndNoLongerRedrawn)
{
    const std::string bundle = install("gg.velk.corvane.tile.dockmenu");
    chooseTraditional();
    DockPeer peer(home);
    ASSERT_EQ(peer.one("load " + bundle), "loaded");
    EXPECT_EQ(peer.one("tile"), "tile view=yes displays=1");
    // While attached, a new choice is drawn when the launcher announces it...
    ASSERT_TRUE(TileIconChoice(TileIconChoice::Style::corvane, true).write(dockIcon()));
    // The sync inside this call makes the peer handle the announcement before it is asked for its
    // state. The count of displays then goes from 1 to 2.
    postAndSync(peer, "gg.velk.corvane.dockicon.changed");
    EXPECT_EQ(peer.one("state"), "tile view=yes displays=2");
    // ...and once the tile is taken away, nothing listens any more.
    const std::string detached = peer.one("untile");
    // Only the start of the answer is checked, since rfind with position 0 matches nowhere else.
    // The whole answer is kept to compare with below.
    EXPECT_EQ(detached.rfind("tile view=no", 0), 0u) << detached;
    ASSERT_TRUE(TileIconChoice(TileIconChoice::Style::traditional, false).write(dockIcon()));
    postAndSync(peer, "gg.velk.corvane.dockicon.changed");
    // Another redraw would raise the count of displays, so an unchanged answer means that the
    // second announcement had no effect.
    EXPECT_EQ(peer.one("state"), detached);
}

TEST_F(DockPeerTest, ChoosingAnAppStartsItAndTellsTheLauncher)
{
    const std::string bundle = install("gg.velk.corvane.tile.dockmenu");
    // `gone` is only a path; no bundle is ever made there.
    const std::string alpha = app("Alpha"), beta = app("Beta"), gone = dir.file("Apps/Gone.app");
    // A folder tile that exists, one that was deleted, and an app deleted since the list was written.
    DockMenuTiles tiles(dockMenu());
    auto ctx = cg::Context::make(nullptr, 32, 32, 8, 0, cg::ColorSpace::sRGB(), 8194);
    ctx->setFillColor(0, 0.6, 0.3, 1);
    ctx->fill(cg::Rect(0, 0, 32, 32));
    const auto tile = tiles.path(ctx->makeImage());
    ASSERT_TRUE(tile);
    // Each row covers one case. The top-level "Gone" is left out, "Tools" keeps only Beta, "Lost
    // tile" falls back to the folder icon because its picture is missing, and "All gone"
    // disappears because none of its apps exist. Three of the five rows remain, hence "menu 3"
    // below.
    list({App("", "Nameless", alpha), App("gone", "Gone", gone),
          Folder{"Tools", {App("b", "Beta", beta), App("gone", "Gone", gone)}, *tile},
          Folder{"Lost tile", {App("b", "Beta", beta)}, dir.file("no-such-tile")},
          Folder{"All gone", {App("gone", "Gone", gone)}, std::nullopt}});

    // The optional keeps a notification without an object apart from one whose object is an empty
    // string, which the nameless app's empty id depends on.
    struct Heard {
        std::vector<std::optional<std::string>> objects;
    };
    auto heard = std::make_shared<Heard>();
    const auto& center = ns::DistributedNotificationCenter::defaultCenter();
    // The observer is registered before anything is chosen, so no announcement can be missed. Its
    // handler is sent to the main queue, so the list grows while runUntil() turns the main loop.
    const auto token = center->addObserver("gg.velk.corvane.dockmenu.opened", std::nullopt, dispatch::main(),
                                           [heard](const ns::DistributedNotification& n) { heard->objects.push_back(n.object); });

    DockPeer peer(home);
    ASSERT_EQ(peer.one("load " + bundle), "loaded");
    const std::string folderIcon = std::to_string(0x666C6472);
    EXPECT_EQ(peer.send("menu"), (std::vector<std::string>{
                                     "menu 3",
                                     "item\t0\tLost tile\t0\t\t" + folderIcon,
                                     "item\t1\tBeta\t1\t" + beta + "\t",
                                     "item\t0\tNameless\t1\t" + alpha + "\t",
                                     "item\t0\tTools\t0\t" + *tile + "\t",
                                     "item\t1\tBeta\t1\t" + beta + "\t",
                                 }));
    // The numbers after "choose" are positions in the menu just read, one for each level: 0 is
    // "Lost tile", 1 is "Nameless", and "2 0" is the first item inside "Tools". The number in the
    // answer is no position but tells whether an action ran, which is why "choose 2 0" also
    // answers "chose 1".
    EXPECT_EQ(peer.one("choose 0"), "chose 0") << "a folder's title item has no action";
    EXPECT_EQ(peer.one("choose 1"), "chose 1");
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return !heard->objects.empty(); }, 20));
    EXPECT_EQ(heard->objects, (std::vector<std::optional<std::string>>{std::string()})) << "the empty id travels as the object";
    // The app runs as a real process.
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return fs::exists(dir.file("Alpha.pid")); }, 20));

    EXPECT_EQ(peer.one("choose 2 0"), "chose 1");
    // Waiting for exactly two entries also shows that the folder's title announced nothing.
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return heard->objects.size() == 2; }, 20));
    EXPECT_EQ(heard->objects.back(), std::optional<std::string>("b"));
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return fs::exists(dir.file("Beta.pid")); }, 20));
    center->removeObserver(token);
}

TEST(DockMenuPlugIn, TheLauncherIdentifierIsTheBundlesWithoutTheTileSuffix)
{
    struct Case {
        std::optional<std::string> bundle;
        std::optional<std::string> launcher;
    };
    // The suffix has to be the whole ".tile.dockmenu" and stand at the very end. An identifier
    // that is nothing but the suffix gives an empty launcher, which is not the same as having
    // none.
    const std::vector<Case> cases{
        {"gg.velk.corvane.tile.dockmenu", "gg.velk.corvane"},
        {"gg.velk.corvane.dockmenu", std::nullopt},
        {"gg.velk.corvane.tile.dockmenu.x", std::nullopt},
        {".tile.dockmenu", ""},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockMenuPlugIn::launcherIDFor(c.bundle), c.launcher) << c.bundle.value_or("(none)");
    // Code outside a bundle (this test program) has no bundle and so no launcher: nothing happens.
    EXPECT_EQ(DockMenuPlugIn::holdingBundle(), std::nullopt);
    EXPECT_EQ(DockMenuPlugIn::launcherID(), std::nullopt);
    // Without a launcher the plug-in answers with null for both the menu and the icon, and doesn't
    // fail.
    DockMenuPlugIn plugIn;
    EXPECT_EQ(plugIn.dockMenu(), nullptr);
    EXPECT_EQ(plugIn.icon(), nullptr);
}

} // namespace
} // namespace corvane
