// The launcher's Dock tile: the picture each choice shows, when the old view goes first, the
// host's reading on attach and on the change notification, its registration's end, and the
// drawn tile (pictures of the styles under build/pictures/).

#include "TileIcon/TileIconArt.h"
#include "TileIcon/TileIconHost.h"

#include "AppKit/Application.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/Workspace.h"
#include "CoreGraphics/Context.h"
#include "Dispatch/MainLoop.h"
#include "Foundation/Value.h"
#include "Icons/IconArt.h"
#include "ImageIO/ImageDestination.h"
#include "ObjC/Runtime.h"
#include "Private/SkyLight/IconAppearance.h"
#include "QuartzCore/Renderer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Style = TileIconChoice::Style;

// Names both the folder of the choice file and the notification that announces a change.
constexpr const char* launcherID = "gg.velk.corvane";

// The appearance is shared by the whole process and matters at the moment a tile is shown, so
// tests set it just before the call they check.
void setGlass(bool glass) { skylight::setCurrentIconAppearance({glass ? 4 : 1, false, std::nullopt}); }

// Only narrows the size to 32 bits; the byte order comes from put32.
std::uint32_t be32(std::size_t v) { return static_cast<std::uint32_t>(v); }

// Appends the highest byte first, as icon files need: 264 becomes 0, 0, 1, 8.
void put32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xff));
}

class TileIconTest : public ::testing::Test {
protected:
    // Builds a product bundle, a system Apps bundle and the classic icon file inside the temporary
    // home. One test calls it again between cases to restore what a case removed, so it must work
    // over files that are already there.
    void SetUp() override
    {
        ns::Workspace::shared()->resetForTesting();
        skylight::resetIconAppearanceForTesting();
        setGlass(false);
        product = home.path() + "/Corvane.app";
        makeBundle(product, "gg.velk.corvane.product");
        apps = home.path() + "/Apps.app";
        makeBundle(apps, TileIconPictures::appsID);
        // The Apps bundle is found by asking the workspace for its identifier, so it has to be
        // registered there.
        ns::Workspace::shared()->setURLForApplication(TileIconPictures::appsID, ns::URL::fileURL(apps, true));
        // The classic picture is looked up inside the settings helper in the product bundle, so
        // this path has to match that place.
        rocket = product + "/Contents/Helpers/Corvane Settings.app/Contents/Resources/LaunchpadYosemite.icns";
        writeRocket(rocket);
    }
    void TearDown() override
    {
        // The host goes first, so its registration has ended before the loop is drained and the
        // shared state is reset.
        host.reset();
        dispatch::mainLoop().runUntilIdle();
        ns::Workspace::shared()->resetForTesting();
        skylight::resetIconAppearanceForTesting();
    }

    static void makeBundle(const std::string& path, const std::string& identifier)
    {
        // Makes Contents on the way, which the Info.plist below needs.
        fs::create_directories(path + "/Contents/MacOS");
        ns::plist::writeFile(ns::Value(ns::Value::Dictionary{{"CFBundleIdentifier", ns::Value(identifier)}}),
                             path + "/Contents/Info.plist");
    }

    // The classic picture: an orange 128-pixel PNG inside an icon file.
    static void writeRocket(const std::string& path)
    {
        fs::create_directories(fs::path(path).parent_path());
        // The row length is 128 pixels * 4 bytes = 512.
        auto ctx = cg::Context::make(nullptr, 128, 128, 8, 512, cg::ColorSpace::sRGB(), 8194);
        ctx->setFillColor(1, 0.5, 0, 1);
        ctx->fill(cg::Rect(0, 0, 128, 128));
        auto png = std::make_shared<ns::Data>();
        auto dest = cg::ImageDestination::make(png, "public.png");
        dest->addImage(ctx->makeImage());
        ASSERT_TRUE(dest->finalize());
        std::string icns = "icns";
        // Both lengths include their own 8-byte headers. For a PNG of 1000 bytes the file length
        // is 1016 and the element length 1008.
        put32(icns, be32(8 + 8 + png->size()));
        // The element type for a 128-pixel picture, which may hold PNG data as it is.
        icns += "ic07";
        put32(icns, be32(8 + png->size()));
        icns.append(png->begin(), png->end());
        std::ofstream(path, std::ios::binary) << icns;
    }

