// Views drawing into their backing layers at the window's scale, view trees drawn into a
// context, and a whole window rendered through the layer renderer.

#include "AppKitFixture.h"

#include "CoreGraphics/Context.h"
#include "Foundation/NotificationCenter.h"
#include "QuartzCore/Renderer.h"

#include <cstdlib>
#include <filesystem>

using namespace appkittest;

namespace {

// Fills its bounds' lower-left quarter (in its own coordinates) red and counts draws.
class QuarterView : public RecordingView {
public:
    using RecordingView::RecordingView;
    void draw(const cg::Rect&) override {
        auto& cg = ns::GraphicsContext::current()->cgContext();
        const cg::Rect b = bounds();
        cg.setFillColor(cg::Color::srgb(1, 0, 0, 1));
        cg.fill(cg::Rect(b.minX(), b.minY(), b.width() / 2, b.height() / 2));
        scales.push_back(backingScaleFactor());
    }
    std::vector<double> scales;
};

// Where pictures go: $CORVANE_PICTURES_DIR when set, else the build's pictures folder.
std::string picturePath(const std::string& name) {
    const char* dir = std::getenv("CORVANE_PICTURES_DIR");
    return (dir && *dir ? std::string(dir) : std::string(CORVANE_BINARY_DIR) + "/pictures") + "/" + name;
}

std::array<float, 4> pixelAt(const cg::Image& image, std::size_t x, std::size_t y) {
    return image.pixel(x, y).value_or(std::array<float, 4>{-1, -1, -1, -1});
}

const std::vector<ns::Screen::Description> twoScreens = [] {
    ns::Screen::Description builtIn;  // 1512 x 982 at 2x
    ns::Screen::Description external;
    external.displayID = 2;
    external.frame = {1512, 0, 1920, 1080};
    external.backingScaleFactor = 1;
    external.localizedName = "External Display";
    external.safeAreaInsets = {};
    external.dockHeight = 0;
    external.builtIn = false;
    return std::vector<ns::Screen::Description>{builtIn, external};
}();

TEST_F(AppKitTest, DrawingLandsAt2xAndRedrawsAt1xAfterMovingToAScale1Screen) {
    ns::Screen::setScreens(twoScreens);
    auto w = makeWindow({100, 100, 400, 300});
    auto v = std::make_shared<QuarterView>("v", cg::Rect(10, 10, 40, 20), log);
    w->contentView()->addSubview(v);
    v->logsBacking = true;
    w->orderFront();
    int backingNotes = 0;
    auto token = ns::NotificationCenter::defaultCenter()->addObserver(
        std::string(ns::windownotification::didChangeBackingProperties), w, std::nullopt,
        [&](const ns::Notification&) { ++backingNotes; });
    dispatch::mainLoop().runUntilIdle();

    ASSERT_EQ(v->scales, (std::vector<double>{2}));
    auto image = v->layer()->contentsImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 80u);
    EXPECT_EQ(image->height(), 40u);
    // Row 0 is the top: the red quarter is the bottom-left, rows 20...39, columns 0...39.
    EXPECT_FLOAT_EQ(pixelAt(*image, 5, 35)[0], 1);
    EXPECT_FLOAT_EQ(pixelAt(*image, 5, 5)[3], 0);
    EXPECT_FLOAT_EQ(pixelAt(*image, 60, 35)[3], 0);
    EXPECT_DOUBLE_EQ(v->layer()->contentsScale(), 2);

