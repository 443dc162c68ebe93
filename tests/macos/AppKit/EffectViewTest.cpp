// Visual-effect views (their state, tint, blur and mask as the renderer draws them) and the
// pictures of a window holding a scroll view, a popover and effect views, light and dark.

#include "AppKitFixture.h"

#include "CoreGraphics/Context.h"
#include "CoreGraphics/Path.h"
#include "QuartzCore/Renderer.h"

#include <cstdlib>
#include <filesystem>

using namespace appkittest;

namespace {

using Material = ns::VisualEffectMaterial;
using State = ns::VisualEffectState;

// Paints its left half red and its right half blue (or bands of 40 points when striped).
class TwoColours : public ns::View {
public:
    using ns::View::View;
    bool isFlipped() const override { return true; }
    void draw(const cg::Rect&) override {
        auto& cg = ns::GraphicsContext::current()->cgContext();
        const cg::Rect b = bounds();
        if (striped) {
            for (int i = 0; i * 40 < b.height(); ++i) {
                cg.setFillColor(i % 2 ? cg::Color::srgb(0.2, 0.5, 0.9, 1) : cg::Color::srgb(0.95, 0.6, 0.2, 1));
                cg.fill(cg::Rect(0, i * 40.0, b.width(), 40));
            }
            return;
        }
        cg.setFillColor(cg::Color::srgb(1, 0, 0, 1));
        cg.fill(cg::Rect(0, 0, b.width() / 2, b.height()));
        cg.setFillColor(cg::Color::srgb(0, 0, 1, 1));
        cg.fill(cg::Rect(b.width() / 2, 0, b.width() / 2, b.height()));
    }
    bool striped = false;
};

std::string picturePath(const std::string& name) {
    const char* dir = std::getenv("CORVANE_PICTURES_DIR");
    const std::string folder = dir && *dir ? std::string(dir) : std::string(CORVANE_BINARY_DIR) + "/pictures";
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

std::array<float, 4> pixelAt(const cg::Image& image, double x, double y) {
    return image.pixel(std::size_t(x), std::size_t(y)).value_or(std::array<float, 4>{-1, -1, -1, -1});
}

class EffectViewTest : public AppKitTest {
protected:
    // A key window whose flipped content is red on the left, blue on the right.
    void SetUp() override {
        AppKitTest::SetUp();
        window = makeWindow({100, 100, 400, 200});
        backdrop = ns::View::make<TwoColours>(cg::Rect(0, 0, 400, 200));
        window->setContentView(backdrop);
        effect = ns::View::make<ns::VisualEffectView>(cg::Rect(100, 50, 200, 100));
        effect->setBlendingMode(ns::VisualEffectBlendingMode::withinWindow);
        backdrop->addSubview(effect);
        window->makeKeyAndOrderFront();
    }
    std::shared_ptr<cg::Image> picture() {
        auto bitmap = window->snapshot();
        return bitmap ? bitmap->makeImage() : nullptr;
    }
    // A point of the content (flipped, in points) as a snapshot pixel.
    std::array<float, 4> at(const cg::Image& image, double x, double y) const {
        const double s = window->backingScaleFactor();
        return pixelAt(image, x * s, (ns::Window::titleBarHeight + y) * s);
    }

    std::shared_ptr<ns::Window> window;
    std::shared_ptr<TwoColours> backdrop;
    std::shared_ptr<ns::VisualEffectView> effect;
};

TEST_F(EffectViewTest, ItsStateFollowsTheWindowUnlessSetAndTheTintFollowsTheAppearance) {
    struct Case { State state; bool windowKey; bool active; };
    const std::vector<Case> cases{
        {State::followsWindowActiveState, true, true},
        {State::followsWindowActiveState, false, false},
        {State::active, false, true},
        {State::inactive, true, false},
    };
    auto other = makeWindow({600, 100, 100, 100});
    for (const auto& c : cases) {
        effect->setState(c.state);
        if (c.windowKey) window->makeKeyAndOrderFront();
        else other->makeKeyAndOrderFront();
        window->displayIfNeeded();
        const std::string what = "state " + std::to_string(int(c.state)) + (c.windowKey ? " key" : " not key");
        EXPECT_EQ(effect->isActive(), c.active) << what;
        // The layer follows at the next display: active ones blur, inactive ones are flat.
        EXPECT_EQ(effect->layer()->backgroundFilters().empty(), !c.active) << what;
        EXPECT_EQ(effect->tint()[3] == 1, !c.active) << what;
    }
    effect->setState(State::active);
    for (auto m : {Material::sidebar, Material::popover, Material::menu}) {
        effect->setMaterial(m);
        window->setAppearance(ns::Appearance::aqua());
        const double light = effect->tint()[0];
        window->setAppearance(ns::Appearance::darkAqua());
        EXPECT_LT(effect->tint()[0], light - 0.5) << "material " << int(m);
    }
}

TEST_F(EffectViewTest, TheRendererBlursWhatItCoversUnderTheTint) {
    effect->setState(State::active);
    auto image = picture();
    ASSERT_TRUE(image);
    // Outside the effect the red-blue edge at x = 200 is sharp; inside it the two run together.
    const auto outsideLeft = at(*image, 198, 20), outsideRight = at(*image, 202, 20);
    EXPECT_GT(outsideLeft[0], 0.95f);
    EXPECT_LT(outsideLeft[2], 0.05f);
    EXPECT_GT(outsideRight[2], 0.95f);
    const auto insideLeft = at(*image, 198, 100), insideRight = at(*image, 202, 100);
    EXPECT_LT(std::abs(insideLeft[0] - insideRight[0]), 0.15f);
    EXPECT_GT(insideLeft[2], 0.2f);
    // Far from the edge the tint lightens the red without hiding it.
    const auto tinted = at(*image, 120, 100);
    EXPECT_GT(tinted[0], tinted[2]);
    EXPECT_GT(tinted[1], 0.5f);
}

TEST_F(EffectViewTest, AMaskImageStretchedByItsCapInsetsShapesTheEffect) {
    effect->setState(State::active);
    // A 24-point rounded square whose 10-point corners keep their shape when stretched.
    auto mask = ns::Image::make({24, 24}, false, [](const cg::Rect& r) {
        auto& cg = ns::GraphicsContext::current()->cgContext();
        cg.setFillColor(cg::Color::srgb(0, 0, 0, 1));
        cg.addPath(cg::Path::roundedRect(r, 10, 10));
        cg.fillPath();
        return true;
    });
    mask->setCapInsets({10, 10, 10, 10});
    effect->setMaskImage(mask);
    auto image = picture();
    ASSERT_TRUE(image);
    // The very corner of the effect shows the red beneath untouched; the middle is tinted.
    const auto corner = at(*image, 101, 51), middle = at(*image, 150, 100), edgeMiddle = at(*image, 150, 51);
    EXPECT_GT(corner[0], 0.95f);
    EXPECT_LT(corner[1], 0.05f);
    EXPECT_GT(middle[1], 0.5f);
    EXPECT_GT(edgeMiddle[1], 0.5f);  // stretched, not scaled: the straight edge reaches the top
    effect->setMaskImage(nullptr);
    window->displayIfNeeded();
    EXPECT_EQ(effect->layer()->mask(), nullptr);
}

TEST_F(EffectViewTest, AWindowWithAScrollViewAPopoverAndEffectViewsIsPicturedLightAndDark) {
    for (bool dark : {false, true}) {
        auto w = makeWindow({200, 300, 520, 340});
        w->setTitle("Corvane");
        w->setAppearance(dark ? ns::Appearance::darkAqua() : ns::Appearance::aqua());
        // Stripes under everything, so the sidebar has something to blur.
        auto root = ns::View::make<TwoColours>(cg::Rect(0, 0, 520, 340));
        root->striped = true;
        w->setContentView(root);
        auto sidebar = ns::View::make<ns::VisualEffectView>(cg::Rect(0, 0, 160, 340));
        sidebar->setMaterial(Material::sidebar);
        sidebar->setBlendingMode(ns::VisualEffectBlendingMode::withinWindow);
        root->addSubview(sidebar);
        auto scroll = ns::View::make<ns::ScrollView>(cg::Rect(160, 0, 360, 340));
        auto doc = ns::View::make<TwoColours>(cg::Rect(0, 0, 360, 1200));
        doc->striped = true;
        scroll->setDocumentView(doc);
        scroll->setHasVerticalScroller(true);
        scroll->setAutohidesScrollers(true);
        scroll->setDrawsBackground(false);
        root->addSubview(scroll);
        auto anchor = ns::View::make<ns::View>(cg::Rect(320, 200, 40, 20));
        root->addSubview(anchor);
        w->makeKeyAndOrderFront();
        scroll->contentView()->scroll({0, 100});
        scroll->verticalScroller()->flash();

        auto popover = ns::Popover::make();
        auto controller = std::make_shared<ns::ViewController>();
        auto body = ns::View::make<ns::View>(cg::Rect(0, 0, 180, 80));
        auto symbol = ns::ImageView::make(ns::Image::systemSymbol("gearshape.fill")->withSymbolConfiguration(
            ns::SymbolConfiguration::make(40, ns::fontweight::regular)));
        symbol->setFrameOrigin({65, 15});
        body->addSubview(symbol);
        controller->setView(body);
        popover->setContentViewController(controller);
        popover->setAnimates(false);
        popover->setAppearance(w->appearance());
        popover->show({}, anchor, ns::RectEdge::maxY);
        ASSERT_TRUE(popover->isShown());

        auto bitmap = w->snapshot();
        auto bubble = popover->popoverWindow()->snapshot();
        ASSERT_TRUE(bitmap && bubble);
        // The popover's window laid over the window where it sits on screen.
        const double s = w->backingScaleFactor();
        const cg::Rect pf = popover->popoverWindow()->frame(), wf = w->frame();
        bitmap->draw(*bubble->makeImage(),
                     cg::Rect((pf.minX() - wf.minX()) * s, (pf.minY() - wf.minY()) * s, pf.width() * s, pf.height() * s));
        auto image = bitmap->makeImage();
        // The sidebar is light or dark by the appearance.
        const auto side = pixelAt(*image, 80 * s, (ns::Window::titleBarHeight + 300) * s);
        if (dark) EXPECT_LT(side[1], 0.4f);
        else EXPECT_GT(side[1], 0.7f);
        const std::string path = picturePath(std::string("appkit-scroll-popover-effect-") + (dark ? "dark" : "light") + ".png");
        ASSERT_TRUE(ca::Renderer::writePNG(*bitmap, path));
        EXPECT_TRUE(std::filesystem::exists(path));
        popover->close();
        w->close();
    }
}

} // namespace