    // Only writes the file, or deletes it for the default choice. A host that is already attached
    // learns of it through notify.
    void choose(Style style, bool dark) { ASSERT_TRUE(TileIconChoice(style, dark).write(*TileIconChoice::file(launcherID))); }

    // Needs a live host, because the name of the notification is taken from it.
    void notify()
    {
        ns::DistributedNotificationCenter::defaultCenter()->deliverAsFromAnotherProcess({host->word(), std::nullopt, std::nullopt});
        // The handler runs through the main loop, so it must be drained before a test looks at the
        // tile.
        dispatch::mainLoop().runUntilIdle();
    }

    // Attaching reads the choice file and draws at once, so a test writes its choice, and swaps
    // the dock tile if it needs a new one, before calling this.
    std::shared_ptr<TileIconHost> attachedHost()
    {
        host = TileIconHost::make(launcherID, ns::URL::fileURL(product, true));
        host->attach(dock);
        return host;
    }

    std::optional<TileIconPicture> shown() const
    {
        // Empty both when the tile has no content view and when the view is of another class.
        auto art = std::dynamic_pointer_cast<TileIconArt>(dock->contentView());
        if (!art)
            return std::nullopt;
        return art->picture();
    }

    // The tile's content view drawn as the Dock would, at `scale`.
    static std::shared_ptr<cg::Context> render(ns::DockTile& tile, double scale)
    {
        const auto view = tile.contentView();
        const cg::Size size = tile.size();
        // A row length of 0 leaves the choice to Core Graphics, which may pad the rows; pixel
        // therefore asks the context for the real length.
        auto bitmap = cg::Context::make(nullptr, static_cast<std::size_t>(size.width * scale),
                                        static_cast<std::size_t>(size.height * scale), 8, 0, cg::ColorSpace::sRGB(), 8194);
        // Without a content view the bitmap comes back blank instead of the view being used.
        if (!view || !bitmap)
            return bitmap;
        // The view draws in points; the scale turns its 128 points into 256 pixels when scale is
        // 2.
        bitmap->scaleBy(scale, scale);
        // This shared pointer refers to the bitmap without owning it, so the bitmap must outlive
        // the wrapper. Both are local here, and the wrapper is not kept.
        auto wrapper = ns::GraphicsContext::make(std::shared_ptr<cg::Context>(std::shared_ptr<cg::Context>{}, bitmap.get()),
                                                 view->isFlipped());
        ns::GraphicsContext::with(wrapper, [&] { view->displayRectIgnoringOpacity(view->bounds(), *wrapper); });
        return bitmap;
    }

    // Four bytes per pixel. The position is not checked, so callers stay inside the bitmap.
    static const std::uint8_t* pixel(const cg::Context& c, std::size_t x, std::size_t y)
    {
        return static_cast<const std::uint8_t*>(c.data()) + y * c.bytesPerRow() + x * 4;
    }

    static std::string picturePath(const std::string& name)
    {
        const std::string dir = std::string(CORVANE_BINARY_DIR) + "/pictures";
        fs::create_directories(dir);
        return dir + "/" + name;
    }

    // Declared first, so it is destroyed last, after the host that works with files inside it.
    test::TempHome home;
    std::string product, apps, rocket;
    std::shared_ptr<ns::DockTile> dock = ns::DockTile::make(nullptr);
    std::shared_ptr<TileIconHost> host;
};

// A choice, what is installed, and the picture expected. No kind means that the tile has no
// content view and the Dock shows the product's own icon.
struct PictureCase {
    const char* name;
    Style style;
    bool dark;
    bool appsInstalled, rocketPresent;
    std::optional<TileIconPicture::Kind> kind;
    const char* which;  // "product", "apps" or "rocket"
    bool pictureDark;
};