    log->clear();
    w->setFrameOrigin({1700, 200});
    EXPECT_EQ(w->screen()->displayID(), 2u);
    EXPECT_DOUBLE_EQ(w->backingScaleFactor(), 1);
    EXPECT_EQ(*log, (Log{"v.backing"}));
    EXPECT_EQ(backingNotes, 1);
    dispatch::mainLoop().runUntilIdle();
    ASSERT_EQ(v->scales, (std::vector<double>{2, 1}));
    image = v->layer()->contentsImage();
    EXPECT_EQ(image->width(), 40u);
    EXPECT_EQ(image->height(), 20u);
    EXPECT_FLOAT_EQ(pixelAt(*image, 2, 17)[0], 1);
    ns::NotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(AppKitTest, AViewWithoutADrawMethodKeepsItsLayerContents) {
    auto w = makeWindow();
    auto plain = std::make_shared<ns::View>(cg::Rect(0, 0, 20, 20));
    w->contentView()->addSubview(plain);
    w->displayIfNeeded();
    EXPECT_TRUE(plain->layer()->contents().isEmpty());
    EXPECT_EQ(plain->drawCount(), 0);
}

TEST_F(AppKitTest, BackingLayersFollowFramesWithoutImplicitAnimations) {
    auto w = makeWindow();
    auto v = std::make_shared<ns::View>(cg::Rect(10, 20, 30, 40));
    w->contentView()->addSubview(v);
    v->setFrame({50, 60, 70, 80});
    v->setAlphaValue(0.5);
    auto layer = v->layer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->frame(), cg::Rect(50, 60, 70, 80));
    EXPECT_FLOAT_EQ(layer->opacity(), 0.5f);
    EXPECT_TRUE(layer->animationKeys().empty());
    EXPECT_EQ(layer->superlayer(), w->contentView()->layer());
}

TEST_F(AppKitTest, SubviewLayersKeepTheSubviewOrder) {
    auto w = makeWindow();
    auto a = std::make_shared<ns::View>(cg::Rect(0, 0, 10, 10));
    auto b = std::make_shared<ns::View>(cg::Rect(0, 0, 10, 10));
    auto c = std::make_shared<ns::View>(cg::Rect(0, 0, 10, 10));
    auto root = w->contentView();
    root->addSubview(a);
    root->addSubview(c);
    root->addSubview(b, ns::WindowOrderingMode::below, c);
    ASSERT_EQ(root->subviews(), (std::vector<std::shared_ptr<ns::View>>{a, b, c}));
    EXPECT_EQ(root->layer()->sublayers(), (std::vector<std::shared_ptr<ca::Layer>>{a->layer(), b->layer(), c->layer()}));
    b->removeFromSuperview();
    EXPECT_EQ(root->layer()->sublayers(), (std::vector<std::shared_ptr<ca::Layer>>{a->layer(), c->layer()}));
}

TEST_F(AppKitTest, ASubviewMadeLayerBackedFirstJoinsItsSuperviewsLayerLater) {
    auto w = makeWindow();
    auto outer = std::make_shared<ns::View>(cg::Rect(0, 0, 100, 100));
    auto first = std::make_shared<ns::View>(cg::Rect(0, 0, 10, 10));
    auto early = std::make_shared<ns::View>(cg::Rect(20, 0, 10, 10));
    early->setWantsLayer(true);
    outer->addSubview(first);
    outer->addSubview(early);
    EXPECT_EQ(early->layer()->superlayer(), nullptr);
    w->contentView()->addSubview(outer);
    ASSERT_NE(outer->layer(), nullptr);
    EXPECT_EQ(outer->layer()->sublayers(), (std::vector<std::shared_ptr<ca::Layer>>{first->layer(), early->layer()}));
    EXPECT_EQ(early->layer()->frame(), cg::Rect(20, 0, 10, 10));
}

