// Menu key-equivalent matching, images and the drawn symbols.

#include "AppKitFixture.h"

#include "CoreGraphics/Context.h"
#include "ImageIO/ImageSource.h"
#include "macos/ImageIO/Fixtures.h"

using namespace appkittest;

namespace {

// Checks menu items, images and view geometry by running them and comparing the outcome with
// worked numbers. Most image tests render a symbol or a drawing handler to pixels at a known
// scale, then sample single pixels or the average alpha, so they depend on the relation between
// points, scale and pixel size. Two tests write a picture to the temporary directory, load it back
// and compare sizes and order. The geometry tests follow a point or a size change through bounds,
// flipping and autoresizing.
struct KeyCase {
    std::string equivalent;
    std::uint64_t mask;
    std::string typed;
    std::uint64_t flags;
    bool matches;
};

TEST_F(AppKitTest, MenuItemsMatchTheirKeyEquivalentAndModifierMask) {
    using namespace ns::modifierflag;
    const std::vector<KeyCase> cases = {
        {"w", command, "w", command, true},
        {"w", command, "w", command | capsLock, true},          // caps lock is not part of the mask
        {"w", command, "w", command | option, false},
        {"w", command | option, "w", command | option, true},
        {"W", command, "w", command | shift, true},             // upper case implies Shift
        {"W", command, "w", command, false},
        {"", command, "w", command, false},                     // an empty equivalent never matches
        {",", command, ",", command | 0xFF, true},              // device-dependent bits are ignored
    };
    // The key code is 0 and the window null in every case, so only the typed characters and the
    // flags can decide the match.
    for (const auto& c : cases) {
        auto item = ns::MenuItem::make("Item", "x:", c.equivalent);
        item->setKeyEquivalentModifierMask(c.mask);
        auto e = ns::Event::key(ns::EventType::keyDown, c.typed, 0, nullptr, c.flags);
        EXPECT_EQ(item->matches(*e), c.matches) << c.equivalent << " / " << c.typed << " / " << c.flags;
    }
    auto menu = ns::Menu::make();
    auto disabled = ns::MenuItem::make("Off", "", "q");
    disabled->setEnabled(false);
    menu->addItem(disabled);
    // The typed key is the item's own equivalent, so being disabled is what must keep the menu
    // from reporting it as handled.
    EXPECT_FALSE(menu->performKeyEquivalent(*ns::Event::key(ns::EventType::keyDown, "q", 12, nullptr, command)));
    menu->addItem(ns::MenuItem::separatorItem());
    // A separator takes up an index like any other item: the disabled item is 0 and the separator
    // 1.
    EXPECT_EQ(menu->numberOfItems(), 2u);
    EXPECT_TRUE(menu->item(1)->isSeparatorItem());
}

// Mean alpha over all pixels, from 0 for an empty picture to 1 for a solid one; colour plays no
// part. The image must not be empty: with no pixels the division is 0 / 0 and the result is not a
// number.
double inkCoverage(const cg::Image& image) {
    double sum = 0;
    for (std::size_t y = 0; y < image.height(); ++y)
        for (std::size_t x = 0; x < image.width(); ++x) sum += image.pixel(x, y).value()[3];
    return sum / double(image.width() * image.height());
}

TEST_F(AppKitTest, EverySymbolTheSystemUsesIsDrawnWithRealInk) {
    const std::vector<std::string> used = {
        "xmark.circle.fill", "circle.fill", "info.circle.fill", "hand.raised.slash.fill", "gearshape.fill",
        "battery.25percent", "chevron.right", "wrench.and.screwdriver.fill", "square.grid.3x3.fill",
        "square.grid.2x2.fill", "rectangle.on.rectangle", "questionmark.video.fill", "moon.fill", "megaphone.fill",
        "ladybug.fill", "envelope.fill", "doc.text.fill", "circle.lefthalf.filled",
        "bubble.left.and.bubble.right.fill", "arrow.up.forward.app.fill", "arrow.up", "app.dashed",
        "magnifyingglass", "desktopcomputer", "laptopcomputer", "macbook", "macbook.gen1", "display"};
    for (const auto& name : used) {
        auto image = ns::Image::systemSymbol(name, name);
        ASSERT_NE(image, nullptr) << name;
        // The configuration yields another image and leaves the first at its default size, so the
        // two heights can be compared.
        auto big = image->withSymbolConfiguration(ns::SymbolConfiguration::make(40, ns::fontweight::semibold));
        EXPECT_GT(big->size().height, image->size().height) << name;
        auto pixels = big->cgImage(nullptr, nullptr, 2);
        ASSERT_NE(pixels, nullptr) << name;
        // Scale 2 gives two pixels per point; the cast drops any fraction of a pixel.
        EXPECT_EQ(pixels->height(), static_cast<std::size_t>(big->size().height * 2)) << name;
        const double ink = inkCoverage(*pixels);
        // The lower bound catches a blank picture, the upper one a box filled from edge to edge.
        // Both are loose enough for thin shapes such as an arrow and for heavy filled ones.
        EXPECT_GT(ink, 0.02) << name;
        EXPECT_LT(ink, 0.95) << name;
    }
    // An unknown name gives nullptr, not a placeholder picture, so the null checks in the loop
    // above mean something.
    EXPECT_EQ(ns::Image::systemSymbol("no.such.symbol"), nullptr);
    for (const char* bundled : {"searchbar.grid.3x2", "searchbar.grid.large", "discord", "display.pointer", "display.dock"})
        EXPECT_NE(ns::Image::symbol(bundled), nullptr) << bundled;
}

// Configurations add up: the monochrome preference is applied second, yet the palette's red must
// still colour the pixels.
TEST_F(AppKitTest, ASymbolPaletteColoursItsInk) {
    auto red = ns::Color::srgb(1, 0, 0, 1);
    auto image = ns::Image::systemSymbol("circle.fill")
                     ->withSymbolConfiguration(ns::SymbolConfiguration::palette({red}))
                     ->withSymbolConfiguration(ns::SymbolConfiguration::preferringMonochrome());
    EXPECT_TRUE(image->symbolConfiguration().prefersMonochrome);
    auto pixels = image->cgImage(nullptr, nullptr, 2);
    // The middle of a filled circle is fully covered, so no edge smoothing mixes into the exact
    // colour comparison.
    const auto centre = pixels->pixel(pixels->width() / 2, pixels->height() / 2).value();
    EXPECT_FLOAT_EQ(centre[0], 1);
    EXPECT_FLOAT_EQ(centre[1], 0);
    // An image that is not a symbol cannot take a symbol configuration.
    EXPECT_EQ(ns::Image::make({10, 10})->withSymbolConfiguration({}), nullptr);
}

TEST_F(AppKitTest, DrawingHandlersDrawIntoTheCurrentContextAtTheProposedScale) {
    int calls = 0;
    // calls counts the runs of the handler. Since the total must be 1 after cgImage, creating the
    // image must not run it, and one rendering must not run it twice.
    auto image = ns::Image::make({10, 5}, false, [&](const cg::Rect& r) {
        ++calls;
        auto& cg = ns::GraphicsContext::current()->cgContext();
        cg.setFillColor(cg::Color::srgb(0, 1, 0));
        cg.fill(cg::Rect(r.minX(), r.minY(), r.width() / 2, r.height()));
        return true;
    });
    // The proposed rectangle is twice the image's own 10 x 5 size. At scale 2 its 20 points become
    // 40 pixels; the image's own width would give only 20.
    const cg::Rect proposed(0, 0, 20, 10);
    auto pixels = image->cgImage(&proposed, nullptr, 2);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->width(), 40u);
    EXPECT_EQ(calls, 1);
    // The handler fills the left half, pixels 0 to 19 of 40: x = 5 is green, and x = 35 was never
    // painted, so its alpha stays 0.
    EXPECT_FLOAT_EQ(pixels->pixel(5, 5).value()[1], 1);
    EXPECT_FLOAT_EQ(pixels->pixel(35, 5).value()[3], 0);
    auto png = ns::BitmapImageRep::make(pixels)->pngRepresentation();
    ASSERT_TRUE(png);
    // The PNG signature has the letters PNG from its second byte on.
    EXPECT_EQ((*png)[1], 'P');
}

