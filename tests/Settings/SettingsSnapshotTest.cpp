// The window snapshot tool: a window rendered at twice its size on an opaque background and read
// back from the PNG it wrote, its layer tree put back afterwards, and each way it can fail.

#include "SettingsFixture.h"

#include "Settings/SettingsSnapshot.h"

#include "AppKit/Appearance.h"
#include "AppKit/Color.h"
#include "Foundation/Error.h"
#include "Foundation/URL.h"
#include "ImageIO/ImageSource.h"
#include "Metal/Metal.h"
#include "QuartzCore/Transaction.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace {

using settingstest::SettingsTest;

// A solid colour, so a pixel tells which view it came from.
class Swatch final : public settingstest::FlippedView {
public:
    Swatch(cg::Rect frame, std::shared_ptr<const cg::Color> colour) : FlippedView(frame), colour_(std::move(colour)) {}
    void draw(const cg::Rect&) override {
        auto& cg = ns::GraphicsContext::current()->cgContext();
        cg.setFillColor(colour_);
        cg.fill(bounds());
    }

private:
    std::shared_ptr<const cg::Color> colour_;
};

class Snapshot : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("settings-snapshot-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        mtl::setSystemDefaultDeviceHiddenForTesting(false);
        std::filesystem::remove_all(folder);
        SettingsTest::TearDown();
    }

    // A 620 x 500 point window: blue content with a red band along its top 20 points.
    std::shared_ptr<ns::Window> paintedWindow() {
        auto w = makeWindow({100, 100, 620, 472});
        w->setFrame({100, 100, 620, 500});
        auto area = std::make_shared<Swatch>(w->contentView()->bounds(), cg::Color::srgb(0, 0, 1, 1));
        area->setAutoresizingMask(ns::autoresizing::widthSizable | ns::autoresizing::heightSizable);
        area->addSubview(std::make_shared<Swatch>(cg::Rect{0, 0, 620, 20}, cg::Color::srgb(1, 0, 0, 1)));
        w->setContentView(area);
        w->makeKeyAndOrderFront();
        dispatch::mainLoop().runUntilIdle();
        return w;
    }

    static std::shared_ptr<cg::Image> readBack(const std::string& path) {
        auto source = cg::ImageSource::make(ns::URL::fileURL(path));
        return source ? source->createImageAtIndex(0) : nullptr;
    }
    static std::array<int, 4> rgba(const cg::Image& image, std::size_t x, std::size_t y) {
        const auto p = image.pixel(x, y).value_or(std::array<float, 4>{-1, -1, -1, -1});
        return {int(std::lround(p[0] * 255)), int(std::lround(p[1] * 255)), int(std::lround(p[2] * 255)),
                int(std::lround(p[3] * 255))};
    }

    std::filesystem::path folder;
};

TEST_F(Snapshot, AWindowIsPicturedAtTwiceItsSizeWhateverTheScreensScale) {
    for (const double scale : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        auto screen = ns::Screen::defaultBuiltIn();
        screen.backingScaleFactor = scale;
        ns::Screen::setScreens({screen});
        auto w = paintedWindow();
        ASSERT_EQ(w->backingScaleFactor(), scale);
        const std::string path = folder / "window.png";
        ASSERT_EQ(corvane::SettingsSnapshot::render(*w, false, path), std::nullopt);
        const auto image = readBack(path);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width(), 1240u);
        EXPECT_EQ(image->height(), 1000u);
        w->close();
    }
}

// The band drawn at the top of the window is at the top of the picture, the corners of the
// rounded window show the light or dark background, and nothing is see-through.
TEST_F(Snapshot, ThePictureIsUprightAndOpaqueWithTheBackgroundInTheCorners) {
    auto w = paintedWindow();
    struct Case {
        bool dark;
        std::array<int, 3> corner;
        std::string_view appearance;
    };
    for (const Case& c : {Case{false, {232, 232, 232}, ns::appearancename::aqua},
                          Case{true, {48, 46, 46}, ns::appearancename::darkAqua}}) {
        SCOPED_TRACE(c.dark);
        const std::string path = settingstest::picturePath(std::string("settings-snapshot-") + (c.dark ? "dark" : "light") + ".png");
        ASSERT_EQ(corvane::SettingsSnapshot::render(*w, c.dark, path), std::nullopt);
        ASSERT_NE(w->appearance(), nullptr);
        EXPECT_EQ(w->appearance()->name(), c.appearance);
        const auto image = readBack(path);
        ASSERT_NE(image, nullptr);
        for (const auto& [x, y] : {std::pair<std::size_t, std::size_t>{0, 0}, {1239, 0}, {0, 999}, {1239, 999}}) {
            const auto p = rgba(*image, x, y);
            EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), c.corner) << x << "," << y;
            EXPECT_EQ(p[3], 255);
        }
        // Title bar (28 points), then the red band's 20 points, then blue, then the bottom.
        EXPECT_EQ(rgba(*image, 620, 2 * 28 + 20), (std::array<int, 4>{255, 0, 0, 255}));
        EXPECT_EQ(rgba(*image, 620, 2 * 28 + 80), (std::array<int, 4>{0, 0, 255, 255}));
        EXPECT_EQ(rgba(*image, 620, 990), (std::array<int, 4>{0, 0, 255, 255}));
    }
}

