/*
 * Checks how the wallpaper's window is found in a window list and how its picture is fetched from
 * the window server. The search works on plain dictionaries and needs no server. The capture goes
 * through a function looked up by name and then kept for the process, so a test must hide names
 * before its first capture, and the fixture drops the kept function around each test.
 */
#include "Backdrop/WallpaperWindow.h"

#include "CoreGraphics/Context.h"
#include "Private/Resolver/Resolver.h"
#include "Private/SkyLight/SkyLightModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvane;

namespace {

// Uses the keys of the system's window list, with the bounds in their dictionary form, so the
// search reads the entries as it would real ones.
ns::Value window(std::int64_t layer, std::string name, std::int64_t number, cg::Rect bounds)
{
    ns::Value::Dictionary d;
    d.emplace("kCGWindowLayer", ns::Value(layer));
    d.emplace("kCGWindowName", ns::Value(std::move(name)));
    d.emplace("kCGWindowNumber", ns::Value(number));
    d.emplace("kCGWindowBounds", bounds.dictionaryRepresentation());
    return ns::Value(std::move(d));
}

std::shared_ptr<cg::Image> picture()
{
    auto ctx = cg::Context::make(nullptr, 4, 4, 8, 0, cg::ColorSpace::sRGB(), 8194);
    ctx->setFillColor(0.2, 0.4, 0.6, 1);
    ctx->fill(cg::Rect(0, 0, 4, 4));
    return ctx->makeImage();
}

const cg::Rect display{0, 0, 1000, 1000};

// The capture functions are bound once per process: each test binds afresh, after what it hides.
class WallpaperWindow : public ::testing::Test {
protected:
    void SetUp() override { forgetWindowServerCaptureForTesting(); }
    void TearDown() override
    {
        // The names come back before the binding is dropped, so nothing bound while a name was
        // hidden reaches a later test.
        priv::unhideAll();
        skylight::reset();
        forgetWindowServerCaptureForTesting();
    }
};

} // namespace

TEST_F(WallpaperWindow, TheFirstWindowBelowTheNormalLayerThatCoversTheDisplayWins)
{
    struct Case {
        const char* what;
        ns::Value::Array list;
        cg::Rect display;
        std::optional<std::uint32_t> expected;
    };
    // A window needs a layer below 0, a name starting with "Wallpaper" in that case, a number
    // other than 0 and at least 90 % of the display: 1000 x 890 is too little, 1000 x 900 is
    // enough. What counts is the overlap, so a window of full size beside the display fails. An
    // unfit window is passed over and the search goes on. A display without area gives none.
    const std::vector<Case> cases = {
        {"covers 89 %", {window(-2147483624, "Wallpaper-1", 7, {0, 0, 1000, 890})}, display, std::nullopt},
        {"covers 90 %", {window(-2147483624, "Wallpaper-1", 7, {0, 0, 1000, 900})}, display, 7},
        {"overhangs the display", {window(-1, "Wallpaper", 8, {-500, -500, 2000, 2000})}, display, 8},
        {"lower-case name", {window(-1, "wallpaper", 7, display)}, display, std::nullopt},
        {"normal layer", {window(0, "Wallpaper", 7, display)}, display, std::nullopt},
        {"first of two", {window(-1, "Wallpaper-a", 3, display), window(-1, "Wallpaper-b", 4, display)}, display, 3},
        {"number 0 is skipped", {window(-1, "Wallpaper-a", 0, display), window(-1, "Wallpaper-b", 4, display)}, display, 4},
        {"elsewhere", {window(-1, "Wallpaper", 5, {1000, 0, 1000, 1000})}, display, std::nullopt},
        {"no bounds", {ns::Value(ns::Value::Dictionary{{"kCGWindowLayer", ns::Value(-1)},
                                                       {"kCGWindowName", ns::Value("Wallpaper")},
                                                       {"kCGWindowNumber", ns::Value(5)}})},
         display, std::nullopt},
        {"zero-width display", {window(-1, "Wallpaper", 5, display)}, {0, 0, 0, 1000}, std::nullopt},
        {"empty list", {}, display, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(findWallpaperWindow(c.list, c.display), c.expected);
    }
}

TEST_F(WallpaperWindow, CapturesThroughTheNewerNames)
{
    skylight::reset();
    const auto image = picture();
    skylight::setWindowCapture(7, image);
    EXPECT_EQ(captureWallpaperWindow(7, true), image);
    EXPECT_EQ(captureWallpaperWindow(7, false), image);
    EXPECT_FALSE(captureWallpaperWindow(8, true));
    const auto calls = skylight::captureCalls();
    // The failed capture of window 8 is recorded too: the server was asked and had no picture.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].function, "SLSHWCaptureWindowList");
    EXPECT_EQ(calls[0].windows, (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(calls[0].options, 0x80900u);
    EXPECT_EQ(calls[1].options, 0x80a00u);
}

TEST_F(WallpaperWindow, UsesTheOlderNamesWhenOnlyTheyResolve)
{
    // Both newer names are hidden before the first capture, because that is when the functions are
    // looked up.
    priv::hideSymbol("SLSMainConnectionID");
    priv::hideSymbol("SLSHWCaptureWindowList");
    skylight::reset();
    skylight::setWindowCapture(7, picture());
    EXPECT_TRUE(captureWallpaperWindow(7, true));
    ASSERT_EQ(skylight::captureCalls().size(), 1u);
    EXPECT_EQ(skylight::captureCalls()[0].function, "CGSHWCaptureWindowList");
    priv::unhideAll();
}

TEST_F(WallpaperWindow, WithoutACaptureFunctionEveryCaptureGivesNone)
{
    priv::hideSymbol("SLSHWCaptureWindowList");
    priv::hideSymbol("CGSHWCaptureWindowList");
    skylight::reset();
    skylight::setWindowCapture(7, picture());
    // This first use binds with both names hidden, and that empty result is what the later
    // captures keep.
    EXPECT_FALSE(windowServerCapture().isBound());
    EXPECT_FALSE(captureWallpaperWindow(7, true));
    // Bound once per process: bringing the names back changes nothing.
    priv::unhideAll();
    EXPECT_FALSE(captureWallpaperWindow(7, true));
    EXPECT_TRUE(skylight::captureCalls().empty());
}