TEST_F(TileIconTest, EachChoiceShowsItsPicture)
{
    // The classic picture has no dark form, so its dark choice expects a light picture. Where the
    // picture's source is missing, the tile falls back to the Dock's own icon.
    const std::vector<PictureCase> cases{
        {"corvane, light", Style::corvane, false, true, true, std::nullopt, "", false},
        {"corvane, dark", Style::corvane, true, true, true, TileIconPicture::Kind::app, "product", true},
        {"traditional, light", Style::traditional, false, true, true, TileIconPicture::Kind::file, "rocket", false},
        {"traditional, dark", Style::traditional, true, true, true, TileIconPicture::Kind::file, "rocket", false},
        {"traditional without its file", Style::traditional, false, true, false, std::nullopt, "", false},
        {"native, light", Style::native, false, true, true, TileIconPicture::Kind::app, "apps", false},
        {"native, dark", Style::native, true, true, true, TileIconPicture::Kind::app, "apps", true},
        {"native not installed", Style::native, true, false, true, std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the app away for this case only; the SetUp call at the end of the loop brings it
        // back.
        if (!c.appsInstalled)
            ns::Workspace::shared()->setURLForApplication(TileIconPictures::appsID, std::nullopt);
        if (!c.rocketPresent)
            fs::remove(rocket);
        choose(c.style, c.dark);
        // A new tile starts with a display count of zero, so the check for exactly one draw holds
        // in each case.
        dock = ns::DockTile::make(nullptr);
        attachedHost();
        const std::map<std::string, std::string> places{{"product", product}, {"apps", apps}, {"rocket", rocket}};
        if (!c.kind) {
            EXPECT_EQ(dock->contentView(), nullptr);
            EXPECT_EQ(host->tile()->picture(), std::nullopt);
        } else {
            ASSERT_TRUE(shown());
            EXPECT_EQ(shown()->kind, *c.kind);
            // The case names its source by a short key because the real paths are known only once
            // the temporary home exists.
            EXPECT_EQ(shown()->url.path(), places.at(c.which));
            EXPECT_EQ(shown()->isDark, c.pictureDark);
            EXPECT_EQ(dock->contentView()->frame(), cg::Rect(0, 0, 128, 128));
            EXPECT_EQ(dock->displayCount(), 1);
        }
        // Only a light app picture lets the Dock use icon services.
        EXPECT_EQ(dock->usesIconServices(), c.kind == TileIconPicture::Kind::app && !c.pictureDark);
        // Restores the removed app or file for the next case.
        SetUp();
    }
}

// Two choices shown one after the other, and how the second should replace the first.
struct RedrawCase {
    const char* name;
    TileIconChoice from, to;
    bool glass;
    TileIconTile::Redraw redraw;
};

TEST_F(TileIconTest, TheOldViewGoesFirstUnderGlassWhenTheTileChangesKind)
{
    using R = TileIconTile::Redraw;
    const TileIconChoice nativeLight(Style::native, false), nativeDark(Style::native, true), own(Style::corvane, false),
        ownDark(Style::corvane, true), classic(Style::traditional, false), classicDark(Style::traditional, true);
    // Three kinds of tile matter: the Dock's own icon, a light app picture that uses icon
    // services, and a picture drawn without them. Under glass a change between kinds clears the
    // old view first, while a change within a kind, such as dark product to classic, only replaces
    // it. Both classic choices give the same picture, so nothing is redrawn.
    const std::vector<RedrawCase> cases{
        {"native dark to light, glass", nativeDark, nativeLight, true, R::clearedFirst},
        {"native dark to light, no glass", nativeDark, nativeLight, false, R::replaced},
        {"native light to dark, glass", nativeLight, nativeDark, true, R::clearedFirst},
        {"to the Dock's own icon, glass", nativeDark, own, true, R::clearedFirst},
        {"to the Dock's own icon, no glass", nativeDark, own, false, R::replaced},
        {"from the Dock's own icon, glass", own, classic, true, R::clearedFirst},
        {"dark product to classic, glass", ownDark, classic, true, R::replaced},
        {"dark native to dark product, glass", nativeDark, ownDark, true, R::replaced},
        {"classic dark to light", classicDark, classic, true, R::none},
        {"the same choice", nativeLight, nativeLight, true, R::none},
        {"own icon to own icon", own, own, false, R::none},
    };
    const auto pictures = TileIconPictures::find(ns::URL::fileURL(product, true));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tile = TileIconTile::make(ns::DockTile::make(nullptr), pictures);
        // The first choice is shown without glass, so the glass setting of the case applies only
        // to the change being tested.
        setGlass(false);
        tile->show(c.from);
        const int before = tile->tile()->displayCount();
        setGlass(c.glass);
        EXPECT_EQ(tile->show(c.to), c.redraw);
        // Clearing the old view first does not add a display of its own: either way the tile is
        // displayed once.
        EXPECT_EQ(tile->tile()->displayCount(), before + (c.redraw == R::none ? 0 : 1));
    }
}