TEST_F(AppKitTest, DisplayRectIgnoringOpacityDrawsTheViewTreeIntoAContext) {
    // A 40 x 40 parent filled blue with a flipped child in its top-right quarter, which fills its
    // own lower-left quarter (the top-left in its flipped coordinates is its origin) red.
    class Fill : public ns::View {
    public:
        Fill(cg::Rect f, std::shared_ptr<const cg::Color> c, bool flipped) : ns::View(f), color(std::move(c)), flipped(flipped) {}
        bool isFlipped() const override { return flipped; }
        void draw(const cg::Rect&) override {
            auto& cg = ns::GraphicsContext::current()->cgContext();
            cg.setFillColor(color);
            const cg::Rect b = bounds();
            cg.fill(flipped ? cg::Rect(0, 0, b.width() / 2, b.height() / 2) : b);
        }
        std::shared_ptr<const cg::Color> color;
        bool flipped;
    };
    auto parent = std::make_shared<Fill>(cg::Rect(0, 0, 40, 40), cg::Color::srgb(0, 0, 1), false);
    auto child = std::make_shared<Fill>(cg::Rect(20, 20, 20, 20), cg::Color::srgb(1, 0, 0), true);
    parent->addSubview(child);
    auto bitmap = cg::Context::make(nullptr, 80, 80, 8, 0, cg::ColorSpace::sRGB(), cg::bitmapinfo::premultipliedFirst32Little);
    bitmap->scaleBy(2, 2);
    auto gc = ns::GraphicsContext::make(bitmap, false);
    parent->displayRectIgnoringOpacity(parent->bounds(), *gc);
    auto image = bitmap->makeImage();
    // The child's flipped origin is its top-left: red covers parent points (20...30, 30...40),
    // which are pixel columns 40...59 and rows 0...19.
    EXPECT_FLOAT_EQ(pixelAt(*image, 45, 5)[0], 1);
    EXPECT_FLOAT_EQ(pixelAt(*image, 45, 5)[2], 0);
    EXPECT_FLOAT_EQ(pixelAt(*image, 70, 5)[2], 1);   // the rest of the child is untouched: blue
    EXPECT_FLOAT_EQ(pixelAt(*image, 45, 30)[2], 1);
    EXPECT_FLOAT_EQ(pixelAt(*image, 5, 75)[2], 1);
}

TEST_F(AppKitTest, AWindowRenderedThroughTheLayerRendererIsWrittenAsAPicture) {
    auto w = makeWindow({200, 200, 320, 200});
    w->setTitle("Corvane");
    auto content = std::make_shared<QuarterView>("content", w->contentView()->frame(), log, true);
    w->setContentView(content);
    auto icon = ns::ImageView::make(ns::Image::systemSymbol("gearshape.fill")->withSymbolConfiguration(
        ns::SymbolConfiguration::make(48, ns::fontweight::regular)));
    icon->setFrameOrigin({200, 40});
    content->addSubview(icon);
    w->makeKeyAndOrderFront();
    dispatch::mainLoop().runUntilIdle();

    auto bitmap = ca::Renderer::render(w->frameView()->layer(), w->backingScaleFactor());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width(), 640u);
    EXPECT_EQ(bitmap->height(), 456u);
    auto picture = bitmap->makeImage();
    // The title bar is at the top, the red quarter of the flipped content at its top-left.
    const auto titleBar = pixelAt(*picture, 320, 10);
    EXPECT_GT(titleBar[0], 0.8f);
    EXPECT_LT(std::abs(titleBar[0] - titleBar[2]), 0.1f);
    const auto red = pixelAt(*picture, 20, 56 + 20);
    EXPECT_FLOAT_EQ(red[0], 1);
    EXPECT_FLOAT_EQ(red[1], 0);
    // Clear of the window's rounded bottom corner.
    const auto lower = pixelAt(*picture, 80, 440);
    EXPECT_GT(lower[1], 0.8f);  // the window background, not red
    const std::string path = picturePath("appkit-window.png");
    ASSERT_TRUE(w->writeSnapshotPNG(path));
    EXPECT_TRUE(std::filesystem::exists(path));
}