TEST_F(AppKitTest, ViewGeometryConvertsThroughFlippedAndScaledBounds) {
    class Flipped : public ns::View {
    public:
        using ns::View::View;
        bool isFlipped() const override { return true; }
    };
    auto w = makeWindow({0, 0, 400, 300}, ns::windowstyle::borderless);
    auto canvas = std::make_shared<Flipped>(cg::Rect(100, 50, 200, 100));
    w->contentView()->addSubview(canvas);
    // Bounds twice the frame: each bounds unit is half a point.
    canvas->setBounds({0, 0, 400, 200});
    // x is 100 + 40 / 2 = 120. The canvas is flipped, so y runs down from its top edge: 150 - 20 /
    // 2 = 140.
    const cg::Point inWindow = canvas->convertTo(cg::Point{40, 20}, nullptr);
    EXPECT_NEAR(inWindow.x, 120, 1e-9);
    EXPECT_NEAR(inWindow.y, 140, 1e-9);  // 10 points below the canvas's top edge at 150
    EXPECT_NEAR(canvas->convertFrom(inWindow, nullptr).y, 20, 1e-9);
    EXPECT_EQ(canvas->hitTest({120, 140}), canvas);
    // One point left of the canvas's edge at x = 100, so the test is against the frame and not the
    // wider bounds.
    EXPECT_EQ(canvas->hitTest({99, 140}), nullptr);
    // The scale reaches the layer: its transform maps bounds onto the frame, flipped.
    auto t = canvas->layer()->affineTransform();
    // 200 points of frame over 400 units of bounds gives 0.5; the minus sign on d is the flip.
    EXPECT_DOUBLE_EQ(t.a, 0.5);
    EXPECT_DOUBLE_EQ(t.d, -0.5);
    // Backing alignment rounds outwards to whole pixels of the 2x screen.
    const cg::Rect aligned = w->contentView()->backingAlignedRect({10.2, 10.2, 10.1, 10.1});
    EXPECT_DOUBLE_EQ(aligned.minX(), 10);
    EXPECT_DOUBLE_EQ(aligned.maxX(), 20.5);
}