TEST_F(TileIconTest, TheHostRedrawsOnANewChoiceAndNothingOnAnUnchangedOne)
{
    choose(Style::native, true);
    attachedHost();
    // The draw made by attaching.
    EXPECT_EQ(dock->displayCount(), 1);
    const auto firstView = dock->contentView();

    // Two notifications with the file unchanged: no redraw.
    notify();
    notify();
    EXPECT_EQ(dock->displayCount(), 1);
    // The same view object, so the picture was not rebuilt either.
    EXPECT_EQ(dock->contentView(), firstView);

    choose(Style::native, false);
    EXPECT_EQ(dock->displayCount(), 1) << "nothing until the launcher announces it";
    notify();
    EXPECT_EQ(dock->displayCount(), 2);
    EXPECT_EQ(shown(), TileIconPicture::app(ns::URL::fileURL(apps, true), false));
    EXPECT_TRUE(dock->usesIconServices());

    // Another launcher's announcement is not ours.
    choose(Style::traditional, false);
    ns::DistributedNotificationCenter::defaultCenter()->deliverAsFromAnotherProcess({"gg.velk.other.dockicon.changed", std::nullopt, std::nullopt});
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(dock->displayCount(), 2);

    // The product's own icon again: the content view goes and icon services are off.
    choose(Style::corvane, false);
    notify();
    EXPECT_EQ(dock->contentView(), nullptr);
    EXPECT_FALSE(dock->usesIconServices());
    // Going back to the Dock's own icon also needs a display, or the old picture would stay.
    EXPECT_EQ(dock->displayCount(), 3);
}

TEST_F(TileIconTest, DetachingGivesTheTileBackAndStopsListening)
{
    choose(Style::native, true);
    attachedHost();
    // Held here so that its state can be read after the host has let go of it.
    const auto registration = host->observer();
    ASSERT_TRUE(registration);
    host->attach(nullptr);
    EXPECT_TRUE(registration->isRemoved());
    EXPECT_EQ(dock->contentView(), nullptr);
    // One draw for attaching and one for giving the tile back.
    EXPECT_EQ(dock->displayCount(), 2);
    EXPECT_EQ(host->tile(), nullptr);

    // Nothing more: a second detach and later announcements leave the tile alone.
    host->attach(nullptr);
    choose(Style::traditional, false);
    // A detached host still knows its notification name, so the announcement can be sent although
    // nobody listens.
    notify();
    EXPECT_EQ(dock->displayCount(), 2);
    EXPECT_EQ(dock->contentView(), nullptr);

    // Attaching a new tile leaves the old one as it was and serves the new one.
    auto other = ns::DockTile::make(nullptr);
    host->attach(other);
    EXPECT_EQ(other->displayCount(), 1);
    EXPECT_EQ(dock->displayCount(), 2);
}

TEST_F(TileIconTest, AHostReleasedWhileAttachedRemovesItsRegistration)
{
    choose(Style::native, true);
    attachedHost();
    // The test shares the registration, so it can be examined after the host is gone.
    const auto registration = host->observer();
    ASSERT_TRUE(registration);
    EXPECT_FALSE(registration->isRemoved());
    host.reset();
    EXPECT_TRUE(registration->isRemoved());
    choose(Style::native, false);
    // The name is spelled out because notify would need the host that was just released.
    ns::DistributedNotificationCenter::defaultCenter()->deliverAsFromAnotherProcess({"gg.velk.corvane.dockicon.changed", std::nullopt, std::nullopt});
    dispatch::mainLoop().runUntilIdle();
    // Still the single draw from attaching.
    EXPECT_EQ(dock->displayCount(), 1);
}

TEST_F(TileIconTest, ATileThatDoesNotAnswerThePrivateSetterGoesWithoutIt)
{
    // Hides the setter on the class itself, so it affects other tiles in the process until it is
    // unhidden below.
    objc::lookUpClass("NSDockTile")->hideSelector("setUsesIconServices:");
    auto pictures = TileIconPictures::find(ns::URL::fileURL(product, true));
    auto tile = TileIconTile::make(dock, pictures);
    tile->show({Style::native, false});
    EXPECT_TRUE(shown());
    // This choice would normally turn icon services on. The picture is shown all the same, and the
    // flag stays as it was.
    EXPECT_FALSE(dock->usesIconServices());
    objc::lookUpClass("NSDockTile")->unhideSelectors();
}