TEST_F(Snapshot, TheFrameViewsLayerIsBackWhereItWas) {
    auto w = paintedWindow();
    const auto layer = w->frameView()->layer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->superlayer(), nullptr);
    const cg::Point position = layer->position();

    // Detached before, detached after.
    ASSERT_EQ(corvane::SettingsSnapshot::render(*w, false, folder / "a.png"), std::nullopt);
    EXPECT_EQ(layer->superlayer(), nullptr);
    EXPECT_EQ(layer->position(), position);

    // Hosted between two siblings: back in the middle, on the paths that write and that fail.
    auto host = ca::Layer::make();
    auto below = ca::Layer::make(), above = ca::Layer::make();
    {
        ca::ActionsOff quiet;
        host->addSublayer(below);
        host->addSublayer(layer);
        host->addSublayer(above);
    }
    for (const std::string& path : {std::string(folder / "b.png"), std::string(folder / "missing" / "b.png")}) {
        SCOPED_TRACE(path);
        corvane::SettingsSnapshot::render(*w, true, path);
        ASSERT_EQ(host->sublayers().size(), 3u);
        EXPECT_EQ(host->sublayers()[1], layer);
        EXPECT_EQ(layer->superlayer(), host);
        EXPECT_EQ(layer->position(), position);
    }

    // And the window still draws itself.
    {
        ca::ActionsOff quiet;
        layer->removeFromSuperlayer();
    }
    w->contentView()->setNeedsDisplay(true);
    const auto shot = w->snapshot();
    ASSERT_NE(shot, nullptr);
    const auto picture = shot->makeImage();
    const double s = w->backingScaleFactor();
    const auto blue = picture->pixel(std::size_t(300 * s), std::size_t(300 * s));
    ASSERT_TRUE(blue);
    EXPECT_NEAR((*blue)[2], 1, 0.01);
    EXPECT_NEAR((*blue)[0], 0, 0.01);
}

TEST_F(Snapshot, AFolderThatDoesNotExistIsReportedWithTheSystemsWords) {
    auto w = paintedWindow();
    const std::string path = folder / "missing" / "window.png";
    const auto failure = corvane::SettingsSnapshot::render(*w, false, path);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "not written: " + ns::Error::posix(ENOENT).localizedDescription());
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST_F(Snapshot, EachMissingPieceEndsTheRenderWithItsReason) {
    auto w = paintedWindow();
    const auto layer = w->frameView()->layer();
    const std::string path = folder / "window.png";

    mtl::setSystemDefaultDeviceHiddenForTesting(true);
    EXPECT_EQ(corvane::SettingsSnapshot::render(*w, true, path), std::optional<std::string>("no Metal device"));
    mtl::setSystemDefaultDeviceHiddenForTesting(false);
    // The appearance was set before the failure; nothing else moved.
    EXPECT_EQ(w->appearance()->name(), ns::appearancename::darkAqua);
    EXPECT_EQ(layer->superlayer(), nullptr);

    // Wider than any texture this device makes.
    w->setFrame({0, 0, 9000, 400});
    EXPECT_EQ(corvane::SettingsSnapshot::render(*w, false, path), std::optional<std::string>("no texture"));
    EXPECT_EQ(layer->superlayer(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));

    // No content view: nothing to find the frame view by.
    w->setContentView(nullptr);
    EXPECT_EQ(corvane::SettingsSnapshot::render(*w, false, path), std::optional<std::string>("the window has no layer"));
}

} // namespace