TEST_F(AppKitTest, AutoresizingSpreadsASizeChangeOverTheFlexibleParts) {
    auto parent = std::make_shared<ns::View>(cg::Rect(0, 0, 100, 100));
    auto child = std::make_shared<ns::View>(cg::Rect(10, 10, 80, 80));
    child->setAutoresizingMask(ns::autoresizing::widthSizable | ns::autoresizing::heightSizable);
    auto pinned = std::make_shared<ns::View>(cg::Rect(10, 10, 20, 20));
    pinned->setAutoresizingMask(ns::autoresizing::minXMargin);
    parent->addSubview(child);
    parent->addSubview(pinned);
    // The masks act on this change of 50 by 20, so they have to be set and the views added before
    // it. child takes it all in its size, 80 + 50 by 80 + 20, and keeps its margins; pinned keeps
    // its size and moves right by 50, while its y stays as no vertical part is flexible.
    parent->setFrameSize({150, 120});
    EXPECT_EQ(child->frame(), cg::Rect(10, 10, 130, 100));
    EXPECT_EQ(pinned->frame(), cg::Rect(60, 10, 20, 20));
}

} // namespace

namespace {

TEST_F(AppKitTest, AnImageCanBeALayersContents) {
    auto image = ns::Image::systemSymbol("moon.fill");
    EXPECT_EQ(image->className(), "NSImage");
    auto layer = ca::Layer::make();
    // The layer is handed the image object itself and not pixels, so contentsImage has to render
    // it and choose a scale.
    layer->setContents(ns::Any::object(image));
    auto pixels = layer->contentsImage();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->width(), static_cast<std::size_t>(image->size().width * 2));  // the 2x main screen
}

} // namespace

