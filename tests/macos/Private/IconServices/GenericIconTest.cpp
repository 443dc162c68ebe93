// What the icon services draw for a bundle without an icon (the generic application icon inside
// the icon's margin) and for one whose icon file carries a dark set.

#include "AppBundles.h"
#include "support/HostileFiles.h"

#include "CoreGraphics/Size.h"
#include "ImageIO/ImageDestination.h"
#include "ObjC/Object.h"
#include "ObjC/Runtime.h"
#include "Private/IconServices/IconServices.h"
#include "Private/SkyLight/IconAppearance.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/inotify.h>
#include <unistd.h>

using corvane::test::AppBundles;

namespace {

class GenericIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        skylight::resetIconAppearanceForTesting();
        iconservices::resetForTesting();
    }
    void TearDown() override
    {
        skylight::resetIconAppearanceForTesting();
        iconservices::resetForTesting();
    }

    // The services as the product reaches them, by class name (not through the icon art's
    // once-per-process lookup, which other tests of this program arrange themselves).
    static std::shared_ptr<cg::Image> picture(const std::string& bundle, double points, double scale, bool dark)
    {
        auto icon = objc::lookUpClass("ISIconFactory")
                        ->make()
                        ->perform("initWithURL:", {ns::Any::of(ns::URL::fileURL(bundle, true))})
                        .object<objc::Object>();
        if (!icon)
            return nullptr;
        auto d = objc::lookUpClass("ISImageDescriptor")->make();
        d->perform("setSize:", {ns::Any::of(cg::Size{points, points})});
        d->perform("setScale:", {ns::Any(scale)});
        skylight::setCurrentIconAppearance({dark ? 2 : 1, dark, std::nullopt});
        auto configuration = objc::lookUpClass("SLSIconAppearanceConfiguration")
                                 ->perform("fetchCurrentIconAppearanceConfiguration")
                                 .object<objc::Object>();
        if (configuration)
            d->perform("applyIconAppearanceConfiguration:", {ns::Any::object(configuration)});
        const ns::Any answer = icon->perform("CGImageForImageDescriptor:", {ns::Any::object(d)});
        const auto* image = answer.as<std::shared_ptr<cg::Image>>();
        return image ? *image : nullptr;
    }

    AppBundles apps;
};

double alphaAt(const cg::Image& image, std::size_t x, std::size_t y)
{
    const auto p = image.pixel(x, y);
    return p ? (*p)[3] : -1;
}

ns::Data png(double r, double g, double b)
{
    auto ctx = cg::Context::make(nullptr, 32, 32, 8, 128, cg::ColorSpace::sRGB(), 8194);
    ctx->setFillColor(r, g, b, 1);
    ctx->fill(cg::Rect{{0, 0}, {32, 32}});
    auto data = std::make_shared<ns::Data>();
    auto destination = cg::ImageDestination::make(data, "public.png");
    destination->addImage(ctx->makeImage());
    destination->finalize();
    return *data;
}

void put(ns::Data& out, const char* type, const ns::Data& body)
{
    out.insert(out.end(), type, type + 4);
    const std::size_t n = body.size() + 8;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(n >> shift));
    out.insert(out.end(), body.begin(), body.end());
}

// An icon file of one 32-pixel member, with a nested dark set of its own colour; a member
// nobody reads may come between them, to make the file `size` bytes long.
ns::Data icnsWithDarkSet(const ns::Data& light, const ns::Data& dark, std::size_t size = 0)
{
    ns::Data darkMembers, darkFile, lightMember, darkMember;
    put(darkMembers, "ic11", dark);
    put(darkFile, "icns", darkMembers);
    put(lightMember, "ic11", light);
    // The nested member holds a whole icon file, header included.
    put(darkMember, "\xFD\xD9\x2F\xB2", darkFile);
    ns::Data members = lightMember;
    const std::size_t natural = 8 + lightMember.size() + darkMember.size();
    if (size > natural)
        put(members, "info", ns::Data(size - natural - 8, 0));
    members.insert(members.end(), darkMember.begin(), darkMember.end());
    ns::Data file;
    put(file, "icns", members);
    return file;
}

} // namespace