TEST_F(TileIconTest, ATileOfOneHundredTwentyEightPointsAtScaleTwoRendersTheIconAtTwoHundredFiftySixPixels)
{
    choose(Style::native, false);
    attachedHost();
    auto drawn = render(*dock, 2);
    ASSERT_TRUE(drawn);
    ASSERT_EQ(drawn->width(), 256u);

    // The same icon asked for at 256 pixels, and at 128 for contrast.
    const auto style = IconArt::currentStyle();
    // 128 points at scale 2 make 256 pixels; the next line asks for the same size in points but
    // half the pixels.
    const auto at256 = IconArt::art(ns::URL::fileURL(apps, true), 128, 2, style).image;
    const auto at128 = IconArt::art(ns::URL::fileURL(apps, true), 128, 1, style).image;
    ASSERT_TRUE(at256 && at128);
    EXPECT_EQ(at256->width(), 256u);
    // Draws both icons into bitmaps of the same size and format, so the smaller one is enlarged
    // and the bytes can be compared directly.
    const auto reference = [](const cg::Image& image) {
        auto c = cg::Context::make(nullptr, 256, 256, 8, 0, cg::ColorSpace::sRGB(), 8194);
        c->draw(image, cg::Rect(0, 0, 256, 256));
        return c;
    };
    const auto want = reference(*at256), other = reference(*at128);
    int same = 0, sameAsOther = 0;
    // Samples at 8, 24 and so on up to 248: 16 in each direction, 256 in all.
    for (std::size_t y = 8; y < 256; y += 16)
        for (std::size_t x = 8; x < 256; x += 16) {
            // A sample matches when each of its four channels differs by no more than 2, which
            // allows for rounding.
            const auto close = [&](const cg::Context& r) {
                for (int k = 0; k < 4; ++k)
                    if (std::abs(pixel(*drawn, x, y)[k] - pixel(r, x, y)[k]) > 2)
                        return false;
                return true;
            };
            same += close(*want);
            sameAsOther += close(*other);
        }
    EXPECT_EQ(same, 256) << "every sample matches the 256-pixel icon";
    // Without this the check above would prove little, since an enlarged 128-pixel icon could pass
    // it as well.
    EXPECT_LT(sameAsOther, 256);
}

TEST_F(TileIconTest, PicturesOfTheThreeStyles)
{
    struct Shot {
        const char* file;
        Style style;
        bool dark;
    };
    // Corvane in light is left out because it has no content view to draw.
    for (const auto& shot : {Shot{"tileicon-corvane-dark.png", Style::corvane, true},
                             Shot{"tileicon-traditional.png", Style::traditional, false},
                             Shot{"tileicon-native.png", Style::native, false},
                             Shot{"tileicon-native-dark.png", Style::native, true}}) {
        SCOPED_TRACE(shot.file);
        choose(shot.style, shot.dark);
        // A tile for each shot, so nothing is left over from the style before.
        dock = ns::DockTile::make(nullptr);
        attachedHost();
        auto drawn = render(*dock, 2);
        ASSERT_TRUE(drawn);
        // Something opaque in the middle of the tile.
        EXPECT_GT(pixel(*drawn, 128, 128)[3], 200);
        ASSERT_TRUE(ca::Renderer::writePNG(*drawn, picturePath(shot.file)));
    }
    // The classic picture is drawn unchanged: the file's orange.
    choose(Style::traditional, false);
    dock = ns::DockTile::make(nullptr);
    attachedHost();
    auto drawn = render(*dock, 2);
    // Blue comes first in memory and red third, so the orange of 1, 0.5, 0 is expected as about
    // 255 here, 128 at index 1 and 0 at index 0.
    EXPECT_NEAR(pixel(*drawn, 128, 128)[2], 255, 2);
    EXPECT_NEAR(pixel(*drawn, 128, 128)[1], 128, 3);
    EXPECT_NEAR(pixel(*drawn, 128, 128)[0], 0, 2);
}

} // namespace
} // namespace corvane