// Under a full-size-content title area the content runs to the top of the window, yet the
// title bar's buttons stay above it, as on the platform; a transparent title bar shows the
// content everywhere else, and presses there still reach the content.
TEST_F(AppKitTest, AFullSizeContentViewDrawsBelowTheWindowButtons) {
    class Filled final : public RecordingView {
    public:
        using RecordingView::RecordingView;
        void draw(const cg::Rect&) override {
            auto& cg = ns::GraphicsContext::current()->cgContext();
            cg.setFillColor(cg::Color::srgb(0, 0, 1));
            cg.fill(bounds());
        }
    };
    auto w = makeWindow({200, 200, 320, 200},
                        ns::windowstyle::titled | ns::windowstyle::closable | ns::windowstyle::fullSizeContentView);
    w->setTitlebarAppearsTransparent(true);
    auto content = std::make_shared<Filled>("content", cg::Rect(0, 0, 320, 200), log);
    content->takesFirstResponder = false;
    w->setContentView(content);
    w->makeKeyAndOrderFront();
    dispatch::mainLoop().runUntilIdle();
    ASSERT_EQ(w->contentView()->frame(), (cg::Rect{0, 0, 320, 200}));
    auto picture = ca::Renderer::render(w->frameView()->layer(), 1)->makeImage();
    const double buttonY = ns::Window::titleBarHeight / 2;  // from the top
    const auto close = pixelAt(*picture, 13, std::size_t(buttonY));
    EXPECT_GT(close[0], 0.9f);  // the close button's red, not the content's blue
    EXPECT_LT(close[2], 0.5f);
    const auto titleArea = pixelAt(*picture, 200, std::size_t(buttonY));
    EXPECT_FLOAT_EQ(titleArea[2], 1);  // the transparent bar shows the content
    EXPECT_FLOAT_EQ(titleArea[0], 0);
    ns::Application::shared()->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, {200, 190}, w));
    EXPECT_EQ(log->back(), "content.down");
    ASSERT_TRUE(w->writeSnapshotPNG(picturePath("appkit-window-full-size-content.png")));
}

TEST_F(AppKitTest, BoundsThatDifferFromTheFrameScaleWhatTheRendererShows) {
    // A 200 x 100 canvas whose bounds are a 400 x 200 stage: a child at stage (200, 0, 200, 100)
    // in flipped stage coordinates shows in the canvas's top-right quarter.
    class Stage : public ns::View {
    public:
        using ns::View::View;
        bool isFlipped() const override { return true; }
    };
    class Fill : public ns::View {
    public:
        using ns::View::View;
        void draw(const cg::Rect&) override {
            auto& cg = ns::GraphicsContext::current()->cgContext();
            cg.setFillColor(cg::Color::srgb(0, 0, 1));
            cg.fill(bounds());
        }
    };
    auto w = makeWindow({0, 0, 200, 100}, ns::windowstyle::borderless);
    w->setBackgroundColor(ns::Color::whiteColor());
    auto canvas = std::make_shared<Stage>(cg::Rect(0, 0, 200, 100));
    canvas->setBounds({0, 0, 400, 200});
    auto child = std::make_shared<Fill>(cg::Rect(200, 0, 200, 100));
    w->contentView()->addSubview(canvas);
    canvas->addSubview(child);
    w->orderFront();
    dispatch::mainLoop().runUntilIdle();
    auto bitmap = ca::Renderer::render(w->frameView()->layer(), 1);
    ASSERT_NE(bitmap, nullptr);
    auto picture = bitmap->makeImage();
    EXPECT_FLOAT_EQ(pixelAt(*picture, 150, 25)[2], 1);   // top-right quarter: blue
    EXPECT_FLOAT_EQ(pixelAt(*picture, 150, 25)[0], 0);
    EXPECT_FLOAT_EQ(pixelAt(*picture, 50, 25)[0], 1);    // top-left: the white background
    EXPECT_FLOAT_EQ(pixelAt(*picture, 150, 75)[0], 1);   // bottom-right: white
    ca::Renderer::writePNG(*bitmap, picturePath("appkit-scaled-bounds.png"));
}

} // namespace