namespace {

TEST_F(AppKitTest, CapInsetsKeepTheCornersWhileTheMiddleStretches) {
    // A 10 x 10 image: a 3-point red border around a green middle.
    auto image = ns::Image::make({10, 10}, false, [](const cg::Rect& r) {
        auto& cg = ns::GraphicsContext::current()->cgContext();
        cg.setFillColor(cg::Color::srgb(1, 0, 0));
        cg.fill(r);
        cg.setFillColor(cg::Color::srgb(0, 1, 0));
        cg.fill(r.insetBy(3, 3));
        return true;
    });
    // The 3-point edges keep their width and only the middle stretches, from 4 x 4 to 34 x 14.
    // Plain scaling to 40 x 20 would make the side borders 12 wide, and the samples at x = 4 and x
    // = 35 would be red.
    image->setCapInsets({3, 3, 3, 3});
    auto bitmap = cg::Context::make(nullptr, 40, 20, 8, 0, cg::ColorSpace::sRGB(), cg::bitmapinfo::premultipliedFirst32Little);
    auto gc = ns::GraphicsContext::make(bitmap, false);
    // draw takes no context and paints into the current one, so gc is made current around the
    // call.
    ns::GraphicsContext::with(gc, [&] { image->draw(cg::Rect(0, 0, 40, 20)); });
    auto out = bitmap->makeImage();
    EXPECT_FLOAT_EQ(out->pixel(1, 10).value()[0], 1);   // left edge stays 3 wide: red
    EXPECT_FLOAT_EQ(out->pixel(4, 10).value()[1], 1);   // just inside: green
    EXPECT_FLOAT_EQ(out->pixel(20, 1).value()[0], 1);   // top edge
    EXPECT_FLOAT_EQ(out->pixel(35, 10).value()[1], 1);  // the stretched middle reaches far right
    // The right border covers pixels 37 to 39, so 38 is red again.
    EXPECT_FLOAT_EQ(out->pixel(38, 10).value()[0], 1);
}

TEST_F(AppKitTest, ImagesLoadFromPictureFiles) {
    auto pixels = ns::Image::systemSymbol("envelope.fill")->cgImage(nullptr, nullptr, 2);
    auto png = ns::BitmapImageRep::make(pixels)->pngRepresentation();
    ASSERT_TRUE(png);
    const std::string path = ::testing::TempDir() + "appkit-envelope.png";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(png->data(), 1, png->size(), f);
        // Closing flushes the buffered bytes, so it has to come before the file is loaded by path.
        std::fclose(f);
    }
    auto loaded = ns::Image::contentsOfFile(path);
    ASSERT_NE(loaded, nullptr);
    // The picture was rendered at scale 2, but loaded back it measures one point per pixel, so its
    // width is the pixel width and not half of it.
    EXPECT_EQ(loaded->size().width, double(pixels->width()));
    EXPECT_EQ(loaded->representations().size(), 1u);
    EXPECT_EQ(ns::Image::contentsOfFile(path + ".missing"), nullptr);
    std::remove(path.c_str());
}

// An icon file's sizes are decoded side by side; they come out in the file's order all the same.
TEST_F(AppKitTest, IconFilesKeepTheirSizesInTheFilesOrder) {
    // Renders the same symbol at scale points / 16, so 32 gives scale 2 and 256 gives 16. The
    // pictures differ in width, which lets the loop below tell them apart.
    auto png = [](double points) {
        auto pixels = ns::Image::systemSymbol("envelope.fill")->cgImage(nullptr, nullptr, points / 16);
        return *ns::BitmapImageRep::make(pixels)->pngRepresentation();
    };
    const std::string path = ::testing::TempDir() + "appkit-sizes.icns";
    // The sizes are deliberately out of order, 64, 32, 128, 256: a result sorted by size would not
    // pass.
    const ns::Data bytes = fixtures::icns({{"ic12", png(64)}, {"ic11", png(32)}, {"ic07", png(128)}, {"ic13", png(256)}});
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const auto source = cg::ImageSource::make(ns::URL::fileURL(path, false));
    ASSERT_TRUE(source);
    auto loaded = ns::Image::contentsOfFile(path);
    ASSERT_NE(loaded, nullptr);
    // These two checks stop the test early: the loop indexes both lists by one counter, and with a
    // single size any order would pass.
    ASSERT_EQ(loaded->representations().size(), source->count());
    ASSERT_GT(source->count(), 1u);
    for (std::size_t n = 0; n < source->count(); ++n)
        EXPECT_EQ(loaded->representations()[n]->width(), source->createImageAtIndex(n)->width()) << "at " << n;
    std::remove(path.c_str());
}

} // namespace