TEST_F(GenericIconTest, ABundleWithoutAnIconGetsATileInsideTheMargin)
{
    for (const char* name : {"Mail", "Notes"})
        for (const bool dark : {false, true}) {
            const auto image = picture(apps.make(name), 32, 2, dark);
            ASSERT_TRUE(image);
            ASSERT_EQ(image->width(), 64u);
            // A tenth of the side all round stays clear; the rounded corners too.
            for (const auto& [x, y] : std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {3, 32}, {32, 60}, {63, 32}, {8, 8}})
                EXPECT_LT(alphaAt(*image, x, y), 0.2) << name << (dark ? " dark" : "") << " at " << x << ", " << y;
            for (const auto& [x, y] : std::vector<std::pair<std::size_t, std::size_t>>{{32, 32}, {10, 32}, {32, 53}, {50, 14}})
                EXPECT_GT(alphaAt(*image, x, y), 0.99) << name << (dark ? " dark" : "") << " at " << x << ", " << y;
        }
}

// Members longer than 64 KiB need all four bytes of their length. A file over 64 MiB is read
// for its light picture alone.
TEST_F(GenericIconTest, TheDarkAppearanceDrawsTheIconFilesDarkSet)
{
    constexpr std::size_t cap = std::size_t{64} << 20;
    struct Case {
        std::size_t size;  // 0: as small as it comes
        bool darkSet;
    };
    for (const Case c : {Case{0, true}, Case{70'000, true}, Case{cap, true}, Case{cap + 1, false}}) {
        SCOPED_TRACE("a file of " + std::to_string(c.size) + " bytes");
        iconservices::resetForTesting();
        const std::string app = apps.make("Paint", std::array<double, 3>{1, 0, 0});
        // The bundle's icon file, replaced by one that carries a blue dark set.
        const auto bytes = icnsWithDarkSet(png(1, 0, 0), png(0, 0, 1), c.size);
        ASSERT_TRUE(c.size == 0 || bytes.size() == c.size);
        std::ofstream(app + "/Contents/Resources/AppIcon.icns", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        std::filesystem::remove(app + "/Contents/Resources/AppIcon.png");

        const auto light = picture(app, 16, 2, false);
        const auto dark = picture(app, 16, 2, true);
        ASSERT_TRUE(light && dark);
        const auto l = light->pixel(16, 16), d = dark->pixel(16, 16);
        ASSERT_TRUE(l && d);
        EXPECT_NEAR((*l)[0], 1, 0.02);
        EXPECT_NEAR((*l)[2], 0, 0.02);
        // The dark set as drawn, not the light picture dimmed.
        if (c.darkSet) {
            EXPECT_NEAR((*d)[0], 0, 0.02);
            EXPECT_NEAR((*d)[2], 1, 0.02);
        } else {
            EXPECT_LT((*d)[2], 0.5);
        }
        std::filesystem::remove_all(app);
    }
}

// An icon file is read whole only up to 512 MiB: past that the bundle shows the generic icon,
// however little of the file holds its picture (here a PNG, then a hole up to the size).
TEST_F(GenericIconTest, AnIconFileOver512MiBIsNotRead)
{
    constexpr std::size_t limit = std::size_t{512} << 20;
    for (const std::size_t size : {std::size_t{0}, limit + 1}) {
        SCOPED_TRACE("a file of " + std::to_string(size) + " bytes");
        iconservices::resetForTesting();
        const std::string app = apps.make("Paint", std::array<double, 3>{1, 0, 0});
        const std::string file = app + "/Contents/Resources/AppIcon.png";
        if (size > 0)
            std::filesystem::resize_file(file, size);
        const auto image = picture(app, 16, 2, false);
        ASSERT_TRUE(image);
        const auto p = image->pixel(16, 16);
        ASSERT_TRUE(p);
        if (size == 0)
            EXPECT_NEAR((*p)[0] - (*p)[2], 1, 0.02);  // the red picture
        else
            EXPECT_LT((*p)[0] - (*p)[2], 0.5);
        std::filesystem::remove_all(app);
    }
}

// The icon file is opened once for both sets: a second open of the path could meet a FIFO
// swapped into the file's place and wait for a writer for ever. The opens are counted as the
// kernel reports them (with the closes, which keep it from folding two opens in a row into
// one event).
TEST_F(GenericIconTest, BothSetsComeFromOneReadOfTheIconFile)
{
    const std::string app = apps.make("Paint", std::array<double, 3>{1, 0, 0});
    const std::string file = app + "/Contents/Resources/AppIcon.icns";
    const auto bytes = icnsWithDarkSet(png(1, 0, 0), png(0, 0, 1));
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    std::filesystem::remove(app + "/Contents/Resources/AppIcon.png");

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, file.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    const auto dark = picture(app, 16, 2, true);
    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
            opens += (reinterpret_cast<inotify_event*>(at)->mask & IN_OPEN) != 0;
    ::close(watch);
    ASSERT_TRUE(dark);
    const auto d = dark->pixel(16, 16);
    ASSERT_TRUE(d);
    EXPECT_NEAR((*d)[2], 1, 0.02);
    EXPECT_EQ(opens, 1);
}

// Whatever stands where the icon file should be (a FIFO without a writer, a folder, a link to
// the zero device, a huge sparse file, nothing at all), the bundle gets the generic tile at once.
TEST_F(GenericIconTest, AnIconFileThatIsNoSmallRegularFileGivesTheGenericTileAtOnce)
{
    for (const auto& hostile : corvane::test::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        const std::string app = apps.make("Paint", std::array<double, 3>{1, 0, 0});
        const std::string file = app + "/Contents/Resources/AppIcon.icns";
        std::filesystem::remove(app + "/Contents/Resources/AppIcon.png");
        std::filesystem::remove(file);
        if (!hostile.make(file))
            continue;
        const auto run = corvane::test::runBounded([&] {
            const auto image = picture(app, 32, 2, false);
            // The generic tile: clear in the margin, opaque inside.
            return image && alphaAt(*image, 0, 0) < 0.2 && alphaAt(*image, 32, 32) > 0.99 ? 0 : 1;
        });
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        std::filesystem::remove_all(app);
    }
}

TEST_F(GenericIconTest, TilesOverAKeptShadowAreTheTilesThatBlurTheirOwn)
{
    const std::string mail = apps.make("Mail"), notes = apps.make("Notes");
    struct Case {
        double points, scale;
        bool square, dark;
    };
    const std::vector<Case> cases = {
        {1, 1, true, false},  {5, 1, true, false},  {16, 1, true, true},     {16, 2, true, false},  {32, 1.5, true, false},
        {37, 1, false, false}, {64, 2, false, true}, {128, 2, true, false}, {128, 2, true, true}, {100, 3, false, false},
    };
    // Twice each: the second picture of a size starts from the shadow the first one kept.
    auto drawAll = [&](bool kept) {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& c : cases)
            for (const auto& app : {mail, notes, mail}) {
                iconservices::Switches sw;
                sw.squareOutput = c.square;
                sw.tileShadowsKept = kept;
                iconservices::setSwitches(sw);
                const auto image = picture(app, c.points, c.scale, c.dark);
                out.emplace_back();
                if (image)
                    out.back().assign(image->dataProvider()->bytes().begin(), image->dataProvider()->bytes().end());
            }
        return out;
    };
    const auto own = drawAll(false), overKept = drawAll(true);
    ASSERT_EQ(own.size(), overKept.size());
    for (std::size_t i = 0; i < own.size(); ++i) {
        const Case& c = cases[i / 3];
        ASSERT_FALSE(own[i].empty()) << c.points << " pt at " << c.scale;
        EXPECT_TRUE(own[i] == overKept[i]) << c.points << " pt at " << c.scale << (c.square ? "" : ", short")
                                           << (c.dark ? ", dark" : "") << ", picture " << i % 3;
    }
}
